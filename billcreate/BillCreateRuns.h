#pragma once

#include "billcreate/FileEntry.h"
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
    quint64 Id = 0; // the entry's identity in the list (rows move when an entry is deleted)
    QString FileName;
    QString FullPath;
    QString ResultText;
    bool GridsConfirmed = false; // the text holds grids the user edited or verified
    int Page = 0;                // the page of the file (0: the file is one page)
};

// The recognition run over the copied entries: up to `concurrency` files with the engines at once
// (at least one), taken in list order; each file's Filora upload and engine call stay together on
// one worker. No new file is taken once `stop` is set; the files in flight complete. `starting`
// (select the entry, show its picture; false when the entry was deleted, no longer waits, ticked,
// for recognition, or the run was stopped: it is then not sent) and `finished` (status, result
// text, cache) are the window's hand-backs; they are called from the workers, in the order the
// files start and complete, and the caller runs them on the user-interface thread. Returns when
// every worker has ended.
void RunRecognition(const QList<TRunEntry> &entries, int concurrency, const std::atomic<bool> &stop,
                    const TEngineTemplate &engine, const TProcessValues &values, const TFiloraService &filora,
                    const std::function<bool(const TRunEntry &)> &starting,
                    const std::function<void(const TRunEntry &, const TRecognitionResult &)> &finished);

// How many files recognition sends at once: the site setting "RecognitionConcurrency" (default
// 4; 1 sends one file after another), kept within 1 to 16.
int RecognitionConcurrency();

// What the window's grids hold for one bill: `WindowGone` when the window was closed (the run
// ends), `Skipped` when the entry was deleted from the list or no longer waits, ticked, for its
// bill (the run goes on with the next), `Error` when the entry has no usable answer or it could
// not be loaded (the entry fails with it rather than posting what the grids showed before).
struct TGridsRead final {
    TBillGrids Grids;
    QString Error;
    bool WindowGone = false;
    bool Skipped = false;
};

// The window's hand-backs of a submission run, run on the user-interface thread by the caller.
struct TBillCreateHandBacks final {
    // Finds the entry by its identity, selects it, loads its result text into the grids and
    // returns what the grids hold.
    std::function<TGridsRead(const TRunEntry &)> showAndRead;
    // Adds the merged entry (title "合併生單-" + time, result text `merged`, status 13; `confirmed`
    // when every merged text was), selects it, loads the grids and returns what they hold and the
    // new entry's identity.
    std::function<TGridsRead(const QString &merged, bool confirmed, quint64 &id)> addMerged;
    // The outcome for the entries (StatusAfterSubmit and SubmitMessage); entries no longer in the
    // list are left alone.
    std::function<void(const QList<quint64> &ids, const TSubmitResult &result)> finished;
    // Selects the merged entry at the end of a merged run.
    std::function<void(quint64 id)> select;
};

// The submission run. Without merging: every copied entry in order, one bill each, stopping
// between two entries once `stop` is set or the window is gone; a deleted entry is skipped. With
// merging: one bill from all entries (the first entry's master, every entry's rows); an entry
// without a usable answer fails them all with a message naming its file, and nothing is posted.
// A call that raised an error (the service not reached, a time-out) ends the run: the entry in
// flight keeps waiting for its bill, since the bill may have been created.
void RunBillCreate(const QList<TRunEntry> &entries, bool merge, const std::atomic<bool> &stop,
                   const TProductTemplate &product, const TProcessValues &values,
                   const TBillCreateHandBacks &handBacks);

// The message of an entry after submission: the bill reference, or why there is none.
QString SubmitMessage(const TSubmitResult &result);
// The status of an entry after submission: 14 done, 15 refused, still 13 when the call raised an
// error (a bill may exist: the user checks before sending again).
TEntryStatus StatusAfterSubmit(const TSubmitResult &result);

// Why an entry's result text cannot be posted: no answer at all, not a JSON object, no "master"
// object, no non-empty "detail" array; empty when it can.
QString UnusableAnswerReason(const QString &resultText);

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
