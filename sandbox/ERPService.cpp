// The ERP: its data (companies, programs, users and rights, attachments and their files, bills)
// in its own SQLite file, the ERP client folder and registry file that let the client's ERP
// components find that data, and the ERP open API (product services and the universal mode).
#include "platform/ERPComponents.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "sandbox/ServiceHelpers.h"
#include "sandbox/ZipArchive.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <httplib.h>

#include <memory>

namespace sandbox {
namespace {

// Hex MD5 of the text's UTF-8 bytes, always 32 lowercase characters; the seeded ADMMF passwords
// are stored in this form and never as typed.
QString Md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Opens with Truncate, so a rerun overwrites an earlier file instead of appending. Returns true
// only when the open succeeded and every byte was written; an empty array writes an empty file.
bool WriteText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Builds a one-page PDF showing a single line of Helvetica text. The text goes between parentheses
// as a PDF literal string with no escaping, so callers pass a line without backslashes or
// unbalanced parentheses.
QByteArray MinimalPdf(const QByteArray &line)
{
    // Moves the text position to 72,720 on a 612 by 792 page, near the top left corner, and draws
    // the line at size 18.
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + line + ") Tj ET";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
        "R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Objects are numbered 1 to 5 in array order, matching the "N 0 R" references inside them.
    // Each offset is recorded before its object is appended; the first is 9, the length of the
    // header line.
    for (int i = 0; i < 5; ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The cross-reference table starts here; startxref in the trailer must give this byte offset.
    const qsizetype xref = pdf.size();
    // Six entries: the free object 0, then one per object. Each entry is a 10-digit offset, so the
    // first object at 9 becomes "0000000009 00000 n".
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Creates the ERP tables when missing and fills sample data, holding the store's write lock
// throughout. The schema statements are idempotent, so this runs on every start against a new or
// existing file.
void CreateAndSeed(TSandboxStore &erp, const QString &documentStore)
{
    QSqlDatabase db = erp.Db();
    // Kept until the function returns, so the schema changes and seed inserts run under one lock.
    auto lock = erp.WriteLock();
    const QStringList schema = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS TVRMB (MB001 TEXT PRIMARY KEY, MB002 TEXT, MB003 TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ADMMB (MB001 TEXT PRIMARY KEY, MB002 TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ADMMF (MF001 TEXT PRIMARY KEY, MF002 TEXT, MF003 TEXT, MF004 TEXT, "
            "MF005 TEXT, MF006 TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ADMMG (MG001 TEXT, MG002 TEXT, MG004 TEXT, MG010 TEXT, "
                       "PRIMARY KEY (MG001, MG002))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ATTACH (DocID TEXT, Revision TEXT, Parent TEXT, CompanyID TEXT, "
            "UserID TEXT, KeyFields TEXT, KeyValues TEXT, FileName TEXT, AddDate TEXT, "
            "PRIMARY KEY (DocID, Revision))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS DMS (DocID TEXT, Revision TEXT, FileName TEXT, StoredFile TEXT, "
            "Status TEXT, PRIMARY KEY (DocID, Revision))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS COPMA (MA001 TEXT PRIMARY KEY, MA002 TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS INVMB (MB001 TEXT PRIMARY KEY, MB002 TEXT, MB004 TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS COPTC (TC001 TEXT, TC002 TEXT, TC003 TEXT, TC004 TEXT, TC008 TEXT, "
            "TC012 TEXT, CompanyID TEXT, CreateUser TEXT, SourceBody TEXT, PRIMARY KEY (TC001, TC002))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS COPTD (TD001 TEXT, TD002 TEXT, TD003 TEXT, TD004 TEXT, TD005 TEXT, "
            "TD008 REAL, TD011 REAL, TD013 TEXT, PRIMARY KEY (TD001, TD002, TD003))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS EXECWORK (ExecTime TEXT, UserID TEXT, CompanyID TEXT, "
                       "ProgramID TEXT, "
                       "Condition TEXT, WindowHandle TEXT, Options TEXT, Mode TEXT)"),
    };
    // Results are ignored; CREATE TABLE IF NOT EXISTS leaves an existing table and its rows
    // untouched.
    for (const QString &s : schema)
        QSqlQuery(db).exec(s);
    // Data folders of earlier runs: the columns of the options and the mode came later (an
    // existing column makes the statement fail, which is fine).
    QSqlQuery(db).exec(QStringLiteral("ALTER TABLE EXECWORK ADD COLUMN Options TEXT"));
    // Same as the statement above: on a file that already has the column, the failure is simply
    // dropped.
    QSqlQuery(db).exec(QStringLiteral("ALTER TABLE EXECWORK ADD COLUMN Mode TEXT"));

    // Each table is seeded through SeedWhenEmpty, so rows edited by an earlier run are kept.
    SeedWhenEmpty(db, QStringLiteral("TVRMB"),
                  {QStringLiteral("INSERT INTO TVRMB VALUES ('KOVA01', '可瓦示範股份有限公司', 'KOVADEMO')"),
                   QStringLiteral("INSERT INTO TVRMB VALUES ('KOVA02', '可瓦貿易有限公司', 'KOVATRADE')")});
    SeedWhenEmpty(db, QStringLiteral("ADMMB"),
                  {QStringLiteral("INSERT INTO ADMMB VALUES ('COPI06', '客戶訂單建立作業')"),
                   QStringLiteral("INSERT INTO ADMMB VALUES ('PURI07', '採購單建立作業')"),
                   QStringLiteral("INSERT INTO ADMMB VALUES ('INVI02', '品號基本資料建立作業')")});
    // The user rows are built here because each password must first pass through Md5 before it
    // goes into the statement.
    QStringList users;
    // The last three columns are copied to MF004, MF005 and MF006 exactly as written here.
    const struct {
        const char *id, *name, *password, *state, *restricted, *directory;
    } seedUsers[] = {
        {"DS", "系統管理員", "ds1234", "N", "N", "N"}, {"A001", "陳美玲", "a001pass", "N", "Y", "N"},
        {"B002", "張志豪", "b002pass", "L", "Y", "N"}, {"C003", "黃建國", "c003pass", "E", "Y", "N"},
        {"AD01", "李俊傑", "ad01pass", "N", "Y", "Y"},
    };
    for (const auto &u : seedUsers)
        users << QStringLiteral("INSERT INTO ADMMF VALUES ('%1', '%2', '%3', '%4', '%5', '%6')")
                     .arg(QString::fromUtf8(u.id), QString::fromUtf8(u.name),
                          Md5(QString::fromUtf8(u.password)), QString::fromUtf8(u.state),
                          QString::fromUtf8(u.restricted), QString::fromUtf8(u.directory));
    // Every user is seeded in one batch, only when ADMMF holds no rows.
    SeedWhenEmpty(db, QStringLiteral("ADMMF"), users);
    SeedWhenEmpty(db, QStringLiteral("ADMMG"),
                  {QStringLiteral("INSERT INTO ADMMG VALUES ('A001', 'COPI06', 'Y', 'YYY')"),
                   QStringLiteral("INSERT INTO ADMMG VALUES ('A001', 'PURI07', 'N', 'NNN')"),
                   QStringLiteral("INSERT INTO ADMMG VALUES ('AD01', 'COPI06', 'Y', 'YNN')")});
    SeedWhenEmpty(db, QStringLiteral("COPMA"),
                  {QStringLiteral("INSERT INTO COPMA VALUES ('C001', '大同精密工業股份有限公司')"),
                   QStringLiteral("INSERT INTO COPMA VALUES ('C002', '永豐電子材料有限公司')"),
                   QStringLiteral("INSERT INTO COPMA VALUES ('C003', '新竹光學科技股份有限公司')"),
                   QStringLiteral("INSERT INTO COPMA VALUES ('C004', '台中機械零件有限公司')")});
    SeedWhenEmpty(db, QStringLiteral("INVMB"),
                  {QStringLiteral("INSERT INTO INVMB VALUES ('P-1001', '不鏽鋼六角螺栓 M8x30', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-1002', '鋁合金散熱片 40mm', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-1003', '尼龍束線帶 200mm', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-1004', '彈簧墊圈 M8', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-2001', '工業用潤滑油 4L', 'CAN')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-2002', '防鏽噴劑 550ml', 'CAN')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-3001', '光學鏡片 25mm', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-3002', '鏡頭固定環', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-3003', '精密滾珠軸承 608ZZ', 'PCS')"),
                   QStringLiteral("INSERT INTO INVMB VALUES ('P-4001', '電源供應器 24V', 'PCS')")});
    // The sample order's detail row is passed along with the COPTC statements instead of under a
    // COPTD check of its own.
    SeedWhenEmpty(
        db, QStringLiteral("COPTC"),
        {QStringLiteral("INSERT INTO COPTC VALUES ('220', '20240801001', '20240801', 'C001', 'NTD', "
                        "'PO-88017', 'KOVA01', 'DS', '')"),
         QStringLiteral("INSERT INTO COPTD VALUES ('220', '20240801001', '0001', 'P-1001', "
                        "'不鏽鋼六角螺栓 M8x30', 5000, 2.5, '20240815')")});

    // keyFields and keyValues are parallel lists joined by "||": "TC001||TC002" pairs with
    // "220||20240801001", naming the bill an attachment belongs to.
    struct Doc {
        const char *docId, *revision, *parent, *company, *user, *keyFields, *keyValues, *fileName, *addDate;
        QByteArray content;
        const char *status;
    };
    // Each entry gives one ATTACH row, one DMS row and, when it has content, one file in the
    // document store.
    const Doc docs[] = {
        {"DOC000001", "0001", "COPI06", "KOVA01", "DS", "TC001||TC002", "220||20240801001",
         "大同精密訂購單_20240801.txt", "2024/08/01 10:20:00",
         QStringLiteral("大同精密工業股份有限公司 訂購單\n訂單號碼：PO-88017\n品名：不鏽鋼六角螺栓 "
                        "M8x30\n數量：5000 PCS\n"
                        "單價：2.5 元\n交期：2024/08/15\n付款條件：月結60天\n")
             .toUtf8(),
         "N"},
        {"DOC000002", "0001", "COPI06", "KOVA01", "A001", "TC001||TC002", "220||20240801001",
         "報價確認單.pdf", "2024/08/02 14:05:00", MinimalPdf("Quotation confirmed: P-1001 x 5000 @ 2.5 NTD"),
         "N"},
        {"DOC000003", "0002", "PURI07", "KOVA01", "DS", "TD001||TD002", "330||20240805002",
         "採購規格說明.txt", "2024/08/05 09:12:00",
         QStringLiteral(
             "採購規格說明\n鋁合金散熱片 40mm，表面陽極處理，黑色。\n每箱 200 片，需附出貨檢驗報告。\n")
             .toUtf8(),
         "N"},
        {"DOC000004", "0001", "COPI06", "KOVA02", "DS", "TC001||TC002", "220||20240806001",
         "永豐電子詢價紀錄.txt", "2024/08/06 16:40:00",
         QStringLiteral("永豐電子材料詢價紀錄\n詢價品項：工業用潤滑油 4L\n需求數量：120 CAN\n").toUtf8(),
         "N"},
        // Also a document of the knowledge base: answers about purchase sign-off link back here.
        {"DOC000005", "0001", "PURI07", "KOVA01", "DS", "TD001||TD002", "330||20240805002", "採購單簽核作業說明.pdf",
         "2024/03/15 10:30:00", MinimalPdf("Purchase order sign-off procedure"), "N"},
        // One of each document type, two the knowledge service cannot read, two it does not take.
        {"DOC000006", "0001", "INVI02", "KOVA01", "DS", "MB001", "P-1002", "品號編碼原則.docx", "2024/07/18 11:00:00",
         MakeDocx({QStringLiteral("品號編碼原則"),
                   QStringLiteral("品號由類別碼、規格碼與流水號組成，共十碼；散熱片類別碼為 HS，螺栓類別碼為 BT。"),
                   QStringLiteral("新品號須由資材課長於建立後三個工作日內覆核，未覆核之品號不得用於採購單。")}),
         "N"},
        {"DOC000007", "0001", "COPI06", "KOVA02", "DS", "TC001||TC002", "220||20240702003", "潤滑油產品簡報.pptx",
         "2024/07/02 15:30:00",
         MakePptx({QStringLiteral("工業用潤滑油 4L 產品簡報"),
                   QStringLiteral("適用溫度範圍零下二十度至一百二十度，建議每運轉五百小時更換一次。"),
                   QStringLiteral("經銷商訂購滿一百罐享九五折，滿三百罐享九折。")}),
         "N"},
        {"DOC000008", "0001", "PURI07", "KOVA01", "DS", "TD001||TD002", "330||20230911001", "舊版採購合約.doc",
         "2023/09/11 09:00:00", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'), "N"},
        {"DOC000009", "0001", "COPI06", "KOVA02", "DS", "TC001||TC002", "220||20231120001", "年度客戶簡報_2023.ppt",
         "2023/11/20 17:45:00", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'), "N"},
        {"DOC000010", "0001", "COPI06", "KOVA01", "DS", "TC001||TC002", "220||20240801001", "報價試算表.xlsx",
         "2024/08/01 10:25:00", MakeZip({{QStringLiteral("xl/workbook.xml"), "<workbook/>"}}), "N"},
        {"DOC000011", "0001", "PURI07", "KOVA02", "DS", "TD001||TD002", "330||20240610001", "供應商評鑑表.csv",
         "2024/06/10 08:50:00", QStringLiteral("供應商,評分\n永豐電子,92\n").toUtf8(), "N"},
        // A document id with "-" in it.
        {"DMS-2024-0007", "0002", "INVI02", "KOVA01", "DS", "MB001", "P-2001", "倉庫盤點作業規範.txt",
         "2024/06/28 13:10:00",
         QStringLiteral("倉庫盤點作業規範\n\n年度盤點於每年十二月最後一個星期六進行，盤點當日倉庫停止收發料。\n\n"
                        "盤點差異超過千分之三的品項，須由倉管人員在兩個工作日內提出差異說明，經財務主管核准後調整帳面數量。\n")
             .toUtf8(),
         "N"},
        // Listed in the ERP, but its file is gone from the document store: checking it out fails.
        {"DOC000012", "0001", "PURI07", "KOVA01", "DS", "TD001||TD002", "330||20240807001", "驗收單掃描檔.pdf",
         "2024/08/07 16:20:00", QByteArray(), "N"},
    };
    // Attachments are seeded only into an empty ATTACH table, so files and rows are written
    // together exactly once; later runs leave both as they are.
    QSqlQuery count(db);
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM ATTACH")) && count.next() &&
        count.value(0).toInt() == 0) {
        for (const Doc &d : docs) {
            // The stored name is document id, "-", revision and ".bin"; the first entry becomes
            // "DOC000001-0001.bin". DMS.StoredFile keeps this name, while ATTACH and DMS both keep
            // the display file name.
            const QString stored = QString::fromLatin1(d.docId) + QLatin1Char('-') + QString::fromLatin1(d.revision) +
                                   QStringLiteral(".bin");
            // A default QByteArray is null, so the entry seeded with one gets its rows but no
            // file. An empty but non-null array would still write a zero-byte file.
            if (!d.content.isNull())
                WriteText(documentStore + QLatin1Char('/') + stored, d.content);
            QSqlQuery a(db);
            Exec(a, QStringLiteral("INSERT INTO ATTACH VALUES (?,?,?,?,?,?,?,?,?)"),
                 {QString::fromUtf8(d.docId), QString::fromUtf8(d.revision), QString::fromUtf8(d.parent),
                  QString::fromUtf8(d.company), QString::fromUtf8(d.user), QString::fromUtf8(d.keyFields),
                  QString::fromUtf8(d.keyValues), QString::fromUtf8(d.fileName),
                  QString::fromUtf8(d.addDate)});
            QSqlQuery m(db);
            Exec(m, QStringLiteral("INSERT INTO DMS VALUES (?,?,?,?,?)"),
                 {QString::fromUtf8(d.docId), QString::fromUtf8(d.revision), QString::fromUtf8(d.fileName),
                  stored, QString::fromUtf8(d.status)});
        }
    }
}

// Header names are compared case-insensitively and the first match wins. A missing header and an
// empty one both give "", which is why the caller checks has_header separately for the key.
std::string HeaderValue(const httplib::Request &req, const char *name)
{
    for (const auto &[k, v] : req.headers)
        if (strcasecmp(k.c_str(), name) == 0)
            return v;
    return {};
}

// Wraps a reply in the envelope std_data.execution (code, an always-empty sql_code, description)
// plus std_data.parameter. "result" is left out when a null is passed, which ErrorAnswer relies
// on.
json Answer(const char *code, const QString &description, const json &result)
{
    json execution = json::object();
    execution["code"] = code;
    execution["sql_code"] = "";
    execution["description"] = S(description);
    json parameter = json::object();
    if (!result.is_null())
        parameter["result"] = result;
    return json{{"std_data", {{"execution", execution}, {"parameter", parameter}}}};
}

// Code "-1" with an empty parameter object.
json ErrorAnswer(const QString &description)
{
    return Answer("-1", description, nullptr);
}

// Empty for a non-object, a missing member or a JSON null. Other values are dumped, so 5000 gives
// "5000", 2.5 gives "2.5" and true gives "true"; numbers sent as JSON therefore reach the form
// checks as plain digits.
QString Text(const json &object, const char *name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return {};
    // A string is taken without its quotes; anything else in its JSON text.
    return it->is_string() ? Q(it->get<std::string>()) : Q(it->dump());
}

// Runs a read-only statement of the ERP dialect; rows as objects in column order.
bool SelectRows(TSandboxStore &erp, const QString &sql, const QStringList &fields, json &rows, QString &error)
{
    // The statement must begin with the word select, case-insensitively, and may not contain ';'
    // anywhere. A ';' inside a quoted literal is refused too.
    static const QRegularExpression select(QStringLiteral("^\\s*select\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (!select.match(sql).hasMatch() || sql.contains(QLatin1Char(';'))) {
        error = QStringLiteral("只允許單一查詢語句");
        return false;
    }
    QSqlDatabase db = erp.Db();
    QSqlQuery names(db);
    // Each company's MB003 name is attached to the ERP's own file. By SQLite's ATTACH rules, a
    // table qualified with that name then resolves to the same tables in the same file.
    names.exec(QStringLiteral("SELECT DISTINCT MB003 FROM TVRMB"));
    QStringList attached;
    while (names.next())
        attached << names.value(0).toString();
    QSqlQuery list(db);
    list.exec(QStringLiteral("PRAGMA database_list"));
    QStringList present;
    while (list.next())
        present << list.value(1).toString();
    // Names already in database_list are skipped, so repeated calls do not attach twice. Only
    // identifier-shaped names are appended to the statement, because the alias cannot be passed as
    // a bound value.
    for (const QString &name : attached)
        if (!present.contains(name) &&
            QRegularExpression(QStringLiteral("^[A-Za-z_]\\w*$")).match(name).hasMatch()) {
            QSqlQuery attach(db);
            Exec(attach, QStringLiteral("ATTACH DATABASE ? AS ") + name, {erp.Path()});
        }
    QSqlQuery q(db);
    // The statement goes through the ERP dialect translation before SQLite runs it; on failure the
    // driver's error text goes back to the caller and rows are left untouched.
    if (!q.exec(kovamind::TranslateERPSql(sql))) {
        error = q.lastError().text();
        return false;
    }
    rows = json::array();
    while (q.next()) {
        const QSqlRecord r = q.record();
        json row = json::object();
        // No list, or a single blank entry (what splitting an all-blank select_fields leaves),
        // returns every column under its own name. Every value is returned as a string.
        if (fields.isEmpty() || (fields.size() == 1 && fields.front().trimmed().isEmpty())) {
            for (int i = 0; i < r.count(); ++i)
                row[S(r.fieldName(i))] = S(q.value(i).toString());
        } else {
            // Output keys keep the order of the requested list, trimmed, so "TC001, TC002" gives
            // keys "TC001" and "TC002".
            for (qsizetype i = 0; i < fields.size(); ++i) {
                // A name the result lacks falls back to the column at the same position; a
                // position past the last column gives "".
                int at = r.indexOf(fields[i].trimmed());
                if (at < 0)
                    at = int(i);
                row[S(fields[i].trimmed())] = at < r.count() ? S(q.value(at).toString()) : "";
            }
        }
        rows.push_back(row);
    }
    return true;
}

// Master fields the sales-order service requires (the order date; the customer is checked apart).
const char *const kOrderRequiredMaster[] = {"TC003"};

// A quantity or price as documents write it: "1,250.5".
double Number(QString text, bool *ok = nullptr)
{
    // Commas only are dropped, so "1,250.5" gives 1250.5. An empty or non-numeric text gives 0
    // with ok set to false.
    text.remove(QLatin1Char(','));
    return text.trimmed().toDouble(ok);
}

json InfoLine(const QString &message, const json &data)
{
    return json{{"message", S(message)}, {"data", data}};
}

// The ERP takes a date only as yyyyMMdd, a real day of the calendar.
bool IsERPDate(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
    // The digit pattern alone would let "20240230" through; the date parse rejects a day the
    // calendar does not have.
    return digits.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

// The ERP takes a number only plain: digits with an optional sign and decimal point, no
// separators ("1,200" and "1 200" are refused).
bool IsPlainNumber(const QString &text)
{
    // "-3" and "12.50" pass; "+3", ".5", "1." and "1,200" do not.
    static const QRegularExpression plain(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    return plain.match(text).hasMatch();
}

// Date fields of the order and the fields it takes as numbers.
const char *const kOrderDateMaster[] = {"TC003"};
const char *const kOrderDateDetail[] = {"TD013"};
const char *const kOrderNumberDetail[] = {"TD008", "TD011", "TD012"};

// The refusals of values in a form the ERP does not take: a date that is not yyyyMMdd, a number
// with separators or other characters. Empty values are left to the checks of required fields.
void CheckValueForms(const json &master, const json &detail, json &info)
{
    // Only a present, non-blank date is checked; a blank one is reported by the required-field
    // check instead.
    for (const char *field : kOrderDateMaster) {
        const QString value = Text(master, field).trimmed();
        if (!value.isEmpty() && !IsERPDate(value))
            info.push_back(InfoLine(QStringLiteral("日期格式錯誤，須為YYYYMMDD"), json{{field, S(value)}}));
    }
    if (!detail.is_array())
        return;
    // Rows are numbered by position from 0001, the same numbering CreateSalesOrder uses, so the
    // messages from both point at the same row.
    int seq = 0;
    for (const json &row : detail) {
        // Row 7 becomes "0007"; numbers past 9999 keep all their digits.
        const std::string seqText = QString::number(++seq).rightJustified(4, QLatin1Char('0')).toStdString();
        for (const char *field : kOrderDateDetail) {
            const QString value = Text(row, field).trimmed();
            if (!value.isEmpty() && !IsERPDate(value))
                info.push_back(InfoLine(QStringLiteral("日期格式錯誤，須為YYYYMMDD"),
                                        json{{"序號", seqText}, {field, S(value)}}));
        }
        for (const char *field : kOrderNumberDetail) {
            const QString value = Text(row, field).trimmed();
            if (!value.isEmpty() && !IsPlainNumber(value))
                info.push_back(InfoLine(QStringLiteral("數值格式錯誤，不可含千分位或其他符號"),
                                        json{{"序號", seqText}, {field, S(value)}}));
        }
    }
}

// A sales order posted by a product service. Bad bills get the error list of the envelope.
json CreateSalesOrder(TSandboxStore &erp, const json &body, const QString &company, const QString &user)
{
    // Fields are read from std_data.parameter when the body has that envelope, otherwise from the
    // body's top level.
    const json *parameter = nullptr;
    if (body.contains("std_data") && body["std_data"].is_object() && body["std_data"].contains("parameter"))
        parameter = &body["std_data"]["parameter"];
    else
        parameter = &body;
    // A missing master or detail stays a JSON null, which the checks below report rather than
    // treat as empty.
    json master = parameter->is_object() && parameter->contains("master") ? (*parameter)["master"] : json();
    json detail = parameter->is_object() && parameter->contains("detail") ? (*parameter)["detail"] : json();
    // A data object, when present, takes precedence over top-level master and detail; a missing
    // member inside it is null.
    if (parameter->is_object() && parameter->contains("data") && (*parameter)["data"].is_object()) {
        master = (*parameter)["data"].value("master", json());
        detail = (*parameter)["data"].value("detail", json());
    }
    QSqlDatabase db = erp.Db();
    json info = json::array();
    // Taken before the object check; on a non-object master it is simply empty and only the first
    // message is added.
    QString customer = Text(master, "TC004");
    if (!master.is_object()) {
        info.push_back(InfoLine(QStringLiteral("單頭資料不存在"), json::object()));
    } else if (customer.isEmpty()) {
        info.push_back(InfoLine(QStringLiteral("客戶代號不可空白"), json{{"TC004", ""}}));
    } else {
        // The customer's code, or its full name as a document shows it.
        QSqlQuery c(db);
        // Matches either the customer code or the full name; on a match the code replaces what was
        // sent, so a bill naming the customer by full name is stored under its code.
        Exec(c, QStringLiteral("SELECT MA001 FROM COPMA WHERE MA001 = ? OR MA002 = ?"), {customer, customer});
        if (c.next())
            customer = c.value(0).toString();
        else
            info.push_back(InfoLine(QStringLiteral("客戶代號不存在"), json{{"TC004", S(customer)}}));
    }
    // Fields the service requires besides the customer: a bill without them is refused.
    for (const char *field : kOrderRequiredMaster)
        if (master.is_object() && Text(master, field).trimmed().isEmpty())
            info.push_back(InfoLine(QStringLiteral("必要欄位不可空白"), json{{field, ""}}));
    // Every check adds its own lines to info and none stops early, so one reply lists all the
    // problems of a bill.
    CheckValueForms(master, detail, info);
    if (!detail.is_array() || detail.empty()) {
        info.push_back(InfoLine(QStringLiteral("單身資料不可空白"), json::object()));
    } else {
        int seq = 0;
        for (const json &row : detail) {
            const QString seqText = QString::number(++seq).rightJustified(4, QLatin1Char('0'));
            const QString item = Text(row, "TD004");
            QSqlQuery i(db);
            Exec(i, QStringLiteral("SELECT MB001 FROM INVMB WHERE MB001 = ?"), {item});
            // The query runs even for an empty item code; an empty code and an unknown one both
            // give the same message.
            if (item.isEmpty() || !i.next())
                info.push_back(
                    InfoLine(QStringLiteral("品號不存在"), json{{"序號", S(seqText)}, {"TD004", S(item)}}));
            // Only an empty quantity, or a plain number that is zero or negative, is refused here.
            // "0" and "-5" are refused; "1,200" is left to the form check, so one bad value gets
            // one message.
            bool ok = false;
            const QString quantity = Text(row, "TD008").trimmed();
            const double qty = Number(quantity, &ok);
            // A quantity in another form is refused by the form check above.
            if (quantity.isEmpty() || (IsPlainNumber(quantity) && (!ok || qty <= 0)))
                info.push_back(InfoLine(QStringLiteral("訂單數量必須大於零"),
                                        json{{"序號", S(seqText)}, {"TD008", S(Text(row, "TD008"))}}));
        }
    }
    // Any problem refuses the whole bill; nothing is written and success comes back empty.
    if (!info.empty())
        return json{{"success", json::array()}, {"error", json::array({json{{"information", info}}})}};

    // Locking only after validation keeps refused bills from holding the lock. The number lookup
    // and the inserts below share it, so two orders cannot take the same number.
    auto lock = erp.WriteLock();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QSqlQuery last(db);
    Exec(last, QStringLiteral("SELECT MAX(TC002) FROM COPTC WHERE TC001 = '220' AND TC002 LIKE ?"),
         {today + QLatin1Char('%')});
    int next = 1;
    // The number is the date followed by a daily counter. If today is 20240801 and the highest
    // number is "20240801007", mid(8) gives "007", so the next is 8.
    if (last.next() && !last.value(0).isNull())
        next = last.value(0).toString().mid(8).toInt() + 1;
    // The counter is padded to three digits, giving "20240801008"; a day's first bill ends in 001.
    const QString number = today + QString::number(next).rightJustified(3, QLatin1Char('0'));
    const QString date = Text(master, "TC003");
    QSqlQuery head(db);
    // Currency falls back to NTD when TC008 is empty. The whole request body is kept in
    // SourceBody, and company and user come from the request headers.
    Exec(head, QStringLiteral("INSERT INTO COPTC VALUES ('220', ?, ?, ?, ?, ?, ?, ?, ?)"),
         {number, date, customer,
          Text(master, "TC008").isEmpty() ? QStringLiteral("NTD") : Text(master, "TC008"),
          Text(master, "TC012"), company, user, Q(body.dump())});
    // Lines are numbered 0001, 0002 and so on in request order, matching the numbering of the
    // messages above.
    int seq = 0;
    for (const json &row : detail) {
        QSqlQuery name(db);
        Exec(name, QStringLiteral("SELECT MB002 FROM INVMB WHERE MB001 = ?"), {Text(row, "TD004")});
        // The item name comes from INVMB, not from the request; since every item was checked to
        // exist, a name is found.
        const QString itemName = name.next() ? name.value(0).toString() : QString();
        QSqlQuery line(db);
        // Quantity and price go in as REAL; an empty or unparsable price is stored as 0.
        Exec(line, QStringLiteral("INSERT INTO COPTD VALUES ('220', ?, ?, ?, ?, ?, ?, ?)"),
             {number, QString::number(++seq).rightJustified(4, QLatin1Char('0')), Text(row, "TD004"),
              itemName, Number(Text(row, "TD008")), Number(Text(row, "TD011")), Text(row, "TD013")});
    }
    // The bill's document type is always 220, the only type this service writes.
    return json{{"success", json::array({json{{"doc_type", "220"}, {"doc_no", S(number)}}})},
                {"error", json::array()}};
}

void HandleOpenAPI(TSandboxStore &erp, const httplib::Request &req, httplib::Response &res)
{
    // The service name comes from the JSON header's "name" member; without a usable header, from
    // the "service" query parameter.
    const json service = ParseBody(HeaderValue(req, "tav-service"));
    const QString serviceName = service.is_object() ? Text(service, "name") : Q(req.get_param_value("service"));
    // A product service's request carries the application key, exactly; the universal query
    // service has its own fixed header set without one.
    const bool universal = serviceName == QLatin1String("br.oapi.universal");
    // Every service but the universal one must send the key; any key that is sent must equal
    // kOAPAppKey. A universal call without the header passes, but one with a wrong key is refused.
    const bool keySent = req.has_header("tav-appkey");
    const QString key = Q(HeaderValue(req, "tav-appkey"));
    if ((!universal && !keySent) || (keySent && key != QLatin1String(kOAPAppKey))) {
        ReplyJson(res, ErrorAnswer(QStringLiteral("應用程式金鑰驗證失敗")));
        return;
    }
    // Company and user come from JSON headers; a missing or unparsable header leaves them empty.
    const json datakey = ParseBody(HeaderValue(req, "tav-datakey"));
    const json host = ParseBody(HeaderValue(req, "tav-host"));
    const QString company = Text(datakey, "CompanyId");
    const QString user = Text(host, "acct");
    const json body = ParseBody(req.body);
    if (!body.is_object()) {
        ReplyJson(res, ErrorAnswer(QStringLiteral("請求內容不是正確的 JSON")));
        return;
    }
    // The universal query: "params" must be a non-empty array whose first element is an object, or
    // the request is refused before any SQL runs.
    if (serviceName == QLatin1String("br.oapi.universal")) {
        const json parameter = body.contains("std_data") && body["std_data"].is_object()
                                   ? body["std_data"].value("parameter", json())
                                   : json();
        const QString method = Text(parameter, "method");
        const json params = parameter.is_object() ? parameter.value("params", json()) : json();
        if (!params.is_array() || params.empty() || !params[0].is_object()) {
            ReplyJson(res, ErrorAnswer(QStringLiteral("缺少 params")));
            return;
        }
        json rows;
        QString error;
        // The method name is compared in upper case, so any casing selects the plain SQL path; any
        // other method takes sql_statement and select_fields.
        if (method.toUpper() == QLatin1String("NEWSIMPLESQL")) {
            const json p1 = params[0].value("param_1", json());
            const QString sql =
                p1.is_array() && !p1.empty() && p1[0].is_string() ? Q(p1[0].get<std::string>()) : QString();
            if (!SelectRows(erp, sql, {}, rows, error)) {
                ReplyJson(res, Answer("-1", error,
                                      json{{"success", json::array()},
                                           {"error", json::array({json{{"message", S(error)}}})}}));
                return;
            }
            // In this path rows are sent dumped to a JSON string inside an array, not as an array
            // of objects.
            ReplyJson(res, Answer("0", QStringLiteral("OK"),
                                  json{{"success", json::array({json{{"data", json::array({rows.dump()})}}})},
                                       {"error", json::array()}}));
            return;
        }
        // select_fields is a comma list; blank parts are dropped and each name is trimmed in
        // SelectRows.
        const QString sql = Text(params[0], "sql_statement");
        const QStringList fields =
            Text(params[0], "select_fields").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!SelectRows(erp, sql, fields, rows, error)) {
            ReplyJson(res, Answer("-1", error,
                                  json{{"success", json::object()},
                                       {"error", json::array({json{{"message", S(error)}}})}}));
            return;
        }
        // Here success is an object whose data holds the rows as JSON; on failure above it is an
        // empty object, where the NEWSIMPLESQL path uses an array.
        ReplyJson(res, Answer("0", QStringLiteral("OK"),
                              json{{"success", {{"data", rows}}}, {"error", json::array()}}));
        return;
    }
    // Execution code "0" is sent even when the bill fails its checks; the description and the
    // result's error list tell the two cases apart.
    if (serviceName == QLatin1String("kovamind.cop.order.create")) {
        const json result = CreateSalesOrder(erp, body, company, user);
        ReplyJson(res,
                  Answer("0",
                         result["success"].empty() ? QStringLiteral("單據檢查未通過") : QStringLiteral("OK"),
                         result));
        return;
    }
    // Any other service name, empty included, gets this error.
    ReplyJson(res, ErrorAnswer(QStringLiteral("找不到服務：") + serviceName));
}

} // namespace

// Sets up the ERP: creates folders, opens and seeds the store, writes the files a client reads to
// find it, registers the routes and adds the client's defaults. The store is shared by every route
// through the captured pointer.
void RegisterERP(TSandboxContext &ctx)
{
    const QString erpFolder = ctx.dataFolder + QStringLiteral("/erp");
    const QString clientFolder = erpFolder + QStringLiteral("/client");
    const QString documentStore = erpFolder + QStringLiteral("/dms");
    // mkpath also creates the parent erp folder, which the store file and the registry file need.
    QDir().mkpath(clientFolder);
    QDir().mkpath(documentStore);
    // The store is created before seeding and the ini file, which both need its path.
    auto erp = std::make_shared<TSandboxStore>(erpFolder + QStringLiteral("/erp.db"));
    CreateAndSeed(*erp, documentStore);

    // What an installed ERP client leaves on a workstation: its folder, found through the registry.
    WriteText(clientFolder + QStringLiteral("/ERPClient.ini"),
              (QStringLiteral("[ERP]\nDatabase=") + erp->Path() + QStringLiteral("\nDocumentStore=") +
               documentStore + QLatin1Char('\n'))
                  .toUtf8());
    // The registry file's only value points at the client folder, where ERPClient.ini gives the
    // database and document store paths.
    const QString registry = erpFolder + QStringLiteral("/Registry.ini");
    WriteText(registry, (QStringLiteral("[HKLM32\\Software\\TVR\\Orbit]\nServerPath=") + clientFolder +
                         QLatin1Char('\n'))
                            .toUtf8());

    // The pattern matches the API path itself and any path below it, so all services share one
    // handler.
    ctx.Route("POST", std::string(kOAPPath) + "(/.*)?",
              [erp](const httplib::Request &req, httplib::Response &res) { HandleOpenAPI(*erp, req, res); });
    // A person's (and a test's) view of the ERP: programs opened and bills created.
    ctx.Route("GET", "/sandbox/erp/execwork", [erp](const httplib::Request &, httplib::Response &res) {
        json rows;
        QString error;
        // The error text is discarded; a failing query leaves rows as they were.
        SelectRows(
            *erp,
            QStringLiteral(
                "SELECT ExecTime, UserID, CompanyID, ProgramID, Condition, WindowHandle, Options, Mode "
                "FROM EXECWORK"),
            {}, rows, error);
        ReplyJson(res, rows);
    });
    ctx.Route("GET", "/sandbox/erp/bills", [erp](const httplib::Request &, httplib::Response &res) {
        json rows;
        QString error;
        SelectRows(
            *erp,
            QStringLiteral(
                "SELECT TC001, TC002, TC003, TC004, TC012, CompanyID, CreateUser FROM COPTC ORDER BY TC002"),
            {}, rows, error);
        // Each bill with its detail rows, as the ERP stored them.
        for (json &bill : rows) {
            // Detail rows are fetched per bill by its two key fields; quantity and price come back
            // as numbers, the rest as text.
            json lines;
            QSqlQuery q(erp->Db());
            Exec(q,
                 QStringLiteral("SELECT TD003, TD004, TD005, TD008, TD011, TD013 FROM COPTD WHERE TD001 = ? "
                                "AND TD002 = ? "
                                "ORDER BY TD003"),
                 {Q(bill.value("TC001", "")), Q(bill.value("TC002", ""))});
            lines = json::array();
            while (q.next())
                lines.push_back(json{{"TD003", S(q.value(0).toString())},
                                     {"TD004", S(q.value(1).toString())},
                                     {"TD005", S(q.value(2).toString())},
                                     {"TD008", q.value(3).toDouble()},
                                     {"TD011", q.value(4).toDouble()},
                                     {"TD013", S(q.value(5).toString())}});
            bill["detail"] = lines;
        }
        ReplyJson(res, rows);
    });

    // These defaults give the client the registry file, the open API address and the key that
    // HandleOpenAPI expects.
    ctx.clientDefaults.insert(QStringLiteral("RegistryFile"), registry);
    ctx.clientDefaults.insert(QStringLiteral("OAPServiceURL"), ctx.HttpsUrl(QString::fromLatin1(kOAPPath)));
    ctx.clientDefaults.insert(QStringLiteral("OAPAppKey"), QString::fromLatin1(kOAPAppKey));
}

} // namespace sandbox
