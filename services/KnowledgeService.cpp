/*
 * Talks to the knowledge service. URLs join configurable secure and plain bases to fixed paths.
 * The knowledge tree is fetched once and retried on the other scheme when RetriesOnOtherAddress
 * asks for it; the same fetch checks a token. SetUpKnowledgeBase creates the BRERP base and its
 * classifications from the built-in assistant table, and files are uploaded as multipart forms
 * with a JSON description. Header strings use the "name;;value$$" form that Entry builds and
 * ParseHeaderString reads, and every value put into a JSON template goes through JsonEscape first.
 */
#include "services/KnowledgeService.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "services/HeaderString.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "services/Placeholders.h"
#include "services/RestCall.h"
#include "services/SchemeRetry.h"

#include <QFile>
#include <QFileInfo>

namespace kovamind {
namespace {

// Paths are appended to the base without trimming slashes, so a configured base ending in "/"
// yields a doubled slash.
const QLatin1StringView kTreePath("/restful/standard/kmo/isv/v1/knowledge/base/tree/info/get");
const QLatin1StringView kBaseQueryPath("/restful/standard/kmo/isv/v1/base/info/get");
const QLatin1StringView kBaseCreatePath("/restful/standard/kmo/isv/v1/knowledge/base/info/create");
const QLatin1StringView
    kClassificationCreatePath("/restful/standard/kmo/isv/v1/knowledge/classification/info/create");
const QLatin1StringView kUploadPath("/restful/standard/kmo/isv/v2/file/upload");

QString SecureBase()
{
    return DefaultSetting(QStringLiteral("KnowledgeServiceSecureBase"),
                          QStringLiteral("https://kmo.kovamind.tw"));
}

QString PlainBase()
{
    return DefaultSetting(QStringLiteral("KnowledgeServicePlainBase"),
                          QStringLiteral("http://kmo.kovamind.tw"));
}

// Entry("token", "abc") gives "token;;abc$$"; concatenated entries form a whole header string.
QString Entry(const QString &name, const QString &value)
{
    return name + QStringLiteral(";;") + value + QStringLiteral("$$");
}

// The answer stays empty when the transfer did not complete, so a failed attempt reads as an empty
// answer.
struct TreeAttempt final {
    THttpResponse response;
    QString answer;
};

TreeAttempt SendTree(const QString &url, const THeaderList &headers, const QByteArray &body, bool post)
{
    THttpRequest request;
    request.url = url;
    request.method = post ? QByteArray("POST") : QByteArray("GET");
    // The caller's Content-Type and Accept are dropped, whatever their case, so each is sent
    // exactly once with the values added below.
    for (const auto &[name, value] : headers) {
        // The body carries its own content type and the JSON Accept below.
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Accept"), Qt::CaseInsensitive) == 0)
            continue;
        request.headers.append({EncodeHeaderToken(name), EncodeHeaderToken(value)});
    }
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = body;
    // The body is sent for GET as well as POST.
    request.hasBody = true;
    TreeAttempt attempt;
    attempt.response = PerformHttp(request);
    if (attempt.response.completed)
        attempt.answer = QString::fromUtf8(attempt.response.body);
    return attempt;
}

} // namespace

const TBuiltInAssistantTable &BuiltInAssistantTable()
{
    // A function-local static, built once on first use. SetUpKnowledgeBase reads Number, Name and
    // Description, and stops at the first row with an empty Number.
    static const TBuiltInAssistantTable table{{
        {QStringLiteral("附件小管家"), QStringLiteral("文件總結助手"), QStringLiteral("文件總結助手"),
         QStringLiteral("文件總結助手是一個基於人工智能技術的服務，為企業提供智能、高效和安全的附件管理和問答"
                        "服務。它能夠理解和解析附件內容，提供準確的答案和解決方案，並支援知識分享和協作。附件"
                        "智能+將幫助企業更好地管理和利用其附件資源，提高工作效率，並加強團隊合作。"),
         QStringLiteral("Y"), QString()},
        {QStringLiteral("打單好幫手"), QStringLiteral("生單助理"), QStringLiteral("打單好幫手"),
         QStringLiteral("生單助理是一款智慧助手應用，能夠自動解析客戶發送的單據，提取關鍵資訊並轉換為標準化的"
                        "對應單據內容。透過高效的圖像識別和數據處理技術，用戶可以減少人工輸入錯誤，並將數據直"
                        "接保存到資料庫中，提升工作效率和準確性。"),
         QStringLiteral("Y"), QString()},
        {QStringLiteral("報表分析師"), QStringLiteral("分析助手"), QStringLiteral("報表分析師"),
         QStringLiteral("分析助手是一款專為企業設計的應用，能夠自動解析ERP報表內容，提取重點摘要和關鍵數據。"
                        "透過先進的數據分析技術，應用不僅能提供深入的內容分析，還能生成各類視覺化圖表，幫助用"
                        "戶快速理解數據趨勢和業務表現。"),
         QStringLiteral("Y"), QString()},
        {QStringLiteral("ERP職能助手"), QStringLiteral("流程助手"), QStringLiteral("ERP職能助手"),
         QStringLiteral("流程助手是一款專為ERP用戶設計的智慧應用，能夠學習和整理顧問輔導文件，形成專業知識庫"
                        "。無論是新手還是經驗豐富的用戶或顧問，流程助手都能提供有效的支援，幫助用戶深入了解系"
                        "統功能，提升上線輔導的效率和效果。"),
         QStringLiteral("Y"), QString()},
    }};
    return table;
}

QString KnowledgeTreeURL(bool secure)
{
    // GetKnowledgeTree passes the negated flag for its retry, so the second attempt always uses
    // the other base.
    return (secure ? SecureBase() : PlainBase()) + kTreePath;
}

QString KnowledgeBaseQueryURL()
{
    // Query, create and upload addresses always use the secure base.
    return SecureBase() + kBaseQueryPath;
}

QString KnowledgeBaseCreateURL()
{
    return SecureBase() + kBaseCreatePath;
}

QString KnowledgeClassificationCreateURL()
{
    return SecureBase() + kClassificationCreatePath;
}

QString DefaultKnowledgeFileUploadURL()
{
    return SecureBase() + kUploadPath;
}

QString KnowledgeApiKey()
{
    return DefaultSetting(QStringLiteral("KnowledgeApiKey"));
}

QString KnowledgeTreeBody()
{
    return QStringLiteral("{  \"search_info\":\"\", \"base_id\":\"\" } ");
}

QString KnowledgeTreeHeaders(const TProcessValues &values)
{
    // Unlike the header string in CheckKnowledgeToken, this one carries the API key and takes the
    // token from the process values.
    return Entry(QStringLiteral("tav-kai-api-key"), KnowledgeApiKey()) +
           Entry(QStringLiteral("token"), values.Token) +
           Entry(QStringLiteral("content-type"), QStringLiteral("application/json")) +
           Entry(QStringLiteral("tav-middleware-auth-app"), values.KBSAuthApp) +
           Entry(QStringLiteral("Accept-Language"), values.AcceptLanguage);
}

QString GetKnowledgeTree(const QString &name, const QString &headers, const QString &body, bool secure,
                         bool post)
{
    // Any other name returns an empty answer without sending a request.
    if (name != QLatin1String("KnowledgeTree"))
        return {};
    const QString module = QStringLiteral("Kovamind");
    const QString level = QStringLiteral("D");
    const THeaderList list = ParseHeaderString(headers);
    for (const auto &[n, v] : list) {
        // A CR or LF in any header name or value refuses the whole request and logs it, because a
        // line break would end the header line early.
        if (HasLineBreak(n) || HasLineBreak(v)) {
            WriteLog(module, QStringLiteral("[600]從雲端取知識清單有些問題：請求標頭含有換行字元"), level);
            return {};
        }
    }
    const QByteArray bytes = body.toUtf8();
    // A failed first attempt is only logged; RetriesOnOtherAddress then decides from its response
    // whether to retry.
    const TreeAttempt first = SendTree(KnowledgeTreeURL(secure), list, bytes, post);
    if (!first.response.completed)
        WriteLog(module, QStringLiteral("[600]從雲端取知識清單有些問題：") + first.response.error, level);
    QString why;
    // When no retry is asked for, a non-empty reason is logged and the first answer is returned,
    // which is empty if that transfer failed.
    if (!RetriesOnOtherAddress(first.response, secure, why)) {
        if (!why.isEmpty())
            WriteLog(module, QStringLiteral("[642]從雲端取知識清單：") + why, level);
        return first.answer;
    }
    WriteLog(module,
             QStringLiteral("[641]從雲端取知識清單：") + QString::number(first.response.status) +
                 QStringLiteral("===") + first.response.statusText,
             level);
    // The second answer is returned even when empty; the first answer is discarded once a retry is
    // made.
    const TreeAttempt second = SendTree(KnowledgeTreeURL(!secure), list, bytes, post);
    if (!second.response.completed)
        WriteLog(module, QStringLiteral("[623]從雲端取知識清單有些問題：") + second.response.error, level);
    return second.answer;
}

QString LoadKnowledgeTree(const TProcessValues &values)
{
    return GetKnowledgeTree(QStringLiteral("KnowledgeTree"), KnowledgeTreeHeaders(values),
                            KnowledgeTreeBody(), true, true);
}

// An empty token sets the hint and fails without a request; the hint is never set on any other
// path.
bool CheckKnowledgeToken(const TProcessValues &values, const QString &token, QString *hint)
{
    if (token.isEmpty()) {
        if (hint)
            *hint = QStringLiteral("找不到啟用碼");
        return false;
    }
    // The token is checked with a tree request built from this header string, which carries no API
    // key.
    const QString headers = Entry(QStringLiteral("token"), token) +
                            Entry(QStringLiteral("content-type"), QStringLiteral("application/json")) +
                            Entry(QStringLiteral("tav-middleware-auth-app"), values.KBSAuthApp) +
                            Entry(QStringLiteral("Accept-Language"), values.AcceptLanguage);
    const QString answer =
        GetKnowledgeTree(QStringLiteral("KnowledgeTree"), headers, KnowledgeTreeBody(), true, true);
    const auto parsed = ParseJson(answer);
    // The token counts as valid only when the answer is a JSON object with a numeric status of
    // 200; for example, {"status":"200"} as a string fails.
    if (!parsed || !parsed->is_object())
        return false;
    const auto status = parsed->find("status");
    if (status == parsed->end() || !status->is_number())
        return false;
    // Reading as double accepts integer and float statuses alike: 200 and 200.0 both pass.
    return status->get<double>() == 200.0;
}

TKnowledgeSetUpResult SetUpKnowledgeBase(const TProcessValues &values)
{
    // The flags record how far setup got, and each failure returns at once with the flags set so
    // far.
    TKnowledgeSetUpResult out;
    const QString queryHeaders = Entry(QStringLiteral("Content-Type"), QStringLiteral("application/json")) +
                                 Entry(QStringLiteral("token"), values.Token) +
                                 Entry(QStringLiteral("Tav-Middleware-Auth-App"), values.KBSAuthApp) +
                                 Entry(QStringLiteral("Accept-Language"), QStringLiteral("zh-TW"));
    QString result;
    out.queried = CallRESTServiceChecked(KnowledgeBaseQueryURL(), QStringLiteral("POST"), queryHeaders,
                                         result, QStringLiteral("response->data"),
                                         QStringLiteral("{\"search_content\":\"BRERP\"}"));
    // Creation goes on only when the query succeeded and its data is exactly NoData; any other
    // data returns with baseMissing false.
    if (!out.queried || result != QLatin1String("NoData"))
        return out;
    out.baseMissing = true;

    const QString createHeaders = Entry(QStringLiteral("Content-Type"), QStringLiteral("application/json")) +
                                  Entry(QStringLiteral("token"), values.Token) +
                                  Entry(QStringLiteral("Tav-Middleware-Auth-App"), values.KBSAuthApp);
    const QString createBody = QStringLiteral(
        "{\"knowledge_base_info\": [   {\"base_no\":\"ERP001\",    \"base_name\":\"BRERP\",    "
        "\"base_description\":\"Brennix ERP & Orbit 使用的知識庫\",    \"cover_url\":\"\",    "
        "\"cover_type\":0,    "
        "\"base_classification\":\"0\"} ]}");
    result.clear();
    out.baseCreated = CallRESTServiceChecked(KnowledgeBaseCreateURL(), QStringLiteral("POST"), createHeaders,
                                             result, QStringLiteral("AllResponseData"), createBody);
    if (!out.baseCreated)
        return out;
    // The base id must be a scalar at response.data.knowledge_base_info.base_id. A number such as
    // 42 becomes "42", while null becomes empty and ends setup here.
    if (const auto parsed = ParseJson(result); parsed && parsed->is_object()) {
        const ojson *info = JsonAtPath(*parsed, QStringLiteral("response.data.knowledge_base_info"));
        if (info && info->is_object()) {
            const auto id = info->find("base_id");
            if (id != info->end() && !id->is_object() && !id->is_array())
                out.baseId = JsonValueText(*id);
        }
    }
    if (out.baseId.isEmpty())
        return out;

    QStringList items;
    for (const TBuiltInAssistant &row : BuiltInAssistantTable()) {
        // The table has no row with an empty Number, so all four rows are sent.
        if (row.Number.isEmpty())
            break;
        const QString item = QStringLiteral(
            " {  \"classification_no\":\"%%NO%%\",  \"classification_name\":\"%%Name%%\",  "
            "\"relegation_base_id\":\"%%BaseID%%\",  \"classification_description\":\"%%Description%%\" }");
        // Escaping keeps the body valid JSON even when a name or description contains quotes or
        // backslashes.
        items.append(
            FillPlaceholders(item, {{QStringLiteral("%%NO%%"), JsonEscape(row.Number)},
                                    {QStringLiteral("%%Name%%"), JsonEscape(row.Name)},
                                    {QStringLiteral("%%BaseID%%"), JsonEscape(out.baseId)},
                                    {QStringLiteral("%%Description%%"), JsonEscape(row.Description)}}));
    }
    QString body = QStringLiteral("{\"knowledge_classification_info\": [ %%ClassificationData%% ]}");
    // The items are joined with commas into the one array the template holds.
    body.replace(QStringLiteral("%%ClassificationData%%"), items.join(QLatin1Char(',')));
    result.clear();
    // The result of the classification call is not checked: classificationsSent is set whenever
    // this point is reached.
    CallRESTServiceChecked(KnowledgeClassificationCreateURL(), QStringLiteral("POST"), createHeaders, result,
                           QStringLiteral("AllResponseData"), body);
    out.classificationsSent = true;
    return out;
}

QString KnowledgeFileNumber(const QString &documentId, const QString &revision, const QString &companyId,
                            const QString &fileName, const QDateTime &now)
{
    // With documentId D1, revision 2, companyId C and fileName a.pdf, the result is
    // "ERP-->D1-->2-->C-->a.pdf-->" followed by a 14-digit local timestamp. It begins with the
    // ERP--> marker that KeptRowNeedsRights looks for. An empty companyId or fileName leaves two
    // arrows side by side.
    if (documentId.isEmpty() || revision.isEmpty())
        return {};
    const QString arrow = QStringLiteral("-->");
    return QStringLiteral("ERP") + arrow + documentId + arrow + revision + arrow + companyId + arrow +
           fileName + arrow + now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString KnowledgeUploadDescription(const TKnowledgeUploadContext &context, const QString &fileNumber,
                                   const QString &fileName, const QString &documentId,
                                   const QString &revision)
{
    const QString text = QStringLiteral(
        "{ \"app_id\":\"%%APPID%%\", \"base_no\":\"%%BaseNo%%\",\"classification_info\":         [           "
        "{ "
        "\"parent_node_no\": \"\",             \"classification_no\": \"%%ClassificationNo%%\",             "
        "\"classification_name\": \"%%ClassificationName%%\" }         ], "
        "\"classification_no\":\"%%ClassificationNo%%\", "
        "\"file_no\":\"%%FileNo%%\", \"file_name\":\"%%FileName%%\", \"data_info\":     "
        "{\"DocID\":\"%%DicID%%\",      "
        "\"Revision\":\"%%Revision%%\"}, \"file_storage_type\":\"cloud\", \"file_cache_period\":1 } ");
    // Every value is JSON-escaped before it is put into the template; the classification number
    // appears in two places in it.
    return FillPlaceholders(
        text, {{QStringLiteral("%%APPID%%"), JsonEscape(context.appId)},
               {QStringLiteral("%%BaseNo%%"), JsonEscape(context.baseNo)},
               {QStringLiteral("%%ClassificationName%%"), JsonEscape(context.classificationName)},
               {QStringLiteral("%%ClassificationNo%%"), JsonEscape(context.classificationNo)},
               {QStringLiteral("%%FileNo%%"), JsonEscape(fileNumber)},
               {QStringLiteral("%%FileName%%"), JsonEscape(fileName)},
               {QStringLiteral("%%DicID%%"), JsonEscape(documentId)},
               {QStringLiteral("%%Revision%%"), JsonEscape(revision)}});
}

namespace {

// Why the service did not take an upload, from its JSON answer.
QString UploadRefusalText(const ojson &answer)
{
    // A missing or null value gives empty text; any other value becomes its text, trimmed.
    const auto text = [&answer](const char *path) {
        const ojson *value = JsonAtPath(answer, QString::fromLatin1(path));
        return value && !value->is_null() ? JsonValueText(*value).trimmed() : QString();
    };
    // The upload's own answer first; a refusal of the call itself (token, application identity,
    // key) comes as a status and message at the top level with no "response".
    QString reason = text("response.message");
    if (reason.isEmpty())
        reason = text("message");
    const ojson *status = JsonAtPath(answer, QStringLiteral("status"));
    // A non-200 integer status is appended in full-width parentheses, so message "bad token" with
    // status 401 gives "bad token（401）". A status given as a string or a float is not appended.
    const bool refusedStatus = status && status->is_number_integer() && status->get<long long>() != 200;
    if (reason.isEmpty())
        reason = QStringLiteral("知識服務未接受上傳，沒有說明原因");
    if (refusedStatus)
        reason += QStringLiteral("（") + QString::number(status->get<long long>()) + QStringLiteral("）");
    return reason;
}

} // namespace

bool UploadKnowledgeFile(const TKnowledgeUploadContext &context, const QString &filePath,
                         const QString &documentId, QString &error, const QString &fileName,
                         const QString &companyId, const QString &revision)
{
    // Forwards with an empty progress function.
    return UploadKnowledgeFile(context, filePath, documentId, error, fileName, companyId, revision, {});
}

bool UploadKnowledgeFile(const TKnowledgeUploadContext &context, const QString &filePath,
                         const QString &documentId, QString &error, const QString &fileName,
                         const QString &companyId, const QString &revision,
                         const std::function<void(qint64, qint64)> &progress)
{
    error.clear();
    const std::pair<QString, QString> headers[] = {
        {QStringLiteral("tav-kai-api-key"), context.apiKey},
        {QStringLiteral("token"), context.token},
        {QStringLiteral("tav-middleware-auth-app"), context.authApp},
        {QStringLiteral("Accept-Language"), QStringLiteral("zh-TW")},
    };
    THttpRequest request;
    request.url = context.uploadURL;
    request.method = "POST";
    // A large document on a slow line may take long: only a stalled transfer fails.
    request.totalTimeoutMs = 0;
    request.lowSpeedBytesPerSecond = kUploadLowSpeedBytesPerSecond;
    request.lowSpeedSeconds = kUploadLowSpeedSeconds;
    request.uploadProgress = progress;
    for (const auto &[name, value] : headers) {
        // Only values are checked, because the names are fixed literals; a line break refuses the
        // upload before the file is touched.
        if (HasLineBreak(value)) {
            error = QStringLiteral("請求標頭含有換行字元，已拒絕送出：") + name;
            return false;
        }
        request.headers.append({name.toUtf8(), value.toUtf8()});
    }
    QFile file(filePath);
    // Opening the file checks that it can be read up front; a directory is refused even when open
    // succeeds.
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(filePath).isDir()) {
        error = QStringLiteral("無法開啟檔案：") + filePath + QStringLiteral("（") + file.errorString() +
                QStringLiteral("）");
        return false;
    }
    // The form part reads the file from its path, so this handle serves only the readability
    // check.
    file.close();
    // The content is streamed from disk while it is sent.
    THttpFormPart filePart;
    filePart.name = "dw_file";
    filePart.filePath = filePath;
    filePart.fileName = QFileInfo(filePath).fileName();
    filePart.mimeType = "multipart/form-data";
    filePart.transferEncoding = "binary";

    // The number takes the current local time to the second, so repeated uploads of one document
    // get different numbers.
    const QString fileNumber =
        KnowledgeFileNumber(documentId, revision, companyId, fileName, QDateTime::currentDateTime());
    THttpFormPart infoPart;
    infoPart.name = "extend_info";
    infoPart.data = KnowledgeUploadDescription(context, fileNumber, fileName, documentId, revision).toUtf8();
    infoPart.mimeType = "multipart/form-data; charset=UTF-8";
    infoPart.transferEncoding = "binary";
    request.form = {filePart, infoPart};

    const THttpResponse response = PerformHttp(request);
    if (!response.completed) {
        error = response.error.isEmpty() ? QStringLiteral("服務沒有回應") : response.error;
        return false;
    }
    // Any status outside 200–299 fails, for example "HTTP/1.1 413 Payload Too Large".
    if (response.status < 200 || response.status >= 300) {
        error = QStringLiteral("HTTP/1.1 ") + QString::number(response.status) + QLatin1Char(' ') +
                response.statusText;
        return false;
    }
    const auto parsed = ParseJson(response.body);
    // A 2xx answer that is not a JSON object counts as success, with the error left empty.
    if (!parsed || !parsed->is_object())
        return true;
    const ojson *success = JsonAtPath(*parsed, QStringLiteral("response.success"));
    // Only a boolean true at response.success is success; a missing value, the string "true", or
    // false all fail, and the reason is read from the answer.
    const bool ok = success && success->is_boolean() && success->get<bool>();
    if (!ok)
        error = UploadRefusalText(*parsed);
    return ok;
}

} // namespace kovamind
