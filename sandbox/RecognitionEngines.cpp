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

std::string Header(const httplib::Request &req, const char *name)
{
    for (const auto &[k, v] : req.headers)
        if (strcasecmp(k.c_str(), name) == 0)
            return v;
    return {};
}

void Fail(httplib::Response &res, int status, const QString &message)
{
    ReplyJson(res, json{{"error", {{"code", status}, {"message", S(message)}}}}, status);
}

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
    std::mutex mutex;
    json requests = json::array();

    void Add(const char *engine, const httplib::Request &req, const QString &prompt, qsizetype pictureBytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(json{
            {"engine", engine}, {"path", req.path}, {"prompt", S(prompt)}, {"pictureBytes", pictureBytes}});
        if (requests.size() > 200)
            requests.erase(requests.begin());
    }
    json All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
};

// Records the request, reads the picture and returns the answer object, or fails the request.
bool Recognize(TEngineLog &log, const char *engine, const httplib::Request &req, const QByteArray &picture,
               const QString &prompt, httplib::Response &res, json &answer)
{
    log.Add(engine, req, prompt, picture.size());
    QList<TOcrLine> lines;
    QString error;
    if (!ReadDocumentLines(picture, lines, error)) {
        Fail(res, 422, error);
        return false;
    }
    answer = ReadDocumentFields(lines, ReadPromptFields(prompt));
    // KOVAMIND_SANDBOX_OCR_TRACE=1 prints what the engine read, word by word with its left edge.
    if (qEnvironmentVariableIntValue("KOVAMIND_SANDBOX_OCR_TRACE") == 1) {
        for (const TOcrLine &line : lines) {
            QString text;
            for (const TOcrWord &w : line.words)
                text += QStringLiteral("[%1@%2]").arg(w.text).arg(w.box.left());
            std::fprintf(stderr, "ocr: %s\n", qPrintable(text));
        }
    }
    return true;
}

const json *Member(const json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string StringMember(const json &object, const char *name)
{
    const json *m = Member(object, name);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

void OpenAI(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (Header(req, "Authorization") != std::string("Bearer ") + kOpenAIEngineKey) {
        Fail(res, 401, QStringLiteral("Incorrect API key provided."));
        return;
    }
    const json body = ParseBody(req.body);
    const json *messages = Member(body, "messages");
    if (!Member(body, "model") || !messages || !messages->is_array() || messages->empty()) {
        Fail(res, 400, QStringLiteral("'model' and 'messages' are required."));
        return;
    }
    QString prompt;
    QByteArray picture;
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
                static const std::regex dataUrl("^data:image/[A-Za-z0-9.+-]+;base64,");
                std::smatch m;
                if (!std::regex_search(url, m, dataUrl) || !DecodePicture(m.suffix().str(), picture)) {
                    Fail(res, 400, QStringLiteral("Invalid image_url: expected a base64 data URL."));
                    return;
                }
            }
        }
    }
    if (picture.isEmpty()) {
        Fail(res, 400, QStringLiteral("The request holds no image."));
        return;
    }
    json answer;
    if (!Recognize(log, "OpenAI", req, picture, prompt, res, answer))
        return;
    const std::string content = "```json\n" + answer.dump(2) + "\n```";
    ReplyJson(res,
              json{{"id", "chatcmpl-" + QUuid::createUuid().toString(QUuid::Id128).toStdString()},
                   {"object", "chat.completion"},
                   {"model", StringMember(body, "model")},
                   {"choices", json::array({json{{"index", 0},
                                                 {"message", {{"role", "assistant"}, {"content", content}}},
                                                 {"finish_reason", "stop"}}})}});
}

void Gemini(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (Header(req, "x-goog-api-key") != kGeminiEngineKey) {
        Fail(res, 403, QStringLiteral("API key not valid. Please pass a valid API key."));
        return;
    }
    const json body = ParseBody(req.body);
    const json *contents = Member(body, "contents");
    if (!contents || !contents->is_array() || contents->empty()) {
        Fail(res, 400, QStringLiteral("* GenerateContentRequest.contents: contents is not specified"));
        return;
    }
    QString prompt;
    QByteArray picture;
    for (const json &content : *contents) {
        const json *parts = Member(content, "parts");
        if (!parts || !parts->is_array())
            continue;
        for (const json &part : *parts) {
            if (Member(part, "text"))
                prompt += Q(StringMember(part, "text"));
            const json *inline_ =
                Member(part, "inline_data") ? Member(part, "inline_data") : Member(part, "inlineData");
            if (inline_ && !DecodePicture(StringMember(*inline_, "data"), picture)) {
                Fail(res, 400,
                     QStringLiteral("Invalid value at 'contents[0].parts[1].inline_data.data' (TYPE_BYTES)"));
                return;
            }
        }
    }
    if (picture.isEmpty()) {
        Fail(res, 400,
             QStringLiteral("* GenerateContentRequest.contents[0].parts: an image part is required"));
        return;
    }
    json answer;
    if (!Recognize(log, "Gemini", req, picture, prompt, res, answer))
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

void Kovamind(TEngineLog &log, const httplib::Request &req, httplib::Response &res)
{
    if (Header(req, "kova-api-key") != kKovamindEngineKey) {
        Fail(res, 401, QStringLiteral("引擎金鑰錯誤"));
        return;
    }
    const json body = ParseBody(req.body);
    QByteArray picture;
    if (!body.is_object() || !Member(body, "prompt") ||
        !DecodePicture(StringMember(body, "image"), picture)) {
        Fail(res, 400, QStringLiteral("請求需要 prompt 與 Base64 的 image"));
        return;
    }
    json answer;
    if (!Recognize(log, "Kovamind", req, picture, Q(StringMember(body, "prompt")), res, answer))
        return;
    ReplyJson(res, json{{"result", json::array({answer})}, {"engine", "kova-ocr"}});
}

// Files uploaded to the Filora file service, by identifier.
struct TFiloraFiles final {
    std::mutex mutex;
    QMap<QString, QByteArray> files;
};

void FiloraAnswer(httplib::Response &res, int status, bool success, const QString &message,
                  const QString &data)
{
    ReplyJson(res, json{{"response", {{"success", success}, {"message", S(message)}, {"data", S(data)}}}},
              status);
}

void FiloraUpload(TFiloraFiles &store, const httplib::Request &req, httplib::Response &res)
{
    if (Q(Header(req, "tav-kai-api-key")) != SandboxFiloraApiKey() ||
        Q(Header(req, "token")) != SandboxFiloraApplicationId() ||
        Q(Header(req, "tav-middleware-auth-app")) != SandboxFiloraAppToken()) {
        FiloraAnswer(res, 401, false, QStringLiteral("驗證失敗：金鑰或應用程式代碼錯誤"), QString());
        return;
    }
    const QDate expires =
        QDate::fromString(Q(req.get_param_value("expiresAt")), QStringLiteral("yyyy-MM-dd"));
    if (!expires.isValid()) {
        FiloraAnswer(res, 400, false, QStringLiteral("expiresAt 必須是 YYYY-MM-DD"), QString());
        return;
    }
    if (!req.has_file("file") || req.get_file_value("file").content.empty()) {
        FiloraAnswer(res, 400, false, QStringLiteral("缺少檔案欄位 file"), QString());
        return;
    }
    const auto &file = req.get_file_value("file");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::lock_guard<std::mutex> lock(store.mutex);
    store.files.insert(id, QByteArray::fromStdString(file.content));
    FiloraAnswer(res, 200, true, QStringLiteral("上傳成功"), id);
}

void FiloraChat(TEngineLog &log, TFiloraFiles &store, const httplib::Request &req, httplib::Response &res)
{
    if (Q(Header(req, "token")) != SandboxFiloraApplicationId() ||
        Header(req, "tav-kai-api-key") != kFiloraEngineKey) {
        Fail(res, 401, QStringLiteral("驗證失敗：金鑰或應用程式代碼錯誤"));
        return;
    }
    const json body = ParseBody(req.body);
    const json *files = Member(body, "files");
    if (!Member(body, "query") || !files || !files->is_array() || files->empty()) {
        Fail(res, 400, QStringLiteral("請求需要 query 與 files"));
        return;
    }
    const QString id = Q(StringMember(files->front(), "upload_file_id"));
    QByteArray picture;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        picture = store.files.value(id);
    }
    if (picture.isEmpty()) {
        Fail(res, 404, QStringLiteral("找不到檔案：") + id);
        return;
    }
    json answer;
    if (!Recognize(log, "Filora", req, picture, Q(StringMember(body, "query")), res, answer))
        return;
    const json message = json{{"content", answer}};
    const json data = json{{"message", message.dump()},
                           {"conversation_id", S(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
    const std::string stream = "event:message_start\ndata:{\"task\":\"" + S(id) +
                               "\"}\n\nevent:answer\ndata:" + data.dump() + "\n\n";
    res.status = 200;
    res.set_content(stream, "text/event-stream; charset=utf-8");
}

} // namespace

QString SandboxFiloraApplicationId()
{
    return QStringLiteral("6e1f4c2a-93b7-4d0e-a5f8-2c7d19b3e640");
}

QString SandboxFiloraApiKey()
{
    // 448 characters of Base64 text, as the real service's keys are.
    QByteArray seed = QByteArrayLiteral("kovamind-sandbox-filora-file-service-api-key;");
    QByteArray raw;
    while (raw.size() < 336)
        raw += seed;
    return QString::fromLatin1(raw.left(336).toBase64());
}

QString SandboxFiloraAppToken()
{
    return QStringLiteral(
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJmaWxvcmEtc2FuZGJveC1rb3ZhbWluZCIsImFwcCI6Im9jciJ9."
        "Zk9sb3JhU2FuZGJveFRva2VuQ");
}

// An engine call whose answer waits until the context's delay has passed since the request came in.
THandler Delayed(const std::shared_ptr<std::atomic<int>> &delayMs, THandler handler)
{
    return [delayMs, handler](const httplib::Request &req, httplib::Response &res) {
        const auto arrived = std::chrono::steady_clock::now();
        handler(req, res);
        std::this_thread::sleep_until(arrived + std::chrono::milliseconds(delayMs->load()));
    };
}

void RegisterRecognitionEngines(TSandboxContext &ctx)
{
    auto filora = std::make_shared<TFiloraFiles>();
    auto log = std::make_shared<TEngineLog>();
    const auto logged = [log, delay = ctx.engineDelayMs](
                            void (*engine)(TEngineLog &, const httplib::Request &, httplib::Response &)) {
        return Delayed(delay, [log, engine](const httplib::Request &req, httplib::Response &res) {
            engine(*log, req, res);
        });
    };
    const std::string filoraFiles =
        std::string(kFiloraFileServicePath) + "/restful/standard/skc/isv/file/temp/upload";
    ctx.Route("POST", kOpenAIEnginePath, logged(OpenAI));
    ctx.Route("POST", std::string(kGeminiModelsPath) + "[^/:]+:generateContent", logged(Gemini));
    ctx.Route("POST", kKovamindEnginePath, logged(Kovamind));
    ctx.Route("POST", filoraFiles, [filora](const httplib::Request &req, httplib::Response &res) {
        FiloraUpload(*filora, req, res);
    });
    ctx.Route("POST", kFiloraEnginePath,
              Delayed(ctx.engineDelayMs, [filora, log](const httplib::Request &req, httplib::Response &res) {
                  FiloraChat(*log, *filora, req, res);
              }));
    // Every request the engines accepted: engine, path, prompt and the picture's size.
    ctx.Route("GET", "/sandbox/engines/requests",
              [log](const httplib::Request &, httplib::Response &res) { ReplyJson(res, log->All()); });

    ctx.clientDefaults.insert(QStringLiteral("FiloraFileServiceURL"),
                              ctx.HttpsUrl(QString::fromLatin1(kFiloraFileServicePath)));
    ctx.clientDefaults.insert(QStringLiteral("FiloraApplicationId"), SandboxFiloraApplicationId());
    ctx.clientDefaults.insert(QStringLiteral("FiloraApiKey"), SandboxFiloraApiKey());
    ctx.clientDefaults.insert(QStringLiteral("FiloraAppToken"), SandboxFiloraAppToken());
}

} // namespace sandbox
