/*
 * Tests TTimerTaskEvent, RunOnUIThread and StartAnonymousThread from the test's own thread, which
 * stands for the UI thread. StartTask queues a task; OnExecute runs it on one worker thread shared
 * by every component, one task at a time in start order, and OnExecuteEnd then runs on the UI
 * thread with the same task fields. WaitUntil keeps the event loop turning so those end calls get
 * delivered. Other tests cover errors escaping either handler, a component freed before its task
 * ends, and blocking calls from a worker back to the UI thread.
 */
#include "core/Log.h"
#include "core/TimerTaskEvent.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace kovamind;

namespace {
// QTest::qWaitFor processes events while polling, which is what lets queued end handlers run;
// false means the time ran out first.
bool WaitUntil(const std::function<bool()> &done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}
} // namespace

TEST(TimerTaskEvent, RunsTasksOneAtATimeInStartOrderAndEndsThemOnTheUIThread)
{
    TTimerTaskEvent tasks;
    QThread *ui = QThread::currentThread();
    std::mutex m;
    std::vector<int> executed;
    std::vector<QThread *> workers;
    std::vector<int> ended;
    // running and mostAtOnce change only under the mutex; a peak above 1 would mean two tasks
    // overlapped.
    int running = 0;
    int mostAtOnce = 0;
    tasks.OnExecute = [&](TTimerTask &task) {
        {
            std::lock_guard<std::mutex> lock(m);
            mostAtOnce = std::max(mostAtOnce, ++running);
            executed.push_back(task.TaskID);
            workers.push_back(QThread::currentThread());
        }
        // The sleep widens the window in which a second task would start if tasks ran in parallel.
        QThread::usleep(200);
        task.TaskOtherInfo.append(QStringLiteral("done %1").arg(task.TaskID));
        std::lock_guard<std::mutex> lock(m);
        --running;
    };
    tasks.OnExecuteEnd = [&](TTimerTask &task) {
        EXPECT_EQ(QThread::currentThread(), ui);
        // The end handler sees the list the worker appended to: index 0 is the "in" passed to
        // StartTask, index 1 the worker's entry.
        EXPECT_EQ(task.TaskOtherInfo.value(1), QStringLiteral("done %1").arg(task.TaskID));
        EXPECT_EQ(task.TaskName, QStringLiteral("name"));
        EXPECT_EQ(task.TaskTag, 7);
        EXPECT_FALSE(task.TaskFailed);
        ended.push_back(task.TaskID);
    };
    for (int i = 1; i <= 20; ++i)
        tasks.StartTask(i, QStringLiteral("name"), QStringLiteral("desc"), 7, {QStringLiteral("in")});
    // All 20 count as running as soon as they are started, before the worker has finished any.
    EXPECT_EQ(tasks.RunningCount(), 20);
    ASSERT_TRUE(WaitUntil([&] { return ended.size() == 20; }));

    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(executed, expected);
    EXPECT_EQ(ended, expected);
    EXPECT_EQ(mostAtOnce, 1);
    for (QThread *w : workers) {
        EXPECT_NE(w, ui);
        EXPECT_EQ(w, workers.front()); // one shared worker
    }
    EXPECT_EQ(tasks.RunningCount(), 0);
}

// Two components feed one queue: tasks 1, 2 and 3, started alternately, run in exactly that order.
TEST(TimerTaskEvent, SharesOneWorkerBetweenComponents)
{
    TTimerTaskEvent first;
    TTimerTaskEvent second;
    std::vector<QString> order;
    std::mutex m;
    // who is captured by value so each returned handler keeps its own label after record returns.
    auto record = [&](const QString &who) {
        return [&, who](TTimerTask &task) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(who + QString::number(task.TaskID));
        };
    };
    first.OnExecute = record(QStringLiteral("a"));
    second.OnExecute = record(QStringLiteral("b"));
    int ended = 0;
    first.OnExecuteEnd = [&](TTimerTask &) { ++ended; };
    second.OnExecuteEnd = [&](TTimerTask &) { ++ended; };
    first.StartTask(1);
    second.StartTask(2);
    first.StartTask(3);
    ASSERT_TRUE(WaitUntil([&] { return ended == 3; }));
    EXPECT_EQ(order,
              (std::vector<QString>{QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("a3")}));
}

// An exception of any type from OnExecute marks the task failed before its end handler runs, and
// only the std class supplies TaskErrorText. The failure is logged with [900], and an exception
// from the end handler is logged with [901].
TEST(TimerTaskEvent, AnEscapedErrorIsLoggedAndTheEndHandlerStillRuns)
{
    testsupport::ProgramFolderScope folder;
    TTimerTaskEvent tasks;
    tasks.OnExecute = [](TTimerTask &task) {
        if (task.TaskID == 1)
            throw std::runtime_error("disk full");
        throw 42; // not an exception class
    };
    std::vector<TTimerTask> ends;
    tasks.OnExecuteEnd = [&](TTimerTask &task) {
        // Copies the task rather than keeping a reference to it.
        ends.push_back(task);
        if (task.TaskID == 2)
            throw std::runtime_error("end handler broke"); // must not leave the event loop
    };
    tasks.StartTask(1, QStringLiteral("thinking"));
    tasks.StartTask(2, QStringLiteral("enabling"));
    ASSERT_TRUE(WaitUntil([&] { return ends.size() == 2; }));
    EXPECT_TRUE(ends[0].TaskFailed);
    EXPECT_EQ(ends[0].TaskErrorText, QStringLiteral("disk full"));
    EXPECT_TRUE(ends[1].TaskFailed);

    // Today's log file in the scope's folder, where both failures must appear.
    QFile log(LogFilePath(QStringLiteral("Kovamind"), QStringLiteral("D"), QDateTime::currentDateTime()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[900]")) && text.contains(QStringLiteral("thinking")) &&
                text.contains(QStringLiteral("disk full")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[901]")) && text.contains(QStringLiteral("end handler broke")));
}

// The component is freed while its task is blocked in OnExecute; the task still finishes, but its
// end handler is dropped. Task 2 of another component passes through the same worker afterwards,
// so once it ends the freed task's end call would already have come.
TEST(TimerTaskEvent, ATaskOfAFreedComponentRunsNoEndHandler)
{
    auto tasks = std::make_unique<TTimerTaskEvent>();
    std::atomic<bool> release{false};
    std::atomic<bool> executed{false};
    bool ended = false;
    tasks->OnExecute = [&](TTimerTask &) {
        while (!release)
            QThread::usleep(100);
        executed = true;
    };
    tasks->OnExecuteEnd = [&](TTimerTask &) { ended = true; };
    tasks->StartTask(1);
    // Destroyed while the worker is still held in the loop above, before release is set.
    tasks.reset();
    release = true;

    // A later task of another component ends normally, so the freed one's turn has passed.
    TTimerTaskEvent other;
    bool otherEnded = false;
    other.OnExecuteEnd = [&](TTimerTask &) { otherEnded = true; };
    other.StartTask(2);
    ASSERT_TRUE(WaitUntil([&] { return otherEnded; }));
    EXPECT_TRUE(executed);
    EXPECT_FALSE(ended);
}

// RunOnUIThread blocks the worker until the call has run on the UI thread, and an exception thrown
// there is caught without failing the task; called from the UI thread itself, it runs the call
// directly before returning.
TEST(TimerTaskEvent, WorkerCodeReachesTheUIThreadThroughRunOnUIThread)
{
    TTimerTaskEvent tasks;
    QThread *ui = QThread::currentThread();
    QThread *ranOn = nullptr;
    bool ended = false;
    tasks.OnExecute = [&](TTimerTask &task) {
        RunOnUIThread([&] { ranOn = QThread::currentThread(); });
        task.TaskDesc = QStringLiteral("after the call"); // RunOnUIThread waited
        RunOnUIThread([] { throw std::runtime_error("caught"); });
    };
    tasks.OnExecuteEnd = [&](TTimerTask &task) {
        EXPECT_FALSE(task.TaskFailed);
        EXPECT_EQ(task.TaskDesc, QStringLiteral("after the call"));
        ended = true;
    };
    tasks.StartTask(1);
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_EQ(ranOn, ui);

    bool direct = false;
    RunOnUIThread([&] { direct = QThread::currentThread() == ui; });
    EXPECT_TRUE(direct);
}

// StartAnonymousThread runs work on another thread and done on the UI thread, tied to context:
// once context is freed, done is skipped, and an exception thrown by work does not change that.
TEST(AnonymousThread, RunsWorkAwayAndDoneOnTheUIThreadUnlessTheContextIsGone)
{
    QThread *ui = QThread::currentThread();
    std::atomic<QThread *> workThread{nullptr};
    QThread *doneThread = nullptr;
    QObject context;
    StartAnonymousThread([&] { workThread = QThread::currentThread(); }, &context,
                         [&] { doneThread = QThread::currentThread(); });
    ASSERT_TRUE(WaitUntil([&] { return doneThread != nullptr; }));
    EXPECT_NE(workThread.load(), ui);
    EXPECT_EQ(doneThread, ui);

    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    bool doneRan = false;
    auto gone = std::make_unique<QObject>();
    StartAnonymousThread(
        [&] {
            while (!release)
                QThread::usleep(100);
            finished = true;
            throw std::runtime_error("caught and logged");
        },
        gone.get(), [&] { doneRan = true; });
    // The context is freed while work is still held back by the loop.
    gone.reset();
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
    // A later thread's done call arrives after the freed context's would have.
    QObject marker;
    bool markerRan = false;
    StartAnonymousThread([] {}, &marker, [&] { markerRan = true; });
    ASSERT_TRUE(WaitUntil([&] { return markerRan; }));
    EXPECT_FALSE(doneRan);
}
