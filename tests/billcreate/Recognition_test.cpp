/*
 * Checks how engine replies become an answer or a failure message, how HTTP requests are built
 * from engine templates, and how RecognizeFile ties these steps together. ReadEngineAnswer gets a
 * status and body for each engine kind and gives either the answer text or a message, which is
 * sometimes empty. CleanGeminiAnswer and CheckAnswerForGrids are tested on their own.
 * BuildEngineRequest fills placeholders in the URL, headers and body. RecognizeFile runs against a
 * sandboxed upload service and a loopback server, so the test can see what is actually sent.
 */
#include "billcreate/Recognition.h"
#include "core/Log.h"

#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <httplib.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Source files of several pages, made byte by byte.
#include "tests/billcreate/SourceFiles.h"

using namespace kovamind;
using servicetest::U;

namespace {
// The smallest answer that passes the grid checks: a master object and one detail row.
const char *kGood = R"({"master":{"a":"1"},"detail":[{"x":"1"}]})";
}

// A page that is not JSON from an OpenAI-compatible engine fails the file with a reason and a log
// line, as the other kinds do, instead of an empty message.
TEST(EngineAnswer, AnOpenAICompatibleAnswerThatIsNotJsonIsReportedAndLogged)
{
    // The log file is found by the current date, so the test reads the file that this failure has
    // just written to.
    testsupport::ProgramFolderScope folder;
    const TRecognitionResult r =
        ReadEngineAnswer(TEngineKind::OpenAICompatible, 200, QByteArray("<html>gateway busy</html>"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("服務呼叫有問題：回覆不是 JSON 資料"));
    QFile log(LogFilePath(U("TavrelKovamind"), U("D"), QDateTime::currentDateTime()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    // The logged line puts "] " before the message and ends with CRLF.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(U("] 服務呼叫有問題：回覆不是 JSON 資料\r\n")));
}

// A case that succeeds is checked on its answer, and one that fails on its message; an empty
// QString means a failure with no reason given.
TEST(EngineAnswer, EveryFormAndFailure)
{
    // The content arrives fenced with LF line ends, and the expected answer shows every LF turned
    // into CRLF.
    const std::string content = std::string("```json\n") + kGood + "\n```";
    // The answer event's data is JSON whose message field is itself a JSON string, with content
    // holding the answer; the message_start event before it adds nothing.
    const std::string sse = std::string("event:message_start\ndata:{}\n\nevent:answer\ndata:") +
                            ojson{{"message", ojson{{"content", ojson::parse(kGood)}}.dump()}}.dump() +
                            "\n\n";
    // Kovamind returns the first element of result written back as JSON, but an empty result array
    // makes the whole body the answer. Gemini text goes through CleanGeminiAnswer. A Gemini
    // candidate without content and a part without text each get their own message. A Filora body
    // that is not an event stream is the answer as it stands. An empty Kovamind or Filora body
    // fails with no message.
    const struct {
        TEngineKind kind;
        long status;
        std::string body;
        bool ok;
        QString answerOrMessage;
    } cases[] = {
        {TEngineKind::OpenAICompatible, 200,
         ojson{{"choices", {{{"message", {{"content", content}}}}}}}.dump(), true,
         U("```json\r\n") + U(kGood) + U("\r\n```")},
        {TEngineKind::OpenAICompatible, 200, R"({"choices":[]})", false, QString()},
        {TEngineKind::OpenAICompatible, 200, "<html>gateway busy</html>", false,
         U("服務呼叫有問題：回覆不是 JSON 資料")},
        {TEngineKind::OpenAICompatible, 401, R"({"error":{"message":"Incorrect API key"}})", false,
         U("服務呼叫有問題：Incorrect API key")},
        {TEngineKind::Kovamind, 500, "<html>", false, U("服務呼叫有問題：")},
        {TEngineKind::Kovamind, 200, std::string(R"({"result":[)") + kGood + "]}", true, U(kGood)},
        {TEngineKind::Kovamind, 200, R"({"result":[]})", true, U(R"({"result":[]})")},
        {TEngineKind::Kovamind, 200, "", false, QString()},
        {TEngineKind::Gemini, 200,
         R"({"candidates":[{"content":{"parts":[{"text":"**結果**\n```json\n{\"a_b_c\":1}\n```"}]}}]})", true,
         U("結果\r\n{\"abc\":1}\r\n")},
        {TEngineKind::Gemini, 200, R"({"candidates":[]})", false, QString()},
        {TEngineKind::Gemini, 200, R"({"candidates":[{"content":{"parts":[{}]}}]})", false,
         U("服務呼叫有問題：找不到 text 節點")},
        {TEngineKind::Gemini, 200, R"({"candidates":[{"finishReason":"SAFETY"}]})", false,
         U("服務呼叫有問題：找不到 content 節點")},
        {TEngineKind::Filora, 200, sse, true, U(kGood)},
        {TEngineKind::Filora, 200, "event:answer\ndata:{\"message\":\"{\\\"other\\\":1}\"}\n", false,
         U("服務呼叫有問題：無法找到 content 節點")},
        {TEngineKind::Filora, 200, "plain answer", true, U("plain answer")},
        {TEngineKind::Filora, 200, "", false, QString()},
    };
    for (const auto &c : cases) {
        const TRecognitionResult r = ReadEngineAnswer(c.kind, c.status, QByteArray::fromStdString(c.body));
        EXPECT_EQ(r.success, c.ok) << c.body;
        EXPECT_EQ(c.ok ? r.answer : r.message, c.answerOrMessage) << c.body;
    }
}

// Code-fence markers go but their line breaks stay. Headings, inline code, link targets, rule
// lines and emphasis marks are removed. Underscores go from keys but not from values. Runs of
// blank lines shrink to one break, and LF becomes CRLF.
TEST(EngineAnswer, GeminiCleanUpStepsInOrder)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"```json\n{\"a\":1}\n```", "\r\n{\"a\":1}\r\n"},
        {"# 標題\n`code` and [連結](https://x) \n---\n_x_", "標題\r\ncode and 連結 \r\nx"},
        {"{\"my_key_name\":\"a_b\"}", "{\"mykeyname\":\"a_b\"}"},
        {"a\n\n\nb", "a\r\nb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanGeminiAnswer(U(c.in)), U(c.out)) << c.in;
}

// An empty string means the answer can fill the grids. Fences are stripped before parsing, and
// detail needs at least one row.
TEST(EngineAnswer, GridLoaderRules)
{
    const struct {
        const char *answer;
        const char *problem;
    } cases[] = {
        {kGood, ""},
        {"```json\n{\"master\":{},\"detail\":[{}]}\n```", ""},
        {"not json", "辨識結果不是 JSON 資料"},
        {"{\"detail\":[{}]}", "辨識結果沒有 master 資料"},
        {"{\"master\":{},\"detail\":[]}", "辨識結果沒有 detail 資料"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckAnswerForGrids(U(c.answer)), U(c.problem)) << c.answer;
}

// %%UserID%% in the URL takes ERPUserID, and %%EngineAppKey%% in the headers takes EngineAppKey;
// the fifth template field is the prompt.
TEST(EngineRequest, BuiltExactlyFromTheTemplates)
{
    TProcessValues values;
    values.EngineAppKey = U("k=ey");
    values.ERPUserID = U("DS");
    TEngineTemplate engine{
        U("OpenAI"), U("https://h/%%UserID%%/v1"),
        U("Authorization=Bearer %%EngineAppKey%%\n\nX-A=b=c\nX-Empty"),
        U("{\"p\":\"%%Content%%\",\"t\":\"%%Text%%\",\"i\":\"%%Base64%%\",\"d\":\"%%DMCID%%\"}"),
        U("說明 \"引號\" 與 %%Base64%%")};
    // The third argument fills %%Base64%% as given, with no encoding added.
    const THttpRequest r = BuildEngineRequest(engine, values, "QUJD");
    EXPECT_EQ(r.url, U("https://h/DS/v1"));
    EXPECT_EQ(r.method, "POST");
    // The prompt is escaped and never filled again; a value keeps what follows its first "=".
    EXPECT_EQ(QString::fromUtf8(r.body),
              U("{\"p\":\"說明 \\\"引號\\\" 與 %%Base64%%\",\"t\":\"說明 \\\"引號\\\" 與 "
                "%%Base64%%\",\"i\":\"QUJD\",\"d\":\"%%DMCID%%\"}"));
    // Each header line is split at its first "=", blank lines are skipped, a line without "=" gets
    // an empty value, and the order is kept.
    const QList<std::pair<QByteArray, QByteArray>> headers{
        {"Authorization", "Bearer k=ey"}, {"X-A", "b=c"}, {"X-Empty", ""}};
    EXPECT_EQ(r.headers, headers);

    // With the extra arguments, the fourth fills %%DMCID%% in the body and the fifth fills
    // %%AppKey%% in the header.
    engine.EngineName = U("filora");
    engine.EngineHeader = U("token=%%AppKey%%");
    const THttpRequest f = BuildEngineRequest(engine, values, "QUJD", U("id-1"), U("6e1f-app"));
    EXPECT_TRUE(f.body.endsWith("\"d\":\"id-1\"}"));
    EXPECT_EQ(f.headers.value(0).second, "6e1f-app");
}

// A missing file fails before anything is sent. With a file, the upload to the sandbox's Filora
// service fails on the wrong application id first, so the unreachable engine URL is never tried.
TEST(EngineRequest, MissingFileAndFailedUpload)
{
    const TEngineTemplate engine{U("Filora"), U("https://127.0.0.1:1/x"), QString(), QString(), QString()};
    EXPECT_EQ(RecognizeFile(U("/no/such/file.png"), engine, {}, {}).message, U("檔案不存在"));

    auto &box = servicetest::SharedSandbox::Get();
    box.Apply();
    QTemporaryDir dir;
    QFile file(dir.filePath(U("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    TFiloraService filora{box.Ctx().clientDefaults.value(U("FiloraFileServiceURL")), U("wrong-id"), U("k"),
                          U("t")};
    EXPECT_EQ(RecognizeFile(file.fileName(), engine, {}, filora).message,
              U("無法上傳辨識檔案到Filora：驗證失敗：金鑰或應用程式代碼錯誤"));
}

// %%MimeType%% is worked out from the leading bytes of the decoded Base64 data, and the prompt
// placed through %%Content%% keeps its own placeholder as text.
TEST(EngineRequest, TheDeclaredTypeIsTheTypeOfTheBytes)
{
    TEngineTemplate engine{U("OpenAI"), U("https://h/v1"), QString(),
                           U("{\"t\":\"%%Content%%\",\"u\":\"data:%%MimeType%%;base64,%%Base64%%\","
                             "\"m\":\"%%MimeType%%\"}"),
                           U("請讀 %%MimeType%%")};
    const struct {
        QByteArray bytes;
        const char *type;
    } cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
        {QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), "image/jpeg"},
        {QByteArray("%PDF-1.4\n%\xe2\xe3"), "application/pdf"},
    };
    for (const auto &c : cases) {
        const QByteArray base64 = c.bytes.toBase64();
        const THttpRequest r = BuildEngineRequest(engine, {}, base64);
        // The prompt's own text is never filled.
        EXPECT_EQ(r.body, "{\"t\":\"請讀 %%MimeType%%\",\"u\":\"data:" + QByteArray(c.type) + ";base64," +
                              base64 + "\",\"m\":\"" + QByteArray(c.type) + "\"}");
    }
    // A body that writes the type itself keeps it, even though these bytes are a JPEG.
    engine.EngineBody = U("{\"u\":\"data:image/png;base64,%%Base64%%\"}");
    EXPECT_EQ(BuildEngineRequest(engine, {}, cases[1].bytes.toBase64()).body,
              "{\"u\":\"data:image/png;base64," + cases[1].bytes.toBase64() + "\"}");
}

TEST(EngineRequest, APageOfADocumentIsSentAsPngAtTheRecognitionResolution)
{
    testsupport::LoopbackServer server;
    // Every request gets the same Kovamind reply, so the test checks only what was sent.
    server.Route("POST", "/recognize", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(R"({"result":[)") + kGood + "]}", "application/json");
    });
    server.Start();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("PO-1234.pdf"));
    ASSERT_TRUE(sourcefiles::Write(pdf, sourcefiles::Pdf({{100, 50}, {144, 72}})));
    const QString broken = dir.filePath(U("broken.pdf"));
    ASSERT_TRUE(sourcefiles::Write(broken, "%PDF-1.4\ntruncated"));
    const TEngineTemplate engine{U("Kovamind"), server.Url(U("/recognize")),
                                 U("Content-Type=application/json"),
                                 U("{\"image\":\"%%Base64%%\",\"mimeType\":\"%%MimeType%%\"}"), U("讀取")};
    // The 150 dpi setting applies to this call only and is cleared straight after, so later calls
    // and tests see the default 200.
    SetDefaultsForTests({{U("RecognitionDpi"), U("150")}});
    const TRecognitionResult r = RecognizeFile(TRecognitionInput{pdf, 2}, engine, {}, {});
    SetDefaultsForTests({});
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.answer, U(kGood));
    ASSERT_EQ(server.Requests().size(), 1u);
    const ojson body = ojson::parse(server.Requests()[0].body);
    EXPECT_EQ(body["mimeType"], "image/png");
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(body["image"])));
    EXPECT_EQ(sent.size(), QSize(300, 150)); // page 2, 144 x 72 points at 150 dpi
    // With 200 given in the input itself, page 2 is sent at 400 × 200.
    EXPECT_EQ(RecognizeFile(TRecognitionInput{pdf, 2, 200}, engine, {}, {}).success, true);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(
                                   ojson::parse(server.Requests()[1].body)["image"])))
                  .size(),
              QSize(400, 200));

    // A PDF that cannot be read fails its entry with the reason and sends nothing.
    const TRecognitionResult failed = RecognizeFile(TRecognitionInput{broken, 1}, engine, {}, {});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, U("無法讀取此PDF檔案，檔案可能已損毀"));
    // The count still being 2 shows that the broken PDF produced no request.
    EXPECT_EQ(server.Requests().size(), 2u);
}
