#pragma once

#include "billcreate/Recognition.h"
#include "billcreate/Submission.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace kovamind {

// What a worker run needs of one file entry, copied on the user-interface thread when the run
// starts (the worker never reads the live list).
struct TRunEntry final {
    int Row = -1; // the entry's row in the list when the run started
    QString FileName;
    QString FullPath;
    QString ResultText;
};

// The recognition run over the copied entries, in order: stops before the next file once `stop` is
// set. `starting` (select the entry, show its picture) and `finished` (status, result text,
// cache) are the window's hand-backs; the caller runs them on the user-interface thread.
void RunRecognition(const QList<TRunEntry> &entries, const std::atomic<bool> &stop,
                    const TEngineTemplate &engine, const TProcessValues &values, const TFiloraService &filora,
                    const std::function<void(const TRunEntry &)> &starting,
                    const std::function<void(const TRunEntry &, const TRecognitionResult &)> &finished);

// The window's hand-backs of a submission run, run on the user-interface thread by the caller.
struct TBillCreateHandBacks final {
    // Selects the entry, loads its result text into the grids and returns what the grids hold.
    std::function<TBillGrids(const TRunEntry &)> showAndRead;
    // Adds the merged entry (title "合併生單-" + time, result text `merged`, status 13), selects it,
    // loads the grids and returns what they hold and the new entry's row.
    std::function<TBillGrids(const QString &merged, int &row)> addMerged;
    // The outcome for the rows: 14 with `result.reference` (or 14 with `result.message` when the
    // ERP returned no bill number), or 15 with `result.message`.
    std::function<void(const QList<int> &rows, const TSubmitResult &result)> finished;
    // Selects the row at the end of a merged run.
    std::function<void(int row)> select;
};

// The submission run. Without merging: every copied entry in order, one bill each, stopping
// between two entries once `stop` is set. With merging: one bill from all entries (the first
// entry's master, every entry's rows); an entry whose text is not a JSON object fails them all
// with a message naming its file, and nothing is posted.
void RunBillCreate(const QList<TRunEntry> &entries, bool merge, const std::atomic<bool> &stop,
                   const TProductTemplate &product, const TProcessValues &values,
                   const TBillCreateHandBacks &handBacks);

// The message of an entry after submission: the bill reference, or why there is none.
QString SubmitMessage(const TSubmitResult &result);

// The end of a run with "保留已生單資料" ticked: moves the files of finished entries (not merged
// ones, whose title holds "合併生單-") into their folder's "Backup"; a failed move is left alone.
// `entries` as (title, full path, finished); the last is handled first.
struct TFinishedFile final {
    QString Title;
    QString FullPath;
    bool Finished = false;
};
void MoveFinishedToBackup(const QList<TFinishedFile> &entries);

// The title of a merged entry: "合併生單-" + "MM/DD HH:NN:SS".
QString MergedEntryTitle(const QDateTime &now);

} // namespace kovamind
