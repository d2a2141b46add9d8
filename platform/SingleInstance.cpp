#include "platform/SingleInstance.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// The lock file, opened for writing (owner only) or reading; -1 when it cannot be.
int OpenLockFile(const QString &path, bool write)
{
    const QByteArray name = QFile::encodeName(path);
    return ::open(name.constData(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
}

// Takes the lock without waiting: 1 when taken, 0 when another open file holds it, -1 on an error.
int TryLock(int file)
{
    if (::flock(file, LOCK_EX | LOCK_NB) == 0)
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

// The holder's lines, as Qt's lock files have them (process id, program, host), so that a program
// of an earlier version that locks the same file with QLockFile reads them alike. Nothing is
// flushed to the disk: the lock, not the text, says that an instance runs. The lines are written
// over the old ones, and the file is cut only when the old lines were longer: emptying it first
// frees its block, which on a disk can wait for the file system's journal at every start.
void WriteHolder(int file)
{
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    if (::pwrite(file, text.constData(), size_t(text.size()), 0) != qint64(text.size()))
        return;
    struct stat status {};
    if (::fstat(file, &status) == 0 && status.st_size > text.size())
        (void)!::ftruncate(file, text.size());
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
    // The file stays: removing it could let two instances lock two different files.
    if (lockFile_ >= 0)
        ::close(lockFile_);
}

bool TSingleInstanceGuard::Acquire()
{
    if (owner_)
        return true;
    failure_.clear();
    const int file = OpenLockFile(InstanceLockFilePath(), true);
    const int locked = file >= 0 ? TryLock(file) : -1;
    if (locked != 1) {
        if (file >= 0)
            ::close(file);
        if (locked < 0) {
            // Not another instance: the lock itself could not be made. Said, not a silent exit.
            failure_ = QStringLiteral("無法建立單一執行個體鎖定檔：") + InstanceLockFilePath();
            WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[101]") + failure_, QStringLiteral("D"));
            return false;
        }
        AskOwnerToComeForward();
        return false;
    }
    lockFile_ = file;
    WriteHolder(lockFile_);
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
    const int file = OpenLockFile(InstanceLockFilePath(), false);
    if (file < 0)
        return false; // no lock file: no instance has run under this name
    const bool held = TryLock(file) == 0;
    ::close(file); // lets go of the lock when it was taken here
    return held;
}

qint64 RunningInstanceProcessId()
{
    if (!IsInstanceRunning())
        return 0;
    QFile file(InstanceLockFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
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
