/*
 * Keeps an in-memory dictionary of learned corrections that mirrors the learn-data table.
 * LoadLearnData replaces the dictionary from the database. LookupCorrection and CorrectedValue
 * read it. LearnCorrection writes the table first and adds to the dictionary only after that write
 * succeeds. Every read and store builds its key through LearnKey, so both sides agree on trimming.
 */
#include "billcreate/CorrectionLearning.h"

#include "core/DatabaseError.h"
#include "core/LocalStatements.h"
#include "services/TextHelpers.h"

namespace kovamind {

QString TCorrectionLearning::LearnKey(const QString &billType, const QString &fieldKind, const QString &word)
{
    // Each part is trimmed before joining, so ("Order ", "Detail", " A1") and ("Order", "Detail",
    // "A1") both give the key "Order||Detail||A1".
    return billType.trimmed() + QStringLiteral("||") + fieldKind.trimmed() + QStringLiteral("||") +
           word.trimmed();
}

void TCorrectionLearning::LoadLearnData()
{
    QHash<QString, QString> loaded;
    // The rows are built into a local hash and moved in at the end, so a TDatabaseError thrown
    // while selecting leaves the previous dictionary in place. Of two rows with the same key, the
    // later row wins.
    for (const TLearnDataRow &row : SelectLearnData(FDatabase))
        loaded.insert(LearnKey(row.BillID, row.FieldName, row.SourceWord), row.CorrectWord);
    FLearnData = std::move(loaded);
}

bool TCorrectionLearning::LookupCorrection(bool autoCorrect, const QString &billType,
                                           const QString &fieldKind, const QString &value,
                                           QString &correctWord) const
{
    if (!autoCorrect)
        return false;
    const auto it = FLearnData.constFind(LearnKey(billType, fieldKind, value));
    if (it == FLearnData.constEnd())
        return false;
    correctWord = it.value();
    return true;
}

QString TCorrectionLearning::CorrectedValue(bool autoCorrect, const QString &billType,
                                            const QString &fieldKind, const QString &value) const
{
    // Numeric-looking values skip the dictionary, even when a correction is stored under them.
    if (IsNumericText(value))
        return value;
    QString correctWord;
    return LookupCorrection(autoCorrect, billType, fieldKind, value, correctWord) ? correctWord : value;
}

bool TCorrectionLearning::LearnCorrection(const QString &billType, const QString &fieldKind,
                                          const QString &correctWord, const QString &sourceWord,
                                          QString &xMessage)
{
    try {
        ReplaceLearnData(FDatabase, billType, fieldKind, sourceWord, correctWord);
    } catch (const TDatabaseError &e) {
        xMessage = e.Message();
        return false;
    }
    // Reached only when ReplaceLearnData did not throw, so the dictionary never gains a correction
    // the table lacks.
    FLearnData.insert(LearnKey(billType, fieldKind, sourceWord), correctWord);
    return true;
}

} // namespace kovamind
