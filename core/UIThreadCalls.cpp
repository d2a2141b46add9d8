/*
 * Decides whether a blocking call may run on the calling thread. Only the application object's
 * thread is ever refused, and only while no TUIThreadCallsAllowed lives on it and either strict
 * mode is set or an event loop is running; the per-thread counter lets those guards nest.
 */
#include "core/UIThreadCalls.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace kovamind {
namespace {
std::atomic<bool> gStrict{false};
thread_local int tAllowed = 0;
} // namespace

bool BlockingCallRefusedHere()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || tAllowed > 0)
        return false;
    QThread *current = QThread::currentThread();
    if (current != app->thread())
        return false;
    return gStrict.load() || current->loopLevel() > 0;
}

void SetUIThreadCallsStrict(bool strict)
{
    gStrict = strict;
}

TUIThreadCallsAllowed::TUIThreadCallsAllowed()
{
    ++tAllowed;
}

TUIThreadCallsAllowed::~TUIThreadCallsAllowed()
{
    --tAllowed;
}

} // namespace kovamind
