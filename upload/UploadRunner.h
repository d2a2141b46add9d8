#pragma once

#include "upload/UploadRun.h"

#include <QObject>

#include <atomic>
#include <thread>

namespace kovamind {

// Runs one upload job on a thread of its own (a long run never holds the shared task worker or
// the window) and reports on the thread that owns this object through its signals. Destroying it
// asks the run to stop and waits for the current document to finish.
class TUploadRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUploadRunner)
public:
    explicit TUploadRunner(QObject *parent = nullptr);
    ~TUploadRunner() override;

    // Starts the run; false when one was already started (a run cannot be restarted).
    bool Start(const TUploadJob &job, const TUploadRunSteps &steps = TUploadRunSteps::Default());
    // Ends the run after the current document.
    void RequestStop() { FStop.store(true); }
    bool IsRunning() const { return FRunning; }
    bool StopRequested() const { return FStop.load(); }

Q_SIGNALS:
    void FileNameChanged(const QString &fileName);
    void LogLineAdded(const QString &line);
    void ResultCountsChanged(int ok, int ng);
    void CountsChanged(const kovamind::TUploadCounts &counts);
    void FileProgressChanged(qint64 sent, qint64 total);
    void Finished(const kovamind::TUploadRunResult &result);

private:
    std::atomic_bool FStop{false};
    bool FStarted = false;
    bool FRunning = false;
    std::thread FThread;
};

} // namespace kovamind

Q_DECLARE_METATYPE(kovamind::TUploadCounts)
Q_DECLARE_METATYPE(kovamind::TUploadRunResult)
