#include "platform/SingleInstance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace kovamind;

namespace {

// Every test gets an endpoint of its own, apart from any program the user runs.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KOVAMIND_INSTANCE_SCOPE", QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override { qunsetenv("KOVAMIND_INSTANCE_SCOPE"); }
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstToComeForwardAndDoesNotOwn)
{
    EXPECT_TRUE(InstanceEndpointName().startsWith(QStringLiteral("TFMAppClass-")));
    EXPECT_FALSE(IsInstanceRunning());
    EXPECT_EQ(RunningInstanceProcessId(), 0);

    TSingleInstanceGuard first;
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(IsInstanceRunning());
    EXPECT_EQ(RunningInstanceProcessId(), qint64(::getpid()));

    QSignalSpy activated(&first, &TSingleInstanceGuard::activationRequested);
    bool secondOwns = true;
    std::thread second([&secondOwns] {
        TSingleInstanceGuard guard;
        secondOwns = guard.Acquire();
    });
    EXPECT_TRUE(activated.wait(10000));
    second.join();
    EXPECT_FALSE(secondOwns);
    EXPECT_TRUE(first.IsOwner());
}

TEST_F(SingleInstanceTest, TheLockEndsWithItsOwner)
{
    {
        TSingleInstanceGuard first;
        ASSERT_TRUE(first.Acquire());
    }
    EXPECT_FALSE(IsInstanceRunning());
    TSingleInstanceGuard again;
    EXPECT_TRUE(again.Acquire());
}

TEST(TerminateProcess, EndsAProcessOrSaysWhyNot)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    QString error;
    EXPECT_TRUE(TerminateProcessById(pid, &error)) << error.toStdString();
    EXPECT_TRUE(sleeper.waitForFinished(10000));
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);

    EXPECT_FALSE(TerminateProcessById(pid, &error)); // already gone
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(TerminateProcessById(::getpid(), &error));
    EXPECT_FALSE(TerminateProcessById(0, &error));
}
