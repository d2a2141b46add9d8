#pragma once

#include "billcreate/BillCreateRuns.h"

#include <QList>
#include <QStringList>

namespace kovamind {

// The end of a submission run with "保留已生單資料" ticked, for a list whose entries may be pages:
// every entry of one file shares its full path. A file is moved into its folder's "Backup" once,
// and only when every entry of it is finished; a file with a page still waiting stays where it
// is, so its other pages can still be recognised and shown. Merged entries (title "合併生單-…",
// no path) are never moved. `entries` as (title, full path, finished), in list order.

// The files to move, each once, from the last entry to the first.
QStringList SourcesToBackup(const QList<TFinishedFile> &entries);
// Moves them (MoveToBackup); a move that fails is left alone.
void MoveFinishedSourcesToBackup(const QList<TFinishedFile> &entries);

} // namespace kovamind
