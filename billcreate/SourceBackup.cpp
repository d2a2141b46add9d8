/*
 * Picks the source files to move into Backup after a run. It first ANDs the finished flags of all
 * entries that share a full path, skipping merged entries. It then walks the list backwards and
 * collects each fully finished path once.
 */
#include "billcreate/SourceBackup.h"

#include "billcreate/Submission.h"

#include <QHash>

namespace kovamind {

QStringList SourcesToBackup(const QList<TFinishedFile> &entries)
{
    const auto merged = [](const TFinishedFile &e) {
        return e.FullPath.isEmpty() || e.Title.contains(QStringLiteral("合併生單-"));
    };
    QHash<QString, bool> allFinished;
    for (const TFinishedFile &e : entries) {
        if (merged(e))
            continue;
        const auto it = allFinished.find(e.FullPath);
        if (it == allFinished.end())
            allFinished.insert(e.FullPath, e.Finished);
        else
            *it = *it && e.Finished;
    }
    QStringList paths;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const TFinishedFile &e = entries[i];
        if (!merged(e) && allFinished.value(e.FullPath) && !paths.contains(e.FullPath))
            paths.append(e.FullPath);
    }
    return paths;
}

void MoveFinishedSourcesToBackup(const QList<TFinishedFile> &entries)
{
    for (const QString &path : SourcesToBackup(entries))
        MoveToBackup(path);
}

} // namespace kovamind
