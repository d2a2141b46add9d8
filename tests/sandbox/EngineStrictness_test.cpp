// The sandbox's recognition engines refuse what the real services refuse, each in its own error
// form, and record the declared and the real type of the pictures they accept.
#include "sandbox/RecognitionEngines.h"
#include "sandbox/SandboxKeys.h"
#include "tests/services/ServiceSandbox.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Encodes a small white 24x16 image in the given Qt format, in memory. The format names give real
// PNG, JPEG and BMP bytes that the engines can tell apart from the declared type.
QByteArray Picture(const char *format)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// status and answer are the expected HTTP status and the exact response body.
struct TCall final {
    const char *what;
    const char *path;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    long status;
    std::string answer;
};

// The declared type and the picture bytes are separate arguments, so a call can declare one type
// while it sends another.
QByteArray OpenAIBody(const QByteArray &type, const QByteArray &picture)
{
    return R"({"model":"m","messages":[{"role":"user","content":[{"type":"text","text":"讀取"},)"
           R"({"type":"image_url","image_url":{"url":"data:)" +
           type + ";base64," + picture.toBase64() + R"("}}]}]})";
}

QByteArray GeminiBody(const QByteArray &type, const QByteArray &picture)
{
    return R"({"contents":[{"role":"user","parts":[{"text":"讀取"},{"inline_data":{"mime_type":")" + type +
           R"(","data":")" + picture.toBase64() + R"("}}]}]})";
}

QByteArray KovamindBody(const QByteArray &type, const QByteArray &picture)
{
    // Builds a body whose image is base64 and whose type is a separate mimeType field.
    return R"({"prompt":"讀取","image":")" + picture.toBase64() + R"(","mimeType":")" + type + R"("})";
}

} // namespace

TEST(EngineStrictness, RefusalsInEachServicesOwnForm)
{
    auto &box = servicetest::SharedSandbox::Get();
    box.Apply();
    const QByteArray png = Picture("PNG"), jpeg = Picture("JPEG"), bmp = Picture("BMP");
    const QByteArray json = "application/json";
    const QByteArray openaiKey = QByteArray("Bearer ") + sandbox::kOpenAIEngineKey;
    // 20 * 1024 * 1024 + 1 = 20971521 bytes, one past the 20971520 limit named in the refusals. It
    // isn't JSON either, so the size check must come before parsing.
    const QByteArray huge = QByteArray(20 * 1024 * 1024 + 1, 'A');
    const QList<std::pair<QByteArray, QByteArray>> openai{{"Content-Type", json},
                                                          {"Authorization", openaiKey}};
    const QList<std::pair<QByteArray, QByteArray>> gemini{{"Content-Type", json},
                                                          {"x-goog-api-key", sandbox::kGeminiEngineKey}};
    const QList<std::pair<QByteArray, QByteArray>> kovamind{{"Content-Type", json},
                                                            {"kova-api-key", sandbox::kKovamindEngineKey}};
    const QList<std::pair<QByteArray, QByteArray>> filora{
        {"Content-Type", json},
        {"token", sandbox::SandboxFiloraApplicationId().toUtf8()},
        {"tav-kai-api-key", sandbox::kFiloraEngineKey}};
    // Takes the list by value and drops its first entry. This only removes Content-Type because
    // every header list above puts it first.
    const auto without = [](QList<std::pair<QByteArray, QByteArray>> headers) {
        headers.removeFirst(); // the Content-Type
        return headers;
    };
    // Each engine has its own status and body for the same fault. For example, an oversized body
    // gets 413 from OpenAI but 400 in the Gemini form, and a missing Content-Type gets 400 from
    // OpenAI and Gemini but 415 from the others.
    const TCall calls[] = {
        {"OpenAI: JPEG declared as PNG", sandbox::kOpenAIEnginePath, openai, OpenAIBody("image/png", jpeg),
         400,
         R"({"error":{"message":"Invalid image_url: the data URL declares image/png but the image is image/jpeg.","type":"invalid_request_error","param":null,"code":"invalid_image_format"}})"},
        {"OpenAI: a picture it does not take", sandbox::kOpenAIEnginePath, openai,
         OpenAIBody("image/bmp", bmp), 400,
         R"({"error":{"message":"You uploaded an unsupported image. Please make sure your image is one of the following formats: png, jpeg, gif, webp.","type":"invalid_request_error","param":null,"code":"invalid_image_format"}})"},
        {"OpenAI: not JSON", sandbox::kOpenAIEnginePath, openai, "{\"model\":", 400,
         R"({"error":{"message":"We could not parse the JSON body of your request. The OpenAI API expects a JSON payload, but what was sent was not valid JSON.","type":"invalid_request_error","param":null,"code":null}})"},
        {"OpenAI: no Content-Type", sandbox::kOpenAIEnginePath, without(openai), OpenAIBody("image/png", png),
         400,
         R"({"error":{"message":"Unsupported content type: ''. This API method only accepts 'application/json' requests.","type":"invalid_request_error","param":null,"code":null}})"},
        {"OpenAI: over 20 MB", sandbox::kOpenAIEnginePath, openai, huge, 413,
         R"({"error":{"message":"Request too large: the body exceeds the limit of 20971520 bytes.","type":"invalid_request_error","param":null,"code":"request_too_large"}})"},
        {"Gemini: JPEG declared as PNG", sandbox::kGeminiEnginePath, gemini, GeminiBody("image/png", jpeg),
         400,
         R"({"error":{"code":400,"message":"Provided image is not valid: mime_type is image/png but the data is image/jpeg.","status":"INVALID_ARGUMENT"}})"},
        {"Gemini: a PDF declared as a picture", sandbox::kGeminiEnginePath, gemini,
         GeminiBody("image/png", "%PDF-1.4\n%%EOF"), 400,
         R"({"error":{"code":400,"message":"Provided image is not valid: mime_type is image/png but the data is application/pdf.","status":"INVALID_ARGUMENT"}})"},
        {"Gemini: a type it does not take", sandbox::kGeminiEnginePath, gemini, GeminiBody("image/bmp", bmp),
         400,
         R"({"error":{"code":400,"message":"Unsupported MIME type: image/bmp","status":"INVALID_ARGUMENT"}})"},
        {"Gemini: not JSON", sandbox::kGeminiEnginePath, gemini, "contents=1", 400,
         R"({"error":{"code":400,"message":"Invalid JSON payload received. Unexpected token.","status":"INVALID_ARGUMENT"}})"},
        {"Gemini: no Content-Type", sandbox::kGeminiEnginePath, without(gemini), GeminiBody("image/png", png),
         400,
         R"({"error":{"code":400,"message":"Invalid Content-Type '': the request must be application/json.","status":"INVALID_ARGUMENT"}})"},
        {"Gemini: over 20 MB", sandbox::kGeminiEnginePath, gemini, huge, 400,
         R"({"error":{"code":400,"message":"Request payload size exceeds the limit: 20971520 bytes.","status":"INVALID_ARGUMENT"}})"},
        {"Kovamind: JPEG declared as PNG", sandbox::kKovamindEnginePath, kovamind,
         KovamindBody("image/png", jpeg), 400,
         R"({"error":{"code":400,"message":"圖檔類型不符：宣告為 image/png，內容為 image/jpeg"}})"},
        {"Kovamind: not JSON", sandbox::kKovamindEnginePath, kovamind, "prompt=1", 400,
         R"({"error":{"code":400,"message":"請求內容不是有效的 JSON"}})"},
        {"Kovamind: no Content-Type", sandbox::kKovamindEnginePath, without(kovamind),
         KovamindBody("image/png", png), 415,
         R"({"error":{"code":415,"message":"Content-Type 必須是 application/json"}})"},
        {"Kovamind: over 20 MB", sandbox::kKovamindEnginePath, kovamind, huge, 413,
         R"({"error":{"code":413,"message":"請求內容超過 20 MB 上限"}})"},
        {"Filora: not JSON", sandbox::kFiloraEnginePath, filora, "query", 400,
         R"({"error":{"code":400,"message":"請求內容不是有效的 JSON"}})"},
        {"Filora: no Content-Type", sandbox::kFiloraEnginePath, without(filora),
         R"({"query":"q","files":[]})", 415,
         R"({"error":{"code":415,"message":"Content-Type 必須是 application/json"}})"},
        {"Filora: over 20 MB", sandbox::kFiloraEnginePath, filora, huge, 413,
         R"({"error":{"code":413,"message":"請求內容超過 20 MB 上限"}})"},
    };
    for (const TCall &c : calls) {
        THttpRequest request;
        request.method = "POST";
        request.url = box.Ctx().HttpsUrl(QString::fromLatin1(c.path));
        request.headers = c.headers;
        request.body = c.body;
        request.hasBody = true;
        const THttpResponse response = PerformHttp(request);
        // A request that never completed has no status or body to compare, so the loop stops
        // there.
        ASSERT_TRUE(response.completed) << c.what << ": " << response.error.toStdString();
        EXPECT_EQ(response.status, c.status) << c.what;
        // Compared as whole strings, so key order, spacing and escaping in the body must match
        // exactly.
        EXPECT_EQ(response.body.toStdString(), c.answer) << c.what;
    }
}

// Accepted calls are logged at /sandbox/engines/requests with the engine, the declared type, the
// type found in the bytes and the decoded picture size.
TEST(EngineStrictness, AcceptedRequestsRecordTheDeclaredAndTheRealType)
{
    auto &box = servicetest::SharedSandbox::Get();
    box.Apply();
    const QByteArray jpeg = Picture("JPEG");
    const struct {
        const char *path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        const char *engine;
        const char *declared;
    } calls[] = {
        {sandbox::kOpenAIEnginePath,
         {{"Content-Type", "application/json; charset=utf-8"},
          {"Authorization", QByteArray("Bearer ") + sandbox::kOpenAIEngineKey}},
         OpenAIBody("image/jpeg", jpeg),
         "OpenAI",
         "image/jpeg"},
        // A template without the type is taken as before.
        {sandbox::kKovamindEnginePath,
         {{"Content-Type", "application/json"}, {"kova-api-key", sandbox::kKovamindEngineKey}},
         R"({"prompt":"讀取","image":")" + jpeg.toBase64() + R"("})",
         "Kovamind",
         ""},
    };
    for (const auto &c : calls) {
        THttpRequest request;
        request.method = "POST";
        request.url = box.Ctx().HttpsUrl(QString::fromLatin1(c.path));
        request.headers = c.headers;
        request.body = c.body;
        request.hasBody = true;
        const THttpResponse response = PerformHttp(request);
        ASSERT_TRUE(response.completed) << response.error.toStdString();
        EXPECT_EQ(response.status, 200) << c.engine << response.body.toStdString();
        // The log is read after each call, and its last entry is taken as this call's. That holds
        // only while nothing else posts to the shared sandbox in between.
        const ojson log = box.View(QStringLiteral("/sandbox/engines/requests"));
        ASSERT_TRUE(log.is_array() && !log.empty());
        EXPECT_EQ(log.back()["engine"], c.engine);
        // A body without mimeType records an empty declared type and is not refused.
        EXPECT_EQ(log.back()["declaredType"], c.declared);
        EXPECT_EQ(log.back()["bytesType"], "image/jpeg");
        // The logged size is that of the decoded picture, not of its base64 text.
        EXPECT_EQ(log.back()["pictureBytes"], jpeg.size());
    }
}
