/*
 * Moves work off the UI thread and brings its results back. StartTask copies a task into a
 * shared_ptr and queues a closure on the single process-wide TTaskWorker. That thread runs
 * OnExecute, catches and logs anything it throws, then posts FinishTask to the application
 * object's thread, which lowers FRunning, runs OnExecuteEnd and emits TaskEnded. RunOnUIThread
 * lets worker code block until a call has run on the UI thread. StartAnonymousThread runs a short
 * job on its own detached thread and posts an optional completion back.
 */
#include "core/TimerTaskEvent.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kovamind {
namespace {

const QString kLogModule = QStringLiteral("Kovamind");

// Rethrows the captured exception to read it: a std::exception gives its what() text in the local
// 8-bit encoding, anything else a fixed text. Callers pass std::current_exception() from inside a
// catch block, so the pointer is never null.
QString DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The one worker thread of the program. Jobs run in the order they were queued. The thread is
// started on first use and stopped when the program ends (a job still queued then is dropped;
// the running one is waited for).
class TTaskWorker final {
public:
    // A function-local static, so it is built on the first Post and destroyed during static
    // destruction at program exit, which runs the stopping destructor.
    static TTaskWorker &Instance()
    {
        static TTaskWorker worker;
        return worker;
    }

    // The thread is started under the same lock that guards the queue, so two first posts arriving
    // together start only one thread. The notify comes after the lock is released, so the woken
    // thread does not block on it again.
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FThread.joinable())
                FThread = std::thread([this] { Loop(); });
            FJobs.push_back(std::move(job));
        }
        FWake.notify_one();
    }

    // Setting FStop and emptying the queue under the lock means the loop exits at its next check,
    // dropping queued jobs. A job already running finishes before join returns.
    ~TTaskWorker()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
            FJobs.clear();
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                // The predicate covers spurious wake-ups. FStop is tested before the queue, so
                // stopping wins even when jobs are waiting.
                FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
                if (FStop)
                    return;
                // The job is moved out and the lock released before it runs, so Post can keep
                // queuing while a long job executes.
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            job(); // never throws: the jobs catch their own errors
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    std::thread FThread;
    bool FStop = false;
};

// Queues `call` to the UI thread (the application object's thread).
void PostToUIThread(std::function<void()> call)
{
    // A queued invokeMethod on the application object runs the functor in that object's thread
    // once its event loop gets to it. With no application object the call is dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

} // namespace

TTimerTaskEvent::TTimerTaskEvent(QObject *parent) : QObject(parent) {}

TTimerTaskEvent::~TTimerTaskEvent() = default;

void TTimerTaskEvent::StartTask(int taskID, const QString &taskName, const QString &taskDesc, int taskTag,
                                const QStringList &taskOtherInfo)
{
    TTimerTask task;
    task.TaskID = taskID;
    task.TaskName = taskName;
    task.TaskDesc = taskDesc;
    task.TaskTag = taskTag;
    task.TaskOtherInfo = taskOtherInfo;
    StartTask(task);
}

void TTimerTaskEvent::StartTask(const TTimerTask &values)
{
    // The shared_ptr lets the worker's changes to the task reach the end handler on the other
    // thread. The handlers are copied now, so later assignments affect only later tasks.
    auto task = std::make_shared<TTimerTask>(values);
    THandler execute = OnExecute;
    THandler end = OnExecuteEnd;
    QPointer<TTimerTaskEvent> self(this);
    // Raised on the calling thread and lowered in FinishTask, so RunningCount counts queued and
    // running tasks alike. If the component is destroyed first, no decrement happens.
    ++FRunning;
    TTaskWorker::Instance().Post([task, execute, end, self] {
        if (execute) {
            try {
                execute(*task);
            } catch (...) {
                // A failing OnExecute does not skip the end. The task is marked failed with the
                // error text, so OnExecuteEnd can tell this case apart.
                task->TaskFailed = true;
                task->TaskErrorText = DescribeError(std::current_exception());
                WriteLog(kLogModule,
                         QStringLiteral("[900]工作執行有問題（") + task->TaskName + QStringLiteral("）：") +
                             task->TaskErrorText,
                         QStringLiteral("D"));
            }
        }
        // The component lives on the UI thread and is looked at only there: the end handler is
        // dropped when the component is gone by then.
        PostToUIThread([self, task, end] {
            // Read only on the UI thread. A null pointer means the component was destroyed, so
            // neither the end handler nor TaskEnded runs for this task.
            if (TTimerTaskEvent *target = self.data())
                target->FinishTask(task, end);
        });
    });
}

void TTimerTaskEvent::FinishTask(const std::shared_ptr<TTimerTask> &task, const THandler &end)
{
    // The count drops before the end handler and the signal, so both already see this task as
    // finished. An error from the end handler is logged, and TaskEnded is emitted anyway.
    --FRunning;
    if (end) {
        try {
            end(*task);
        } catch (...) {
            WriteLog(kLogModule,
                     QStringLiteral("[901]工作結束處理有問題（") + task->TaskName + QStringLiteral("）：") +
                         DescribeError(std::current_exception()),
                     QStringLiteral("D"));
        }
    }
    Q_EMIT TaskEnded(task->TaskID);
}

void RunOnUIThread(const std::function<void()> &call)
{
    // Capturing `call` by reference works because both paths below finish before this function
    // returns: the direct call, or the blocking queued call that waits for the UI thread.
    auto guarded = [&call] {
        try {
            call();
        } catch (...) {
            WriteLog(kLogModule,
                     QStringLiteral("[902]畫面更新有問題：") + DescribeError(std::current_exception()),
                     QStringLiteral("D"));
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    // Running directly is required when already on the application's thread, since a blocking
    // queued call to one's own thread would wait forever. Without an application object there is
    // no UI thread to hand the call to.
    if (!app || QThread::currentThread() == app->thread()) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

void StartAnonymousThread(std::function<void()> work, QObject *context, std::function<void()> done)
{
    QPointer<QObject> target(context);
    // A null QPointer cannot tell "no context given" from "context destroyed", so the flag records
    // the first case. Without a context, `done` is never run.
    const bool hasTarget = context != nullptr;
    // The thread is detached and never joined; its closure owns `work` and `done` by move.
    std::thread([work = std::move(work), done = std::move(done), target, hasTarget] {
        try {
            if (work)
                work();
        } catch (...) {
            WriteLog(kLogModule,
                     QStringLiteral("[903]背景工作有問題：") + DescribeError(std::current_exception()),
                     QStringLiteral("D"));
        }
        if (!done || !hasTarget)
            return;
        // The context is checked again on the UI thread, where it could have been destroyed after
        // the work ended.
        PostToUIThread([done, target] {
            if (!target)
                return;
            try {
                done();
            } catch (...) {
                WriteLog(kLogModule,
                         QStringLiteral("[903]背景工作有問題：") + DescribeError(std::current_exception()),
                         QStringLiteral("D"));
            }
        });
    }).detach();
}

} // namespace kovamind
