// The platform server: users, the skill catalogue, conversation records and ratings, skill and
// picture updates, as remote methods under one fixed path.
#include "sandbox/AnswerSkills.h"
#include "sandbox/DocumentQA.h"
#include "sandbox/Sandbox.h"
#include "sandbox/ServiceHelpers.h"

#include <QDateTime>
#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>

#include <httplib.h>

#include <vector>

namespace sandbox {
namespace {

// The token GetUserInfo and GetAppStore must carry, else they answer code -9; it is also handed to
// clients as PlatformClientWord.
const char *kClientWord = "KovaSandbox1";
// The on-premise service of the directory-only skill.
const char *kDirectorySkill = "tavrel-directory";
// Must equal the segment after the method name, as in .../TServerMethods1/GetAppStore/202401; any
// other segment gets a bare 404 error object before the HTTP method is checked.
const char *kPathSegment = "202401";
// Base of every method path: the route pattern appends two word segments, and its full HTTP and
// HTTPS addresses go into the client settings.
const QLatin1StringView kMethodPath("/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1");

// Key order of the user object in GetUserInfo; each name is looked up by column name, so it must
// match a pf_users column.
const char *kUserColumns[] = {"EMail", "Name", "Password", "Phone", "Subscription", "CreateTime", "UseLastTime",
                              "Icon", "Status", "Memo", "Lang", "CostAccount", "SuperUser"};
// Key order of each skill in GetAppStore; SortNo is left out, so it only orders the rows and never
// reaches the client.
const char *kAppColumns[] = {"ID", "Name", "ShortDescription", "FullDescription", "Icon", "AppType", "ApiUseType",
                             "Token", "TavMiddlewareAuthApp", "TavKaiApiKey", "URL", "AppURL", "HelpURL",
                             "ManagerURL", "ManagerPassword", "RootDirectory", "OneDirectory", "TwoDirectory",
                             "ThreeDirectory", "FileNo", "ContentType", "AcceptLanguage", "TavArea", "Status",
                             "Version", "LastUpdateTime", "Enterprise", "EntryID", "Params", "Headers", "Body",
                             "AnswerTagName", "EMail"};

// ResultCode is text: "0" success, "1" nothing matched, "-1" a malformed request, "-9" a wrong
// client token, "2" an unreadable picture.
json Result(const QString &code, const QString &message)
{
    json element = json::object();
    element["ResultCode"] = S(code);
    element["Message"] = S(message);
    return element;
}

// Wraps one element as {"result":[element]}, the shape every method answer shares.
json Envelope(const json &element)
{
    json out = json::object();
    out["result"] = json::array({element});
    return out;
}

// The columns of a skill that hold addresses, kept in the stored form (without the port).
const QString kAddressColumns[] = {QStringLiteral("URL"), QStringLiteral("AppURL"), QStringLiteral("HelpURL"),
                                   QStringLiteral("ManagerURL")};

// One row as a JSON object of strings; addresses on the sandbox get the running sandbox's port.
json RowObject(const TSandboxAddresses &addresses, const QSqlQuery &q, const char *const *columns, size_t n)
{
    // Columns are found by name, so the order of a SELECT * does not matter; every value becomes
    // text and passes through Served before it becomes a JSON string.
    json o = json::object();
    const QSqlRecord r = q.record();
    for (size_t i = 0; i < n; ++i)
        o[columns[i]] = S(addresses.Served(q.value(r.indexOf(QString::fromLatin1(columns[i]))).toString()));
    return o;
}

// Missing or null members give an empty string, strings pass as they are, anything else is its
// JSON text: 42 gives "42", true gives "true". Number members such as Enterprise are stored this
// way, and Duration is read back with toInt.
QString Member(const json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return {};
    return it->is_string() ? Q(it->get<std::string>()) : Q(it->dump());
}

// The members of a request object, in order, with whether each must be a number (else a string).
bool HasForm(const json &body, std::initializer_list<std::pair<const char *, bool>> members)
{
    // Stricter than RequestFault: the body must hold exactly these members and nothing more, and a
    // number must be an integer, so an extra member or RootDirectory 1.5 fails here though it
    // passed RequestFault.
    if (!body.is_object() || body.size() != members.size())
        return false;
    for (const auto &[name, number] : members) {
        const auto it = body.find(name);
        if (it == body.end() || (number ? !it->is_number_integer() : !it->is_string()))
            return false;
    }
    return true;
}

// A picture as the client sends it: Base64 (in lines or not) of an image file.
bool IsPictureData(const QString &data)
{
    // Escaped line breaks left inside the JSON string are removed here, the raw ones having gone
    // in Handle; decoding then aborts on any other non-Base64 character, and the bytes must load
    // as an image QImage can read.
    QByteArray text = data.toLatin1();
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    return !QImage::fromData(decoded.decoded).isNull();
}

// How RequestFault checks a member: Text needs a JSON string, Number any JSON number, integer or
// not.
enum class TKind { Text, Number };
struct TMemberRule final {
    const char *name;
    TKind kind;
};

// The members each method requires, with their kinds; the server refuses a request that lacks
// one or carries one of another kind (a text where a number belongs, or the reverse).
std::vector<TMemberRule> RequiredMembers(const QString &method, const json &body)
{
    // Unknown methods get an empty list, so RequestFault passes them and Handle answers 404 later;
    // extra members are allowed here, and only HasForm refuses them.
    const TKind T = TKind::Text;
    const TKind N = TKind::Number;
    if (method == QLatin1String("GetUserInfo") || method == QLatin1String("GetAppStore"))
        return {{"Token", T}, {"Data", T}};
    if (method == QLatin1String("RecordConversation"))
        return {{"EMail", T},    {"TimeTag", T}, {"EventTime", T},
                {"Question", T}, {"Answer", T},  {"Duration", N}};
    if (method == QLatin1String("UpdateConversation"))
        return {{"EMail", T}, {"TimeTag", T}, {"Feedback", T}};
    if (method == QLatin1String("UpdateOneAppData"))
        return {{"ID", T},
                {"ShortDescription", T},
                {"FullDescription", T},
                {"AppType", T},
                {"ApiUseType", T},
                {"Token", T},
                {"TavMiddlewareAuthApp", T},
                {"URL", T},
                {"AppURL", T},
                {"HelpURL", T},
                {"ManagerURL", T},
                {"RootDirectory", N},
                {"OneDirectory", T},
                {"TwoDirectory", T},
                {"ThreeDirectory", T},
                {"FileNo", T},
                {"Enterprise", N},
                {"EntryID", T}};
    if (method == QLatin1String("UpdateIconData")) {
        // A user picture names its account; a skill picture its skill.
        const auto id = body.find("ID");
        // An ID given as an empty string marks a user picture, which also needs EMail; a missing
        // ID falls to the two-member list and fails there on ID.
        if (id != body.end() && id->is_string() && id->get<std::string>().empty())
            return {{"ID", T}, {"EMail", T}, {"Data", T}};
        return {{"ID", T}, {"Data", T}};
    }
    if (method == QLatin1String("UpdateUserInfoData"))
        return {{"EMail", T}, {"Name", T}, {"Password", T}, {"Phone", T}};
    return {};
}

// A plain local date and time as the server stores it.
bool IsEventTime(const QString &text)
{
    // The third format accepts a month, day or hour written with one digit; a value with a T
    // between date and time matches none and is refused.
    for (const char *format : {"yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy/M/d H:mm:ss"})
        if (QDateTime::fromString(text, QString::fromLatin1(format)).isValid())
            return true;
    return false;
}

// Why the server refuses the request, or empty when it is in order.
QString RequestFault(const QString &method, const json &body)
{
    // Rules are checked in list order and the first failure is the answer, naming that member.
    for (const TMemberRule &rule : RequiredMembers(method, body)) {
        const auto it = body.find(rule.name);
        if (it == body.end())
            return QStringLiteral("缺少欄位：") + QString::fromLatin1(rule.name);
        const bool right = rule.kind == TKind::Number ? it->is_number() : it->is_string();
        if (!right)
            return QStringLiteral("欄位型別錯誤：") + QString::fromLatin1(rule.name);
    }
    // at() and get<std::string>() cannot throw here, since the rules above already proved
    // EventTime present and a string.
    if (method == QLatin1String("RecordConversation") &&
        !IsEventTime(Q(body.at("EventTime").get<std::string>())))
        return QStringLiteral("無法解析時間：EventTime");
    return {};
}

void Seed(TSandboxContext &ctx)
{
    QSqlDatabase db = ctx.store->Db();
    // One write lock covers all of seeding, so no request writes while tables are created or
    // filled.
    auto lock = ctx.store->WriteLock();
    QSqlQuery q(db);
    // Tables are created only if absent, so the stored data survives restarts.
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS pf_users (EMail TEXT PRIMARY KEY, Name TEXT, Password TEXT, Phone TEXT, "
        "Subscription TEXT, CreateTime TEXT, UseLastTime TEXT, Icon TEXT, Status TEXT, Memo TEXT, Lang TEXT, "
        "CostAccount TEXT, SuperUser TEXT)"));
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS pf_apps (SortNo INTEGER, ID TEXT PRIMARY KEY, Name TEXT, ShortDescription TEXT, "
        "FullDescription TEXT, Icon TEXT, AppType TEXT, ApiUseType TEXT, Token TEXT, TavMiddlewareAuthApp TEXT, "
        "TavKaiApiKey TEXT, URL TEXT, AppURL TEXT, HelpURL TEXT, ManagerURL TEXT, ManagerPassword TEXT, "
        "RootDirectory TEXT, OneDirectory TEXT, TwoDirectory TEXT, ThreeDirectory TEXT, FileNo TEXT, "
        "ContentType TEXT, AcceptLanguage TEXT, TavArea TEXT, Status TEXT, Version TEXT, LastUpdateTime TEXT, "
        "Enterprise TEXT, EntryID TEXT, Params TEXT, Headers TEXT, Body TEXT, AnswerTagName TEXT, EMail TEXT)"));
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS pf_conversations (RowID INTEGER PRIMARY KEY AUTOINCREMENT, EMail TEXT, "
        "TimeTag TEXT, EventTime TEXT, Question TEXT, Answer TEXT, Duration INTEGER, Feedback TEXT)"));

    // Every account the demo offers, whichever way it signs in (identity service or company
    // directory), has its user record, so a sign-in goes straight on to a filled list. Missing
    // records are added on every start; records a client has changed stay as they are.
    const QVariantList users[] = {
        {QStringLiteral("demo@kovamind.tw"), QStringLiteral("林雅婷"), QStringLiteral("Demo1234"),
         QStringLiteral("02-2718-5566"), QString(), QStringLiteral("2024/03/01 09:00:00"),
         QStringLiteral("2024/08/15 17:30:00"), SeedPictureBase64(1), QStringLiteral("1"),
         QStringLiteral("示範租戶管理者"), QStringLiteral("zh-TW"), QStringLiteral("KOVA-DEMO"),
         QStringLiteral("1")},
        {QStringLiteral("wang.dm@kovamind.tw"), QStringLiteral("王大明"), QStringLiteral("Wang5678"),
         QStringLiteral("0912-345-678"), QString(), QStringLiteral("2024/04/10 10:15:00"),
         QStringLiteral("2024/08/14 11:02:00"), SeedPictureBase64(2), QStringLiteral("1"),
         QStringLiteral("業務部"), QStringLiteral("zh-TW"), QStringLiteral("KOVA-DEMO"), QStringLiteral("0")},
        {QStringLiteral("chen.meiling@hengda-tech.com.tw"), QStringLiteral("陳美玲"),
         QStringLiteral("Filora#2024"), QStringLiteral("04-2358-1200"), QString(),
         QStringLiteral("2024/05/06 08:40:00"), QStringLiteral("2024/08/13 16:20:00"), SeedPictureBase64(3),
         QStringLiteral("1"), QStringLiteral("恆達科技 知識服務訂閱"), QStringLiteral("zh-TW"),
         QStringLiteral("HENGDA"), QStringLiteral("0")},
        {QStringLiteral("lin.zhiwei@hengda-tech.com.tw"), QStringLiteral("林志偉"),
         QStringLiteral("Hengda-Tech-Knowledge-Service-Passphrase-2024-Q4"), QStringLiteral("04-2358-1201"),
         QString(), QStringLiteral("2024/05/06 08:45:00"), QStringLiteral("2024/08/12 10:05:00"),
         SeedPictureBase64(4), QStringLiteral("1"), QStringLiteral("恆達科技 資訊部"),
         QStringLiteral("zh-TW"), QStringLiteral("HENGDA"), QStringLiteral("0")},
        {QStringLiteral("wang.xiaoming@tavrel.com.tw"), QStringLiteral("王小明"),
         QStringLiteral("Tavrel#2024"), QStringLiteral("02-8797-3001"), QString(),
         QStringLiteral("2024/06/03 09:30:00"), QStringLiteral("2024/08/15 09:12:00"), SeedPictureBase64(5),
         QStringLiteral("1"), QStringLiteral("財務部專員（公司目錄）"), QStringLiteral("zh-TW"),
         QStringLiteral("TAVREL"), QStringLiteral("0")},
        {QStringLiteral("lee.shufen@tavrel.com.tw"), QStringLiteral("李淑芬"), QStringLiteral("Ldap-Demo-88"),
         QStringLiteral("02-8797-3002"), QString(), QStringLiteral("2024/06/03 09:35:00"),
         QStringLiteral("2024/08/14 14:48:00"), SeedPictureBase64(6), QStringLiteral("1"),
         QStringLiteral("採購經理（公司目錄）"), QStringLiteral("zh-TW"), QStringLiteral("TAVREL"),
         QStringLiteral("1")},
    };
    // INSERT OR IGNORE on the EMail key adds only accounts not yet present; each list holds the 13
    // values in pf_users column order.
    for (const QVariantList &u : users) {
        QSqlQuery ins(db);
        Exec(ins, QStringLiteral("INSERT OR IGNORE INTO pf_users VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"), u);
    }
    QSqlQuery count(db);
    // Skills are seeded only into an empty table, so a store that already has rows, edited or not,
    // is left as it is.
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM pf_apps")) && count.next() && count.value(0).toInt() == 0) {
        // Every seeded skill gets this document QA address as its URL.
        const QString qa = TSandboxAddresses::StoredHttps(QString::fromLatin1(kDocumentQAPath));
        // Entries give the six text fields and may stop there; later members keep their defaults,
        // empty strings and Enterprise "0".
        struct Seed {
            const char *id, *name, *shortDesc, *fullDesc, *appType, *apiUse;
            QString appUrl = QString();   // on-premise or custom answer service
            QString params = QString();
            QString answerTag = QString();
            const char *enterprise = "0";
            QString entryId = QString();
        };
        const Seed apps[] = {
            {"KM-APP-0001", "合約摘要助手", "上傳附件後，快速產生重點摘要",
             "協助您閱讀合約、報價單與會議紀錄，整理重點並回答文件相關問題。", "1", "2"},
            {"KM-APP-0002", "智慧生單助理", "拍照上傳單據，一鍵生單到ERP",
             "自動辨識客戶訂單、採購單等單據內容，校對後直接在ERP建立單據。", "2", "0"},
            {"KM-APP-0003", "報表分析師", "解讀ERP報表，產生分析重點",
             "針對銷售、庫存與應收報表，提供趨勢說明與異常提醒。", "1", "2"},
            {"KM-APP-0004", "ERP流程助手", "ERP操作與上線輔導問答",
             "整理顧問輔導文件，回答訂單、進貨、結帳等作業流程問題。", "1", "1"},
            {"KM-APP-0005", "差旅報銷小幫手", "出差、請款規定一問就懂",
             "依公司差旅辦法回答住宿、交通與日支費用的報銷規定。", "0", "2",
             StoredCustomAnswerUrl(QStringLiteral("tax-helper")), QStringLiteral("q=%%Question%%"),
             QStringLiteral("reply")},
            {"KM-APP-0006", "ZUVad", "內部人員專用目錄查詢",
             "僅限以公司目錄帳號登入的同仁使用的內部查詢服務。", "1", "3",
             StoredOnPremiseAnswerUrl(QString::fromLatin1(kDirectorySkill))},
            {"KM-APP-0007", "ERP庫存助理", "庫存、訂單狀況即時查詢",
             "連線公司內部的ERP問答服務，回答庫存量、訂單進度與交期問題。", "1", "4",
             StoredOnPremiseAnswerUrl(QStringLiteral("erp-helper")), QString(), QString(), "1",
             QStringLiteral("KOVA01")},
        };
        // Pre-incremented in the first value, so rows count from 1, and the same number picks the
        // seed picture, the version suffix (1.0.1 for the first row) and the day in the update
        // time.
        int sort = 0;
        for (const Seed &a : apps) {
            QSqlQuery ins(db);
            Exec(ins,
                 QStringLiteral("INSERT INTO pf_apps (SortNo, ID, Name, ShortDescription, FullDescription, Icon, "
                                "AppType, ApiUseType, Token, TavMiddlewareAuthApp, TavKaiApiKey, URL, AppURL, HelpURL, "
                                "ManagerURL, ManagerPassword, RootDirectory, OneDirectory, TwoDirectory, "
                                "ThreeDirectory, FileNo, ContentType, AcceptLanguage, TavArea, Status, Version, "
                                "LastUpdateTime, Enterprise, EntryID, Params, Headers, Body, AnswerTagName, EMail) "
                                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {++sort, QString::fromLatin1(a.id), QString::fromUtf8(a.name), QString::fromUtf8(a.shortDesc),
                  QString::fromUtf8(a.fullDesc), SeedPictureBase64(sort), QString::fromLatin1(a.appType),
                  QString::fromLatin1(a.apiUse), QStringLiteral("sandbox-qa-token"), QStringLiteral("sandbox-qa-app"),
                  QString(), qa, a.appUrl, QStringLiteral("https://help.kovamind.tw/skills/") + QString::fromLatin1(a.id),
                  QString(), QString(), QStringLiteral("1"), QStringLiteral("企業知識"), QString(), QString(), QString(),
                  QStringLiteral("application/json"), QStringLiteral("zh-TW"), QStringLiteral("TW"),
                  QStringLiteral("1"), QStringLiteral("1.0.") + QString::number(sort),
                  QStringLiteral("2024/08/0") + QString::number(sort) + QStringLiteral(" 10:00:00"),
                  QString::fromLatin1(a.enterprise), a.entryId, a.params, QString(), QString(), a.answerTag,
                  QStringLiteral("demo@kovamind.tw")});
        }
    }
    // Stores written before addresses were kept without ports carry an earlier run's port.
    TSandboxAddresses::UnpinColumns(db, QStringLiteral("pf_apps"),
                                    QStringList(std::begin(kAddressColumns), std::end(kAddressColumns)));
    // The directory skill of older stores had no service.
    QSqlQuery fix(db);
    // Only an empty AppURL is filled, so a service a client set for this skill stays.
    Exec(fix, QStringLiteral("UPDATE pf_apps SET AppURL = ? WHERE ID = 'KM-APP-0006' AND AppURL = ''"),
         {StoredOnPremiseAnswerUrl(QString::fromLatin1(kDirectorySkill))});
}

void Handle(TSandboxContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // Capture 1 is the method name, capture 2 the path segment.
    const QString method = Q(req.matches[1]);
    if (req.matches[2] != kPathSegment) {
        ReplyJson(res, json{{"error", "Method not found"}}, 404);
        return;
    }
    // GET requests reach Handle too and get this enveloped 405.
    if (req.method != "POST") {
        ReplyJson(res, Envelope(Result(QStringLiteral("-1"), QStringLiteral("方法只接受 POST 請求"))), 405);
        return;
    }
    // A picture goes into its template as Base64 in lines of 76 characters, the line breaks
    // unescaped: the template holds no other line break, so they are dropped before reading.
    std::string text = req.body;
    if (method == QLatin1String("UpdateIconData"))
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    const json body = ParseBody(text);
    // Unparseable text and JSON that is not an object both end here with code -1.
    if (!body.is_object()) {
        ReplyJson(res, Envelope(Result(QStringLiteral("-1"), QStringLiteral("無法解析請求內容"))));
        return;
    }
    // Runs before the token check, so a malformed GetUserInfo reports the member fault even with a
    // wrong token.
    if (const QString fault = RequestFault(method, body); !fault.isEmpty()) {
        ReplyJson(res, Envelope(Result(QStringLiteral("-1"), fault)));
        return;
    }
    QSqlDatabase db = ctx.store->Db();
    const bool enveloped = method == QLatin1String("GetUserInfo") || method == QLatin1String("GetAppStore");
    // Only these two methods compare anything with kClientWord; the Token member of
    // UpdateOneAppData is skill data.
    if (enveloped && Member(body, "Token") != QLatin1String(kClientWord)) {
        ReplyJson(res, Envelope(Result(QStringLiteral("-9"), QStringLiteral("用戶端驗證失敗"))));
        return;
    }
    if (method == QLatin1String("GetUserInfo")) {
        QSqlQuery q(db);
        // Data carries the e-mail address of the account to look up.
        Exec(q, QStringLiteral("SELECT * FROM pf_users WHERE EMail = ?"), {Member(body, "Data")});
        json element = Result(QStringLiteral("0"), QStringLiteral("OK"));
        json users = json::array();
        // An unknown address still answers with UserInfo, as an empty array, and code 1.
        if (q.next()) {
            users.push_back(RowObject(ctx.Addresses(), q, kUserColumns, std::size(kUserColumns)));
        } else {
            element = Result(QStringLiteral("1"), QStringLiteral("查無此帳號"));
        }
        element["UserInfo"] = users;
        ReplyJson(res, Envelope(element));
    } else if (method == QLatin1String("GetAppStore")) {
        QSqlQuery q(db);
        Exec(q, QStringLiteral("SELECT * FROM pf_apps ORDER BY SortNo"));
        json apps = json::array();
        while (q.next()) {
            json app = RowObject(ctx.Addresses(), q, kAppColumns, std::size(kAppColumns));
            // pf_apps has no column for it, so every skill is sent with "0".
            app["Subcribed"] = "0";
            apps.push_back(app);
        }
        json element = Result(QStringLiteral("0"), QStringLiteral("OK"));
        element["APPInfo"] = apps;
        ReplyJson(res, Envelope(element));
    } else if (method == QLatin1String("RecordConversation")) {
        // The write lock spans both the insert and lastInsertId, which reads the id of this
        // insert.
        auto lock = ctx.store->WriteLock();
        QSqlQuery q(db);
        // Duration passes through Member and toInt: 12 gives "12" and then 12, while 12.5 gives
        // "12.5", which toInt cannot read, so 0 is stored. Feedback starts empty for
        // UpdateConversation to fill.
        const bool ok = Exec(q,
                             QStringLiteral("INSERT INTO pf_conversations (EMail, TimeTag, EventTime, Question, Answer, "
                                            "Duration, Feedback) VALUES (?,?,?,?,?,?,'')"),
                             {Member(body, "EMail"), Member(body, "TimeTag"), Member(body, "EventTime"),
                              Member(body, "Question"), Member(body, "Answer"), Member(body, "Duration").toInt()});
        json element = ok ? Result(QStringLiteral("0"), QStringLiteral("對話已紀錄"))
                          : Result(QStringLiteral("-1"), QStringLiteral("對話紀錄失敗"));
        // OtherInfo returns the new RowID as text, or an empty string on failure.
        element["OtherInfo"] = ok ? S(q.lastInsertId().toString()) : "";
        ReplyJson(res, Envelope(element));
    } else if (method == QLatin1String("UpdateConversation")) {
        auto lock = ctx.store->WriteLock();
        QSqlQuery q(db);
        // EMail and TimeTag together pick the record; every matching row gets the feedback, and
        // code 0 comes back if at least one changed.
        Exec(q, QStringLiteral("UPDATE pf_conversations SET Feedback = ? WHERE EMail = ? AND TimeTag = ?"),
             {Member(body, "Feedback"), Member(body, "EMail"), Member(body, "TimeTag")});
        json element = q.numRowsAffected() > 0 ? Result(QStringLiteral("0"), QStringLiteral("評價已更新"))
                                               : Result(QStringLiteral("1"), QStringLiteral("找不到這筆對話"));
        element["OtherInfo"] = "";
        ReplyJson(res, Envelope(element));
    } else if (method == QLatin1String("UpdateOneAppData")) {
        // The exact form is checked again although RequestFault passed, because RequestFault
        // allows extra members and non-integer numbers.
        if (!HasForm(body, {{"ID", false}, {"ShortDescription", false}, {"FullDescription", false},
                            {"AppType", false}, {"ApiUseType", false}, {"Token", false},
                            {"TavMiddlewareAuthApp", false}, {"URL", false}, {"AppURL", false}, {"HelpURL", false},
                            {"ManagerURL", false}, {"RootDirectory", true}, {"OneDirectory", false},
                            {"TwoDirectory", false}, {"ThreeDirectory", false}, {"FileNo", false},
                            {"Enterprise", true}, {"EntryID", false}})) {
            ReplyJson(res, Envelope(Result(QStringLiteral("-1"), QStringLiteral("技能資料格式不符"))));
            return;
        }
        auto lock = ctx.store->WriteLock();
        // A client sends the addresses as it was given them: back to the stored form.
        const TSandboxAddresses addresses = ctx.Addresses();
        QSqlQuery q(db);
        // Name, Icon and other unlisted columns keep their values; RootDirectory and Enterprise
        // are stored as the text of their numbers, and LastUpdateTime becomes the current local
        // time.
        Exec(q,
             QStringLiteral(
                 "UPDATE pf_apps SET ShortDescription=?, FullDescription=?, AppType=?, ApiUseType=?, "
                 "Token=?, TavMiddlewareAuthApp=?, URL=?, AppURL=?, HelpURL=?, ManagerURL=?, "
                 "RootDirectory=?, OneDirectory=?, TwoDirectory=?, ThreeDirectory=?, FileNo=?, "
                 "Enterprise=?, EntryID=?, LastUpdateTime=? WHERE ID=?"),
             {Member(body, "ShortDescription"), Member(body, "FullDescription"), Member(body, "AppType"),
              Member(body, "ApiUseType"), Member(body, "Token"), Member(body, "TavMiddlewareAuthApp"),
              addresses.Stored(Member(body, "URL")), addresses.Stored(Member(body, "AppURL")),
              addresses.Stored(Member(body, "HelpURL")), addresses.Stored(Member(body, "ManagerURL")),
              Member(body, "RootDirectory"), Member(body, "OneDirectory"), Member(body, "TwoDirectory"),
              Member(body, "ThreeDirectory"), Member(body, "FileNo"), Member(body, "Enterprise"),
              Member(body, "EntryID"),
              QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
              Member(body, "ID")});
        ReplyJson(res, Envelope(q.numRowsAffected() > 0 ? Result(QStringLiteral("0"), QStringLiteral("技能已更新"))
                                                        : Result(QStringLiteral("1"), QStringLiteral("找不到這個技能"))));
    } else if (method == QLatin1String("UpdateIconData")) {
        // The two forms differ only by EMail, and HasForm needs exact member counts, so at most
        // one of them holds.
        const bool skill = HasForm(body, {{"ID", false}, {"Data", false}});
        const bool user = HasForm(body, {{"ID", false}, {"EMail", false}, {"Data", false}});
        // A two-member body must name a skill, as it has no EMail to use instead.
        if ((!skill && !user) || (skill && Member(body, "ID").isEmpty())) {
            ReplyJson(res, Envelope(Result(QStringLiteral("-1"), QStringLiteral("圖片資料格式不符"))));
            return;
        }
        // Checked before the lock, so an unreadable picture writes nothing.
        if (!IsPictureData(Member(body, "Data"))) {
            ReplyJson(res, Envelope(Result(QStringLiteral("2"), QStringLiteral("圖片資料無法辨識"))));
            return;
        }
        auto lock = ctx.store->WriteLock();
        QSqlQuery q(db);
        const QString id = Member(body, "ID");
        // A non-empty ID updates a skill even when the three-member form also gives an EMail; only
        // an empty ID updates the user with that EMail. Data is stored as sent, escaped line
        // breaks included.
        if (!id.isEmpty())
            Exec(q, QStringLiteral("UPDATE pf_apps SET Icon = ? WHERE ID = ?"), {Member(body, "Data"), id});
        else
            Exec(q, QStringLiteral("UPDATE pf_users SET Icon = ? WHERE EMail = ?"),
                 {Member(body, "Data"), Member(body, "EMail")});
        ReplyJson(res, Envelope(q.numRowsAffected() > 0 ? Result(QStringLiteral("0"), QStringLiteral("圖片已更新"))
                                                        : Result(QStringLiteral("1"), QStringLiteral("找不到要更新的資料"))));
    } else if (method == QLatin1String("UpdateUserInfoData")) {
        // Exactly these four string members; Name, Password and Phone replace the stored ones for
        // the account named by EMail.
        if (!HasForm(body, {{"EMail", false}, {"Name", false}, {"Password", false}, {"Phone", false}})) {
            ReplyJson(res, Envelope(Result(QStringLiteral("-1"), QStringLiteral("個人資料格式不符"))));
            return;
        }
        auto lock = ctx.store->WriteLock();
        QSqlQuery q(db);
        Exec(q, QStringLiteral("UPDATE pf_users SET Name = ?, Password = ?, Phone = ? WHERE EMail = ?"),
             {Member(body, "Name"), Member(body, "Password"), Member(body, "Phone"), Member(body, "EMail")});
        ReplyJson(res, Envelope(q.numRowsAffected() > 0 ? Result(QStringLiteral("0"), QStringLiteral("個人資料已更新"))
                                                        : Result(QStringLiteral("1"), QStringLiteral("查無此帳號"))));
    } else {
        // A method name with no branch, one unknown to RequiredMembers included, ends here with
        // 404.
        ReplyJson(res, json{{"error", "Method not found: " + S(method)}}, 404);
    }
}

}  // namespace

void RegisterPlatformServer(TSandboxContext &ctx)
{
    // Seeding runs before the routes are added, so the tables exist by the first request.
    Seed(ctx);
    // Each \w+ takes only letters, digits and underscores; a name with any other character does
    // not match the route at all.
    const std::string pattern = S(kMethodPath) + R"(/(\w+)/(\w+))";
    // The lambdas keep this pointer, so the context must stay alive as long as the server can call
    // them.
    TSandboxContext *context = &ctx;
    ctx.Route("POST", pattern, [context](const httplib::Request &req, httplib::Response &res) {
        Handle(*context, req, res);
    });
    // Registered for GET too, so a GET on a method path reaches Handle and gets its 405 envelope.
    ctx.Route("GET", pattern, [context](const httplib::Request &req, httplib::Response &res) {
        Handle(*context, req, res);
    });
    // A person's view of what the server keeps.
    ctx.Route("GET", "/sandbox/platform/conversations", [context](const httplib::Request &, httplib::Response &res) {
        // Returns every stored conversation in insertion order, as objects keyed by the selected
        // column names.
        QSqlQuery q(context->store->Db());
        Exec(q, QStringLiteral("SELECT EMail, TimeTag, EventTime, Question, Answer, Duration, Feedback FROM "
                               "pf_conversations ORDER BY RowID"));
        json rows = json::array();
        while (q.next()) {
            json row = json::object();
            // Seven matches the columns in the SELECT; every value, Duration included, is sent as
            // a string.
            for (int i = 0; i < 7; ++i)
                row[S(q.record().fieldName(i))] = S(q.value(i).toString());
            rows.push_back(row);
        }
        ReplyJson(res, rows);
    });
    // The base addresses and the client word go into the client defaults, and the full method
    // addresses into the client settings.
    ctx.clientDefaults.insert(QStringLiteral("PlatformServerSecureBase"), ctx.HttpsUrl());
    ctx.clientDefaults.insert(QStringLiteral("PlatformServerPlainBase"), ctx.HttpUrl());
    ctx.clientDefaults.insert(QStringLiteral("PlatformPathSegment"), QString::fromLatin1(kPathSegment));
    ctx.clientDefaults.insert(QStringLiteral("PlatformClientWord"), QString::fromLatin1(kClientWord));
    ctx.clientSettings.insert(QStringLiteral("ServerServiceURLBySSL"), ctx.HttpsUrl(kMethodPath));
    ctx.clientSettings.insert(QStringLiteral("ServerServiceURL"), ctx.HttpUrl(kMethodPath));
}

}  // namespace sandbox
