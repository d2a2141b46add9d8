/*
 * Provides three ERP component classes chosen by class name, answering their calls from the ERP
 * client's SQLite database, which is found through the registry and ERPClient.ini.
 * CreateComponentByClassName checks the name, reads the client data and builds a launcher, a tally
 * component or a document component. Each call then opens a TERPConnection of its own, runs its
 * statements and closes it. TranslateERPSql rewrites ERP-style SQL so SQLite accepts it.
 * Checked-out documents are copied into private temporary folders recorded in a process-wide,
 * mutex-guarded set, and only folders in that set are removed.
 */
#include "platform/ERPComponents.h"

#include "platform/Registry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

namespace kovamind {
namespace {

// The options array as the ERP stand-in records it, each value with its kind: "byte:0|byte:255|empty".
QString DescribeOptions(const QVariantList &options)
{
    QStringList parts;
    for (const QVariant &v : options) {
        // Any other kind is written as its type name and text; an int 3 gives "int:3".
        if (!v.isValid())
            parts.append(QStringLiteral("empty"));
        else if (v.typeId() == QMetaType::UChar)
            parts.append(QStringLiteral("byte:") + QString::number(v.value<quint8>()));
        else
            parts.append(QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString());
    }
    return parts.join(QLatin1Char('|'));
}

// The two settings read from ERPClient.ini: the database file path and the document store folder.
struct TERPClientData final {
    QString database;
    QString documentStore;
};

// Reads "ERPClient.ini" of the ERP client's server folder.
bool ReadERPClient(TERPClientData &data, QString &error)
{
    const QString serverPath = FindERPServerPath();
    if (serverPath.isEmpty()) {
        error = QStringLiteral("類別未註冊（找不到ERP用戶端）");
        return false;
    }
    QFile file(serverPath + QStringLiteral("/ERPClient.ini"));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("類別未註冊（ERP用戶端不完整：") + serverPath + QStringLiteral("）");
        return false;
    }
    // Lines are split on \n and trimmed, so \r\n files also work. Names match without regard to
    // case, and a line with no '=' or starting with '=' is skipped. A later duplicate name
    // overrides an earlier one.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("database"))
            data.database = value;
        else if (name == QLatin1String("documentstore"))
            data.documentStore = value;
    }
    // Only the database is required, and it must exist on disk. An empty documentStore is accepted
    // here; it makes every check-out refuse in StoreFile.
    if (data.database.isEmpty() || !QFileInfo::exists(data.database)) {
        error = QStringLiteral("ERP資料庫無法連線");
        return false;
    }
    return true;
}

bool IsPlainName(const QString &text)
{
    // Company names go into the ATTACH statement as SQL text, since an alias cannot be bound, so
    // only identifier-shaped names pass.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(text).hasMatch();
}

// One connection for the length of one call, on the calling thread.
class TERPConnection final {
public:
    // Each connection gets a unique name, so calls on different threads or nested calls do not
    // share a QSqlDatabase registration.
    explicit TERPConnection(const QString &file)
        : name_(QStringLiteral("erp-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        // SQLite waits up to 5000 ms on a locked file instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            error_ = db.lastError().text();
            return;
        }
        // Each company database is reachable by its name, as the ERP's "db..table" expects.
        QSqlQuery names(db);
        QStringList databases;
        // A failed query just leaves the list empty; the connection still counts as open.
        if (names.exec(QStringLiteral("SELECT DISTINCT MB003 FROM TVRMB"))) {
            while (names.next())
                databases << names.value(0).toString();
        }
        for (const QString &name : databases) {
            // main and temp are SQLite's own schema names and cannot serve as attach aliases.
            if (!IsPlainName(name) || name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
                continue;
            QSqlQuery attach(db);
            // The same file is attached again under each company name, so "name.table" resolves to
            // tables of this one file. A failed attach is ignored.
            attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + name);
            attach.addBindValue(file);
            attach.exec();
        }
        ok_ = true;
    }
    ~TERPConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    TERPConnection(const TERPConnection &) = delete;
    TERPConnection &operator=(const TERPConnection &) = delete;

    bool ok() const { return ok_; }
    const QString &error() const { return error_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    QString error_;
    bool ok_ = false;
};

class TTallyImpl final : public TERPTally {
public:
    explicit TTallyImpl(TERPClientData data) : data_(std::move(data)) {}

    // Answers only SimpleSql. request[0] is the SQL and request[1] a comma-separated field list;
    // the result is one QVariantList of text values per row.
    QVariant GetTally(const QString &command, const QVariantList &request, const QVariantList &options,
                      QString *error) override
    {
        if (command.compare(QLatin1String("SimpleSql"), Qt::CaseInsensitive) != 0) {
            if (error)
                *error = QStringLiteral("不支援的命令：") + command;
            return {};
        }
        if (request.size() < 2) {
            if (error)
                *error = QStringLiteral("參數不足");
            return {};
        }
        TERPConnection connection(data_.database);
        if (!connection.ok()) {
            if (error)
                *error = connection.error();
            return {};
        }
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        if (!query.exec(TranslateERPSql(request[0].toString()))) {
            if (error)
                *error = query.lastError().text();
            return {};
        }
        const QStringList fields = request[1].toString().split(QLatin1Char(','));
        QVariantList rows;
        while (query.next()) {
            const QSqlRecord record = query.record();
            QVariantList row;
            for (qsizetype i = 0; i < fields.size(); ++i) {
                // A field is matched by column name first, else by its position. For example,
                // fields "MB001,x" take column MB001 and column 1 for x, and a position past the
                // last column gives an empty text.
                int at = record.indexOf(fields[i].trimmed());
                if (at < 0)
                    at = int(i);
                row.append(at < record.count() ? query.value(at).toString() : QString());
            }
            rows.append(QVariant(row));
        }
        return rows;
    }

    const TERPClientData &Data() const { return data_; }

private:
    TERPClientData data_;
};

class TLauncherImpl final : public TERPLauncher {
public:
    // The launcher holds its own tally, so the pointer from Com_Tally is valid only while this
    // launcher lives.
    explicit TLauncherImpl(const TERPClientData &data) : tally_(data) {}
    QString ClassName() const override { return QStringLiteral("HelmWorkCenter.Manager"); }
    TERPTally *Com_Tally() override { return &tally_; }

    // Returns 1 with result1 set to the user, or -1 for an unknown user, a failed query or a wrong
    // password. A wrong password gives -4 instead when MF006 is Y. State L gives -3 and state E
    // gives -2. The password is compared as a hex MD5 digest, ignoring case.
    int CheckUserAndDevice(QString &userId, const QString &password, bool flag, QVariant &result1,
                           QVariant &result2, QString *error) override
    {
        TERPConnection connection(tally_.Data().database);
        if (!connection.ok()) {
            if (error)
                *error = connection.error();
            return -1;
        }
        QSqlQuery q(connection.db());
        q.prepare(QStringLiteral("SELECT MF003, MF004, MF006 FROM ADMMF WHERE MF001 = ?"));
        q.addBindValue(userId);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return -1;
        }
        if (!q.next())
            return -1;
        const QString stored = q.value(0).toString();
        const QString state = q.value(1).toString();
        const bool directory = q.value(2).toString() == QLatin1String("Y");
        const QString given =
            QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
        // The password is checked before the state, so a locked account reports -3 only when the
        // right password is given.
        if (given.compare(stored, Qt::CaseInsensitive) != 0)
            return directory ? -4 : -1;
        if (state == QLatin1String("L"))
            return -3;
        if (state == QLatin1String("E"))
            return -2;
        result1 = userId;
        result2 = QString();
        return 1;
    }

    // request holds the user, company, program and window handle in that order. Codes: -8 no user
    // or no connection, -2 program lookup failed, -1 unknown program, -4 user lookup failed or
    // unknown user, -5 no permission row with MG004 Y, -6 log write failed, and 0 once the call is
    // logged to EXECWORK.
    int ExecWork(const QVariantList &request, const QString &condition, const QVariantList &options, int mode,
                 QVariant &result, QString *error) override
    {
        const QString user = request.value(0).toString();
        const QString company = request.value(1).toString();
        const QString program = request.value(2).toString();
        const QString handle = request.value(3).toString();
        if (user.isEmpty())
            return -8;
        TERPConnection connection(tally_.Data().database);
        if (!connection.ok()) {
            if (error)
                *error = connection.error();
            return -8;
        }
        QSqlDatabase db = connection.db();
        QSqlQuery p(db);
        p.prepare(QStringLiteral("SELECT MB001 FROM ADMMB WHERE MB001 = ?"));
        p.addBindValue(program);
        if (!p.exec())
            return -2;
        if (!p.next())
            return -1;
        QSqlQuery u(db);
        u.prepare(QStringLiteral("SELECT MF005 FROM ADMMF WHERE MF001 = ?"));
        u.addBindValue(user);
        if (!u.exec() || !u.next())
            return -4;
        // Permission rows are checked only for users whose MF005 is Y; other users may run any
        // known program.
        if (u.value(0).toString() == QLatin1String("Y")) {
            QSqlQuery g(db);
            g.prepare(QStringLiteral("SELECT MG004 FROM ADMMG WHERE MG001 = ? AND MG002 = ?"));
            g.addBindValue(user);
            g.addBindValue(program);
            if (!g.exec())
                return -4;
            if (!g.next() || g.value(0).toString() != QLatin1String("Y"))
                return -5;
        }
        // The lookups are done: their statements must not hold the file while the log is written.
        p.finish();
        u.finish();
        QSqlQuery log(db);
        // The log table is made on first use. This result is not checked; if creation fails, the
        // insert below fails and returns -6.
        log.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS EXECWORK (ExecTime TEXT, UserID TEXT, CompanyID TEXT, "
                           "ProgramID TEXT, Condition TEXT, WindowHandle TEXT, Options TEXT, Mode TEXT)"));
        log.prepare(QStringLiteral("INSERT INTO EXECWORK (ExecTime, UserID, CompanyID, ProgramID, Condition, "
                                   "WindowHandle, Options, Mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        log.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        log.addBindValue(user);
        log.addBindValue(company);
        log.addBindValue(program);
        log.addBindValue(condition);
        log.addBindValue(handle);
        log.addBindValue(DescribeOptions(options));
        log.addBindValue(QString::number(mode));
        if (!log.exec()) {
            if (error)
                *error = log.lastError().text();
            return -6;
        }
        result = 0;
        return 0;
    }

private:
    TTallyImpl tally_;
};

class TTallyComponentImpl final : public TERPTallyComponent {
public:
    explicit TTallyComponentImpl(const TERPClientData &data) : tally_(data) {}
    QString ClassName() const override { return QStringLiteral("TallyC.Class1"); }
    QVariant GetTally(const QString &command, const QVariantList &request, const QVariantList &options,
                      QString *error) override
    {
        return tally_.GetTally(command, request, options, error);
    }

private:
    TTallyImpl tally_;
};

class TDocumentsImpl final : public TERPDocuments {
public:
    explicit TDocumentsImpl(TERPClientData data) : data_(std::move(data)) {}
    QString ClassName() const override { return QStringLiteral("DMSC.DMSClass1"); }

    // request[2] and request[3] name the document and revision. Codes: 0 with result holding the
    // copied path, -1 state L, -2 path outside the store with a message in result[1], -100 no
    // connection or failed query, -3016 no row, stored name or file, -3010 no folder, -3014 copy
    // failed.
    int CheckOut(const QVariantList &request, QVariantList &result, QString *error) override
    {
        const QString docId = request.value(2).toString();
        const QString revision = request.value(3).toString();
        TERPConnection connection(data_.database);
        if (!connection.ok()) {
            if (error)
                *error = connection.error();
            return -100;
        }
        QSqlQuery q(connection.db());
        q.prepare(
            QStringLiteral("SELECT FileName, StoredFile, Status FROM DMS WHERE DocID = ? AND Revision = ?"));
        q.addBindValue(docId);
        q.addBindValue(revision);
        if (!q.exec())
            return -100;
        if (!q.next())
            return -3016;
        // Only the name part of FileName is kept, so a path inside it cannot place the copy
        // outside the new folder.
        const QString fileName = QFileInfo(q.value(0).toString()).fileName();
        const QString stored = q.value(1).toString();
        if (q.value(2).toString() == QLatin1String("L"))
            return -1;
        if (stored.isEmpty())
            return -3016;
        // Only a file of the document store is read: an absolute path, a way up or a link that
        // leads out of the store is refused, whatever file it names.
        const QString source = StoreFile(stored);
        if (source.isEmpty()) {
            result = QVariantList{QString(), QStringLiteral("附件的存放位置不在文件庫內，已拒絕讀取")};
            return -2;
        }
        if (!QFileInfo(source).isFile())
            return -3016;
        const QString folder = MakeCheckOutFolder();
        if (folder.isEmpty())
            return -3010;
        // The copy keeps the document's own name inside its private folder; a row without a name
        // gets "document".
        const QString target =
            QDir(folder).filePath(fileName.isEmpty() ? QStringLiteral("document") : fileName);
        if (!QFile::copy(source, target)) {
            // Removing the whole folder clears any partial copy and drops the folder from the set.
            RemoveCheckedOutFile(target);
            return -3014;
        }
        result = QVariantList{target}; // the caller removes it after use (RemoveCheckedOutFile)
        return 0;
    }

private:
    // The canonical path of a stored file inside the document store, or empty when the stored
    // name is absolute or resolves (through "..", or a link) to a place outside the store.
    QString StoreFile(const QString &stored) const
    {
        if (QDir::isAbsolutePath(stored) || data_.documentStore.isEmpty())
            return {};
        // Both the store and the file are canonicalized, resolving links and "..", before the
        // prefix test. canonicalFilePath is empty for a path that does not exist.
        const QString store = QFileInfo(data_.documentStore).canonicalFilePath();
        const QFileInfo info(QDir(data_.documentStore).filePath(stored));
        const QString canonical = info.canonicalFilePath();
        if (store.isEmpty())
            return {};
        if (canonical.isEmpty()) // missing: the caller answers "not found"
            return info.absoluteFilePath();
        // The added slash stops a sibling folder that shares the store's name as a prefix from
        // passing; for example, store /data/docs and file /data/docs2/a.
        return canonical.startsWith(store + QLatin1Char('/')) ? canonical : QString();
    }

    TERPClientData data_;
};

// The check-out folders this program made and has not removed yet. The upload runner works on a
// thread of its own, so the set is guarded.
struct TCheckOutFolders final {
    QMutex mutex;
    QSet<QString> folders;
};
// The set is built once, on first use; C++ runs that initialization only once even with concurrent
// callers.
TCheckOutFolders &CheckOutFolders()
{
    static TCheckOutFolders folders;
    return folders;
}

} // namespace

QString MakeCheckOutFolder()
{
    // A folder of one check-out alone, made new with owner-only rights (never a shared, guessable
    // path another user could have prepared), so the file keeps its own name.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kovamind-dms-XXXXXX"));
    if (!folder.isValid())
        return {};
    // Auto-removal is off so the folder outlives this QTemporaryDir; RemoveCheckedOutFile deletes
    // it later.
    folder.setAutoRemove(false);
    // The canonical path is stored so that later lookups, also canonicalized, match even when the
    // temp path goes through a link.
    const QString path = QFileInfo(folder.path()).canonicalFilePath();
    TCheckOutFolders &made = CheckOutFolders();
    const QMutexLocker lock(&made.mutex);
    made.folders.insert(path);
    return path;
}

bool IsCheckedOutFile(const QString &file)
{
    if (file.isEmpty())
        return false;
    // Only the file's direct parent folder counts; a file deeper inside a check-out folder is not
    // recognized.
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    TCheckOutFolders &made = CheckOutFolders();
    const QMutexLocker lock(&made.mutex);
    return !folder.isEmpty() && made.folders.contains(folder);
}

bool RemoveCheckedOutFile(const QString &file)
{
    // Only a folder this program's check-out made is removed, never one the path merely points
    // into (a component or a stored record may name any file).
    if (!IsCheckedOutFile(file))
        return false;
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    // Removal runs outside the lock. The entry stays in the set if removal fails, so a later call
    // can try again.
    const bool removed = QDir(folder).removeRecursively();
    TCheckOutFolders &made = CheckOutFolders();
    const QMutexLocker lock(&made.mutex);
    if (removed)
        made.folders.remove(folder);
    return removed;
}

QString FindERPServerPath()
{
    struct Probe {
        TRegistryView view;
        const char *key;
    };
    // Keys are tried in order, the 64-bit view before the 32-bit one. The first key that opens
    // decides, even if its ServerPath is empty.
    const Probe probes[] = {
        {TRegistryView::Registry64, "Software\\TVR\\Relay"},
        {TRegistryView::Registry64, "Software\\TVR\\Orbit"},
        {TRegistryView::Registry32, "Software\\TVR\\Relay"},
        {TRegistryView::Registry32, "Software\\TVR\\Orbit"},
    };
    for (const Probe &probe : probes) {
        const TRegistryKey key = OpenLocalMachineKey(probe.view, QString::fromLatin1(probe.key));
        if (key.opened)
            return key.ReadString(QStringLiteral("ServerPath"));
    }
    return {};
}

std::unique_ptr<TERPComponent> CreateComponentByClassName(const QString &className, QString &error)
{
    // The name is checked before the client files are read, so an unknown class reports only its
    // invalid name.
    const bool known = className == QLatin1String("HelmWorkCenter.Manager") ||
                       className == QLatin1String("TallyC.Class1") ||
                       className == QLatin1String("DMSC.DMSClass1");
    if (!known) {
        error = QStringLiteral("無效的類別字串：") + className;
        return nullptr;
    }
    TERPClientData data;
    QString why;
    if (!ReadERPClient(data, why)) {
        error = className + QStringLiteral("：") + why;
        return nullptr;
    }
    if (className == QLatin1String("HelmWorkCenter.Manager"))
        return std::make_unique<TLauncherImpl>(data);
    if (className == QLatin1String("TallyC.Class1"))
        return std::make_unique<TTallyComponentImpl>(data);
    return std::make_unique<TDocumentsImpl>(data);
}

// Copies the SQL character by character and leaves quoted literals untouched. A doubled quote
// inside a literal is kept and does not end it.
QString TranslateERPSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    bool inString = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (inString) {
            out.append(c);
            if (c == QLatin1Char('\'')) {
                if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')) {
                    out.append(sql[++i]);
                } else {
                    inString = false;
                }
            }
            continue;
        }
        if (c == QLatin1Char('\'')) {
            inString = true;
            out.append(c);
            continue;
        }
        // N'...' : a national-character literal is an ordinary literal here.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < sql.size() &&
            sql[i + 1] == QLatin1Char('\'') && (i == 0 || !isWord(sql[i - 1])))
            continue;
        // db..table : the default owner is left out; the database is attached under its name.
        if (c == QLatin1Char('.') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('.') && i > 0 &&
            isWord(sql[i - 1]) && i + 2 < sql.size() && isWord(sql[i + 2])) {
            out.append(c);
            ++i;
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace kovamind
