#include "platform/SingleInstance.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace kovamind {
namespace {

constexpr char kActivate[] = "activate\n";

// The user's own runtime folder (XDG_RUNTIME_DIR, else a private folder Qt makes for the user):
// not a shared folder where another user could take or fake the name first.
QString RuntimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// A program file's name without the hand-off suffix ("Kovamind_New" and "Kovamind_Old" are
// "Kovamind").
QString ProgramBaseName(const QString &fileName)
{
    QString name = fileName;
    name.remove(QStringLiteral(" (deleted)"));
    for (const char *suffix : {"_New", "_Old"})
        if (name.endsWith(QLatin1String(suffix)))
            name.chop(4);
    return name;
}

// Asks the owner of the endpoint to come to the front. The owner may still be starting (lock
// taken, socket not yet listening), so the connection is tried for a short while.
void AskOwnerToComeForward()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath());
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.waitForReadyRead(1000); // the owner answers once it has acted
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}

} // namespace

QString InstanceEndpointName()
{
    QString name = QStringLiteral("TFMAppClass-") + QString::number(qulonglong(::getuid()));
    const QString scope = qEnvironmentVariable("KOVAMIND_INSTANCE_SCOPE");
    if (!scope.isEmpty())
        name += QLatin1Char('-') + scope;
    return name;
}

QString InstanceLockFilePath()
{
    return RuntimeFolder() + QLatin1Char('/') + InstanceEndpointName() + QStringLiteral(".lock");
}

QString InstanceSocketPath()
{
    return RuntimeFolder() + QLatin1Char('/') + InstanceEndpointName();
}

TSingleInstanceGuard::TSingleInstanceGuard(QObject *parent) : QObject(parent) {}

TSingleInstanceGuard::~TSingleInstanceGuard()
{
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

bool TSingleInstanceGuard::Acquire()
{
    if (owner_)
        return true;
    failure_.clear();
    lock_ = std::make_unique<QLockFile>(InstanceLockFilePath());
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (!lock_->tryLock(0)) {
        const QLockFile::LockError error = lock_->error();
        lock_.reset();
        if (error != QLockFile::LockFailedError) {
            // Not another instance: the lock itself could not be made. Said, not a silent exit.
            failure_ = QStringLiteral("無法建立單一執行個體鎖定檔：") + InstanceLockFilePath();
            WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[101]") + failure_, QStringLiteral("D"));
            return false;
        }
        AskOwnerToComeForward();
        return false;
    }
    owner_ = true;
    const QString name = InstanceSocketPath();
    QLocalServer::removeServer(name); // a socket file left by an instance that died
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name))
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("單一執行個體端點無法建立：") + server_->errorString(), QStringLiteral("D"));
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstanceGuard::OnNewConnection);
    return true;
}

void TSingleInstanceGuard::OnNewConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kActivate)
                emit activationRequested();
            socket->write("ok\n");
            socket->flush();
        });
    }
}

bool IsInstanceRunning()
{
    QLockFile probe(InstanceLockFilePath());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return true;
}

qint64 RunningInstanceProcessId()
{
    if (!IsInstanceRunning())
        return 0;
    QLockFile probe(InstanceLockFilePath());
    qint64 pid = 0;
    QString host;
    QString app;
    if (!probe.getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}

bool IsThisProgramProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (exe.fileName().isEmpty())
        return false;
    return exe.absolutePath() == self.absolutePath() &&
           ProgramBaseName(exe.fileName()) == ProgramBaseName(self.fileName());
}

bool TerminateProcessById(qint64 pid, QString *error)
{
    if (pid <= 0 || pid == qint64(::getpid())) {
        if (error)
            *error = QStringLiteral("invalid process id ") + QString::number(pid);
        return false;
    }
    if (::kill(pid_t(pid), SIGKILL) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace kovamind
