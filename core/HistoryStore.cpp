/*
 * Keeps chat bubbles in a SQLite file through a Qt SQL connection named uniquely for each object,
 * with every query written against the alias b of the bubbles table. Open creates the folder and
 * file with owner-only permissions, switches the connection to WAL and secure delete, and then
 * builds or upgrades the schema in one transaction. Every read and write that names an owner binds
 * account, ERP user and company through BindOwner, and every SELECT returns the kColumns list that
 * ReadRow decodes by position. Search chooses between the trigram full-text index and a LIKE walk
 * by needle length, then MakeHitLine builds each hit's line.
 */
#include "core/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

namespace kovamind {
namespace {

// The table as this version makes it. Files made before the ERP user was kept get the two owner
// columns added by Migrate, their old rows with empty values (no ERP user).
const char *const kTable = "CREATE TABLE IF NOT EXISTS bubbles ("
                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " bubble_key TEXT NOT NULL,"
                           " account TEXT NOT NULL,"
                           " assistant_id TEXT NOT NULL,"
                           " assistant_name TEXT NOT NULL DEFAULT '',"
                           " page_kind INTEGER NOT NULL DEFAULT 0,"
                           " msg_id TEXT NOT NULL DEFAULT '',"
                           " send_time INTEGER NOT NULL,"
                           " sender INTEGER NOT NULL,"
                           " text TEXT NOT NULL,"
                           " super_objects TEXT NOT NULL DEFAULT '',"
                           " sources TEXT NOT NULL DEFAULT '',"
                           " rating TEXT NOT NULL DEFAULT '',"
                           " erp_user TEXT NOT NULL DEFAULT '',"
                           " company TEXT NOT NULL DEFAULT '')";

// The columns Migrate adds to tables made before them; their definitions must match the ones in
// kTable.
const char *const kOwnerColumns[] = {"erp_user", "company"};

// Run in order after Migrate, because the owner indexes name erp_user and company. The triggers
// keep the external-content text index in step with bubbles; for a delete, fts5 needs the 'delete'
// command with the old text.
const char *const kSchema[] = {
    // Reads always name the whole owner; the indexes of the account alone are replaced.
    "DROP INDEX IF EXISTS bubbles_page",
    "DROP INDEX IF EXISTS bubbles_msg",
    "CREATE INDEX IF NOT EXISTS bubbles_owner_page ON bubbles(account, erp_user, company, assistant_id, id)",
    "CREATE INDEX IF NOT EXISTS bubbles_owner_msg ON bubbles(account, erp_user, company, msg_id)",
    // The text index keeps no copy of the texts (external content) and finds any three characters
    // inside a sentence, which is what Chinese text needs.
    "CREATE VIRTUAL TABLE IF NOT EXISTS bubbles_text USING fts5(text, content='bubbles', content_rowid='id',"
    " tokenize='trigram')",
    "CREATE TRIGGER IF NOT EXISTS bubbles_ai AFTER INSERT ON bubbles BEGIN"
    " INSERT INTO bubbles_text(rowid, text) VALUES (new.id, new.text); END",
    "CREATE TRIGGER IF NOT EXISTS bubbles_ad AFTER DELETE ON bubbles BEGIN"
    " INSERT INTO bubbles_text(bubbles_text, rowid, text) VALUES ('delete', old.id, old.text); END",
};

// The condition naming one owner's rows; binds account, ERP user and company in that order.
const QString kOwnerIs = QStringLiteral("b.account = ? AND b.erp_user = ? AND b.company = ?");

// The column order here is the order of the value indexes in ReadRow; changing one means changing
// the other.
const QString kColumns = QStringLiteral(
    "b.id, b.bubble_key, b.account, b.assistant_id, b.assistant_name, b.page_kind, b.msg_id, b.send_time,"
    " b.sender, b.text, b.super_objects, b.sources, b.rating, b.erp_user, b.company");

// Texts go in as empty, never as NULL.
QVariant Text(const QString &text)
{
    // The table's text columns are NOT NULL, so a null QString is bound as an empty string and
    // does not fail the statement.
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

THistoryRow ReadRow(const QSqlQuery &q)
{
    // Values are read by position, in the order of kColumns.
    THistoryRow row;
    row.Id = q.value(0).toLongLong();
    row.Key = q.value(1).toString();
    row.Account = q.value(2).toString();
    row.AssistantID = q.value(3).toString();
    row.AssistantName = q.value(4).toString();
    row.PageKind = q.value(5).toInt();
    row.MsgId = q.value(6).toString();
    row.SendTime = QDateTime::fromMSecsSinceEpoch(q.value(7).toLongLong());
    row.Sender = q.value(8).toInt();
    row.Text = q.value(9).toString();
    row.SuperObjects = q.value(10).toString();
    row.Sources = q.value(11).toString();
    row.Rating = q.value(12).toString();
    row.ERPUserID = q.value(13).toString();
    row.CompanyID = q.value(14).toString();
    return row;
}

void BindOwner(QSqlQuery &q, const THistoryOwner &owner)
{
    // Bound in the order of the placeholders in kOwnerIs, so this must come exactly where that
    // condition sits among the statement's placeholders.
    q.addBindValue(Text(owner.Account));
    q.addBindValue(Text(owner.ERPUserID));
    q.addBindValue(Text(owner.CompanyID));
}

// "?, ?, ?" for a list of n bound values.
QString Marks(qsizetype n)
{
    // Zero gives an empty string; Page and From return before building a statement for an empty id
    // list, so no empty IN () is sent.
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// A LIKE pattern that matches `text` literally anywhere.
QString LikePattern(const QString &text)
{
    QString escaped = text;
    // The backslash is escaped first, so the escapes added next are not doubled; for example 50%_a
    // becomes %50\%\_a%, used with ESCAPE '\'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The full-text query of a literal text: one quoted phrase.
QString PhraseQuery(const QString &text)
{
    QString quoted = text;
    // Doubling a quote is how an fts5 string escapes it; for example ab"c becomes "ab""c", matched
    // as one phrase rather than as query syntax.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The UUID suffix makes the connection name unique, because Qt keeps connection names process-wide
// and two stores with the same name would share one connection.
THistoryStore::THistoryStore(QString path)
    : FPath(std::move(path)),
      FConnectionName(QStringLiteral("KovamindHistory-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
    db.setDatabaseName(FPath);
    // Another connection's lock is waited on for up to 5000 ms before a statement fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

THistoryStore::~THistoryStore()
{
    {
        // Kept in its own scope so this handle is released before removeDatabase, which expects no
        // live QSqlDatabase copies of the connection.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

QString THistoryStore::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kovamind/KovamindHistory.db");
}

bool THistoryStore::IsOpen() const
{
    return QSqlDatabase::database(FConnectionName, false).isOpen();
}

bool THistoryStore::Exec(const QString &sql, QString *error)
{
    // Runs on this object's connection; a failed statement leaves its message in error when error
    // is given.
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool THistoryStore::Open(QString *error)
{
    // An already open store is left as it is, so calling Open again costs nothing.
    if (IsOpen())
        return true;
    const QFileInfo info(FPath);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("無法建立資料夾：") + info.absolutePath();
        return false;
    }
    // The folder is limited to its owner each time, even when it already existed.
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!info.exists()) {
        // Made empty with owner-only permissions before SQLite opens it; SQLite gives its journal
        // files the permissions of the database file.
        QFile file(FPath);
        // NewOnly fails if another process created the file in the meantime, rather than
        // truncating it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        file.close();
    }
    // Applied to existing files too, so an older file is narrowed to owner read and write.
    QFile::setPermissions(FPath, QFile::ReadOwner | QFile::WriteOwner);
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = Exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) &&
              Exec(QStringLiteral("PRAGMA secure_delete=ON"), error);
    if (ok) {
        db.transaction();
        // CREATE TABLE IF NOT EXISTS leaves an old table untouched, so Migrate must then add its
        // missing owner columns before kSchema builds indexes on them.
        ok = Exec(QString::fromLatin1(kTable), error) && Migrate(error);
        for (const char *statement : kSchema)
            ok = ok && Exec(QString::fromLatin1(statement), error);
        // A failed step rolls back the whole schema change, so a file is never left half upgraded.
        ok ? db.commit() : db.rollback();
    }
    // Closed on failure so that IsOpen is false and a later Open tries again from the start.
    if (!ok)
        db.close();
    return ok;
}

bool THistoryStore::Migrate(QString *error)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // Column 1 of each table_info row is the column name.
    if (!q.exec(QStringLiteral("PRAGMA table_info(bubbles)"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QStringList present;
    while (q.next())
        present << q.value(1).toString();
    // Each missing column is added with an empty default, which gives old rows the owner without
    // an ERP user.
    for (const char *column : kOwnerColumns)
        if (!present.contains(QString::fromLatin1(column)) &&
            !Exec(QStringLiteral("ALTER TABLE bubbles ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                      .arg(QString::fromLatin1(column)),
                  error))
            return false;
    return true;
}

bool THistoryStore::Begin()
{
    // No rollback is offered; statements run between Begin and Commit are kept only when Commit
    // succeeds.
    return QSqlDatabase::database(FConnectionName, false).transaction();
}

bool THistoryStore::Commit()
{
    return QSqlDatabase::database(FConnectionName, false).commit();
}

bool THistoryStore::Add(THistoryRow &row, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    q.prepare(QStringLiteral(
        "INSERT INTO bubbles (bubble_key, account, assistant_id, assistant_name, page_kind, msg_id, "
        "send_time, sender, text, super_objects, sources, rating, erp_user, company)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Bound in the order of the column list above; the AFTER INSERT trigger adds the text to the
    // full-text index in the same statement.
    q.addBindValue(Text(row.Key));
    q.addBindValue(Text(row.Account));
    q.addBindValue(Text(row.AssistantID));
    q.addBindValue(Text(row.AssistantName));
    q.addBindValue(row.PageKind);
    q.addBindValue(Text(row.MsgId));
    // SendTime is kept as milliseconds since the epoch and read back the same way in ReadRow.
    q.addBindValue(row.SendTime.toMSecsSinceEpoch());
    q.addBindValue(row.Sender);
    q.addBindValue(Text(row.Text));
    q.addBindValue(Text(row.SuperObjects));
    q.addBindValue(Text(row.Sources));
    q.addBindValue(Text(row.Rating));
    q.addBindValue(Text(row.ERPUserID));
    q.addBindValue(Text(row.CompanyID));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // The new row number, which Page and From use as their boundaries.
    row.Id = q.lastInsertId().toLongLong();
    return true;
}

bool THistoryStore::SetRating(const THistoryOwner &owner, const QString &msgId, const QString &rating,
                              QString *error)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // sender <> 0 limits ratings to the assistant's bubbles. An update that matches no row still
    // counts as success.
    q.prepare(QStringLiteral("UPDATE bubbles AS b SET rating = ? WHERE %1 AND b.msg_id = ? AND b.sender <> 0")
                  .arg(kOwnerIs));
    // The rating comes first because its placeholder precedes the owner condition, and msgId comes
    // last.
    q.addBindValue(rating);
    BindOwner(q, owner);
    q.addBindValue(msgId);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

bool THistoryStore::Clear(const THistoryOwner &owner, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // The AFTER DELETE trigger removes each row's text from the full-text index as the row goes.
    q.prepare(QStringLiteral("DELETE FROM bubbles AS b WHERE %1").arg(kOwnerIs));
    BindOwner(q, owner);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // The deleted pages are zeroed (secure delete); the index is merged and the file rewritten so
    // that no old page or journal frame keeps a removed text.
    return Exec(QStringLiteral("INSERT INTO bubbles_text(bubbles_text) VALUES ('optimize')"), error) &&
           Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error) &&
           Exec(QStringLiteral("VACUUM"), error) &&
           Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error);
}

// Rows come newest first from the query and are prepended, so the list ends up oldest first; with
// ids 1 to 10, beforeId 8 and limit 3, the query yields 7, 6, 5 and the list holds 5, 6, 7.
QList<THistoryRow> THistoryStore::Page(const THistoryOwner &owner, const QStringList &assistantIDs,
                                       qint64 beforeId, int limit)
{
    QList<THistoryRow> rows;
    if (assistantIDs.isEmpty() || limit <= 0)
        return rows;
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    q.prepare(QStringLiteral("SELECT %1 FROM bubbles b WHERE %2 AND b.assistant_id IN (%3) AND b.id < ?"
                             " ORDER BY b.id DESC LIMIT ?")
                  .arg(kColumns, kOwnerIs, Marks(assistantIDs.size())));
    BindOwner(q, owner);
    for (const QString &id : assistantIDs)
        q.addBindValue(id);
    // Zero or a negative beforeId becomes the largest id, so the page starts at the newest row.
    q.addBindValue(beforeId > 0 ? beforeId : std::numeric_limits<qint64>::max());
    q.addBindValue(limit);
    // A failed query gives an empty list, the same as no rows.
    if (q.exec())
        while (q.next())
            rows.prepend(ReadRow(q));
    return rows;
}

QList<THistoryRow> THistoryStore::From(const THistoryOwner &owner, const QStringList &assistantIDs,
                                       qint64 fromId)
{
    QList<THistoryRow> rows;
    if (assistantIDs.isEmpty())
        return rows;
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    q.prepare(QStringLiteral("SELECT %1 FROM bubbles b WHERE %2 AND b.assistant_id IN (%3) AND b.id >= ?"
                             " ORDER BY b.id")
                  .arg(kColumns, kOwnerIs, Marks(assistantIDs.size())));
    BindOwner(q, owner);
    for (const QString &id : assistantIDs)
        q.addBindValue(id);
    // Inclusive: the row fromId itself is returned.
    q.addBindValue(fromId);
    if (q.exec())
        while (q.next())
            rows.append(ReadRow(q));
    return rows;
}

qint64 THistoryStore::Count(const THistoryOwner &owner)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM bubbles b WHERE %1").arg(kOwnerIs));
    BindOwner(q, owner);
    // Zero also when the query fails.
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

qint64 THistoryStore::CountAccount(const QString &account)
{
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // Filters on account alone, so rows of every ERP user and company of the account are counted,
    // legacy rows with empty owner values among them.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM bubbles WHERE account = ?"));
    q.addBindValue(account);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

QList<THistoryHit> THistoryStore::Search(const THistoryOwner &owner, const QString &text, int limit,
                                         QString *error)
{
    QList<THistoryHit> hits;
    // The needle is trimmed, and its length counts UTF-16 units.
    const QString needle = text.trimmed();
    if (needle.isEmpty() || limit <= 0)
        return hits;
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // Three characters and more go through the index; shorter texts are looked for row by row,
    // newest first, which stops at the limit (the account's index is kept out of that walk).
    bool prepared = false;
    // The trigram tokenizer matches nothing shorter than three characters, hence the split at
    // three.
    if (needle.size() >= 3) {
        prepared =
            q.prepare(QStringLiteral("SELECT %1 FROM bubbles_text f JOIN bubbles b ON b.id = f.rowid"
                                     " WHERE bubbles_text MATCH ? AND %2 ORDER BY f.rowid DESC LIMIT ?")
                          .arg(kColumns, kOwnerIs));
        // The first placeholder in both statements is the text condition, so BindOwner and the
        // limit below are bound in the same order for either branch.
        q.addBindValue(PhraseQuery(needle));
    } else {
        // The unary plus on the owner columns turns them into expressions, which stops SQLite from
        // using the owner indexes for them, so it walks the rows by id.
        prepared = q.prepare(
            QStringLiteral("SELECT %1 FROM bubbles b WHERE b.text LIKE ? ESCAPE '\\' AND +b.account = ?"
                           " AND +b.erp_user = ? AND +b.company = ? ORDER BY b.id DESC LIMIT ?")
                .arg(kColumns));
        q.addBindValue(LikePattern(needle));
    }
    BindOwner(q, owner);
    q.addBindValue(limit);
    // A statement that could not be prepared says why there, not at its execution.
    if (!prepared || !q.exec()) {
        if (error)
            *error = q.lastError().text();
        return hits;
    }
    while (q.next()) {
        const THistoryRow row = ReadRow(q);
        // The limit is applied in SQL before this filter, so the dropped rows are not replaced by
        // older ones.
        THistoryHit hit = MakeHitLine(row.Text, needle);
        // The index folds letter case more widely than a plain search: keep only real matches.
        if (hit.MatchLength == 0)
            continue;
        hit.Row = row;
        hits.append(hit);
    }
    return hits;
}

THistoryHit MakeHitLine(const QString &text, const QString &needle, int width)
{
    THistoryHit hit;
    const qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    // With no match, or an empty needle, the line is the text's first line cut to width, with
    // MatchLength 0, which Search uses to drop the row.
    if (at < 0 || needle.isEmpty()) {
        hit.Line = text.section(QLatin1Char('\n'), 0, 0).left(width);
        return hit;
    }
    // The line holding the match runs from the character after the preceding newline to the next
    // newline after the match.
    qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at + needle.size());
    if (lineEnd < 0)
        lineEnd = text.size();
    // A trailing carriage return of a CRLF line is left out.
    if (lineEnd > lineStart && text.at(lineEnd - 1) == QLatin1Char('\r'))
        --lineEnd;
    // Long lines are cut around the match, with a third of the room before it.
    qsizetype from = lineStart;
    qsizetype to = lineEnd;
    if (to - from > width) {
        // For width 80, a match at 100 in a line spanning 0 to 300 gives from = 100 − 26 = 74 and
        // to = 154, so the line holds 80 characters.
        from = std::max(lineStart, at - qsizetype(width / 3));
        // The end is stretched to cover the whole match when the needle is longer than the room
        // after from.
        to = std::min(lineEnd, std::max(from + width, at + needle.size()));
    }
    QString line = text.mid(from, to - from);
    int start = int(at - from);
    if (from > lineStart) {
        line.prepend(QStringLiteral("…"));
        // The leading ellipsis moves the match one place right; in the example above, start
        // becomes 100 − 74 + 1 = 27.
        ++start;
    }
    if (to < lineEnd)
        line.append(QStringLiteral("…"));
    hit.Line = line;
    hit.MatchStart = start;
    hit.MatchLength = int(needle.size());
    return hit;
}

} // namespace kovamind
