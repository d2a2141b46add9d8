#include "platform/SingleInstance.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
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

// An earlier version of the program owns the endpoint with Qt's local server: a second start of
// this version asks it to come forward with the same bytes.
TEST_F(SingleInstanceTest, AnEarlierVersionsInstanceIsAskedToComeForward)
{
    QLockFile earlierLock(InstanceLockFilePath());
    earlierLock.setStaleLockTime(0);
    ASSERT_TRUE(earlierLock.tryLock(0));
    QLocalServer earlier;
    earlier.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(InstanceSocketPath());
    ASSERT_TRUE(earlier.listen(InstanceSocketPath())) << earlier.errorString().toStdString();
    QByteArray received;
    QObject::connect(&earlier, &QLocalServer::newConnection, &earlier, [&earlier, &received] {
        while (QLocalSocket *socket = earlier.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &received] {
                if (!socket->canReadLine())
                    return;
                received += socket->readLine();
                socket->write("ok\n");
                socket->flush();
            });
        }
    });

    bool secondOwns = true;
    std::thread second([&secondOwns] {
        TSingleInstanceGuard guard;
        secondOwns = guard.Acquire();
    });
    EXPECT_TRUE(QTest::qWaitFor([&received] { return !received.isEmpty(); }, 10000));
    second.join();
    EXPECT_EQ(received, QByteArray("activate\n"));
    EXPECT_FALSE(secondOwns);
}

// And the other way round: a second start of an earlier version, with Qt's local socket, reaches
// this version's instance, whose endpoint replaced the socket file a crashed instance left.
TEST_F(SingleInstanceTest, AnEarlierVersionsStartIsAnswered)
{
    {
        // A socket file nobody listens on any longer.
        const QByteArray path = QFile::encodeName(InstanceSocketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(left);
        ASSERT_TRUE(QFileInfo::exists(InstanceSocketPath()));
    }
    QByteArray answers;
    {
        TSingleInstanceGuard first;
        ASSERT_TRUE(first.Acquire());
        // The user's alone.
        EXPECT_EQ(QFile::permissions(InstanceSocketPath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadUser |
                                                                QFileDevice::WriteUser);
        QSignalSpy activated(&first, &TSingleInstanceGuard::activationRequested);
        std::thread earlier([&answers] {
            QLocalSocket socket;
            socket.connectToServer(InstanceSocketPath());
            if (!socket.waitForConnected(5000))
                return;
            // Another line is answered but asks nothing; a request may come in pieces.
            for (const char *piece : {"status\n", "acti", "vate\n"}) {
                socket.write(piece);
                socket.waitForBytesWritten(5000);
            }
            while (!answers.endsWith("ok\nok\n") && socket.waitForReadyRead(10000))
                answers += socket.readAll();
            socket.disconnectFromServer();
        });
        EXPECT_TRUE(activated.wait(10000));
        earlier.join();
        EXPECT_EQ(activated.count(), 1);
    }
    EXPECT_EQ(answers, QByteArray("ok\nok\n"));
    EXPECT_FALSE(QFileInfo::exists(InstanceSocketPath())); // removed by the owner as it ends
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
