/*
 * Runs THistoryStore work on one low-priority thread of its own, started with the first work. Post
 * queues each job to a worker object living on that thread, so jobs run one at a time in the order
 * posted. They share a TState through a shared_ptr, and that state opens the store on the first
 * job. An open failure is remembered, and every later job gets the unavailable callback with its
 * reason instead. Clear and Search send their results back to the caller's context object through
 * queued calls. Search drops answers that a newer search has overtaken, and the destructor closes
 * the store on the thread before ending it.
 */
#include "core/HistoryWriter.h"

#include "core/Log.h"

#include <QPointer>

namespace kovamind {
namespace {

// Passed to WriteLog as the module of every entry this writer logs.
const QString kLogModule = QStringLiteral("History");

void LogFailure(const QString &what, const QString &reason)
{
    WriteLog(kLogModule, QStringLiteral("[900]") + what + QStringLiteral(": ") + reason, QStringLiteral("D"));
}

} // namespace

// Touched on the writer's thread only.
struct THistoryWriter::TState {
    explicit TState(QString path) : path(std::move(path)) {}
    QString path;
    std::unique_ptr<THistoryStore> store;
    bool failedToOpen = false;
    QString openError; // why the store could not be opened

    // Opens the store only on the first call; after a failed open it returns null for the rest of
    // the writer's life without trying again.
    THistoryStore *Store()
    {
        if (!store && !failedToOpen) {
            store = std::make_unique<THistoryStore>(path);
            QString error;
            if (!store->Open(&error)) {
                // The failure is logged, and openError keeps its reason for the unavailable
                // callbacks.
                LogFailure(QStringLiteral("open ") + path, error);
                store.reset();
                failedToOpen = true;
                openError = error;
            }
        }
        return store.get();
    }
};

THistoryWriter::THistoryWriter(QString path) : FPath(std::move(path)), FState(std::make_shared<TState>(FPath))
{
    FThread.setObjectName(QStringLiteral("KovamindHistory"));
    // Given no parent so that it can be moved to the thread; the finished connection deletes it on
    // that thread once the thread ends.
    FWorker = new QObject;
    FWorker->moveToThread(&FThread);
    QObject::connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
}

THistoryWriter::~THistoryWriter()
{
    // The blocking call below needs a running event loop on the thread, and without this a writer
    // that never got work would wait forever.
    Start(); // a writer given no work ends its thread the same way
    std::shared_ptr<TState> state = FState;
    // Blocking, and queued after all earlier work, so every job has run and the SQLite connection
    // is closed on the thread that used it before the thread quits.
    QMetaObject::invokeMethod(
        FWorker, [state] { state->store.reset(); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

void THistoryWriter::Start()
{
    // The thread starts with the first work, not with the window: making a thread at start waits
    // for any library another thread is loading meanwhile.
    std::call_once(FStartOnce, [this] { FThread.start(QThread::LowPriority); });
}

void THistoryWriter::Post(std::function<void(THistoryStore &)> work,
                          std::function<void(const QString &)> unavailable)
{
    Start();
    // Each job holds its own reference to the state, so the state stays alive while the job is
    // queued or running.
    std::shared_ptr<TState> state = FState;
    QMetaObject::invokeMethod(
        FWorker,
        [state, work = std::move(work), unavailable = std::move(unavailable)] {
            THistoryStore *store = state->Store();
            if (!store) {
                // Only jobs given an unavailable callback learn of the failed open; other jobs are
                // dropped silently.
                if (unavailable)
                    unavailable(state->openError);
                return;
            }
            // An exception from a job is caught and logged so that it does not leave the thread's
            // event loop.
            try {
                work(*store);
            } catch (const std::exception &e) {
                LogFailure(QStringLiteral("history"), QString::fromLocal8Bit(e.what()));
            } catch (...) {
                LogFailure(QStringLiteral("history"), QStringLiteral("unknown error"));
            }
        },
        Qt::QueuedConnection);
}

void THistoryWriter::Add(const THistoryRow &row)
{
    Post([row](THistoryStore &store) {
        // The store sets Id on this copy inside the job, so the caller's row never receives the
        // id.
        THistoryRow copy = row;
        QString error;
        if (!store.Add(copy, &error))
            LogFailure(QStringLiteral("keep a bubble"), error);
    });
}

void THistoryWriter::SetRating(const THistoryOwner &owner, const QString &msgId, const QString &rating)
{
    Post([owner, msgId, rating](THistoryStore &store) {
        QString error;
        if (!store.SetRating(owner, msgId, rating, &error))
            LogFailure(QStringLiteral("keep a rating"), error);
    });
}

void THistoryWriter::Clear(const THistoryOwner &owner, QObject *context,
                           std::function<void(bool, const QString &)> done)
{
    // If the context object is destroyed before the answer, nothing is delivered.
    QPointer<QObject> receiver(context);
    // Answered in every case, with the reason of a failure: the user asked for it.
    const auto answer = [receiver, done](bool ok, const QString &error) {
        if (receiver && done)
            QMetaObject::invokeMethod(
                receiver, [done, ok, error] { done(ok, error); }, Qt::QueuedConnection);
    };
    Post(
        [owner, answer](THistoryStore &store) {
            QString error;
            bool ok = false;
            try {
                ok = store.Clear(owner, &error);
            } catch (const std::exception &e) {
                error = QString::fromLocal8Bit(e.what());
            }
            if (!ok)
                LogFailure(QStringLiteral("clear the history"), error);
            answer(ok, error);
        },
        [answer](const QString &openError) { answer(false, openError); });
}

void THistoryWriter::Search(const THistoryOwner &owner, const QString &text, int limit, QObject *context,
                            std::function<void(const QList<THistoryHit> &, const QString &)> done)
{
    // Each call takes a new number, which makes every earlier search that has not yet answered
    // stale.
    const quint64 generation = ++FSearchGeneration;
    QPointer<QObject> receiver(context);
    const auto answer = [this, generation, receiver, done](const QList<THistoryHit> &hits,
                                                           const QString &error) {
        // Checked again at the answer, so a search overtaken while it was running does not deliver
        // its hits.
        if (receiver && done && generation == FSearchGeneration.load())
            QMetaObject::invokeMethod(
                receiver, [done, hits, error] { done(hits, error); }, Qt::QueuedConnection);
    };
    Post(
        [this, generation, owner, text, limit, answer](THistoryStore &store) {
            // A search already overtaken when its turn comes does not run at all.
            if (generation != FSearchGeneration.load())
                return;
            QString error;
            const QList<THistoryHit> hits = store.Search(owner, text, limit, &error);
            answer(hits, error);
        },
        [answer](const QString &openError) { answer({}, openError); });
}

void THistoryWriter::Flush()
{
    Start();
    // Returns only after every job posted earlier has run, because the thread handles queued calls
    // in order.
    QMetaObject::invokeMethod(
        FWorker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace kovamind
