/*
 * Checks when BlockingCallRefusedHere refuses a blocking call: on the UI thread while its event
 * loop runs, on it always in strict mode, and never on another thread; a TUIThreadCallsAllowed
 * scope lifts the refusal while it lives. The helpers ask from inside a nested event loop and from
 * a plain std::thread.
 */
#include "core/UIThreadCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace kovamind;

namespace {

// Whether a call would be refused inside a running event loop of this thread.
bool RefusedInsideEventLoop()
{
    bool refused = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        refused = BlockingCallRefusedHere();
        loop.quit();
    });
    loop.exec();
    return refused;
}

bool RefusedOnAnotherThread()
{
    // Starts true, so a false result can only come from the other thread's answer.
    bool refused = true;
    std::thread([&] { refused = BlockingCallRefusedHere(); }).join();
    return refused;
}

} // namespace

TEST(UIThreadCalls, RefusedOnTheUIThreadWhileItsLoopRunsOrWhenStrict)
{
    SetUIThreadCallsStrict(false);
    EXPECT_FALSE(BlockingCallRefusedHere()); // before the event loop: the start-up gate
    EXPECT_TRUE(RefusedInsideEventLoop());
    EXPECT_FALSE(RefusedOnAnotherThread());
    {
        TUIThreadCallsAllowed allowed;
        EXPECT_FALSE(RefusedInsideEventLoop());
    }
    EXPECT_TRUE(RefusedInsideEventLoop());

    SetUIThreadCallsStrict(true);
    EXPECT_TRUE(BlockingCallRefusedHere());
    EXPECT_FALSE(RefusedOnAnotherThread());
    {
        TUIThreadCallsAllowed allowed;
        EXPECT_FALSE(BlockingCallRefusedHere());
    }
    // Strict mode is process-wide, so it is switched back off for later tests.
    SetUIThreadCallsStrict(false);
}
