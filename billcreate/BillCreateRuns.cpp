/*
 * Runs recognition over copied entries on a small pool of threads, and runs submission as either
 * one bill per entry or one merged bill. RunRecognition's workers share an atomic index, a failure
 * flag and the first escaped exception. RunBillCreate reports each outcome through the window's
 * hand-backs; in merge mode it checks every entry's answer before anything is posted. Small
 * helpers map a submit result to an entry's status and message, check a result text, name merged
 * entries and move finished files to backup.
 */
#include "billcreate/BillCreateRuns.h"

#include "core/Defaults.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kovamind {

void RunRecognition(const QList<TRunEntry> &entries, int concurrency, const std::atomic<bool> &stop,
                    const TEngineTemplate &engine, const TProcessValues &values, const TFiloraService &filora,
                    const std::function<bool(const TRunEntry &)> &starting,
                    const std::function<void(const TRunEntry &, const TRecognitionResult &)> &finished)
{
    // Each worker takes the next entry not yet taken, so files start in list order. An error that
    // escapes a file ends the run as it would with one worker: no worker takes a new file, and the
    // error is raised again once all have ended.
    std::atomic<qsizetype> next{0};
    // Set by the first worker whose file throws; every worker checks it, along with `stop`, before
    // taking another index.
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    const auto work = [&] {
        try {
            while (!stop.load() && !failed.load()) {
                // fetch_add hands each index to exactly one worker. With 3 entries and 2 workers,
                // indices 0 to 2 are taken, and the next two fetches return 3 and 4, so both
                // workers return.
                const qsizetype i = next.fetch_add(1);
                if (i >= entries.size())
                    return;
                const TRunEntry &entry = entries[i];
                // A false from `starting` drops the entry unsent, and the worker moves on to the
                // next index.
                if (!starting(entry))
                    continue;
                finished(entry, RecognizeFile(TRecognitionInput{entry.FullPath, entry.Page}, engine, values, filora));
            }
        } catch (...) {
            failed.store(true);
            std::lock_guard<std::mutex> lock(errorMutex);
            // Only the first exception is kept; any that follow are dropped.
            if (!error)
                error = std::current_exception();
        }
    };
    // The worker count is clamped to between 1 and the entry count, with a floor of 1. Concurrency
    // 4 with 2 entries gives 2 workers, 0 gives 1, and an empty list gives 1 worker that returns
    // at once.
    const qsizetype workers = std::clamp<qsizetype>(concurrency, 1, std::max<qsizetype>(entries.size(), 1));
    {
        std::vector<std::jthread> others;
        for (qsizetype w = 1; w < workers; ++w)
            others.emplace_back(work);
        // The calling thread is itself the first worker, so only workers-1 threads are started.
        // The jthreads join when the vector leaves this block, before `error` is read.
        work();
    } // the other workers are joined here
    if (error)
        std::rethrow_exception(error);
}

int RecognitionConcurrency()
{
    bool ok = false;
    const int n = DefaultSetting(QStringLiteral("RecognitionConcurrency")).trimmed().toInt(&ok);
    // An empty or non-numeric setting gives 4; "32" gives 16, and "0" gives 1.
    return ok ? std::clamp(n, 1, 16) : 4;
}

void RunBillCreate(const QList<TRunEntry> &entries, bool merge, const std::atomic<bool> &stop,
                   const TProductTemplate &product, const TProcessValues &values,
                   const TBillCreateHandBacks &handBacks)
{
    if (!merge) {
        for (const TRunEntry &entry : entries) {
            if (stop.load())
                return;
            const TGridsRead read = handBacks.showAndRead(entry);
            if (read.WindowGone)
                return;
            if (read.Skipped)
                continue;
            const TSubmitResult result = read.Error.isEmpty() ? SubmitBill(read.Grids, product, values)
                                                              : TSubmitResult{false, read.Error, QString()};
            handBacks.finished({entry.Id}, result);
            // The outcome is reported first, then a raised call ends the run, so no later entry is
            // posted.
            if (result.raised)
                return;
        }
        return;
    }
    QList<quint64> ids;
    bool confirmed = true;
    for (const TRunEntry &entry : entries) {
        ids.append(entry.Id);
        // The merged entry counts as confirmed only when every source entry was.
        confirmed = confirmed && entry.GridsConfirmed;
    }
    QString merged;
    for (const TRunEntry &entry : entries) {
        // Posting the others would make a bill without this entry's rows while it shows done.
        QString next, error = UnusableAnswerReason(entry.ResultText);
        // Entries are checked and folded into the accumulator in list order. The first failure is
        // reported for every source id and returns before addMerged, so nothing is posted.
        if (!error.isEmpty() || !MergeEntryJson(merged, entry.ResultText, next, error)) {
            handBacks.finished(ids, {false, entry.FileName + QStringLiteral("：") + error, QString()});
            return;
        }
        merged = next;
    }
    // Reached with an empty list, since `merged` then stays empty and no merged entry is added.
    if (merged.isEmpty())
        return;
    quint64 id = 0;
    const TGridsRead read = handBacks.addMerged(merged, confirmed, id);
    if (read.WindowGone)
        return;
    // The merged entry's id goes first, so the outcome is recorded on it as well as on every
    // source entry.
    ids.prepend(id);
    handBacks.finished(ids, read.Error.isEmpty() ? SubmitBill(read.Grids, product, values)
                                                 : TSubmitResult{false, read.Error, QString()});
    handBacks.select(id);
}

QString SubmitMessage(const TSubmitResult &result)
{
    // The reference is shown only for a success that carries one; otherwise the message is shown,
    // even on success.
    return result.success && !result.reference.isEmpty() ? result.reference : result.message;
}

TEntryStatus StatusAfterSubmit(const TSubmitResult &result)
{
    if (result.success)
        return TEntryStatus::Completed;
    // A raised call keeps the entry waiting for its bill rather than marking it refused.
    return result.raised ? TEntryStatus::PendingBill : TEntryStatus::Problem;
}

QString UnusableAnswerReason(const QString &resultText)
{
    if (resultText.trimmed().isEmpty())
        return QStringLiteral("沒有辨識資料，無法生單");
    TBillGrids grids;
    QString error;
    // The grids are parsed only to validate the text; they are thrown away and only the error is
    // kept.
    return TBillGrids::FromJson(resultText, grids, error) ? QString() : error;
}

void MoveFinishedToBackup(const QList<TFinishedFile> &entries)
{
    // Walks from the last entry to the first.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const TFinishedFile &e = entries[i];
        // Merged entries are recognised by the title prefix that MergedEntryTitle writes, and
        // their files are not moved.
        if (e.Finished && !e.Title.contains(QStringLiteral("合併生單-")))
            MoveToBackup(e.FullPath);
    }
}

QString MergedEntryTitle(const QDateTime &now)
{
    // Zero-padded month/day and 24-hour time with no year, so two merges in the same second get
    // the same title.
    return QStringLiteral("合併生單-") + now.toString(QStringLiteral("MM/dd HH:mm:ss"));
}

} // namespace kovamind
