#pragma once

#include "core/LocalDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace kovamind {

// A file's modification time as the cache keys it: local time in the system's short date and
// long time format.
QString FileTimeText(const QDateTime &modified);
// The date before which cached answers are purged: `now` less 144 hours, "YYYYMMDD".
QString RecognitionPurgeDate(const QDateTime &now);

// The bill window's cache of recognition answers, one per file name and modification time
// (whatever the folder), kept equal with the table.
class TRecognitionCache final {
public:
    explicit TRecognitionCache(TLocalDatabase &database) : FDatabase(database) {}

    static QString CacheKey(const QString &fileName, const QString &fileTime);
    // The name a page is cached under: the file name for page 0 (a file that is one page, keyed
    // as it always was), else the file name, "/" and the page number ("PO-1234.pdf/2"); no file
    // name holds a "/", so a page never meets another file's answer.
    static QString PageCacheName(const QString &fileName, int page);

    // Purges answers older than 144 hours, then reads the rest. Throws TDatabaseError.
    void LoadRecognitionCache(const QDateTime &now = QDateTime::currentDateTime());
    // The cached answer of the file at `fullPath`; only when recognition answers are reused
    // ("EnableRecognition" = "1"). A file that no longer exists is no hit.
    bool LookupRecognitionCache(bool enableRecognition, const QString &fileName, const QString &fullPath,
                                QString &answer) const;
    // The same for page `page` of the file (numbered as its source pages are).
    bool LookupRecognitionCache(bool enableRecognition, const QString &fileName, int page,
                                const QString &fullPath, QString &answer) const;
    // Stores an answer (the previous one of the same file replaced in one transaction); the
    // dictionary takes it only when the table did. Throws TDatabaseError.
    void StoreRecognitionResult(const QString &fileName, const QString &fullPath, const QString &answer,
                                const QDateTime &now = QDateTime::currentDateTime());
    // The same for page `page` of the file.
    void StoreRecognitionResult(const QString &fileName, int page, const QString &fullPath,
                                const QString &answer, const QDateTime &now = QDateTime::currentDateTime());

    const QHash<QString, QString> &RecognitionData() const { return FRecognitionData; }

private:
    TLocalDatabase &FDatabase;
    QHash<QString, QString> FRecognitionData;
};

} // namespace kovamind
