#pragma once

#include <QSqlDatabase>
#include <QString>

#include <mutex>

namespace sandbox {

// The sandbox's one SQLite file. Each server thread gets its own connection (Qt connections
// belong to the thread that opened them); writers take WriteLock() so they never meet a busy file.
class TSandboxStore final {
public:
    explicit TSandboxStore(QString path);
    ~TSandboxStore();
    TSandboxStore(const TSandboxStore &) = delete;
    TSandboxStore &operator=(const TSandboxStore &) = delete;

    QSqlDatabase Db();
    std::unique_lock<std::recursive_mutex> WriteLock() { return std::unique_lock<std::recursive_mutex>(writeMutex_); }
    const QString &Path() const { return path_; }
    // Runs statements separated by ";" lines (schema and seed scripts); false on the first failure.
    bool ExecScript(const QString &script, QString *error = nullptr);

private:
    QString path_;
    QString prefix_;
    std::recursive_mutex writeMutex_;
};

}  // namespace sandbox
