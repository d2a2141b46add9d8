/*
 * Prepares the user's copy of the local SQLite database and wraps one named Qt connection with one
 * reusable statement object. CheckDBConnection opens the file lazily and probes its schema. Run,
 * Begin, Commit and Rollback all go through the single qrySQL object and finish its previous
 * result before each use. Connected needs both the statement object and an open connection, so
 * Close, which drops the statement first, makes the next call reconnect.
 */
#include "core/LocalDatabase.h"

#include "core/DatabaseError.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

namespace kovamind {

QString LocalDatabasePath()
{
    return LocalFilesFolder() + QStringLiteral("/Kovamind.db");
}

bool PrepareLocalDatabase()
{
    const QString target = LocalDatabasePath();
    const QString shipped = ProgramFolder() + QStringLiteral("/Kovamind.db");
    // Each of these cases leaves nothing to do and counts as success: both paths are the same
    // file, the user's copy is already there, or no shipped file exists.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(shipped).absoluteFilePath() ||
        QFileInfo::exists(target) || !QFileInfo::exists(shipped))
        return true;
    // Copied under a temporary name first: a start that stops half-way leaves no broken file.
    const QString part = target + QStringLiteral(".part");
    // A part file left by an interrupted earlier copy is removed first, since QFile::copy refuses
    // to overwrite an existing file.
    QFile::remove(part);
    if (!QFile::copy(shipped, part))
        return false;
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

void LoadLocalDatabaseDriver()
{
    // A connection made and dropped unopened: the plug-in stays loaded for the process.
    const QString name = QStringLiteral("KovamindDriver");
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QSqlDatabase::removeDatabase(name);
}

TLocalDatabase::TLocalDatabase(QString path)
    : FPath(std::move(path)),
      FConnectionName(QStringLiteral("KovamindLocal-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
    // Opened through a URI in read-write mode: SQLite then refuses a missing file instead of
    // silently creating an empty database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
}

TLocalDatabase::~TLocalDatabase()
{
    Close();
    // Close has already released the statement object, so no query still refers to the connection
    // when it is removed.
    QSqlDatabase::removeDatabase(FConnectionName);
}

QSqlDatabase TLocalDatabase::Connection() const
{
    // Passing false looks the connection up without opening it; only CheckDBConnection opens it.
    return QSqlDatabase::database(FConnectionName, false);
}

bool TLocalDatabase::Connected() const
{
    return qrySQL != nullptr && Connection().isOpen();
}

void TLocalDatabase::Close()
{
    qrySQL.reset();
    QSqlDatabase db = Connection();
    if (db.isOpen())
        db.close();
}

bool TLocalDatabase::CheckDBConnection(QString &xMessage)
{
    if (Connected())
        return true;
    // Clears a half state, such as an open connection whose statement object was dropped, before
    // connecting again.
    Close();
    const QFileInfo file(FPath);
    if (!file.isFile()) {
        xMessage = QStringLiteral("找不到本機資料庫檔案：") + FPath;
        return false;
    }
    QSqlDatabase db = Connection();
    // The path is assigned before every connect, as the only connection parameter that changes.
    db.setDatabaseName(QStringLiteral("file:") +
                       QString::fromLatin1(QUrl::toPercentEncoding(file.absoluteFilePath(), "/")) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        xMessage = QStringLiteral("本機資料庫檔案無法開啟：") + FPath + QStringLiteral("（") +
                   db.lastError().text() + QStringLiteral("）");
        return false;
    }
    // SQLite reads the file lazily; reading its schema now shows a damaged file at connect time.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        xMessage = QStringLiteral("本機資料庫檔案無法開啟：") + FPath + QStringLiteral("（") +
                   probe.lastError().text() + QStringLiteral("）");
        probe.finish();
        db.close();
        return false;
    }
    probe.finish();
    qrySQL = std::make_unique<QSqlQuery>(db);
    // Forward-only suits every reader here, which only steps ahead with next().
    qrySQL->setForwardOnly(true);
    return true;
}

QSqlQuery &TLocalDatabase::Run(const QString &text, const TSqlParams &params)
{
    QString message;
    if (!CheckDBConnection(message))
        throw TDatabaseError(message);
    // Ends any result still active from the previous statement, so the same object can be prepared
    // again.
    qrySQL->finish();
    if (!qrySQL->prepare(text))
        throw TDatabaseError(qrySQL->lastError().text());
    for (const auto &param : params)
        qrySQL->bindValue(QLatin1Char(':') + param.first, param.second);
    if (!qrySQL->exec())
        throw TDatabaseError(qrySQL->lastError().text());
    return *qrySQL;
}

void TLocalDatabase::Begin()
{
    QString message;
    if (!CheckDBConnection(message))
        throw TDatabaseError(message);
    qrySQL->finish();
    QSqlDatabase db = Connection();
    if (!db.transaction())
        throw TDatabaseError(db.lastError().text());
}

void TLocalDatabase::Commit()
{
    qrySQL->finish();
    QSqlDatabase db = Connection();
    // The error text is taken before rollback can replace it, and the rollback keeps the
    // connection from staying inside a transaction.
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        throw TDatabaseError(message);
    }
}

void TLocalDatabase::Rollback()
{
    // Rollback can follow a failed connect, when no statement object exists yet.
    if (qrySQL)
        qrySQL->finish();
    Connection().rollback();
}

} // namespace kovamind
