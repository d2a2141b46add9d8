/*
 * Gives the rest of the program its ways into the ERP: finding the installation, creating
 * components into holders, running SELECT statements through the launcher's tally object, opening
 * an ERP program on one record, and calling the ERP open API over HTTP. Component work goes
 * through a TERPComponentHolder. CreateERPComponent fills it, QueryERP and CallERPProgram reach
 * the launcher inside it, and CallERPProgram empties it again when it is done. An open-API call
 * runs BuildOAPRequest, then PerformHttp, then ReadOAPEnvelope, then one of three result readers
 * chosen by mode and method. TOAPErrorKind tells callers at which of these stages a failure
 * happened.
 */
#include "services/ERPAccess.h"

#include "core/UIThreadCalls.h"

#include "services/HeaderString.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "services/Placeholders.h"
#include "services/TextHelpers.h"

#include <QRegularExpression>

#include <optional>

namespace kovamind {
namespace {

// The service name that switches CallOAPService into universal mode; any other name means
// product-service mode.
const QLatin1StringView kUniversal("br.oapi.universal");

// Each failure of the result readers and of CallOAPService hands back a one-item list, so
// result[0] is the message.
QStringList Fail(const QString &message)
{
    return QStringList{message};
}

// A copy of the values with every text JSON-escaped, for templates that are JSON texts.
TProcessValues JsonEscapedValues(const TProcessValues &v)
{
    TProcessValues e = v;
    // Only the thirteen listed texts are escaped; any other member keeps its raw value. The
    // original values stay unescaped for the URL and the product-service headers.
    for (QString *s :
         {&e.EngineAppKey, &e.ERPUserID, &e.CompanyID, &e.DatabaseID, &e.EMail, &e.IPAddress, &e.ServiceName,
          &e.NowDate, &e.NowTime, &e.TimeStamp, &e.GUID, &e.ProductAppKey, &e.SeqNo})
        *s = JsonEscape(*s);
    return e;
}

QString Text(const ojson *value)
{
    // A missing member reads as empty text, so callers can compare codes without checking for
    // null.
    return value ? JsonValueText(*value) : QString();
}

const ojson *ArrayAt(const ojson &root, const QString &path)
{
    const ojson *value = JsonAtPath(root, path);
    // A member that exists but is not an array is treated like a missing one.
    return value && value->is_array() ? value : nullptr;
}

// The detail text of a bill the service refused: every information line numbered within its
// error element, followed by the name/value members of its data.
QString ErrorDetail(const ojson &errors)
{
    QString detail;
    const QString crlf = QStringLiteral("\r\n");
    for (const ojson &error : errors) {
        if (!error.is_object())
            continue;
        const auto info = error.find("information");
        if (info == error.end() || !info->is_array())
            continue;
        // The number counts every entry of the information array, objects or not, so a skipped
        // entry still uses up its number: [{"message":"A"}, 5, {"message":"B"}] gives [1]A and
        // [3]B.
        int number = 0;
        for (const ojson &line : *info) {
            ++number;
            if (!line.is_object())
                continue;
            const auto message = line.find("message");
            // Each line starts with CR LF, so the detail begins with a line break and sits below
            // the prefix its caller puts in front.
            detail += crlf + QLatin1Char('[') + QString::number(number) + QLatin1Char(']') +
                      (message != line.end() ? JsonValueText(*message) : QString());
            const auto data = line.find("data");
            if (data != line.end() && data->is_object())
                for (auto it = data->begin(); it != data->end(); ++it)
                    detail += crlf + ToQString(it.key()) + QStringLiteral(": ") + JsonValueText(it.value());
        }
    }
    return detail;
}

} // namespace

TERPInstallation DetectERPInstallation()
{
    TERPInstallation out;
    out.ERPServerPath = FindERPServerPath();
    // An empty server path is the only sign of a missing installation.
    out.ERPInstalled = !out.ERPServerPath.isEmpty();
    return out;
}

TERPComponentHolder &ERPLauncherHolder()
{
    // A function-local static is created on first use, thread-safely since C++11, and lives until
    // the process exits.
    static TERPComponentHolder holder;
    return holder;
}

TERPComponentHolder &ERPDocumentHolder()
{
    static TERPComponentHolder holder;
    return holder;
}

QString ERPComponentClassName(const QString &key)
{
    // Keys are compared case-sensitively; an unknown key gives empty text, which
    // CreateERPComponent reports as an invalid class string.
    if (key == QLatin1String("HelmC"))
        return QStringLiteral("HelmWorkCenter.Manager");
    if (key == QLatin1String("TallyC"))
        return QStringLiteral("TallyC.Class1");
    if (key == QLatin1String("DmsC"))
        return QStringLiteral("DMSC.DMSClass1");
    return {};
}

bool CreateERPComponent(TERPComponentHolder &holder, const QString &key, QString &error)
{
    // The key is not checked against a component already held, so a filled holder is reused
    // whatever class is asked for.
    if (holder.component)
        return true;
    // ERP components block for as long as the ERP takes: never on the UI thread.
    if (BlockingCallRefusedHere()) {
        error = kERPOnUIThreadText;
        return false;
    }
    const QString className = ERPComponentClassName(key);
    if (className.isEmpty()) {
        error = QStringLiteral("無效的類別字串：") + key;
        return false;
    }
    // A throwing creation leaves the holder empty with the exception text in error; the result is
    // judged only by whether the holder ended up filled.
    try {
        holder.component = CreateComponentByClassName(className, error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        holder.component.reset();
    }
    return holder.component != nullptr;
}

TERPRows QueryERP(TERPComponentHolder &holder, const QString &sql, const QString &fieldList, QString *error)
{
    TERPRows rows;
    // Launcher() casts the held component, so a holder filled with a class that is not a launcher
    // also ends here.
    TERPLauncher *launcher = holder.Launcher();
    if (!launcher) {
        if (error)
            *error = QStringLiteral("ERP元件尚未建立");
        return rows;
    }
    TERPTally *tally = launcher->Com_Tally();
    if (!tally) {
        if (error)
            *error = QStringLiteral("ERP資料存取元件無法使用");
        return rows;
    }
    QString callError;
    const QVariant answer = tally->GetTally(QStringLiteral("SimpleSql"), QVariantList{sql, fieldList},
                                            QVariantList{QString(), QString()}, &callError);
    // A reported error wins over any answer, and no rows are returned.
    if (!callError.isEmpty()) {
        if (error)
            *error = callError;
        return rows;
    }
    if (answer.typeId() != QMetaType::QVariantList)
        return rows;
    const QVariantList list = answer.toList();
    // Only the first element is checked for being a list; a later element that cannot convert to a
    // list becomes an empty row.
    if (list.isEmpty() || list.front().typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant &row : list) {
        QStringList values;
        for (const QVariant &v : row.toList())
            values.append(v.toString());
        rows.append(values);
    }
    return rows;
}

TERPRows QueryERP(const QString &sql, const QString &fieldList, QString *error)
{
    // Uses the process-wide launcher holder, which must already be filled; otherwise the error is
    // the not-created text.
    return QueryERP(ERPLauncherHolder(), sql, fieldList, error);
}

QString SqlQuote(const QString &value)
{
    QString inner = value;
    // Example: O'Brien becomes 'O''Brien'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool IsPlainSqlIdentifier(const QString &name)
{
    // Anchored at both ends, so "dbo.x" or "A;B" fail while "DEMO_01" passes.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QVariantList ERPProgramOptions()
{
    return {QVariant::fromValue<quint8>(0), QVariant::fromValue<quint8>(255), QVariant()};
}

QString FindCompanyDatabase(TERPComponentHolder &holder, const QString &companyId)
{
    const QString sql =
        QStringLiteral("SELECT MB003 From TVRMB Where MB001=") + SqlQuote(companyId) + QLatin1Char(' ');
    const TERPRows rows = QueryERP(holder, sql, QStringLiteral("MB003"));
    for (const QStringList &row : rows) {
        // The first non-empty value decides. A plain identifier is returned; anything else stops
        // the search with an empty result, so a later row is never used instead.
        if (row.isEmpty() || row.front().isEmpty())
            continue;
        if (!IsPlainSqlIdentifier(row.front()))
            break; // a name that is not a plain identifier never goes into a statement
        return row.front();
    }
    return {};
}

QString GetCompanyDatabase(TERPComponentHolder &holder, TProcessValues &values, const QString &companyId)
{
    const QString database = FindCompanyDatabase(holder, companyId);
    // When no database is found, the company id itself is used as the name.
    if (database.isEmpty())
        return companyId;
    values.DatabaseID = database;
    return database;
}

// A negative code not listed here, such as -9, gives empty text, and CallERPProgram then has an
// empty message.
QString ERPProgramErrorText(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("沒找到作業執行檔");
    case -2:
        return QStringLiteral("載入作業失敗");
    case -3:
        return QStringLiteral("建立公用元件錯誤");
    case -4:
        return QStringLiteral("取作業權限錯誤");
    case -5:
        return QStringLiteral("無執行作業權限");
    case -6:
        return QStringLiteral("作業起始化錯誤");
    case -7:
        return QStringLiteral("不知原因的錯誤");
    case -8:
        return QStringLiteral("尚未建立連線");
    case -10:
        return QStringLiteral("作業執行中斷");
    default:
        return {};
    }
}

QString BuildKeyCondition(const QString &programId, const QString &keyFields, const QString &keyValues)
{
    // The table is the first three characters of the program id plus the first two of the key
    // fields: program "COPI06" with fields "TC001||TC002" gives COPTC.
    const QString table = programId.left(3) + keyFields.left(2);
    const QString separator = QStringLiteral("||");
    QString fields = keyFields;
    QString values = keyValues;
    QStringList parts;
    while (!fields.isEmpty()) {
        // Fields and values are taken in step, one piece each per round, so the n-th value pairs
        // with the n-th field.
        const QString field = SplitFirst(fields, separator);
        const QString value = SplitFirst(values, separator);
        // An empty field also drops its value, since both were already taken.
        if (field.isEmpty())
            continue;
        // The N prefix makes the quoted value a national (Unicode) character literal.
        parts.append(QLatin1Char('(') + table + QLatin1Char('.') + field + QStringLiteral("=N") +
                     SqlQuote(value) + QLatin1Char(')'));
    }
    // For values "A||B" the example above gives "(COPTC.TC001=N'A') and (COPTC.TC002=N'B')"; with
    // no fields the condition is empty.
    return parts.join(QStringLiteral(" and "));
}

bool CallERPProgram(TERPComponentHolder &holder, const TProcessValues &values, qint64 windowHandle,
                    const QString &callType, const QString &programId, QString &message,
                    const QString &keyValues, const QString &parameterText)
{
    // Any call type other than "0" returns true without touching the holder, so it is not released
    // on that path.
    if (callType != QLatin1String("0"))
        return true;
    // The window handle is cut to its low 32 bits as a signed value and then widened again, so
    // 0x100000010 arrives as 16.
    const QVariantList request{values.ERPUserID, values.CompanyID, programId, qint64(qint32(windowHandle))};
    // Key fields may be separated by commas or "、" and key values by "-"; all become "||", so a
    // Key line "TC001,TC002" with key values "A-B" pairs TC001 with A and TC002 with B.
    QString fields = GetLineValue(parameterText, QStringLiteral("Key"));
    fields.replace(QLatin1Char(','), QStringLiteral("||"));
    fields.replace(QStringLiteral("、"), QStringLiteral("||"));
    QString keys = keyValues;
    keys.replace(QLatin1Char('-'), QStringLiteral("||"));
    const QString condition = BuildKeyCondition(programId, fields, keys);
    const QVariantList options = ERPProgramOptions();

    bool ok = false;
    // The try covers component creation and both launcher calls, so any std::exception ends up as
    // the message.
    try {
        QString error;
        if (!CreateERPComponent(holder, QStringLiteral("HelmC"), error)) {
            message = QStringLiteral("無法呼叫ERP元件:") + error;
        } else if (TERPLauncher *launcher = holder.Launcher(); !launcher) {
            message = QStringLiteral("無法呼叫作業，問題點：") + QStringLiteral("元件不是ERP作業啟動元件");
        } else {
            QString user = values.ERPUserID;
            QVariant r1, r2, result;
            QString ignored;
            // The user check runs before ExecWork; its two outputs and its error text are
            // discarded, and its result does not stop the call.
            launcher->CheckUserAndDevice(user, QString(), false, r1, r2, &ignored);
            QString callError;
            // A non-negative return code is success. For a negative one, the launcher's own error
            // text takes precedence over the fixed text from ERPProgramErrorText.
            const int rc = launcher->ExecWork(request, condition, options, 1, result, &callError);
            if (rc >= 0) {
                ok = true;
            } else if (!callError.isEmpty()) {
                message = QStringLiteral("無法呼叫作業，問題點：") + callError;
            } else {
                message = ERPProgramErrorText(rc);
            }
        }
    } catch (const std::exception &e) {
        message = QStringLiteral("無法呼叫作業，問題點：") + QString::fromUtf8(e.what());
        ok = false;
    }
    // Released on success and failure alike, so every call past the call-type check creates the
    // launcher anew.
    holder.Release();
    return ok;
}

namespace {

// Product-service mode: the service's header lines, expanded; the body as the caller filled it.
THeaderList ProductServiceHeaders(const TProcessValues &values, const TOAPService &service)
{
    THeaderList headers;
    // Bare lines are skipped as TBareHeaderLine::Skipped says; names and values are expanded with
    // the raw, unescaped values.
    for (const auto &[name, value] : ParseHeaderLines(service.Header, TBareHeaderLine::Skipped))
        headers.append({ExpandPlaceholders(name, values), ExpandPlaceholders(value, values)});
    return headers;
}

// Universal mode: the fixed header set, its values expanded JSON-escaped.
THeaderList UniversalHeaders(const TProcessValues &values)
{
    const TProcessValues escaped = JsonEscapedValues(values);
    // Several values are JSON texts with placeholders inside string literals, which is why they
    // are expanded from the escaped copy: a user id holding a quote becomes \" and the header
    // stays valid JSON.
    const std::pair<QString, QString> fixed[] = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/json;charset=utf-8")},
        {QStringLiteral("tav-service"), QStringLiteral("{\"prod\":\"BRGP\",\"name\":\"br.oapi.universal\"}")},
        {QStringLiteral("tav-datakey"), QStringLiteral("{\"EntId\":\"\",\"CompanyId\":\"%%CompanyID%%\"}")},
        {QStringLiteral("tav-host"),
         QStringLiteral("{\"ver\":\"5.7\",\"prod\":\"TavrelKovamind\",\"ip\":\"%%IP%%\",\"id\":\"\",\"lang\":"
                        "\"zh_TW\",\"acct\":\"%%UserID%%\",\"timestamp\":\"%%TimeStamp%%\"}")},
        {QStringLiteral("tav-reqid"), QStringLiteral("%%GUID%%")},
        {QStringLiteral("tav-universal"), QStringLiteral("{\"method\":\"tally\"}")},
    };
    THeaderList headers;
    for (const auto &[name, value] : fixed)
        headers.append({name, ExpandPlaceholders(value, escaped)});
    return headers;
}

// Universal mode: the body of a NEWSIMPLESQL call or of a query through the data-access class.
QString UniversalBody(const TProcessValues &values, const QStringList &parameters, const QString &method)
{
    QString text;
    // The comparison ignores case, so "newSimpleSql" also takes this branch; CallOAPService uses
    // the same test to pick the matching reader.
    if (method.toUpper() == QLatin1String("NEWSIMPLESQL")) {
        text = QStringLiteral("{\"std_data\": {     \"parameter\": {       \"method\": \"%%Method%%\",      "
                              "  \"params\": [          "
                              "{            \"param_1\": [%%Param01%%]         }        ]      }    }  }");
        text.replace(QStringLiteral("%%Method%%"), JsonEscape(method));
        // Parameter 1 is the JSON content of the array, as the caller wrote it.
        text.replace(QStringLiteral("%%Param01%%"), parameters.value(0));
        return text;
    }
    text =
        QStringLiteral("{\"std_data\": {     \"parameter\": {       \"method\": \"%%Method%%\",        "
                       "\"class_name\" : "
                       "\"ADOTallyS.Class1\",        \"params\": [          {            \"sql_statement\": "
                       "\"%%SQL%%\",  "
                       "         \"sql_values\": [\"%%ParameterList%%\"],           \"select_fields\": "
                       "\"%%ReturnFieldList%%\"         }        ]      }    }  }");
    // "$$" stands for the company database: "SELECT MB003 FROM $$TVRMB" with DatabaseID DEMO
    // becomes "SELECT MB003 FROM DEMO..TVRMB". It is replaced before escaping, so the database
    // name is escaped with the rest of the statement.
    QString sql = parameters.value(0);
    sql.replace(QStringLiteral("$$"), values.DatabaseID + QStringLiteral(".."));
    text.replace(QStringLiteral("%%Method%%"), JsonEscape(method));
    text.replace(QStringLiteral("%%SQL%%"), JsonEscape(sql));
    // The parameter list sits inside one quoted string of sql_values, so it is escaped as a single
    // text, not as separate array items.
    text.replace(QStringLiteral("%%ParameterList%%"), JsonEscape(parameters.value(1)));
    text.replace(QStringLiteral("%%ReturnFieldList%%"), JsonEscape(parameters.value(2)));
    return text;
}

// The request of either mode; false with the message when it cannot be built or sent safely.
bool BuildOAPRequest(const TProcessValues &values, const TOAPService &service, bool universal,
                     const QStringList &parameters, const QString &method, const QString &body,
                     THttpRequest &request, QString &error)
{
    // The URL is expanded with the raw values in both modes.
    request.url = ExpandPlaceholders(service.URL, values);
    request.method = "POST";
    THeaderList headers;
    QString text;
    if (!universal) {
        headers = ProductServiceHeaders(values, service);
        text = body;
    } else {
        // Universal mode needs at least the first parameter; missing later ones become empty
        // through value().
        if (parameters.isEmpty()) {
            error = QStringLiteral("呼叫OAP服務缺少參數，無法組成請求");
            return false;
        }
        headers = UniversalHeaders(values);
        text = UniversalBody(values, parameters, method);
    }
    for (const auto &[name, value] : headers) {
        // A line break in any expanded header name or value stops the request before anything is
        // sent, so a placeholder value cannot add header lines; the caller reports this as
        // Request.
        if (HasLineBreak(name) || HasLineBreak(value)) {
            error = QStringLiteral("請求標頭含有換行字元，已拒絕送出：") + name.simplified();
            return false;
        }
        request.headers.append({name.toUtf8(), value.toUtf8()});
    }
    request.body = text.toUtf8();
    // Marked as having a body even when a product-service body is empty.
    request.hasBody = true;
    return true;
}

// The answer's envelope: transport, status, JSON and execution code. On success `resultObject`
// points into `answer` at "std_data.parameter.result"; otherwise `error` holds the message and
// `kind` whether any answer came.
bool ReadOAPEnvelope(const THttpResponse &response, std::optional<ojson> &answer, const ojson *&resultObject,
                     QString &error, TOAPErrorKind &kind)
{
    // Answer is the default; only an incomplete exchange becomes Transport.
    kind = TOAPErrorKind::Answer;
    if (!response.completed) {
        // The service was not reached: say why, so the bill is not taken for sent.
        kind = TOAPErrorKind::Transport;
        error = QStringLiteral("呼叫OAP服務有問題：") + response.error;
        return false;
    }
    // Any status but exactly 200, other 2xx codes included, is an answered failure.
    if (response.status != 200) {
        error = QStringLiteral("呼叫OAP服務有問題");
        return false;
    }
    if (response.body.isEmpty()) {
        error = QStringLiteral("呼叫OAP服務取不到資料");
        return false;
    }
    answer = ParseJson(response.body);
    if (!answer || !answer->is_object()) {
        error = QStringLiteral("呼叫OAP服務解析資料問題");
        return false;
    }
    const ojson *execution = JsonAtPath(*answer, QStringLiteral("std_data.execution"));
    if (!execution || !execution->is_object()) {
        error = QStringLiteral("呼叫OAP服務解析資料問題");
        return false;
    }
    const QString code = Text(JsonAtPath(*execution, QStringLiteral("code")));
    const QString description = Text(JsonAtPath(*execution, QStringLiteral("description")));
    // Looked up before the code test because the "-1" branch reads its refusal message from it.
    resultObject = JsonAtPath(*answer, QStringLiteral("std_data.parameter.result"));
    // For code "-1" the message of the first error element is preferred, then the description,
    // then the fixed text: an element message "no rights" gives "no rights", while an empty one
    // falls back to the description.
    if (code == QLatin1String("-1")) {
        if (resultObject) {
            const ojson *errors = ArrayAt(*resultObject, QStringLiteral("error"));
            if (errors && !errors->empty() && errors->front().is_object())
                error = Text(JsonAtPath(errors->front(), QStringLiteral("message")));
        } else {
            error = description;
        }
        if (error.isEmpty())
            error = description.isEmpty() ? QStringLiteral("呼叫OAP服務有問題") : description;
        return false;
    }
    // Any other code, including a non-numeric one, fails with the description or the fixed text.
    if (code != QLatin1String("0")) {
        error = description.isEmpty() ? QStringLiteral("呼叫OAP服務有問題") : description;
        return false;
    }
    if (!resultObject || !resultObject->is_object()) {
        error = QStringLiteral("呼叫OAP服務取不到資料");
        return false;
    }
    return true;
}

// Universal NEWSIMPLESQL: the first value of the first success element's data.
bool ReadSimpleSqlResult(const ojson &resultObject, QStringList &result)
{
    const ojson *success = ArrayAt(resultObject, QStringLiteral("success"));
    if (!success || success->empty()) {
        result = Fail(QStringLiteral("呼叫OAP服務取不到資料"));
        return false;
    }
    const ojson *data =
        success->front().is_object() ? ArrayAt(success->front(), QStringLiteral("data")) : nullptr;
    if (!data || data->empty()) {
        result = Fail(QStringLiteral("呼叫OAP服務解析資料問題"));
        return false;
    }
    // Only the first value of data is returned, as text; further values and elements are dropped.
    result = QStringList{JsonValueText(data->front())};
    return true;
}

// Universal query: one text per row, every member value followed by ";;".
bool ReadUniversalRows(const ojson &resultObject, QStringList &result)
{
    const ojson *rows = ArrayAt(resultObject, QStringLiteral("success.data"));
    if (!rows || rows->empty()) {
        result = Fail(QStringLiteral("呼叫OAP服務取不到資料"));
        return false;
    }
    QStringList out;
    for (const ojson &row : *rows) {
        QString line;
        if (row.is_object()) {
            // Example: a row {"MB001":"A","MB003":"DEMO"} gives "A;;DEMO;;", in the order the
            // members are iterated.
            for (auto it = row.begin(); it != row.end(); ++it)
                line += JsonValueText(it.value()) + QStringLiteral(";;");
        } else {
            line = JsonValueText(row) + QStringLiteral(";;");
        }
        out.append(line);
    }
    result = out;
    return true;
}

// Product service: the member values of the first created record, or the refusal's detail lines.
bool ReadProductServiceResult(const ojson &resultObject, QStringList &result)
{
    const ojson *success = ArrayAt(resultObject, QStringLiteral("success"));
    const ojson *errors = ArrayAt(resultObject, QStringLiteral("error"));
    // A non-empty success array wins even when errors are also present.
    if (success && !success->empty()) {
        QStringList out;
        const ojson &first = success->front();
        if (first.is_object()) {
            for (auto it = first.begin(); it != first.end(); ++it)
                out.append(JsonValueText(it.value()));
        } else {
            out.append(JsonValueText(first));
        }
        result = out;
        return true;
    }
    if (!errors || errors->empty()) {
        result = Fail(QStringLiteral("呼叫OAP服務資料有問題"));
        return false;
    }
    // The detail's leading CR LF puts each numbered line below the failure prefix.
    result = Fail(QStringLiteral("單據新增失敗: %1").arg(ErrorDetail(*errors)));
    return false;
}

} // namespace

bool CallOAPService(const TProcessValues &values, const TOAPService &service, const QString &serviceName,
                    QStringList &result, const QStringList &parameters, const QString &method,
                    const QString &body, TOAPErrorKind *errorKind)
{
    TOAPErrorKind kind = TOAPErrorKind::None;
    // Writes the kind only when the caller asked for it, and None on success whatever stage kind
    // had reached.
    const auto report = [&](bool ok) {
        if (errorKind)
            *errorKind = ok ? TOAPErrorKind::None : kind;
        return ok;
    };
    const bool universal = serviceName == kUniversal;
    THttpRequest request;
    QString error;
    if (!BuildOAPRequest(values, service, universal, parameters, method, body, request, error)) {
        kind = TOAPErrorKind::Request;
        result = Fail(error);
        return report(false);
    }
    const THttpResponse response = PerformHttp(request);
    std::optional<ojson> answer;
    const ojson *resultObject = nullptr;
    if (!ReadOAPEnvelope(response, answer, resultObject, error, kind)) {
        result = Fail(error);
        return report(false);
    }
    // From here on every failure is in what the service answered.
    kind = TOAPErrorKind::Answer;
    // Universal NEWSIMPLESQL, other universal methods and product services each have their own
    // reader; all three fill result on failure with a one-item message.
    if (universal && method.toUpper() == QLatin1String("NEWSIMPLESQL"))
        return report(ReadSimpleSqlResult(*resultObject, result));
    if (universal)
        return report(ReadUniversalRows(*resultObject, result));
    return report(ReadProductServiceResult(*resultObject, result));
}

} // namespace kovamind
