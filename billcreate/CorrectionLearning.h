#pragma once

#include "core/LocalDatabase.h"

#include <QHash>
#include <QString>

namespace kovamind {

// Learned corrections of the bill window: a recognised value the user corrected once is shown
// corrected in later answers of the same bill type and grid. Whole values only, keyed by the
// trimmed bill type name, grid ("Header" master, "Detail" detail) and source word.
class TCorrectionLearning final {
public:
    explicit TCorrectionLearning(TLocalDatabase &database) : FDatabase(database) {}

    static QString HeaderKind() { return QStringLiteral("Header"); }
    static QString DetailKind() { return QStringLiteral("Detail"); }
    static QString LearnKey(const QString &billType, const QString &fieldKind, const QString &word);

    // Fills the dictionary from the table, longest source word first (a later row with the same
    // trimmed key wins). Throws TDatabaseError.
    void LoadLearnData();
    // The correct word for `value` when automatic correction is on and one was learned.
    bool LookupCorrection(bool autoCorrect, const QString &billType, const QString &fieldKind,
                          const QString &value, QString &correctWord) const;
    // What the grid shows for a recognised value: numeric-like values as they are, others
    // replaced by their correction when there is one.
    QString CorrectedValue(bool autoCorrect, const QString &billType, const QString &fieldKind,
                           const QString &value) const;
    // Stores a correction (the previous one of the same key replaced in one transaction). The
    // dictionary takes it only when the database did; otherwise false with the reason.
    bool LearnCorrection(const QString &billType, const QString &fieldKind, const QString &correctWord,
                         const QString &sourceWord, QString &xMessage);

    const QHash<QString, QString> &LearnData() const { return FLearnData; }

private:
    TLocalDatabase &FDatabase;
    QHash<QString, QString> FLearnData;
};

} // namespace kovamind
