#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kovamind {

// The per-user endpoint every regular instance of the program owns, named after the application
// window class ("TFMAppClass"). The environment variable KOVAMIND_INSTANCE_SCOPE, when set, is
// appended to the name so that test runs never meet a program the user is running.
QString InstanceEndpointName();
// The lock file and the socket of the endpoint, in the user's runtime folder.
QString InstanceLockFilePath();
QString InstanceSocketPath();

// Keeps a second regular instance from starting. The first instance holds a lock on a file (which
// also records its process id) and listens on a local socket, both in the user's runtime folder; a
// later start finds the lock taken, asks the holder to come to the front ("activate\n", answered
// "ok\n" on a stream socket, as earlier versions of the program do) and ends. The system lets
// go of the lock when its process ends, however it ends.
class TSingleInstanceGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSingleInstanceGuard)
public:
    explicit TSingleInstanceGuard(QObject *parent = nullptr);
    ~TSingleInstanceGuard() override;

    // True when this process now owns the endpoint. False when another instance owns it; that
    // instance has then been asked to come to the front.
    bool Acquire();
    bool IsOwner() const { return owner_; }
    // After a failed Acquire: why, when it was not another instance (the lock could not be made);
    // empty when another instance owns the endpoint.
    QString FailureText() const { return failure_; }

signals:
    // Another start asked this instance to come to the front.
    void activationRequested();

private:
    class TConnection;

    // Listens on the instance socket; false with `error` set when it cannot.
    bool Listen(QString *error);
    void OnNewConnection();

    int lockFile_ = -1; // the open lock file, locked
    int listener_ = -1; // the listening instance socket
    QSocketNotifier *listenNotifier_ = nullptr;
    bool owner_ = false;
    QString failure_;
};

// Whether some process holds the program's lock, and its process id (0 when none or unknown).
bool IsInstanceRunning();
qint64 RunningInstanceProcessId();
// True when the process runs this program's file or its hand-off copy (same folder, same name
// but for "_New"/"_Old"): the only process the hand-off may end.
bool IsThisProgramProcess(qint64 pid);
// Ends a process at once. False with `error` set (the system's text) when that fails.
bool TerminateProcessById(qint64 pid, QString *error);

} // namespace kovamind
