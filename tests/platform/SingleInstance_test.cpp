#include "platform/SingleInstance.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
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

TEST_F(SingleInstanceTest, TheLockLivesInTheUsersRuntimeFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(QFileInfo(InstanceLockFilePath()).absolutePath(), QFileInfo(runtime).absoluteFilePath());
    EXPECT_FALSE(InstanceLockFilePath().startsWith(QDir::tempPath() + QStringLiteral("/TFMAppClass")));
    // Only its owner may enter the folder.
    const QFileDevice::Permissions rights = QFile::permissions(runtime);
    EXPECT_FALSE(rights & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                           QFileDevice::WriteGroup));
    TSingleInstanceGuard guard;
    ASSERT_TRUE(guard.Acquire());
    EXPECT_TRUE(QFileInfo::exists(InstanceLockFilePath()));
    EXPECT_TRUE(guard.FailureText().isEmpty());
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsReportedNotTakenForAnInstance)
{
    testsupport::ProgramFolderScope folder; // the failure is logged here
    // A name longer than the file system allows: no instance holds it, the lock cannot be made.
    qputenv("KOVAMIND_INSTANCE_SCOPE", QByteArray(300, 'x'));
    TSingleInstanceGuard guard;
    EXPECT_FALSE(guard.Acquire());
    EXPECT_EQ(guard.FailureText(), QStringLiteral("無法建立單一執行個體鎖定檔：") + InstanceLockFilePath());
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

// A program of an earlier version holds the same file with Qt's lock file: the hand-off of a
// self-update must see it running, and a second start must not take over.
TEST_F(SingleInstanceTest, AnEarlierVersionsLockCountsAsARunningInstance)
{
    QLockFile earlier(InstanceLockFilePath());
    earlier.setStaleLockTime(0);
    ASSERT_TRUE(earlier.tryLock(0));
    EXPECT_TRUE(IsInstanceRunning());
    EXPECT_EQ(RunningInstanceProcessId(), qint64(::getpid()));
    earlier.unlock();
    EXPECT_FALSE(IsInstanceRunning());
    EXPECT_EQ(RunningInstanceProcessId(), 0);
}

// The file an instance leaves when it ends (or one that crashed left) holds an old process id but
// no lock: it is no running instance, and the next start takes it.
TEST_F(SingleInstanceTest, ALeftLockFileIsNoRunningInstance)
{
    QFile left(InstanceLockFilePath());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // Longer than the lines the new holder writes: none of the old text may stay behind them.
    left.write("999999\nKovamind\nan-old-host-name-much-longer-than-this-machine-has.example\n");
    left.close();
    EXPECT_FALSE(IsInstanceRunning());
    EXPECT_EQ(RunningInstanceProcessId(), 0);
    TSingleInstanceGuard guard;
    ASSERT_TRUE(guard.Acquire());
    EXPECT_EQ(RunningInstanceProcessId(), qint64(::getpid()));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), QByteArray::number(qint64(::getpid())) + '\n' +
                                  QCoreApplication::applicationName().toUtf8() + '\n' +
                                  QSysInfo::machineHostName().toUtf8() + '\n');
    left.close();
    QFile::remove(InstanceLockFilePath());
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

TEST(TerminateProcess, OnlyThisProgramCountsAsTheOldInstance)
{
    EXPECT_TRUE(IsThisProgramProcess(::getpid()));
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    EXPECT_FALSE(IsThisProgramProcess(sleeper.processId()));
    sleeper.kill();
    sleeper.waitForFinished(10000);
    EXPECT_FALSE(IsThisProgramProcess(0));
}
