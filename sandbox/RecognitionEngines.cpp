// The recognition engines of the sandbox: four services in the forms the client reads, all backed
// by the same Tesseract reading of the picture they are sent.
#include "sandbox/RecognitionEngines.h"

#include "sandbox/DocumentReader.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "sandbox/ServiceHelpers.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace sandbox {
namespace {

// Scans every header case-insensitively and returns the first match, so "content-type" finds
// "Content-Type"; a missing header reads as an empty string, which each key check below compares
// like any other value.
std::string Header(const httplib::Request &req, const char *name)
{
    for (const auto &[k, v] : req.headers)
        if (strcasecmp(k.c_str(), name) == 0)
            return v;
    return {};
}

// The error form of the Kovamind and Filora services.
void Fail(httplib::Response &res, int status, const QString &message)
{
    // The status is written twice, as error.code in the body and as the HTTP status of the reply.
    ReplyJson(res, json{{"error", {{"code", status}, {"message", S(message)}}}}, status);
}

// OpenAI's error form: message, type, param and an error code (null when it has none).
void OpenAIFail(httplib::Response &res, int status, const QString &message, const char *code = nullptr,
                const char *type = "invalid_request_error")
{
    ReplyJson(res,
              json{{"error",
                    {{"message", S(message)},
                     {"type", type},
                     {"param", nullptr},
                     {"code", code ? json(code) : json()}}}},
              status);
}

// Google's error form: the HTTP status, the message and the status name.
void GeminiFail(httplib::Response &res, int status, const QString &message)
{
    // Only 403, 401 and 404 get their own names; any other status is named INVALID_ARGUMENT, which
    // is why every 400 this file sends in Google's form reads INVALID_ARGUMENT.
    const char *name = status == 403   ? "PERMISSION_DENIED"
                       : status == 401 ? "UNAUTHENTICATED"
                       : status == 404 ? "NOT_FOUND"
                                       : "INVALID_ARGUMENT";
    ReplyJson(res, json{{"error", {{"code", status}, {"message", S(message)}, {"status", name}}}}, status);
}

// Real services refuse larger requests; so do these.
constexpr size_t kMaxRequestBytes = 20u * 1024 * 1024;

// Fills contentType even when the check fails, so callers can quote it in their error. Leading and
// trailing spaces are trimmed and only the prefix is compared, so "application/json;
// charset=utf-8" passes. A missing header gives an empty string and fails.
bool DeclaresJson(const httplib::Request &req, std::string &contentType)
{
    contentType = Header(req, "Content-Type");
    return QString::fromStdString(contentType)
        .trimmed()
        .startsWith(QLatin1String("application/json"), Qt::CaseInsensitive);
}

// The type of picture bytes, from their signature.
QString TypeOfBytes(const QByteArray &bytes)
{
    // Signatures are tried in order and the first match wins; bytes matching none give
    // application/octet-stream, which is in no engine's accepted list and never equals a declared
    // picture type.
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QStringLiteral("image/png");
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // A RIFF container counts as WebP only when bytes 8 to 11 read WEBP; the size test keeps
    // shorter data from being read past its end.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (bytes.startsWith("BM"))
        return QStringLiteral("image/bmp");
    if (bytes.startsWith(QByteArrayLiteral("II*\0")) || bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return QStringLiteral("image/tiff");
    if (bytes.startsWith("%PDF-"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

// AbortOnBase64DecodingErrors makes any character outside the alphabet fail the whole decode
// instead of being skipped. Empty input or an empty result also fails. bytes is changed only on
// success, and each success replaces what it held.
bool DecodePicture(const std::string &base64, QByteArray &bytes)
{
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    bytes = decoded.decoded;
    return true;
}

// The requests the engines accepted, newest last, for a person (or a test) to see which engine
// was asked and with what prompt.
struct TEngineLog final {
    // Guards requests: several server threads may call Add and All at once, and one log is shared
    // by all four engines.
    std::mutex mutex;
    json requests = json::array();

    void Add(const char *engine, const httplib::Request &req, const QString &prompt,
             const QByteArray &picture, const QString &declaredType)
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(json{{"engine", engine},
                                {"path", req.path},
                                {"prompt", S(prompt)},
                                {"pictureBytes", picture.size()},
                                {"declaredType", S(declaredType)},
                                {"bytesType", S(TypeOfBytes(picture))}});
        // Keeps at most 200 entries by dropping the oldest, so All always returns the last 200
        // accepted requests, or fewer.
        if (requests.size() > 200)
            requests.erase(requests.begin());
    }
    // Returns a copy made under the lock, so the caller can serialize it while other requests keep
    // adding entries.
    json All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
};

// Records the request, reads the picture and returns the answer object, or fails the request.
bool Recognize(TEngineLog &log, const char *engine, const httplib::Request &req, const QByteArray &picture,
               const QString &prompt, const QString &declaredType, httplib::Response &res, json &answer)
{
    // Runs before the picture is read, so a picture Tesseract cannot read (the 422 below) is still
    // logged. Requests refused by a handler's own checks never reach this call.
    log.Add(engine, req, prompt, picture, declaredType);
    QList<TOcrLine> lines;
    QString error;
    // Whichever engine called, a failed reading is answered in Fail's form with status 422 and the
    // reader's message.
    if (!ReadDocumentLines(picture, lines, error)) {
        Fail(res, 422, error);
        return false;
    }
    // The answer is built from the lines that were read and from what ReadPromptFields takes out
    // of the prompt; the trace below only prints and never changes the answer.
    answer = ReadDocumentFields(lines, ReadPromptFields(prompt));
    // KOVAMIND_SANDBOX_OCR_TRACE=1 prints what the engine read, word by word with its left edge.
    if (qEnvironmentVariableIntValue("KOVAMIND_SANDBOX_OCR_TRACE") == 1) {
        for (const TOcrLine &line : lines) {
            QString text;
            // A word "Total" whose box starts at x = 120 prints as "[Total@120]"; the words of one
            // line are printed together on one stderr line.
            for (const TOcrWord &w : line.words)
                text += QStringLiteral("[%1@%2]").arg(w.text).arg(w.box.left());
            std::fprintf(stderr, "ocr: %s\n", qPrintable(text));
        }
    }
    return true;
}

// Returns a pointer into object that stays valid only while object lives. Non-objects give null,
// so callers can probe any JSON value without checking its type first.
const json *Member(const json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A missing member and a non-string one both read as an empty string; for example {"type": 3}
// gives "".
std::string StringMember(const json &object, const char *name)
{
    const json *m = Member(object, name);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

// The checks run in a fixed order: size, key, content type, JSON, required members, image parts,
// byte type, and then declared against actual type. Each failure writes its error and returns, so
// only the first problem is reported.
void OpenAI(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (req.body.size() > kMaxRequestBytes) {
        OpenAIFail(res, 413,
                   QStringLiteral("Request too large: the body exceeds the limit of 20971520 bytes."),
                   "request_too_large");
        return;
    }
    // The match is exact and case-sensitive: the word "Bearer", one space, then the key.
    if (Header(req, "Authorization") != std::string("Bearer ") + kOpenAIEngineKey) {
        OpenAIFail(res, 401, QStringLiteral("Incorrect API key provided."), "invalid_api_key");
        return;
    }
    std::string contentType;
    if (!DeclaresJson(req, contentType)) {
        OpenAIFail(res, 400,
                   QStringLiteral("Unsupported content type: '%1'. This API method only accepts "
                                  "'application/json' requests.")
                       .arg(Q(contentType)));
        return;
    }
    const json body = ParseBody(req.body);
    if (body.is_discarded()) {
        OpenAIFail(
            res, 400,
            QStringLiteral("We could not parse the JSON body of your request. The OpenAI API expects a "
                           "JSON payload, but what was sent was not valid JSON."));
        return;
    }
    const json *messages = Member(body, "messages");
    // "model" may hold any type as long as it is present; "messages" must be a non-empty array.
    if (!Member(body, "model") || !messages || !messages->is_array() || messages->empty()) {
        OpenAIFail(res, 400, QStringLiteral("'model' and 'messages' are required."));
        return;
    }
    QString prompt;
    QString declared;
    QByteArray picture;
    // Only array contents are read, so a message whose content is a plain string adds nothing.
    // Text parts from all messages are joined with no separator: "Read " then "the total" gives
    // "Read the total".
    for (const json &message : *messages) {
        const json *content = Member(message, "content");
        if (!content || !content->is_array())
            continue;
        for (const json &part : *content) {
            const std::string type = StringMember(part, "type");
            if (type == "text") {
                prompt += Q(StringMember(part, "text"));
            } else if (type == "image_url") {
                const json *image = Member(part, "image_url");
                const std::string url = image ? StringMember(*image, "url") : std::string();
                // Only base64 data URLs with an image/ type are accepted, and group 1 captures
                // that type. Each image_url part replaces picture and declared, so the last image
                // wins; the first bad one ends the whole request.
                static const std::regex dataUrl("^data:(image/[A-Za-z0-9.+-]+);base64,");
                std::smatch m;
                if (!std::regex_search(url, m, dataUrl) || !DecodePicture(m.suffix().str(), picture)) {
                    OpenAIFail(res, 400, QStringLiteral("Invalid image_url: expected a base64 data URL."),
                               "invalid_image_url");
                    return;
                }
                declared = Q(m[1].str());
            }
        }
    }
    // Reached when no image_url part was found in any message.
    if (picture.isEmpty()) {
        OpenAIFail(res, 400, QStringLiteral("The request holds no image."));
        return;
    }
    const QString actual = TypeOfBytes(picture);
    // The accepted list is checked against the type of the bytes, then the declared type must
    // equal it. For example, "data:image/jpg" with JPEG bytes gives actual image/jpeg and declared
    // image/jpg, so the request is refused.
    static const QStringList kTaken{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    if (!kTaken.contains(actual)) {
        OpenAIFail(
            res, 400,
            QStringLiteral("You uploaded an unsupported image. Please make sure your image is one of the "
                           "following formats: png, jpeg, gif, webp."),
            "invalid_image_format");
        return;
    }
    if (declared.compare(actual, Qt::CaseInsensitive) != 0) {
        OpenAIFail(res, 400,
                   QStringLiteral("Invalid image_url: the data URL declares %1 but the image is %2.")
                       .arg(declared, actual),
                   "invalid_image_format");
        return;
    }
    json answer;
    if (!Recognize(log, "OpenAI", req, picture, prompt, declared, res, answer))
        return;
    // The JSON is wrapped in a ```json fence and indented by two spaces.
    const std::string content = "```json\n" + answer.dump(2) + "\n```";
    // Id128 gives 32 hex digits with no braces or hyphens. "model" is echoed back through
    // StringMember, so a non-string model comes back as "".
    ReplyJson(res,
              json{{"id", "chatcmpl-" + QUuid::createUuid().toString(QUuid::Id128).toStdString()},
                   {"object", "chat.completion"},
                   {"model", StringMember(body, "model")},
                   {"choices", json::array({json{{"index", 0},
                                                 {"message", {{"role", "assistant"}, {"content", content}}},
                                                 {"finish_reason", "stop"}}})}});
}

// Follows the same order of checks as OpenAI, but an oversized body gets 400 here rather than 413,
// and the key must match x-goog-api-key exactly.
void Gemini(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (req.body.size() > kMaxRequestBytes) {
        GeminiFail(res, 400, QStringLiteral("Request payload size exceeds the limit: 20971520 bytes."));
        return;
    }
    if (Header(req, "x-goog-api-key") != kGeminiEngineKey) {
        GeminiFail(res, 403, QStringLiteral("API key not valid. Please pass a valid API key."));
        return;
    }
    std::string contentType;
    if (!DeclaresJson(req, contentType)) {
        GeminiFail(res, 400,
                   QStringLiteral("Invalid Content-Type '%1': the request must be application/json.")
                       .arg(Q(contentType)));
        return;
    }
    const json body = ParseBody(req.body);
    if (body.is_discarded()) {
        GeminiFail(res, 400, QStringLiteral("Invalid JSON payload received. Unexpected token."));
        return;
    }
    const json *contents = Member(body, "contents");
    if (!contents || !contents->is_array() || contents->empty()) {
        GeminiFail(res, 400, QStringLiteral("* GenerateContentRequest.contents: contents is not specified"));
        return;
    }
    QString prompt;
    QString declared;
    QByteArray picture;
    for (const json &content : *contents) {
        const json *parts = Member(content, "parts");
        if (!parts || !parts->is_array())
            continue;
        for (const json &part : *parts) {
            // Only the presence of "text" is checked, so a non-string text adds an empty string.
            // When a part has both spellings, inline_data is used rather than inlineData.
            if (Member(part, "text"))
                prompt += Q(StringMember(part, "text"));
            const json *inline_ =
                Member(part, "inline_data") ? Member(part, "inline_data") : Member(part, "inlineData");
            // A missing or non-string "data" reads as empty, and DecodePicture refuses empty
            // input, so such a part fails the request.
            if (inline_ && !DecodePicture(StringMember(*inline_, "data"), picture)) {
                GeminiFail(
                    res, 400,
                    QStringLiteral("Invalid value at 'contents[0].parts[1].inline_data.data' (TYPE_BYTES)"));
                return;
            }
            // mime_type is used whenever it is present, even if mimeType also is; each inline part
            // replaces declared, so the last picture's type is the one kept.
            if (inline_)
                declared = Q(Member(*inline_, "mime_type") ? StringMember(*inline_, "mime_type")
                                                           : StringMember(*inline_, "mimeType"));
        }
    }
    if (picture.isEmpty()) {
        GeminiFail(res, 400,
                   QStringLiteral("* GenerateContentRequest.contents[0].parts: an image part is required"));
        return;
    }
    // Unlike OpenAI, the declared type is checked against this list, lowercased, before the bytes
    // are examined; "image/GIF" is refused here and its own spelling is quoted in the message.
    static const QStringList kTaken{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/webp"), QStringLiteral("image/heic"),
                                    QStringLiteral("image/heif")};
    if (!kTaken.contains(declared.toLower())) {
        GeminiFail(res, 400, QStringLiteral("Unsupported MIME type: %1").arg(declared));
        return;
    }
    const QString actual = TypeOfBytes(picture);
    if (declared.compare(actual, Qt::CaseInsensitive) != 0) {
        GeminiFail(res, 400,
                   QStringLiteral("Provided image is not valid: mime_type is %1 but the data is %2.")
                       .arg(declared, actual));
        return;
    }
    json answer;
    if (!Recognize(log, "Gemini", req, picture, prompt, declared, res, answer))
        return;
    // Markdown around the JSON, all of it what the client's clean-up removes.
    const std::string text = "```json\n" + answer.dump(2) + "\n```\n\n---\n";
    ReplyJson(res, json{{"candidates",
                         json::array({json{
                             {"content", {{"parts", json::array({json{{"text", text}}})}, {"role", "model"}}},
                             {"finishReason", "STOP"},
                             {"index", 0}}})},
                        {"modelVersion", "kova-vision"}});
}

// Uses Fail's error form throughout: 413 for a body that is too large, 401 for a wrong
// kova-api-key, 415 for a missing JSON content type, and 400 for bad JSON.
void Kovamind(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (req.body.size() > kMaxRequestBytes) {
        Fail(res, 413, QStringLiteral("請求內容超過 20 MB 上限"));
        return;
    }
    if (Header(req, "kova-api-key") != kKovamindEngineKey) {
        Fail(res, 401, QStringLiteral("引擎金鑰錯誤"));
        return;
    }
    std::string contentType;
    if (!DeclaresJson(req, contentType)) {
        Fail(res, 415, QStringLiteral("Content-Type 必須是 application/json"));
        return;
    }
    const json body = ParseBody(req.body);
    if (body.is_discarded()) {
        Fail(res, 400, QStringLiteral("請求內容不是有效的 JSON"));
        return;
    }
    QByteArray picture;
    // "prompt" only has to be present; a non-string prompt is read as empty. "image" must be a
    // non-empty string that decodes as valid Base64.
    if (!body.is_object() || !Member(body, "prompt") ||
        !DecodePicture(StringMember(body, "image"), picture)) {
        Fail(res, 400, QStringLiteral("請求需要 prompt 與 Base64 的 image"));
        return;
    }
    // The type is optional here; when it is declared it must be the type of the picture.
    const QString declared = Q(StringMember(body, "mimeType"));
    // The comparison runs only when "mimeType" is present. A present but non-string value reads as
    // "" and never equals a byte type, so it is refused.
    if (Member(body, "mimeType") && declared.compare(TypeOfBytes(picture), Qt::CaseInsensitive) != 0) {
        Fail(res, 400,
             QStringLiteral("圖檔類型不符：宣告為 %1，內容為 %2").arg(declared, TypeOfBytes(picture)));
        return;
    }
    json answer;
    if (!Recognize(log, "Kovamind", req, picture, Q(StringMember(body, "prompt")), declared, res, answer))
        return;
    // The single answer object is wrapped as the only element of the "result" array.
    ReplyJson(res, json{{"result", json::array({answer})}, {"engine", "kova-ocr"}});
}

// Files uploaded to the Filora file service, by identifier.
struct TFiloraFiles final {
    // Guards files, which FiloraUpload writes and FiloraChat reads from different server threads.
    // Entries are keyed by a fresh UUID and no code here removes them.
    std::mutex mutex;
    QMap<QString, QByteArray> files;
};

// On every failure in this file, data is an empty string; on success it holds the new file's
// identifier.
void FiloraAnswer(httplib::Response &res, int status, bool success, const QString &message,
                  const QString &data)
{
    ReplyJson(res, json{{"response", {{"success", success}, {"message", S(message)}, {"data", S(data)}}}},
              status);
}

void FiloraUpload(TFiloraFiles &store, const httplib::Request &req, httplib::Response &res)
{
    // All three headers must equal the fixed values below. This tav-kai-api-key is the file
    // service key, not the engine key that FiloraChat expects.
    if (Q(Header(req, "tav-kai-api-key")) != SandboxFiloraApiKey() ||
        Q(Header(req, "token")) != SandboxFiloraApplicationId() ||
        Q(Header(req, "tav-middleware-auth-app")) != SandboxFiloraAppToken()) {
        FiloraAnswer(res, 401, false, QStringLiteral("驗證失敗：金鑰或應用程式代碼錯誤"), QString());
        return;
    }
    // expiresAt comes from the query or form parameters and must match yyyy-MM-dd exactly, so a
    // one-digit month or a missing parameter gives 400.
    const QDate expires =
        QDate::fromString(Q(req.get_param_value("expiresAt")), QStringLiteral("yyyy-MM-dd"));
    if (!expires.isValid()) {
        FiloraAnswer(res, 400, false, QStringLiteral("expiresAt 必須是 YYYY-MM-DD"), QString());
        return;
    }
    // The file must arrive as a multipart field named "file" and must not be empty.
    if (!req.has_file("file") || req.get_file_value("file").content.empty()) {
        FiloraAnswer(res, 400, false, QStringLiteral("缺少檔案欄位 file"), QString());
        return;
    }
    // The limit applies to the file's content, not to the whole request body.
    if (req.get_file_value("file").content.size() > kMaxRequestBytes) {
        FiloraAnswer(res, 413, false, QStringLiteral("檔案超過 20 MB 上限"), QString());
        return;
    }
    const auto &file = req.get_file_value("file");
    // WithoutBraces gives the 36-character hyphenated form; this string is what FiloraChat looks
    // up as upload_file_id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::lock_guard<std::mutex> lock(store.mutex);
    store.files.insert(id, QByteArray::fromStdString(file.content));
    FiloraAnswer(res, 200, true, QStringLiteral("上傳成功"), id);
}

// Needs "token" equal to the application id and "tav-kai-api-key" equal to the engine key; a
// caller that reuses the upload's file service key is refused with 401.
void FiloraChat(TEngineLog &log, TFiloraFiles &store, const httplib::Request &req, httplib::Response &res)
{
    if (req.body.size() > kMaxRequestBytes) {
        Fail(res, 413, QStringLiteral("請求內容超過 20 MB 上限"));
        return;
    }
    if (Q(Header(req, "token")) != SandboxFiloraApplicationId() ||
        Header(req, "tav-kai-api-key") != kFiloraEngineKey) {
        Fail(res, 401, QStringLiteral("驗證失敗：金鑰或應用程式代碼錯誤"));
        return;
    }
    std::string contentType;
    if (!DeclaresJson(req, contentType)) {
        Fail(res, 415, QStringLiteral("Content-Type 必須是 application/json"));
        return;
    }
    const json body = ParseBody(req.body);
    if (body.is_discarded()) {
        Fail(res, 400, QStringLiteral("請求內容不是有效的 JSON"));
        return;
    }
    const json *files = Member(body, "files");
    // "query" only has to be present. files must be a non-empty array, and only its first element
    // is used.
    if (!Member(body, "query") || !files || !files->is_array() || files->empty()) {
        Fail(res, 400, QStringLiteral("請求需要 query 與 files"));
        return;
    }
    // A missing or non-string upload_file_id gives an empty id, which matches no stored UUID, so
    // the 404 below follows.
    const QString id = Q(StringMember(files->front(), "upload_file_id"));
    QByteArray picture;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        // The bytes are copied out under the lock, so recognition runs without holding it.
        picture = store.files.value(id);
    }
    if (picture.isEmpty()) {
        Fail(res, 404, QStringLiteral("找不到檔案：") + id);
        return;
    }
    json answer;
    // No declared type is passed, and this engine makes no type check on the stored bytes.
    if (!Recognize(log, "Filora", req, picture, Q(StringMember(body, "query")), QString(), res, answer))
        return;
    // The answer goes inside "content", and that object is serialized to a string, so data.message
    // carries JSON as text within the JSON of the event.
    const json message = json{{"content", answer}};
    const json data = json{{"message", message.dump()},
                           {"conversation_id", S(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
    // Two events, each ending in a blank line: message_start carries the file id as "task", and
    // answer carries data. The id was found among stored UUID keys, so it holds only hex digits
    // and hyphens inside the hand-built quotes.
    const std::string stream = "event:message_start\ndata:{\"task\":\"" + S(id) +
                               "\"}\n\nevent:answer\ndata:" + data.dump() + "\n\n";
    res.status = 200;
    res.set_content(stream, "text/event-stream; charset=utf-8");
}

} // namespace

// The same fixed value on every call; it is written into the client defaults and checked by both
// Filora routes.
QString SandboxFiloraApplicationId()
{
    return QStringLiteral("6e1f4c2a-93b7-4d0e-a5f8-2c7d19b3e640");
}

// 336 is a multiple of 3, so its Base64 form has exactly 336 / 3 × 4 = 448 characters and no "="
// padding. The seed is repeated until it reaches at least 336 bytes, then cut to exactly 336.
QString SandboxFiloraApiKey()
{
    // 448 characters of Base64 text, as the real service's keys are.
    QByteArray seed = QByteArrayLiteral("kovamind-sandbox-filora-file-service-api-key;");
    QByteArray raw;
    while (raw.size() < 336)
        raw += seed;
    return QString::fromLatin1(raw.left(336).toBase64());
}

// A fixed literal, compared as text against the tav-middleware-auth-app header on upload.
QString SandboxFiloraAppToken()
{
    return QStringLiteral(
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJmaWxvcmEtc2FuZGJveC1rb3ZhbWluZCIsImFwcCI6Im9jciJ9."
        "Zk9sb3JhU2FuZGJveFRva2VuQ");
}

// An engine call whose answer waits until the context's delay has passed since the request came in.
THandler Delayed(const std::shared_ptr<std::atomic<int>> &delayMs, THandler handler)
{
    // The delay counts from arrival, so the handler's own time is part of it: with 500 ms set and
    // a 300 ms handler, the thread sleeps 200 ms more. A slower handler does not wait at all. The
    // delay is read once for each request, so a change affects later requests.
    return [delayMs, handler](const httplib::Request &req, httplib::Response &res) {
        const auto arrived = std::chrono::steady_clock::now();
        handler(req, res);
        std::this_thread::sleep_until(arrived + std::chrono::milliseconds(delayMs->load()));
    };
}

// One log and one file store are created per registration and shared by every closure through
// shared_ptr, so the GET route sees the requests of all four engines.
void RegisterRecognitionEngines(TSandboxContext &ctx)
{
    auto filora = std::make_shared<TFiloraFiles>();
    auto log = std::make_shared<TEngineLog>();
    // Takes a plain function pointer, so only engines with the plain signature fit; FiloraChat
    // also needs the file store and is wrapped by hand below.
    const auto logged = [log, delay = ctx.engineDelayMs](
                            void (*engine)(TEngineLog &, const httplib::Request &, httplib::Response &)) {
        return Delayed(delay, [log, engine](const httplib::Request &req, httplib::Response &res) {
            engine(*log, req, res);
        });
    };
    const std::string filoraFiles =
        std::string(kFiloraFileServicePath) + "/restful/standard/skc/isv/file/temp/upload";
    ctx.Route("POST", kOpenAIEnginePath, logged(OpenAI));
    // The pattern is a regular expression: any model name without "/" or ":" followed by
    // ":generateContent".
    ctx.Route("POST", std::string(kGeminiModelsPath) + "[^/:]+:generateContent", logged(Gemini));
    ctx.Route("POST", kKovamindEnginePath, logged(Kovamind));
    // Uploads are not wrapped in Delayed; only the recognition calls wait for the context's delay.
    ctx.Route("POST", filoraFiles, [filora](const httplib::Request &req, httplib::Response &res) {
        FiloraUpload(*filora, req, res);
    });
    ctx.Route("POST", kFiloraEnginePath,
              Delayed(ctx.engineDelayMs, [filora, log](const httplib::Request &req, httplib::Response &res) {
                  FiloraChat(*log, *filora, req, res);
              }));
    // Every request the engines accepted: engine, path, prompt, the picture's size, the type the
    // request declared for it and the type of its bytes.
    ctx.Route("GET", "/sandbox/engines/requests",
              [log](const httplib::Request &, httplib::Response &res) { ReplyJson(res, log->All()); });

    // The client is given the file service URL on the HTTPS origin and the three values
    // FiloraUpload checks, so its uploads pass the checks above.
    ctx.clientDefaults.insert(QStringLiteral("FiloraFileServiceURL"),
                              ctx.HttpsUrl(QString::fromLatin1(kFiloraFileServicePath)));
    ctx.clientDefaults.insert(QStringLiteral("FiloraApplicationId"), SandboxFiloraApplicationId());
    ctx.clientDefaults.insert(QStringLiteral("FiloraApiKey"), SandboxFiloraApiKey());
    ctx.clientDefaults.insert(QStringLiteral("FiloraAppToken"), SandboxFiloraAppToken());
}

} // namespace sandbox
