/*
 * Sends one question to an assistant's answer service and turns the reply into answer text.
 * ThinkAnswer chooses by ApiUseType among AskDocumentQA, AskOnPremise and AskCustomService. Each
 * of these builds a THttpRequest with NewAnswerRequest, AddHeader, AddQueryItem and SetJsonBody,
 * calls PerformHttp, and pulls the answer out of the JSON reply. After that, IsServiceFailure may
 * swap the answer for ServiceFailureText. ThinkAnswer works only from its copied
 * TAnswerServiceConfig, and PrepareShownAnswer then applies the default text and the ERP rights
 * check to its result.
 */
#include "services/AnswerServices.h"

#include "services/AnswerText.h"
#include "services/HeaderString.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"

#include <QDateTime>
#include <QUrl>

#include <exception>

namespace kovamind {
namespace {

// The whole-request time limit of 60 seconds, put on every answer request by NewAnswerRequest.
constexpr long kAnswerTimeoutMs = 60000;

// Built once and shared by ServiceFailureText as the line break between the fixed message and the
// status.
const QString &CrLf()
{
    static const QString value = QStringLiteral("\r\n");
    return value;
}

// Appends "name=value" to the address's query, both percent-encoded.
void AddQueryItem(QString &url, const QString &name, const QString &value)
{
    url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    url += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A header as it goes on the wire; false (header left out) when it carries a line break.
bool AddHeader(THttpRequest &request, const QString &name, const QString &value)
{
    // Callers ignore the result, so a rejected header is simply missing from the request. A
    // non-empty name with an empty value is still sent.
    if (name.isEmpty() || HasLineBreak(name) || HasLineBreak(value))
        return false;
    // Content-Type is sent as its Latin-1 name and UTF-8 value. Every other header passes both
    // name and value through EncodeHeaderToken.
    if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
        request.headers.append({name.toLatin1(), value.toUtf8()});
    else
        request.headers.append({EncodeHeaderToken(name), EncodeHeaderToken(value)});
    return true;
}

void SetJsonBody(THttpRequest &request, const ojson &body)
{
    // The request always becomes a POST, whatever method it had. The Content-Type check ignores
    // case, so a Content-Type already added through AddHeader, for example from a custom service's
    // Headers, wins over the default application/json.
    request.method = "POST";
    request.body = QByteArray::fromStdString(body.dump());
    request.hasBody = true;
    bool hasType = false;
    for (const auto &header : std::as_const(request.headers))
        hasType = hasType || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    if (!hasType)
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
}

THttpRequest NewAnswerRequest(const QString &url)
{
    THttpRequest request;
    request.url = url;
    request.totalTimeoutMs = kAnswerTimeoutMs;
    return request;
}

// "name=value" pieces joined by "&"; a value of exactly "%%Question%%" becomes the question
// when `question` is given. Pieces with an empty name are skipped.
QList<std::pair<QString, QString>> ReadPieces(const QString &text, const QString *question)
{
    QList<std::pair<QString, QString>> pieces;
    // Nothing is percent-decoded, and a value keeps any later "=":
    // "a=1&=x&q=%%Question%%&flag&k=b=c" gives (a,1), (q, the question), (flag, empty) and (k,
    // b=c), and drops "=x". Duplicate names are kept in order.
    const QStringList parts = text.split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? part : part.left(eq);
        QString value = eq < 0 ? QString() : part.mid(eq + 1);
        if (name.isEmpty())
            continue;
        if (question && value == QLatin1String("%%Question%%"))
            value = *question;
        pieces.append({name, value});
    }
    return pieces;
}

// Depth-first walk. `found` points into `value`, so it is only good while the parsed reply lives;
// FindAnswerMember reads it at once. In {"a":{"answer":1},"answer":2} the top-level member gives
// 2, and in {"a":{"answer":1}} the nested one gives 1.
bool SearchMember(const ojson &value, const std::string &name, const ojson *&found)
{
    if (value.is_object()) {
        if (const auto it = value.find(name); it != value.end()) {
            found = &*it;
            return true;
        }
        for (const auto &item : value.items())
            if (SearchMember(item.value(), name, found))
                return true;
    } else if (value.is_array()) {
        for (const auto &element : value)
            if (SearchMember(element, name, found))
                return true;
    }
    return false;
}

} // namespace

TAnswerServiceConfig KnowledgeAnswerConfig(const QString &url, const QString &token,
                                           const QString &tavMiddlewareAuthApp, const QString &tavKaiApiKey,
                                           const QString &classificationID)
{
    // ApiUseType "2" makes AskDocumentQA send the question as a JSON POST. AppType "2" keeps
    // ThinkAnswer from falling back to a custom service. The classification goes in as
    // OneDirectory under root directory 5, while the lower directories and FileNo stay empty.
    TAnswerServiceConfig record;
    record.AppType = QStringLiteral("2");
    record.ApiUseType = QStringLiteral("2");
    record.URL = url;
    record.Token = token;
    record.TavMiddlewareAuthApp = tavMiddlewareAuthApp;
    record.TavKaiApiKey = tavKaiApiKey;
    record.ContentType = QStringLiteral("application/json");
    record.AcceptLanguage = QStringLiteral("zh-TW");
    record.RootDirectory = 5;
    record.OneDirectory = classificationID;
    return record;
}

bool IsServiceFailure(const THttpResponse &response, const QString &answer)
{
    // Traced cases: no answer with status 503 fails here. A 502 carrying an HTML page fails below
    // because the page is not JSON. A 404 whose body is a JSON object passes as an answer. An
    // empty answer with status 200 is no failure and comes back empty.
    if (answer.isEmpty() && response.status != 200)
        return true;
    // An error status whose body is not the service's JSON (a proxy's or server's error page) is
    // no answer, whatever the page says.
    if (response.completed && response.status >= 400) {
        const auto reply = ParseJson(response.body);
        return !reply || !(reply->is_object() || reply->is_array());
    }
    return false;
}

QString ServiceFailureText(long httpStatus, const QString &statusText)
{
    // With status 502 and text "Bad Gateway" the result is the fixed message, CRLF, then "Bad
    // Gateway(502)". An empty status text leaves the message alone.
    QString text = QStringLiteral("目前無法做思考，請檢查是否可連線網際網路");
    if (!statusText.isEmpty())
        text += CrLf() + statusText + QLatin1Char('(') + QString::number(httpStatus) + QLatin1Char(')');
    return text;
}

QString AskDocumentQA(const TAnswerServiceConfig &record, const QString &question, QString &sources,
                      bool *failed)
{
    QString answer;
    THttpResponse response;
    try {
        THttpRequest request = NewAnswerRequest(record.URL);
        AddHeader(request, QStringLiteral("tav-kai-api-key"), record.TavKaiApiKey);
        AddHeader(request, QStringLiteral("token"), record.Token);
        // Only ApiUseType "2" posts JSON and forces application/json. Any other value, not just
        // "1", takes the GET branch, with the configured ContentType and the question in the
        // query.
        const bool post = record.ApiUseType == QLatin1String("2");
        AddHeader(request, QStringLiteral("Content-Type"),
                  post ? QStringLiteral("application/json") : record.ContentType);
        AddHeader(request, QStringLiteral("tav-middleware-auth-app"), record.TavMiddlewareAuthApp);
        AddHeader(request, QStringLiteral("Accept-Language"), record.AcceptLanguage);
        AddHeader(request, QStringLiteral("tav-area"), record.TavArea);
        if (record.ApiUseType == QLatin1String("2")) {
            ojson body = ojson::object();
            body["stream"] = false;
            body["language"] = "繁體中文";
            body["question"] = ToStd(question);
            body["historyFlag"] = false;
            body["historyList"] = ojson::array();
            body["skipFile"] = false;
            body["rootDirectory"] = record.RootDirectory;
            body["oneDirectory"] = ToStd(record.OneDirectory);
            body["twoDirectory"] = ToStd(record.TwoDirectory);
            body["threeDirectory"] = ToStd(record.ThreeDirectory);
            body["fileNo"] = ToStd(record.FileNo);
            SetJsonBody(request, body);
        } else {
            request.method = "GET";
            AddQueryItem(request.url, QStringLiteral("new_question"), question);
            AddQueryItem(request.url, QStringLiteral("file_no"), record.FileNo);
            AddQueryItem(request.url, QStringLiteral("root_directory"),
                         QString::number(record.RootDirectory));
            AddQueryItem(request.url, QStringLiteral("one_directory"), record.OneDirectory);
            AddQueryItem(request.url, QStringLiteral("two_directory"), record.TwoDirectory);
            AddQueryItem(request.url, QStringLiteral("three_directory"), record.ThreeDirectory);
            AddQueryItem(request.url, QStringLiteral("stream"), QStringLiteral("false"));
        }
        response = PerformHttp(request);
        if (response.completed) {
            answer = QString::fromUtf8(response.body);
            bool clean = true;
            // The raw body is the answer unless the reply is a JSON object. For an object, an
            // integer "status" of 200 with response.data.answer yields that answer plus the
            // file_info sources. A missing or different status clears the answer, which
            // IsServiceFailure reports as failure unless the HTTP status was 200.
            const auto reply = ParseJson(response.body);
            if (reply && reply->is_object()) {
                long long status = -1;
                if (const auto it = reply->find("status"); it != reply->end() && it->is_number_integer())
                    status = it->get<long long>();
                if (status == 200) {
                    const ojson *data = JsonAtPath(*reply, QStringLiteral("response.data"));
                    const ojson *text =
                        data && data->is_object() ? JsonAtPath(*data, QStringLiteral("answer")) : nullptr;
                    if (text) {
                        answer = JsonValueText(*text);
                        if (const auto files = data->find("file_info");
                            files != data->end() && files->is_array()) {
                            for (const ojson &file : *files) {
                                if (!file.is_object())
                                    continue;
                                const auto id = file.find("dmc_id");
                                const QString dmcID = id == file.end() ? QString() : JsonValueText(*id);
                                if (dmcID.isEmpty())
                                    continue;
                                // Appends to whatever the caller passed in, joined by
                                // kSourceSeparator: dmc_id "A" and then "B" give "A$$$$$$B".
                                if (!sources.isEmpty())
                                    sources += QString::fromUtf16(kSourceSeparator);
                                sources += dmcID;
                            }
                        }
                    } else {
                        clean = false; // a reply without its answer stays as it came
                    }
                } else {
                    answer.clear();
                }
            }
            // Both a raw body and an extracted answer go through CleanDocumentAnswer. Only a
            // status-200 reply that lacks its answer skips it.
            if (clean)
                answer = CleanDocumentAnswer(answer);
        }
    } catch (const std::exception &) {
        // the answer keeps what it had
    }
    // This also runs after a caught exception, on whatever the response and answer held at that
    // point.
    if (IsServiceFailure(response, answer)) {
        answer = ServiceFailureText(response.status, response.statusText);
        if (failed)
            *failed = true;
    }
    return answer;
}

QString AskOnPremise(const TAnswerServiceConfig &record, const QString &question, bool *failed)
{
    QString answer;
    THttpResponse response;
    try {
        THttpRequest request = NewAnswerRequest(record.AppURL);
        // ApiUseType "4" posts JSON, with "enterprise" true only for Enterprise 1. Any other
        // value, "3" included, sends a GET with the question in the query.
        if (record.ApiUseType == QLatin1String("4")) {
            ojson body = ojson::object();
            body["question"] = ToStd(question);
            body["enterprise"] = record.Enterprise == 1;
            body["entryId"] = ToStd(record.EntryID);
            SetJsonBody(request, body);
        } else {
            request.method = "GET";
            AddQueryItem(request.url, QStringLiteral("question"), question);
        }
        response = PerformHttp(request);
        if (response.completed) {
            const auto reply = ParseJson(response.body);
            // A JSON object without "answer" leaves the answer empty, which counts as failure
            // unless the HTTP status was 200. A reply that is not a JSON object is used as raw
            // text.
            if (reply && reply->is_object()) {
                if (const auto it = reply->find("answer"); it != reply->end())
                    answer = JsonValueText(*it);
            } else {
                answer = QString::fromUtf8(response.body);
            }
        }
    } catch (const std::exception &) {
    }
    if (IsServiceFailure(response, answer)) {
        answer = ServiceFailureText(response.status, response.statusText);
        if (failed)
            *failed = true;
    }
    return answer;
}

bool FindAnswerMember(const QString &replyText, const QString &name, QString &value)
{
    const auto reply = ParseJson(replyText);
    if (!reply)
        return false;
    const ojson *found = nullptr;
    if (!SearchMember(*reply, ToStd(name), found) || !found)
        return false;
    value = JsonValueText(*found);
    return true;
}

QString AskCustomService(const TAnswerServiceConfig &record, const QString &question, bool *failed)
{
    QString answer;
    THttpResponse response;
    try {
        THttpRequest request = NewAnswerRequest(record.AppURL);
        // A non-empty Params wins, and Headers and Body are ignored. Params
        // "q=%%Question%%&lang=zh" with the question "hi" appends "?q=hi&lang=zh". Otherwise the
        // request is a POST with headers from Headers, where %%Question%% is not replaced; when
        // Body is empty too, no body is sent.
        if (!record.Params.isEmpty()) {
            request.method = "GET";
            for (const auto &[name, value] : ReadPieces(record.Params, &question))
                AddQueryItem(request.url, name, value);
        } else {
            request.method = "POST";
            for (const auto &[name, value] : ReadPieces(record.Headers, nullptr))
                AddHeader(request, name, value);
            if (!record.Body.isEmpty()) {
                ojson body = ojson::object();
                for (const auto &[name, value] : ReadPieces(record.Body, &question))
                    body[ToStd(name)] = ToStd(value);
                SetJsonBody(request, body);
            }
        }
        response = PerformHttp(request);
        if (response.completed) {
            // When the reply is not JSON, or holds no member named AnswerTagName (or "answer" when
            // that is empty), the whole body is the answer.
            answer = QString::fromUtf8(response.body);
            const QString name =
                record.AnswerTagName.isEmpty() ? QStringLiteral("answer") : record.AnswerTagName;
            QString found;
            if (FindAnswerMember(answer, name, found))
                answer = found;
        }
    } catch (const std::exception &) {
    }
    if (IsServiceFailure(response, answer)) {
        answer = ServiceFailureText(response.status, response.statusText);
        if (failed)
            *failed = true;
    }
    return answer;
}

bool IsUnansweredReply(const QString &answer)
{
    // Plain substring tests, so a phrase matches anywhere in the answer, even inside a longer
    // sentence.
    static const QStringList keys = {QStringLiteral("尚未出現在文檔中"), QStringLiteral("無法找到答案"),
                                     QStringLiteral("無法回答"), QStringLiteral("找不到答案")};
    for (const QString &key : keys)
        if (answer.contains(key))
            return true;
    return false;
}

QString UnansweredReplacement()
{
    return QStringLiteral("抱歉，您的問題我還不會，我會繼續努力學習與成長");
}

TThinkingResult ThinkAnswer(const TAnswerServiceConfig &record, const QString &question)
{
    TThinkingResult result;
    try {
        // "1" or "2" goes to the document service and "3" or "4" to the on-premise one. Any other
        // value returns an empty answer with failed false. The joined sources are split back into
        // a list, dropping empty pieces.
        if (record.ApiUseType == QLatin1String("1") || record.ApiUseType == QLatin1String("2")) {
            QString sources;
            result.answer = AskDocumentQA(record, question, sources, &result.failed);
            for (const QString &piece : sources.split(QString::fromUtf16(kSourceSeparator)))
                if (!piece.isEmpty())
                    result.sources.append(piece);
            if (record.AppType == QLatin1String("0")) {
                // The skill's own service is asked only when the documents could not answer; a
                // good answer and its sources stay as they are.
                try {
                    // A reply holding an unanswered phrase becomes UnansweredReplacement. If
                    // AppURL is set, a non-empty custom reply then replaces it along with its
                    // failed flag, so a failing custom service leaves its failure text. An empty
                    // answer skips the replacement but still goes to the custom service, while a
                    // document failure text triggers neither.
                    const bool unanswered = result.answer.isEmpty() || IsUnansweredReply(result.answer);
                    if (IsUnansweredReply(result.answer))
                        result.answer = UnansweredReplacement();
                    if (unanswered && !record.AppURL.isEmpty()) {
                        bool customFailed = false;
                        const QString custom = AskCustomService(record, question, &customFailed);
                        if (!custom.isEmpty()) {
                            result.answer = custom;
                            result.failed = customFailed;
                            result.sources.clear(); // the documents' references are not its sources
                        }
                    }
                } catch (const std::exception &) {
                }
            }
        } else if (record.ApiUseType == QLatin1String("3") || record.ApiUseType == QLatin1String("4")) {
            result.answer = AskOnPremise(record, question, &result.failed);
        }
    } catch (const std::exception &) {
    }
    return result;
}

TShownAnswer PrepareShownAnswer(const QString &taskAnswer, const QStringList &taskSources,
                                const QString &erpUserID,
                                const std::function<bool(const QString &sources)> &checkRights)
{
    TShownAnswer shown;
    shown.answer = taskAnswer.isEmpty() ? QStringLiteral("暫時無法回覆您的問題") : taskAnswer;
    if (shown.answer.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
        shown.answer.contains(QLatin1String("https://"), Qt::CaseInsensitive))
        shown.richText = shown.answer;
    QStringList pieces;
    for (const QString &piece : taskSources)
        if (!piece.isEmpty())
            pieces.append(piece);
    shown.sources = pieces.join(QString::fromUtf16(kSourceSeparator));
    // With sources ["ERP-->x"] and no ERP user, the answer becomes the ERP-launch notice. With a
    // user, a missing or refusing checkRights gives the no-rights notice. Either way the sources
    // and richText are dropped.
    if (shown.sources.contains(QLatin1String("ERP-->"))) {
        if (erpUserID.isEmpty()) {
            shown.sources.clear();
            shown.answer = QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!");
            shown.richText.clear();
        } else if (!checkRights || !checkRights(shown.sources)) {
            shown.sources.clear();
            shown.answer = QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!");
            shown.richText.clear();
        }
    }
    return shown;
}

} // namespace kovamind
