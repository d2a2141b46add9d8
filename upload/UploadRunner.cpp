/*
 * Runs one upload job on a worker std::thread and hands its reports back to the thread that owns
 * the runner. The worker builds a TQueuedSink that turns each sink call into a queued call on the
 * runner, so the signals fire there in the order the run made them. File progress is thinned to
 * one update per 100 ms, except a document's first update and any update where sent reaches total.
 * When RunUploadJob returns or throws, the worker queues one last call that clears FRunning, joins
 * the thread and emits Finished.
 */
#include "upload/UploadRunner.h"

#include "core/Log.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

namespace kovamind {
namespace {

// Hands every report of the worker to the runner's thread, queued in order.
class TQueuedSink final : public TUploadRunSink {
public:
    explicit TQueuedSink(TUploadRunner *runner) : runner_(runner) {}

    void ShowFileName(const QString &fileName) override
    {
        // An invalid clock fails the isValid check in ShowFileProgress, so the new document's
        // first progress passes the throttle.
        progressClock_.invalidate(); // the first progress of each document always shows
        Post(&TUploadRunner::FileNameChanged, fileName);
    }
    void AddLogLine(const QString &line) override { Post(&TUploadRunner::LogLineAdded, line); }
    void ShowResultCounts(int ok, int ng) override
    {
        // Two values are emitted here, so this does not go through Post, which carries one.
        QMetaObject::invokeMethod(
            runner_, [r = runner_, ok, ng] { Q_EMIT r->ResultCountsChanged(ok, ng); }, Qt::QueuedConnection);
    }
    void Refresh(const TUploadCounts &counts) override { Post(&TUploadRunner::CountsChanged, counts); }
    void ShowFileProgress(qint64 sent, qint64 total) override
    {
        // Progress arrives many times a second: a few updates a second are enough to see it move.
        if (sent < total && progressClock_.isValid() && progressClock_.elapsed() < 100)
            return;
        progressClock_.restart();
        QMetaObject::invokeMethod(
            runner_, [r = runner_, sent, total] { Q_EMIT r->FileProgressChanged(sent, total); },
            Qt::QueuedConnection);
    }

private:
    template <typename Signal, typename Value> void Post(Signal signal, const Value &value)
    {
        // The lambda holds a copy of the value and the signal's member pointer, and it emits on
        // the runner's thread.
        QMetaObject::invokeMethod(
            runner_,
            [r = runner_, signal, value] {
                Q_EMIT(r->*signal)
                (value);
            },
            Qt::QueuedConnection);
    }

    TUploadRunner *runner_;
    QElapsedTimer progressClock_;
};

} // namespace

TUploadRunner::TUploadRunner(QObject *parent) : QObject(parent)
{
    // Registering these types lets them travel through queued signal connections.
    qRegisterMetaType<TUploadCounts>();
    qRegisterMetaType<TUploadRunResult>();
}

TUploadRunner::~TUploadRunner()
{
    // The stop flag is set before the join, so the wait lasts only until the current document
    // ends.
    FStop.store(true);
    if (FThread.joinable())
        FThread.join();
}

bool TUploadRunner::Start(const TUploadJob &job, const TUploadRunSteps &steps)
{
    // A runner starts at most once: FStarted stays true after the run ends.
    if (FStarted)
        return false;
    FStarted = true;
    FRunning = true;
    FStop.store(false);
    // The job and steps are captured by value, so the caller's objects may go away once Start
    // returns.
    FThread = std::thread([this, job, steps] {
        TQueuedSink sink(this);
        TUploadRunResult result;
        try {
            result = RunUploadJob(job, steps, sink, FStop);
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TavrelKovamind"),
                     QStringLiteral("上傳作業中斷：") + QString::fromUtf8(e.what()), QStringLiteral("D"));
            result.fatalMessage = QStringLiteral("上傳作業中斷：") + QString::fromUtf8(e.what());
        } catch (...) {
            result.fatalMessage = QStringLiteral("上傳作業中斷");
        }
        // Queued after every report of the run, so the window sees them all before the end.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                FRunning = false;
                // The worker queued this call as its last act, so the join here waits only for its
                // lambda to return.
                if (FThread.joinable())
                    FThread.join();
                Q_EMIT Finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace kovamind
