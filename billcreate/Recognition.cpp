/*
 * Turns one page of a file into an engine's recognition answer. RecognizeFile checks the file and
 * gets the page's bytes from RecognitionPageBytes, then Base64-encodes them. For a Filora engine
 * it first uploads the raw bytes to get a file identifier. It then builds the request with
 * BuildEngineRequest, sends it with PerformHttp, reads the reply by engine kind with
 * ReadEngineAnswer, and fails any answer that CheckAnswerForGrids rejects. The engine kind comes
 * from EngineKindOf and chooses both how the body is filled and how the reply is read.
 */
#include "billcreate/Recognition.h"

#include "billcreate/DocumentPages.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "services/HeaderString.h"
#include "services/JsonText.h"
#include "services/Placeholders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kovamind {
namespace {

const QString kCallFailed = QStringLiteral("服務呼叫有問題：");

TRecognitionResult Failed(const QString &message)
{
    return {false, QString(), message};
}

// A failure the user sees in full is also logged (never with the request, which holds the key).
TRecognitionResult FailedLogged(const QString &message,
                                const QString &module = QStringLiteral("TavrelKovamind"))
{
    // The log line holds only the message, at level "D"; Gemini failures pass "GEMINI" as the
    // module.
    WriteLog(module, message, QStringLiteral("D"));
    return Failed(message);
}

// Empty when the body is not JSON or has no error.message, so the failure message can end right
// after the kCallFailed prefix.
QString ErrorMessageOf(const QByteArray &body)
{
    const auto parsed = ParseJson(body);
    if (!parsed)
        return {};
    const ojson *m = JsonAtPath(*parsed, QStringLiteral("error.message"));
    return m ? JsonValueText(*m) : QString();
}

// Takes the text by value so the in-place QString::replace can be used in an assignment chain.
QString Replace(QString text, const QRegularExpression &re, const QString &with)
{
    return text.replace(re, with);
}

} // namespace

TFiloraService TFiloraService::FromDefaults()
{
    // The brace order must follow the field order: BaseURL, ApplicationId, ApiKey, AppToken.
    return {DefaultSetting(QStringLiteral("FiloraFileServiceURL")),
            DefaultSetting(QStringLiteral("FiloraApplicationId")),
            DefaultSetting(QStringLiteral("FiloraApiKey")), DefaultSetting(QStringLiteral("FiloraAppToken"))};
}

TEngineKind EngineKindOf(const QString &engineName)
{
    // The match ignores case, so "gemini" and "Gemini" both give Gemini; any other name, empty
    // included, is OpenAICompatible.
    const QString upper = engineName.toUpper();
    if (upper == QLatin1String("FILORA"))
        return TEngineKind::Filora;
    if (upper == QLatin1String("KOVAMIND"))
        return TEngineKind::Kovamind;
    if (upper == QLatin1String("GEMINI"))
        return TEngineKind::Gemini;
    return TEngineKind::OpenAICompatible;
}

THttpRequest BuildEngineRequest(const TEngineTemplate &engine, const TProcessValues &values,
                                const QByteArray &base64, const QString &filoraFileId,
                                const QString &filoraAppId)
{
    THttpRequest request;
    request.method = "POST";
    request.url = ExpandPlaceholders(engine.EngineURL, values);
    const bool filora = EngineKindOf(engine.EngineName) == TEngineKind::Filora;

    // The body is assembled as bytes so the Base64 text (the bulk of it) is never copied into a
    // QString: the prompt and the file identifier go in JSON-escaped, the Base64 as it is.
    // Split at %%Base64%% first, so nothing the prompt or the identifier brings is filled again.
    // The declared type is the type of the bytes (the Base64 text's first characters tell it).
    const QString prompt = JsonEscape(engine.PromptWord);
    // 32 Base64 characters are whole groups of four and decode to the first 24 bytes of the file,
    // without decoding the whole Base64 text.
    const QString mimeType = MimeTypeOfBytes(QByteArray::fromBase64(base64.left(32)));
    const QStringList pieces = engine.EngineBody.split(QStringLiteral("%%Base64%%"));
    // N pieces mean N−1 %%Base64%% places, so the size starts with that many copies:
    // "a%%Base64%%b%%Base64%%c" gives 3 pieces and 2 copies.
    qsizetype size = base64.size() * (pieces.size() - 1);
    QList<QByteArray> encoded;
    for (QString piece : pieces) {
        // Every placeholder first becomes a marker character, and the markers are filled only
        // afterwards, so placeholder text inside the prompt, type or identifier is never filled in
        // turn.
        piece.replace(QStringLiteral("%%Content%%"), QStringLiteral("\x01"));
        piece.replace(QStringLiteral("%%Text%%"), QStringLiteral("\x01"));
        piece.replace(QStringLiteral("%%MimeType%%"), QStringLiteral("\x03"));
        // %%DMCID%% is only filled for Filora; in any other engine's body it stays as written.
        if (filora)
            piece.replace(QStringLiteral("%%DMCID%%"), QStringLiteral("\x02"));
        piece.replace(QChar(3), mimeType);
        piece.replace(QChar(1), prompt);
        if (filora)
            piece.replace(QChar(2), JsonEscape(filoraFileId));
        encoded.append(piece.toUtf8());
        size += encoded.back().size();
    }
    request.body.reserve(size);
    // The Base64 goes between neighbouring pieces, where each %%Base64%% stood; a body with no
    // such placeholder gets no Base64 at all.
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (i > 0)
            request.body.append(base64);
        request.body.append(encoded[i]);
    }
    request.hasBody = true;

    QString header = engine.EngineHeader;
    // %%AppKey%% is filled before the process placeholders are expanded, and only for a Filora
    // engine.
    if (filora)
        header.replace(QStringLiteral("%%AppKey%%"), filoraAppId);
    for (const auto &[name, value] :
         ParseHeaderLines(ExpandPlaceholders(header, values), TBareHeaderLine::EmptyValue))
        request.headers.append({name.toUtf8(), value.toUtf8()});
    return request;
}

QString CleanGeminiAnswer(QString text)
{
    const auto multi = QRegularExpression::MultilineOption;
    // The literal fence markers go first, so the JSON between them is kept and only the markers
    // are removed.
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    text =
        Replace(text, QRegularExpression(QStringLiteral("```[a-zA-Z]*\\s*[\\s\\S]+?```"), multi), QString());
    text = Replace(text, QRegularExpression(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1"));
    // Heading marks are removed only at the start of a line, because of the multiline option.
    text = Replace(text, QRegularExpression(QStringLiteral("^#+\\s+"), multi), QString());
    text = Replace(text, QRegularExpression(QStringLiteral("\\*\\*([^\\*]+)\\*\\*")), QStringLiteral("\\1"));
    // Any text between two underscores loses them: "a_b_c" becomes "abc".
    text = Replace(text, QRegularExpression(QStringLiteral("_([^_]+)_")), QStringLiteral("\\1"));
    text = Replace(text, QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)")),
                   QStringLiteral("\\1"));
    text = Replace(text, QRegularExpression(QStringLiteral("^\\s*[-*_]{3,}\\s*$"), multi), QString());
    // Each run of line feeds becomes one CRLF, so blank lines collapse: "a\n\n\nb" becomes
    // "a\r\nb".
    text = Replace(text, QRegularExpression(QStringLiteral("\\n+"), multi), QStringLiteral("\r\n"));
    return text;
}

QString CheckAnswerForGrids(const QString &answer)
{
    QString text = answer;
    // The offset 7 skips the seven characters of "```json"; an answer with no fences is parsed
    // whole.
    if (const qsizetype at = text.indexOf(QStringLiteral("```json")); at >= 0)
        text = text.mid(at + 7);
    if (const qsizetype at = text.indexOf(QStringLiteral("```")); at >= 0)
        text.truncate(at);
    const auto parsed = ParseJson(text);
    // The grid loader needs an object holding a master object and a non-empty detail array.
    if (!parsed || !parsed->is_object())
        return QStringLiteral("辨識結果不是 JSON 資料");
    const auto master = parsed->find("master");
    if (master == parsed->end() || !master->is_object())
        return QStringLiteral("辨識結果沒有 master 資料");
    const auto detail = parsed->find("detail");
    if (detail == parsed->end() || !detail->is_array() || detail->empty())
        return QStringLiteral("辨識結果沒有 detail 資料");
    return {};
}

TRecognitionResult ReadEngineAnswer(TEngineKind kind, long status, const QByteArray &body)
{
    // Any status other than 200 fails, with the text from error.message when the body has one.
    if (status != 200)
        return FailedLogged(kCallFailed + ErrorMessageOf(body), kind == TEngineKind::Gemini
                                                                    ? QStringLiteral("GEMINI")
                                                                    : QStringLiteral("TavrelKovamind"));
    switch (kind) {
    case TEngineKind::OpenAICompatible: {
        const auto parsed = ParseJson(body);
        if (!parsed)
            return FailedLogged(kCallFailed + QStringLiteral("回覆不是 JSON 資料"));
        // A missing choices[0].message.content fails with an empty message and nothing logged.
        const ojson *content = JsonAtPath(*parsed, QStringLiteral("choices[0].message.content"));
        if (!content)
            return Failed(QString());
        QString answer = JsonValueText(*content);
        // CRLF is first reduced to LF so the next step cannot make "\r\r\n": "a\r\nb\nc" becomes
        // "a\r\nb\r\nc".
        answer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        answer.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return {true, answer, QString()};
    }
    case TEngineKind::Gemini: {
        const auto parsed = ParseJson(body);
        if (!parsed)
            return FailedLogged(kCallFailed + QStringLiteral("回覆不是 JSON 資料"), QStringLiteral("GEMINI"));
        const ojson *candidates = JsonAtPath(*parsed, QStringLiteral("candidates"));
        if (!candidates || !candidates->is_array() || candidates->empty() || !candidates->front().is_object())
            return Failed(QString());
        const ojson *parts = JsonAtPath(candidates->front(), QStringLiteral("content.parts"));
        // A missing content node is logged with a message, while a missing or empty parts array
        // fails with no message.
        if (!JsonAtPath(candidates->front(), QStringLiteral("content")))
            return FailedLogged(kCallFailed + QStringLiteral("找不到 content 節點"),
                                QStringLiteral("GEMINI"));
        if (!parts || !parts->is_array() || parts->empty() || !parts->front().is_object())
            return Failed(QString());
        const ojson *text = JsonAtPath(parts->front(), QStringLiteral("text"));
        if (!text)
            return FailedLogged(kCallFailed + QStringLiteral("找不到 text 節點"), QStringLiteral("GEMINI"));
        return {true, CleanGeminiAnswer(JsonValueText(*text)), QString()};
    }
    case TEngineKind::Kovamind: {
        if (body.isEmpty())
            return Failed(QString());
        const auto parsed = ParseJson(body);
        // A JSON object with a non-empty result array gives its first element serialised; any
        // other non-empty body is returned as it came, still as a success.
        if (parsed && parsed->is_object()) {
            const auto result = parsed->find("result");
            if (result != parsed->end() && result->is_array() && !result->empty())
                return {true, ToQString(result->front().dump()), QString()};
        }
        return {true, QString::fromUtf8(body), QString()};
    }
    case TEngineKind::Filora: {
        if (body.isEmpty())
            return Failed(QString());
        const QString whole = QString::fromUtf8(body);
        // Only the first "event:answer" is read, and within it the first "data:" that follows it;
        // the offset 5 skips "data:".
        const qsizetype event = whole.indexOf(QStringLiteral("event:answer"));
        if (event >= 0) {
            const qsizetype data = whole.indexOf(QStringLiteral("data:"), event);
            if (data >= 0) {
                // One event's data is one line of the stream.
                QString line = whole.mid(data + 5);
                if (const qsizetype end = line.indexOf(QLatin1Char('\n')); end >= 0)
                    line.truncate(end);
                const auto object = ParseJson(line.trimmed());
                const ojson *message =
                    object && object->is_object() ? JsonAtPath(*object, QStringLiteral("message")) : nullptr;
                if (message) {
                    // The message field holds JSON as text, so it is parsed a second time.
                    const auto inner = ParseJson(JsonValueText(*message));
                    if (inner && inner->is_object()) {
                        const auto content = inner->find("content");
                        if (content == inner->end() || !content->is_object())
                            return FailedLogged(kCallFailed + QStringLiteral("無法找到 content 節點"));
                        QString answer = ToQString(content->dump());
                        // Each backslash-quote pair in the serialised content becomes a bare
                        // quote.
                        answer.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                        return {true, answer, QString()};
                    }
                }
            }
        }
        // When any step of the stream reading finds nothing, the whole body is returned as a
        // success.
        return {true, whole, QString()};
    }
    }
    return Failed(QString());
}

bool UploadFiloraFile(const QString &path, const TFiloraService &service, QString &fileId, QString &message,
                      const QDate &today)
{
    // Both outputs are cleared first, so a failed call never leaves a previous identifier or
    // message.
    fileId.clear();
    message.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message = file.errorString();
        return false;
    }
    return UploadFiloraBytes(file.readAll(), QFileInfo(path).fileName(), service, fileId, message, today);
}

bool UploadFiloraBytes(const QByteArray &bytes, const QString &fileName, const TFiloraService &service,
                       QString &fileId, QString &message, const QDate &today)
{
    fileId.clear();
    message.clear();
    THttpRequest request;
    request.method = "POST";
    // expiresAt is the given date written as yyyy-MM-dd; by default it is today's date.
    request.url = service.BaseURL + QStringLiteral("/restful/standard/skc/isv/file/temp/upload?expiresAt=") +
                  today.toString(QStringLiteral("yyyy-MM-dd"));
    request.headers = {{"tav-kai-api-key", service.ApiKey.toUtf8()},
                       {"token", service.ApplicationId.toUtf8()},
                       {"tav-middleware-auth-app", service.AppToken.toUtf8()},
                       {"Accept-Language", "zh-TW"}};
    THttpFormPart part;
    part.name = "file";
    part.data = bytes;
    part.fileName = fileName;
    part.mimeType = "multipart/form-data";
    part.transferEncoding = "binary";
    request.form.append(part);
    const THttpResponse response = PerformHttp(request);
    if (!response.completed) {
        message = response.error;
        return false;
    }
    const auto parsed = ParseJson(response.body);
    if (!parsed || !parsed->is_object())
        return true; // the service's odd answer: an upload without an identifier
    const ojson *success = JsonAtPath(*parsed, QStringLiteral("response.success"));
    const ojson *text = JsonAtPath(*parsed, QStringLiteral("response.message"));
    // The service's message is kept even on success, and it is the only message when success is
    // false.
    message = text ? JsonValueText(*text) : QString();
    // Only a JSON boolean true counts as success; a missing field or a string "true" fails.
    if (!success || !success->is_boolean() || !success->get<bool>())
        return false;
    const ojson *data = JsonAtPath(*parsed, QStringLiteral("response.data"));
    fileId = data ? JsonValueText(*data) : QString();
    // A success without an identifier still fails, with its own message.
    if (fileId.isEmpty()) {
        message = QStringLiteral("上傳檔案有問題，取得的檔案編號為空白");
        return false;
    }
    return true;
}

TRecognitionResult RecognizeFile(const QString &path, const TEngineTemplate &engine,
                                 const TProcessValues &values, const TFiloraService &filora)
{
    // A whole file is page 0 with Dpi 0, so the site's RecognitionDpi applies.
    return RecognizeFile(TRecognitionInput{path, 0, 0}, engine, values, filora);
}

TRecognitionResult RecognizeFile(const TRecognitionInput &input, const TEngineTemplate &engine,
                                 const TProcessValues &values, const TFiloraService &filora)
{
    if (!QFileInfo::exists(input.FullPath))
        return Failed(QStringLiteral("檔案不存在"));
    {
        // The open test reports an unreadable file before any rendering; the file closes at the
        // end of the block.
        QFile file(input.FullPath);
        if (!file.open(QIODevice::ReadOnly))
            return FailedLogged(kCallFailed + file.errorString());
    }
    TPageBytes page =
        RecognitionPageBytes(input.FullPath, input.Page, input.Dpi > 0 ? input.Dpi : RecognitionDpi());
    if (!page.Success)
        return Failed(page.Message);
    QByteArray base64 = page.Bytes.toBase64();
    const TEngineKind kind = EngineKindOf(engine.EngineName);
    QString fileId;
    if (kind == TEngineKind::Filora) {
        QString message;
        // Filora receives the raw page bytes under the page's upload name, and the Base64 still
        // goes into the request body.
        if (!UploadFiloraBytes(page.Bytes, page.UploadName, filora, fileId, message))
            return Failed(QStringLiteral("無法上傳辨識檔案到Filora：") + message);
    }
    page = TPageBytes(); // the page's bytes are freed here
    THttpRequest request = BuildEngineRequest(engine, values, base64, fileId, filora.ApplicationId);
    // The body now holds its own copy of the Base64, so this buffer is released before the HTTP
    // call, which can take a long time.
    base64.clear();
    base64.squeeze();
    // Headers are checked after placeholder expansion, because process values can bring line
    // breaks into them.
    for (const auto &[name, value] : request.headers)
        if (HasLineBreak(QString::fromUtf8(name)) || HasLineBreak(QString::fromUtf8(value)))
            return Failed(kCallFailed + QStringLiteral("請求標頭含有換行字元，已拒絕送出"));
    const THttpResponse response = PerformHttp(request);
    // The request, with its large body, is released before the answer is read.
    request = THttpRequest();
    if (!response.completed)
        return FailedLogged(kCallFailed + response.error);
    TRecognitionResult result = ReadEngineAnswer(kind, response.status, response.body);
    // Only a successful answer is checked; a failure passes through with its own message. A
    // non-JSON Kovamind body fails here as "辨識結果不是 JSON 資料".
    if (result.success) {
        const QString problem = CheckAnswerForGrids(result.answer);
        if (!problem.isEmpty())
            return FailedLogged(kCallFailed + problem);
    }
    return result;
}

} // namespace kovamind
