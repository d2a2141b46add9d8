#include "platform/SingleInstance.h"

#include "core/Log.h"
#include "platform/SocketWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace kovamind {
namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// More than any request is: a peer that sends this much without a line end is cut off.
constexpr qsizetype kMaxRequest = 1024;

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

// The socket's address; false when the path does not fit.
bool SocketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// One try at asking the owner: false when no owner listens (yet).
bool TryAskOwner(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS && WaitForSocket(fd, POLLOUT, 500)) {
        int error = 0;
        socklen_t length = sizeof error;
        rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    if (SendAllOnSocket(fd, kActivate, sizeof kActivate - 1, 1000)) {
        // The owner answers once it has acted.
        QElapsedTimer timer;
        timer.start();
        QByteArray answer;
        while (!answer.contains('\n') && timer.elapsed() < 1000 &&
               WaitForSocket(fd, POLLIN, int(qMax<qint64>(1, 1000 - timer.elapsed())))) {
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;
        }
    }
    ::close(fd);
    return true;
}

// Asks the owner of the endpoint to come to the front. The owner may still be starting (lock
// taken, socket not yet listening), so the connection is tried for a short while.
void AskOwnerToComeForward()
{
    sockaddr_un address;
    if (!SocketAddress(InstanceSocketPath(), address))
        return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        if (TryAskOwner(address))
            return;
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

// One asking start's connection to the owner: reads its request lines and answers each.
class TSingleInstanceGuard::TConnection final : public QObject {
public:
    TConnection(int fd, TSingleInstanceGuard *guard)
        : QObject(guard), fd_(fd), guard_(guard),
          notifier_(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this))
    {
        connect(notifier_, &QSocketNotifier::activated, this, &TConnection::Read);
    }
    ~TConnection() override
    {
        delete notifier_; // before its socket is closed
        ::close(fd_);
    }

private:
    void Read()
    {
        bool gone = false; // the peer closed its side (after its request, perhaps) or failed
        char chunk[256];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer_.append(chunk, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            gone = n == 0 || errno != EAGAIN;
            break;
        }
        const QPointer<TConnection> alive(this);
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end + 1);
            buffer_.remove(0, end + 1);
            if (line == kActivate) {
                emit guard_->activationRequested();
                if (!alive)
                    return;
            }
            // A few bytes on a fresh connection: they fit the socket's buffer. A peer that no
            // longer reads is not waited for.
            (void)!::send(fd_, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        if (gone || buffer_.size() > kMaxRequest) {
            notifier_->setEnabled(false);
            deleteLater();
        }
    }

    int fd_;
    TSingleInstanceGuard *guard_;
    QSocketNotifier *notifier_;
    QByteArray buffer_;
};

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
    if (listener_ >= 0) {
        delete listenNotifier_; // before its socket is closed
        // As the owner still holds the lock, the socket file is its own to remove.
        ::unlink(QFile::encodeName(InstanceSocketPath()).constData());
        ::close(listener_);
    }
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
    QString error;
    if (!Listen(&error))
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("單一執行個體端點無法建立：") + error,
                 QStringLiteral("D"));
    return true;
}

bool TSingleInstanceGuard::Listen(QString *error)
{
    const QString path = InstanceSocketPath();
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A socket file left by an instance that died (the lock, now held here, says none runs).
    ::unlink(address.sun_path);
    // The user's alone: the socket's own mode is the file's when it is bound (Linux), and the
    // file is set again after in case the system does otherwise.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(address.sun_path);
        ::close(fd);
        return false;
    }
    listener_ = fd;
    listenNotifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, &TSingleInstanceGuard::OnNewConnection);
    return true;
}

void TSingleInstanceGuard::OnNewConnection()
{
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: no more waiting; other errors: tried again on the next signal
        }
        new TConnection(fd, this);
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
