#pragma once

#include "core/HistoryStore.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kovamind {

// The history store's own thread: writes and searches are queued to it in order, so the UI thread
// never waits for the disk. A failed write is logged and goes no further.
class THistoryWriter final {
public:
    explicit THistoryWriter(QString path);
    ~THistoryWriter(); // finishes the queued work, then ends the thread
    THistoryWriter(const THistoryWriter &) = delete;
    THistoryWriter &operator=(const THistoryWriter &) = delete;

    const QString &Path() const { return FPath; }

    void Add(const THistoryRow &row);
    void SetRating(const THistoryOwner &owner, const QString &msgId, const QString &rating);
    // `done` runs on the thread of `context` unless it is gone; a failure gives its reason.
    void Clear(const THistoryOwner &owner, QObject *context,
               std::function<void(bool ok, const QString &error)> done);
    // Only the latest search is answered: one started later makes a queued one give up. A search
    // that could not run answers with no hits and the reason.
    void Search(const THistoryOwner &owner, const QString &text, int limit, QObject *context,
                std::function<void(const QList<THistoryHit> &hits, const QString &error)> done);
    // Waits until everything queued so far is done.
    void Flush();

private:
    struct TState;
    void Start();
    // `unavailable` (when given) runs on the writer's thread instead of `work` when the store
    // cannot be opened, with the reason.
    void Post(std::function<void(THistoryStore &)> work,
              std::function<void(const QString &)> unavailable = {});

    QString FPath;
    QThread FThread;
    QObject *FWorker = nullptr; // lives on FThread
    std::shared_ptr<TState> FState;
    std::atomic<quint64> FSearchGeneration{0};
    std::once_flag FStartOnce;
};

} // namespace kovamind
