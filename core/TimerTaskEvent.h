#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kovamind {

// The values one started task carries between the UI thread and the worker. The worker may change
// them in OnExecute; OnExecuteEnd sees the changed values.
struct TTimerTask final {
    int TaskID = 0;
    QString TaskName;
    QString TaskDesc;
    int TaskTag = 0;
    QStringList TaskOtherInfo;
    // Set when OnExecute let an error escape (the error is logged; OnExecuteEnd still runs).
    bool TaskFailed = false;
    QString TaskErrorText;
};

// Long work off the UI thread. Every component shares one worker thread that takes the started
// tasks one at a time in the order they were started. OnExecute runs on that worker; an error that
// escapes it is caught and logged; then OnExecuteEnd runs on the thread that owns the component
// (the UI thread). A task whose component is destroyed before its end runs no end handler.
class TTimerTaskEvent final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTimerTaskEvent)
public:
    using THandler = std::function<void(TTimerTask &)>;

    explicit TTimerTaskEvent(QObject *parent = nullptr);
    ~TTimerTaskEvent() override;

    THandler OnExecute;    // worker thread; reaches widgets only through RunOnUIThread
    THandler OnExecuteEnd; // UI thread

    // Queues a task. The handlers are taken as they are now, so changing them later affects only
    // later tasks. Returns at once.
    void StartTask(const TTimerTask &task);
    void StartTask(int taskID, const QString &taskName = QString(), const QString &taskDesc = QString(),
                   int taskTag = 0, const QStringList &taskOtherInfo = QStringList());

    // Tasks of this component started and not yet ended (UI thread).
    int RunningCount() const { return FRunning; }

Q_SIGNALS:
    // After OnExecuteEnd of a task, on the UI thread.
    void TaskEnded(int taskID);

private:
    void FinishTask(const std::shared_ptr<TTimerTask> &task, const THandler &end);

    int FRunning = 0;
};

// Runs `call` on the UI thread and waits for it; runs it directly when already there. Errors that
// escape `call` are caught and logged. For worker code that must touch a window.
void RunOnUIThread(const std::function<void()> &call);

// Starts one detached thread for a short job (the rating of an answer, for one): `work` runs on
// it, then `done`, when given, runs on the UI thread unless `context` (a UI-thread object) is gone.
// Errors escaping either are caught and logged.
void StartAnonymousThread(std::function<void()> work, QObject *context = nullptr,
                          std::function<void()> done = {});

} // namespace kovamind
