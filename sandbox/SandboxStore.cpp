/*
 * Gives each calling thread its own SQLite connection to one file, and closes them all when the
 * store is destroyed. A connection's name joins a per-store UUID prefix with the thread id. The
 * names live in a process-wide set guarded by a mutex. This lets Db() reuse a thread's connection,
 * and lets the destructor find every connection of this store without touching other stores'
 * connections.
 */
#include "sandbox/SandboxStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <set>

namespace sandbox {
namespace {
std::mutex &NamesMutex()
{
    static std::mutex m;
    return m;
}
std::set<QString> &OpenNames()
{
    static std::set<QString> names;
    return names;
}
}  // namespace

TSandboxStore::TSandboxStore(QString path)
    : path_(std::move(path)), prefix_(QStringLiteral("sandbox-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

TSandboxStore::~TSandboxStore()
{
    std::lock_guard<std::mutex> lock(NamesMutex());
    for (auto it = OpenNames().begin(); it != OpenNames().end();) {
        if (it->startsWith(prefix_)) {
            // Connections of the server's threads are removed from this thread: removing closes
            // them, while fetching one here would be refused as belonging to another thread.
            QSqlDatabase::removeDatabase(*it);
            it = OpenNames().erase(it);
        } else {
            ++it;
        }
    }
}

QSqlDatabase TSandboxStore::Db()
{
    // A thread always gets the same name: the prefix, "-", then its thread id as a number.
    const QString name = prefix_ + QLatin1Char('-') + QString::number(quintptr(QThread::currentThreadId()));
    {
        std::lock_guard<std::mutex> lock(NamesMutex());
        if (OpenNames().count(name))
            return QSqlDatabase::database(name);
        // The name is recorded under the lock, but addDatabase and open run after the lock is
        // released.
        OpenNames().insert(name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path_);
    // A 5000 ms busy timeout lets a connection wait for another connection's write to finish. WAL
    // journaling lets readers go on while a write is in progress.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return db;
}

bool TSandboxStore::ExecScript(const QString &script, QString *error)
{
    // The write mutex is recursive, so a caller that already holds WriteLock() can still run a
    // script.
    auto lock = WriteLock();
    QSqlDatabase db = Db();
    // Statements are split at ";" followed by a newline, so a ";" inside a line does not split.
    // The last statement may end without a ";".
    const QStringList statements = script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
    for (const QString &statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            if (error)
                *error = q.lastError().text() + QStringLiteral(" in: ") + statement.left(200);
            return false;
        }
    }
    return true;
}

}  // namespace sandbox
