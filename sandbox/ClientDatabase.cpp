/*
 * Builds and updates the client's SQLite database for the sandbox. MakeClientDatabase runs the
 * bundled schema and seed scripts, split by Statements, through Fill into a side file inside one
 * transaction. It substitutes the sandbox address and service paths, scrambles each service key
 * with the key word, and only then moves the file over the target. RepointClientDatabase instead
 * rewrites only the loopback-addressed URLs of an existing file through RepointedAddress. Each
 * database access goes through a TScopedConnection, whose handle copies must be released before it
 * ends.
 */
#include "sandbox/ClientDatabase.h"

#include "core/Crypto.h"
#include "core/Defaults.h"
#include "sandbox/PatchService.h"
#include "sandbox/SandboxKeys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

static void InitClientDatabaseScripts()
{
    // The scripts live in this static library; a static library's resources need an explicit start.
    Q_INIT_RESOURCE(ClientDatabase);
}

namespace sandbox {
namespace {

// Fallback key word handed to kovamind::DefaultSetting by SandboxScramblerKeyWord.
const QString kShippedScramblerKeyWord = QStringLiteral("KovamindScrambleWord1");

// An unreadable resource yields an empty string, which Fill reports as a missing script, just as
// it does an empty file.
QString ReadScript(const QString &name)
{
    InitClientDatabaseScripts();
    QFile file(QStringLiteral(":/sandbox/db/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The statements of a script: split at semicolons outside quoted text, "--" comment lines dropped.
QStringList Statements(const QString &script)
{
    // Example: "INSERT INTO t VALUES('a;b'); -- note\nSELECT 1" gives two statements with the
    // quoted semicolon kept. A "--" outside quotes drops the rest of its line and its newline,
    // wherever on the line it starts. Whitespace-only pieces are skipped.
    QStringList statements;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quoted && c == QLatin1Char('-') && i + 1 < script.size() && script[i + 1] == QLatin1Char('-')) {
            while (i < script.size() && script[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        // Each apostrophe flips the state, so a doubled '' inside text flips twice and the text
        // stays quoted.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
            continue;
        }
        current.append(c);
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

// One private connection to a file, closed and removed when the object ends.
class TScopedConnection final {
public:
    // A fresh UUID gives each object its own name in Qt's connection registry, so two connections
    // made at the same time never share one. A failed open is left for the caller to detect
    // through Db().isOpen().
    explicit TScopedConnection(const QString &path)
        : FName(QStringLiteral("sandbox-clientdb-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(path);
        db.open();
    }
    // Callers declare their QSqlDatabase handle after this object so the handle is destroyed
    // first; Qt's removeDatabase expects no copies of the connection to remain.
    ~TScopedConnection()
    {
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
    TScopedConnection(const TScopedConnection &) = delete;
    TScopedConnection &operator=(const TScopedConnection &) = delete;
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName;
};

// Returns false so callers can write return Fail(...) or assign its result. The message is dropped
// when error is null.
bool Fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The seed's names for the paths of the sandbox's services.
const std::pair<const char *, const char *> kServicePaths[] = {
    {"@KovamindEnginePath@", kKovamindEnginePath},
    {"@GeminiEnginePath@", kGeminiEnginePath},
    {"@FiloraEnginePath@", kFiloraEnginePath},
    {"@OpenAIEnginePath@", kOpenAIEnginePath},
    {"@OAPPath@", kOAPPath},
};

// The schema runs before the seed so the seed finds its tables. In each statement, @SandboxURL@
// becomes baseUrl and every kServicePaths placeholder becomes its path. The first failing
// statement stops everything and reports the script name, the SQL error and the statement's first
// 120 characters.
bool Fill(QSqlDatabase db, const QString &baseUrl, const QString &keyWord, QString *error)
{
    for (const QString &name : {QStringLiteral("KovamindSchema.sql"), QStringLiteral("KovamindSeed.sql")}) {
        const QString script = ReadScript(name);
        if (script.isEmpty())
            return Fail(error, QStringLiteral("missing script ") + name);
        for (QString statement : Statements(script)) {
            statement.replace(QStringLiteral("@SandboxURL@"), baseUrl);
            for (const auto &[name, path] : kServicePaths)
                statement.replace(QLatin1String(name), QLatin1String(path));
            QSqlQuery q(db);
            if (!q.exec(statement))
                return Fail(error, name + QStringLiteral(": ") + q.lastError().text() +
                                       QStringLiteral(" in: ") + statement.left(120));
        }
    }
    const struct {
        const char *table;
        const char *keyColumn;
        const char *key;
        const char *plain;
    } keys[] = {
        {"EngineData", "EngineName", "Kovamind", kKovamindEngineKey},
        {"EngineData", "EngineName", "Gemini", kGeminiEngineKey},
        {"EngineData", "EngineName", "Filora", kFiloraEngineKey},
        {"EngineData", "EngineName", "OpenAI", kOpenAIEngineKey},
        {"ProductServiceData", "ServiceName", "kovamind.cop.order.create", kOAPAppKey},
    };
    for (const auto &entry : keys) {
        QSqlQuery q(db);
        // Table and column names go in with arg() because identifiers cannot be bound; they come
        // only from the fixed list above. An UPDATE that matches no row is not an error.
        q.prepare(QStringLiteral("UPDATE %1 SET AppKey = :key WHERE %2 = :name")
                      .arg(QLatin1String(entry.table), QLatin1String(entry.keyColumn)));
        q.bindValue(QStringLiteral(":key"),
                    kovamind::EncryptValue(keyWord, QString::fromLatin1(entry.plain)));
        q.bindValue(QStringLiteral(":name"), QString::fromLatin1(entry.key));
        if (!q.exec())
            return Fail(error, q.lastError().text());
    }
    return true;
}

const QRegularExpression &LoopbackPrefix()
{
    static const QRegularExpression re(QStringLiteral("^https?://(localhost|127\\.0\\.0\\.1):\\d+(?=/|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString SandboxScramblerKeyWord()
{
    return kovamind::DefaultSetting(QStringLiteral("ScramblerKeyWord"), kShippedScramblerKeyWord);
}

bool MakeClientDatabase(const QString &path, const QString &baseUrl, const QString &scramblerKeyWord,
                        QString *error)
{
    // The database is built beside the target, so a failed fill never leaves a half-filled file at
    // path. A leftover from an earlier run is removed first.
    const QString making = path + QStringLiteral(".making");
    QFile::remove(making);
    // Made empty and readable by the user only before SQLite opens it: it holds the scrambled keys.
    {
        QFile empty(making);
        if (!empty.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return Fail(error, QStringLiteral("cannot write ") + making);
    }
    // The inner block closes the connection before the file is removed or renamed; db is declared
    // after connection, so it is destroyed first.
    bool filled = false;
    {
        TScopedConnection connection(making);
        QSqlDatabase db = connection.Db();
        if (!db.isOpen())
            return Fail(error, db.lastError().text());
        db.transaction();
        filled = Fill(db, baseUrl, scramblerKeyWord, error);
        if (filled && !db.commit())
            filled = Fail(error, db.lastError().text());
        if (!filled)
            db.rollback();
    }
    if (!filled) {
        QFile::remove(making);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old file is removed first.
    QFile::remove(path);
    if (!QFile::rename(making, path)) {
        QFile::remove(making);
        return Fail(error, QStringLiteral("cannot write ") + path);
    }
    return true;
}

QString RepointedAddress(const QString &url, const QString &baseUrl)
{
    const QRegularExpressionMatch match = LoopbackPrefix().match(url);
    if (!match.hasMatch())
        return url;
    return baseUrl + url.mid(match.capturedLength());
}

bool RepointClientDatabase(const QString &path, const QString &baseUrl, QString *error)
{
    if (!QFile::exists(path))
        return Fail(error, QStringLiteral("no database at ") + path);
    TScopedConnection connection(path);
    QSqlDatabase db = connection.Db();
    if (!db.isOpen())
        return Fail(error, db.lastError().text());
    const struct {
        const char *table;
        const char *key;
    } tables[] = {{"EngineData", "EngineID"}, {"ProductServiceData", "ID"}};
    // One transaction covers both tables; any failure rolls back every change made so far.
    db.transaction();
    for (const auto &table : tables) {
        QSqlQuery read(db);
        if (!read.exec(QStringLiteral("SELECT %1, URL FROM %2")
                           .arg(QLatin1String(table.key), QLatin1String(table.table)))) {
            db.rollback();
            return Fail(error, read.lastError().text());
        }
        // Changes are collected first and written only after read.finish(), so no UPDATE runs
        // while the SELECT is still being stepped. Only rows whose address actually changes are
        // written.
        QList<QPair<QString, QString>> changes;
        while (read.next()) {
            const QString url = read.value(1).toString();
            const QString repointed = RepointedAddress(url, baseUrl);
            if (repointed != url)
                changes.append({read.value(0).toString(), repointed});
        }
        read.finish();
        for (const auto &change : changes) {
            QSqlQuery write(db);
            write.prepare(QStringLiteral("UPDATE %1 SET URL = :url WHERE %2 = :id")
                              .arg(QLatin1String(table.table), QLatin1String(table.key)));
            write.bindValue(QStringLiteral(":url"), change.second);
            write.bindValue(QStringLiteral(":id"), change.first);
            if (!write.exec()) {
                db.rollback();
                return Fail(error, write.lastError().text());
            }
        }
    }
    if (!db.commit())
        return Fail(error, db.lastError().text());
    return true;
}

void RegisterClientDatabase(TSandboxContext &context)
{
    const QString folder = PatchFilesFolder(context.dataFolder);
    QDir().mkpath(folder);
    const QString keyWord = SandboxScramblerKeyWord();
    QString error;
    // Made again on every start: the addresses in it follow the ports of this run.
    if (!MakeClientDatabase(folder + QStringLiteral("/Kovamind.db"), context.HttpsUrl(), keyWord, &error))
        throw std::runtime_error("cannot make the client database: " + error.toStdString());
    // The client gets the same key word its keys were scrambled with.
    context.clientDefaults.insert(QStringLiteral("ScramblerKeyWord"), keyWord);
}

} // namespace sandbox
