/*
 * Keeps recognition answers in memory under a key made of the page-qualified file name and the
 * file's modification time as text, and mirrors them in a database table. LoadRecognitionCache
 * purges old rows and rebuilds the hash from what is left, so lookups find nothing until it has
 * run. StoreRecognitionResult writes the table before the hash, so a database throw leaves the
 * hash unchanged. Lookups rebuild the key from the file on disk, so a file changed after it was
 * cached no longer meets its old answer.
 */
#include "billcreate/RecognitionCache.h"

#include "core/LocalStatements.h"

#include <QFileInfo>
#include <QLocale>

namespace kovamind {

QString FileTimeText(const QDateTime &modified)
{
    // Both the time zone and the system locale shape this text. If either changes between a store
    // and a lookup, the two keys differ and the lookup misses.
    const QDateTime local = modified.toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::LongFormat);
}

QString RecognitionPurgeDate(const QDateTime &now)
{
    // 144 × 3600 = 518400 seconds, six days back. Only the date part is kept.
    return now.addSecs(-144 * 3600).toString(QStringLiteral("yyyyMMdd"));
}

QString TRecognitionCache::CacheKey(const QString &fileName, const QString &fileTime)
{
    // Both parts are trimmed, so the untrimmed name that PageCacheName returns for page 0 still
    // gives the same key. For example, "PO.pdf/2" and a time text T give "PO.pdf/2||T".
    return fileName.trimmed() + QStringLiteral("||") + fileTime.trimmed();
}

QString TRecognitionCache::PageCacheName(const QString &fileName, int page)
{
    // Any page ≤ 0 keeps the plain name. ("PO.pdf", 2) gives "PO.pdf/2".
    return page > 0 ? fileName.trimmed() + QLatin1Char('/') + QString::number(page) : fileName;
}

void TRecognitionCache::LoadRecognitionCache(const QDateTime &now)
{
    // Purging runs before the select, so expired rows never reach the hash.
    PurgeRecognitionData(FDatabase, RecognitionPurgeDate(now));
    QHash<QString, QString> loaded;
    // If two rows give the same key, the later one read overwrites the earlier.
    for (const TRecognitionDataRow &row : SelectRecognitionData(FDatabase))
        loaded.insert(CacheKey(row.FileName, row.FileTime), row.JsonData);
    // The hash is built in a local first. If the select throws, the hash loaded earlier stays as
    // it was.
    FRecognitionData = std::move(loaded);
}

bool TRecognitionCache::LookupRecognitionCache(bool enableRecognition, const QString &fileName,
                                               const QString &fullPath, QString &answer) const
{
    // Page 0 is the whole-file key, the same one PageCacheName gives for a one-page file.
    return LookupRecognitionCache(enableRecognition, fileName, 0, fullPath, answer);
}

bool TRecognitionCache::LookupRecognitionCache(bool enableRecognition, const QString &fileName, int page,
                                               const QString &fullPath, QString &answer) const
{
    // When reuse is off, nothing is looked up and `answer` is left untouched. The same holds for
    // every other miss.
    if (!enableRecognition)
        return false;
    const QFileInfo file(fullPath);
    if (!file.exists())
        return false;
    // The modification time is read now. A file edited since its store gets a different time text,
    // so this lookup misses.
    const auto it = FRecognitionData.constFind(
        CacheKey(PageCacheName(fileName, page), FileTimeText(file.lastModified())));
    if (it == FRecognitionData.constEnd())
        return false;
    answer = it.value();
    return true;
}

void TRecognitionCache::StoreRecognitionResult(const QString &fileName, const QString &fullPath,
                                               const QString &answer, const QDateTime &now)
{
    StoreRecognitionResult(fileName, 0, fullPath, answer, now);
}

void TRecognitionCache::StoreRecognitionResult(const QString &fileName, int page, const QString &fullPath,
                                               const QString &answer, const QDateTime &now)
{
    TRecognitionDataRow row;
    row.FileName = PageCacheName(fileName, page);
    // The time is read from the file as it is at store time. This matches what a later lookup of
    // the unchanged file will compute.
    row.FileTime = FileTimeText(QFileInfo(fullPath).lastModified());
    row.FilePath = fullPath;
    row.RecognitionDate = now.toString(QStringLiteral("yyyyMMdd"));
    row.RecognitionTime = now;
    row.JsonData = answer;
    // If this throws, the next line is skipped, so the hash never holds an answer the table lacks.
    ReplaceRecognitionData(FDatabase, row);
    FRecognitionData.insert(CacheKey(row.FileName, row.FileTime), answer);
}

} // namespace kovamind
