/*
 * Exercises the knowledge-service client: loading and checking the knowledge tree, falling back
 * from the secure to the plain address, setting up the base with its classifications, and
 * uploading documents. SetUp applies the shared sandbox and keeps its process values, and TearDown
 * clears the test defaults, so each test starts from the same values. Canned loopback servers
 * answer every POST with one fixed status and body, which drives the client's error paths. Their
 * recorded requests let tests compare the exact bodies and headers sent, and log checks read the
 * log file written today.
 */
#include "services/HeaderString.h"
#include "services/KnowledgeService.h"

#include "core/Log.h"
#include "tests/services/ServiceSandbox.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <httplib.h>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;
using testsupport::LoopbackServer;

namespace {

class KnowledgeServiceTest : public ::testing::Test {
protected:
    // Apply returns the process values the sandbox set, so the helpers below read the addresses,
    // token and app from one place.
    void SetUp() override { values = SharedSandbox::Get().Apply(); }
    // Resets the test defaults to an empty map after each test, so settings applied during one
    // test do not reach the next.
    void TearDown() override { SetDefaultsForTests({}); }
    QString TodayLog()
    {
        // Reads the log file at the path LogFilePath builds for the current time; a file that
        // cannot be opened gives empty text, so contains checks fail and not-contains checks pass.
        QFile f(LogFilePath(U("Kovamind"), U("D"), QDateTime::currentDateTime()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    TKnowledgeUploadContext UploadContext()
    {
        // Builds a context aimed at the sandbox's upload address with its token and auth app plus
        // fixed base and classification values; tests copy it and change one field at a time.
        TKnowledgeUploadContext c;
        c.uploadURL = values.FiloraKMOFileUpload;
        c.token = values.Token;
        c.authApp = values.KBSAuthApp;
        c.appId = U("KOVA-SANDBOX");
        c.baseNo = U("KB001");
        c.classificationNo = U("SALES-QUOTE");
        c.classificationName = U("報價單助手");
        // The api-key test relies on this exact value being accepted by the sandbox.
        c.apiKey = KnowledgeApiKey();
        return c;
    }
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        // Writes into the folder held by the fixture's ProgramFolderScope and returns the full
        // path for the upload calls.
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    testsupport::ProgramFolderScope folder;
    TProcessValues values;
};

// Registers one route that answers every POST to any path with the given status and JSON body,
// then starts the server.
void Canned(LoopbackServer &server, int status, const std::string &body)
{
    server.Route("POST", ".*", [status, body](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body, "application/json");
    });
    server.Start();
}

} // namespace

// Uses the sandbox's tree service: the good token passes, an unknown token and an empty one fail,
// the empty one with a hint, and a different auth app fails even with the good token.
TEST_F(KnowledgeServiceTest, TreeAndTokenCheckAgainstTheService)
{
    const auto tree = ParseJson(LoadKnowledgeTree(values));
    ASSERT_TRUE(tree && tree->is_object());
    EXPECT_EQ((*tree)["status"], 200);
    const ojson *bases = JsonAtPath(*tree, U("response.data.knowledge_base_info"));
    ASSERT_TRUE(bases && bases->size() >= 2);
    EXPECT_EQ((*bases)[0]["base_name"], "業務知識庫");
    EXPECT_EQ((*bases)[0]["base_content"].size(), 2u);
    EXPECT_EQ((*tree)["profile"]["userName"], "林雅婷");

    EXPECT_TRUE(CheckKnowledgeToken(values, values.Token));
    EXPECT_FALSE(CheckKnowledgeToken(values, U("00000000-0000-0000-0000-000000000000")));
    QString hint;
    EXPECT_FALSE(CheckKnowledgeToken(values, QString(), &hint));
    EXPECT_EQ(hint, U("找不到啟用碼"));
    TProcessValues wrongApp = values;
    wrongApp.KBSAuthApp = U("someone-else");
    EXPECT_FALSE(CheckKnowledgeToken(wrongApp, values.Token));
    EXPECT_TRUE(GetKnowledgeTree(U("Other"), KnowledgeTreeHeaders(values), KnowledgeTreeBody()).isEmpty());
}

// The secure base points at a port where nothing listens, so the load fails, logs code 600,
// retries once on the plain address and logs code 641 with the answer; the token must not appear
// in the log.
TEST_F(KnowledgeServiceTest, UnreachableSecureAddressIsLoggedAndThePlainOneTriedOnce)
{
    // The site turned the plain retry on.
    SharedSandbox::Get().Apply(
        {{U("KnowledgeServiceSecureBase"), U("http://127.0.0.1:1")}, {U("PlainRetry"), U("1")}});
    const QString answer = LoadKnowledgeTree(values);
    EXPECT_TRUE(answer.contains(U("\"status\":200")));
    const QString log = TodayLog();
    EXPECT_TRUE(log.contains(U("[600]從雲端取知識清單有些問題：")));
    EXPECT_TRUE(log.contains(U("[641]從雲端取知識清單：0===")));
    EXPECT_FALSE(log.contains(values.Token));

    LoopbackServer empty;
    // Here the secure server answers 200 with an empty body. It sees exactly one request, the load
    // returns empty text, and no [623] line is written.
    Canned(empty, 200, "");
    SharedSandbox::Get().Apply({{U("KnowledgeServiceSecureBase"), empty.Url(QString())},
                                {U("KnowledgeServicePlainBase"), U("http://127.0.0.1:1")},
                                {U("PlainRetry"), U("1")}});
    EXPECT_TRUE(LoadKnowledgeTree(values).isEmpty());
    const auto seen = servicetest::SeenAtLeast(empty, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(TodayLog().contains(U("[623]")));
    // The recorded body is the tree query template with empty search and base id, spacing
    // included, so any change to the template fails here.
    EXPECT_EQ(seen[0].body, "{  \"search_info\":\"\", \"base_id\":\"\" } ");
}

// On the first call the sandbox has no base of that name, so set-up creates it and sends its
// classifications; the tree then lists four classifications under it.
TEST_F(KnowledgeServiceTest, SetUpCreatesTheERPBaseOnceWithItsClassifications)
{
    TKnowledgeSetUpResult r = SetUpKnowledgeBase(values);
    EXPECT_TRUE(r.queried);
    EXPECT_TRUE(r.baseMissing);
    EXPECT_TRUE(r.baseCreated);
    EXPECT_FALSE(r.baseId.isEmpty());
    EXPECT_TRUE(r.classificationsSent);
    const auto tree = ParseJson(LoadKnowledgeTree(values));
    ASSERT_TRUE(tree);
    bool found = false;
    for (const ojson &base : (*tree)["response"]["data"]["knowledge_base_info"]) {
        if (base["base_name"] != "BRERP")
            continue;
        found = true;
        ASSERT_EQ(base["base_content"].size(), 4u);
        EXPECT_EQ(base["base_content"][1]["classification_name"], "生單助理");
        EXPECT_EQ(base["base_content"][1]["classification_no"], "打單好幫手");
    }
    EXPECT_TRUE(found);

    // Repeating the set-up finds the base, so no second base is created.
    r = SetUpKnowledgeBase(values); // the base exists now
    EXPECT_TRUE(r.queried);
    EXPECT_FALSE(r.baseMissing);
    EXPECT_FALSE(r.baseCreated);
}

// The create answer's knowledge_base_info has no id, so baseId stays empty and no classification
// request follows; the server sees only the query and the create.
TEST_F(KnowledgeServiceTest, CreationAnswerWithoutBaseIdCreatesNoClassifications)
{
    LoopbackServer server;
    server.Route("POST", ".*/base/info/get", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"status":200,"response":{"data":{}}})", "application/json");
    });
    server.Route(
        "POST", ".*/knowledge/base/info/create", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":200,"response":{"data":{"knowledge_base_info":{"name":"x"}}}})",
                            "application/json");
        });
    server.Start();
    SharedSandbox::Get().Apply({{U("KnowledgeServiceSecureBase"), server.Url(QString())}});
    const TKnowledgeSetUpResult r = SetUpKnowledgeBase(values);
    EXPECT_TRUE(r.baseCreated);
    EXPECT_TRUE(r.baseId.isEmpty());
    EXPECT_FALSE(r.classificationsSent);
    auto seen = servicetest::SeenAtLeast(server, 2);
    ASSERT_EQ(seen.size(), 2u);
    // Requests are recorded as their connections finish: put the query first.
    if (seen[0].path.find("/base/info/get") == std::string::npos)
        std::swap(seen[0], seen[1]);
    // The query searches by base name and carries the zh-TW language header; the create carries
    // none, and its body keeps the template's fixed spacing between base_no and base_name.
    EXPECT_EQ(seen[0].body, "{\"search_content\":\"BRERP\"}");
    EXPECT_EQ(seen[0].header("Accept-Language"), "zh-TW");
    EXPECT_EQ(seen[1].header("Accept-Language"), "");
    EXPECT_NE(seen[1].body.find("\"base_no\":\"ERP001\",    \"base_name\":\"BRERP\""), std::string::npos);
}

// The stored file number is the ERP prefix, then DOC000001, 0001, KOVA01 and the file name joined
// by -->, then a time stamp; only the prefix is compared because the stamp changes.
TEST_F(KnowledgeServiceTest, UploadStoresTheDocumentWithItsERPFileNumber)
{
    const QString path = WriteFile(U("訂購單.txt"), QByteArray("大同精密 訂購單 PO-88017"));
    QString error;
    ASSERT_TRUE(UploadKnowledgeFile(UploadContext(), path, U("DOC000001"), error, U("訂購單_DOC000001.txt"),
                                    U("KOVA01"), U("0001")))
        << error.toStdString();
    const ojson files = SharedSandbox::Get().View(U("/sandbox/knowledge/files"));
    ASSERT_TRUE(files.is_array() && !files.empty());
    const QString fileNo = JsonValueText(files.back()["file_no"]);
    EXPECT_TRUE(fileNo.startsWith(U("ERP-->DOC000001-->0001-->KOVA01-->訂購單_DOC000001.txt-->")))
        << fileNo.toStdString();
    EXPECT_EQ(files.back()["file_name"], "訂購單_DOC000001.txt");

    // A local file has no file number; a bad token comes back as the service's refusal.
    TKnowledgeUploadContext bad = UploadContext();
    bad.token = U("bad-token");
    // With no document number and no revision the upload still succeeds, and the stored file_no is
    // empty, as KnowledgeFileNumber gives no number when the revision is empty.
    EXPECT_TRUE(
        UploadKnowledgeFile(UploadContext(), path, QString(), error, U("訂購單.txt"), QString(), QString()));
    EXPECT_EQ(JsonValueText(SharedSandbox::Get().View(U("/sandbox/knowledge/files")).back()["file_no"]),
              QString());
    // The changed token is refused by the service, a path that does not exist fails too, and error
    // holds text after the failures.
    EXPECT_FALSE(UploadKnowledgeFile(bad, path, QString(), error, U("訂購單.txt"), QString(), QString()));
    EXPECT_FALSE(UploadKnowledgeFile(UploadContext(), folder.path() + U("/missing.txt"), QString(), error,
                                     U("m"), QString(), QString()));
    EXPECT_FALSE(error.isEmpty());
}

// Each row changes only the api key, and only the exact key passes, so the key must be sent
// without being encoded again, shortened or padded.
TEST_F(KnowledgeServiceTest, TheServiceChecksTheApiKeyAsEachCallSendsIt)
{
    // The upload must carry the exact key.
    const QString path = WriteFile(U("key.txt"), QByteArray("x"));
    const QString key = KnowledgeApiKey();
    // The key holds '+' and '/', which percent-encoding changes, so the twice-encoded row really
    // differs from the exact key.
    ASSERT_TRUE(key.contains(QLatin1Char('+')) && key.contains(QLatin1Char('/')));
    const struct {
        const char *name;
        QString apiKey;
        bool ok;
    } uploads[] = {
        {"exact", key, true},
        {"empty", QString(), false},
        {"encoded twice", QString::fromLatin1(EncodeHeaderToken(QString::fromLatin1(EncodeHeaderToken(key)))),
         false},
        {"one character short", key.chopped(1), false},
        {"trailing blank", key + U(" x"), false},
    };
    for (const auto &c : uploads) {
        TKnowledgeUploadContext context = UploadContext();
        context.apiKey = c.apiKey;
        QString error;
        EXPECT_EQ(UploadKnowledgeFile(context, path, QString(), error, U("key.txt"), QString(), QString()),
                  c.ok)
            << c.name << " " << error.toStdString();
    }

    // The tree call writes its headers in the header-string form (percent-encoded); a wrong key
    // is refused there too.
    SharedSandbox::Get().Apply({{U("KnowledgeApiKey"), key.chopped(1)}});
    // With the sandbox's key one character short, the tree load returns the service's 403 answer
    // as text rather than empty text.
    const auto refused = ParseJson(LoadKnowledgeTree(values));
    ASSERT_TRUE(refused && refused->is_object());
    EXPECT_EQ((*refused)["status"], 403);
    EXPECT_EQ((*refused)["message"], "API 金鑰錯誤");
}

// Success needs response.success to be true, or a body that is not a JSON object. Otherwise the
// error is the inner message, then the top-level message, then a default text; a top-level status
// other than 200 is appended in full-width brackets, and an HTTP 500 gives its status line.
TEST_F(KnowledgeServiceTest, UploadAnswersAndTheMultipartForm)
{
    const QString path = WriteFile(U("a.txt"), QByteArray("hello"));
    const struct {
        int status;
        const char *body;
        bool ok;
        const char *error;
    } cases[] = {
        {200, R"({"response":{"success":true}})", true, ""},
        {200, R"({"response":{"success":false,"message":"分類不存在"}})", false, "分類不存在"},
        {200, R"({"response":{"success":null}})", false, "知識服務未接受上傳，沒有說明原因"},
        {200, R"({"status":200})", false, "知識服務未接受上傳，沒有說明原因"},
        // A refusal of the call itself: status and message at the top level, no "response".
        {200, R"({"status":403,"message":"應用程式身分驗證失敗","response":null})", false,
         "應用程式身分驗證失敗（403）"},
        {200, R"({"status":401,"message":"token 無效或已過期"})", false, "token 無效或已過期（401）"},
        {200, R"({"status":500})", false, "知識服務未接受上傳，沒有說明原因（500）"},
        {200, R"({"message":"外層","response":{"success":false,"message":"內層"}})", false, "內層"},
        {200, "uploaded", true, ""},
        {200, "[1]", true, ""},
        {500, R"({"response":{"success":true}})", false, "HTTP/1.1 500 Internal Server Error"},
    };
    // A fresh server for each row, so each upload sees only that row's canned answer.
    for (const auto &c : cases) {
        LoopbackServer server;
        Canned(server, c.status, c.body);
        TKnowledgeUploadContext context = UploadContext();
        context.uploadURL = server.Url(U("/upload"));
        QString error;
        EXPECT_EQ(UploadKnowledgeFile(context, path, QString(), error, U("a.txt"), QString(), QString()),
                  c.ok)
            << c.body;
        EXPECT_EQ(error, U(c.error)) << c.body;
    }

    // The raw capture server keeps the exact request bytes, so the headers and multipart parts can
    // be checked as written.
    testsupport::RawCaptureServer raw(R"({"response":{"success":true}})");
    TKnowledgeUploadContext context = UploadContext();
    context.uploadURL = raw.Url(U("/upload"));
    // Quotes in the classification name and file name must survive when extend_info is parsed
    // back, so the description has to escape them.
    context.classificationName = U("報價\"單\"");
    QString error;
    EXPECT_TRUE(UploadKnowledgeFile(context, path, U("D1"), error, U("名\"稱.txt"), U("KOVA01"), U("0001")));
    const std::string head = raw.Head();
    const std::string body = raw.Body();
    EXPECT_NE(head.find("token: " + values.Token.toStdString()), std::string::npos);
    EXPECT_NE(head.find("Accept-Language: zh-TW"), std::string::npos);
    EXPECT_NE(body.find("name=\"dw_file\"; filename=\"a.txt\"\r\nContent-Type: multipart/form-data\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\nhello"),
              std::string::npos)
        << body;
    // The extend_info value runs from the blank line after its part headers to the next boundary
    // line; it is cut out and parsed as JSON.
    const size_t infoAt = body.find("name=\"extend_info\"");
    ASSERT_NE(infoAt, std::string::npos);
    const size_t start = body.find("\r\n\r\n", infoAt) + 4;
    const size_t end = body.find("\r\n--", start);
    const auto info = ParseJson(QByteArray::fromStdString(body.substr(start, end - start)));
    ASSERT_TRUE(info && info->is_object()) << body.substr(start, end - start);
    EXPECT_EQ((*info)["file_name"], "名\"稱.txt");
    EXPECT_EQ((*info)["classification_info"][0]["classification_name"], "報價\"單\"");
    EXPECT_EQ((*info)["data_info"]["DocID"], "D1");
    EXPECT_NE(body.find("charset=UTF-8"), std::string::npos);
}

// The description is a fixed text template with each value put in as given, whitespace included,
// so any change to the template's spacing fails this comparison.
TEST(KnowledgeDescription, PlainValuesGiveTheExactTemplate)
{
    TKnowledgeUploadContext c;
    c.appId = U("A");
    c.baseNo = U("B");
    c.classificationNo = U("C");
    c.classificationName = U("N");
    EXPECT_EQ(KnowledgeUploadDescription(c, U("F"), U("f.txt"), U("D"), U("R")),
              U("{ \"app_id\":\"A\", \"base_no\":\"B\",\"classification_info\":         [           { "
                "\"parent_node_no\": \"\",             \"classification_no\": \"C\",             "
                "\"classification_name\": \"N\" }         ], \"classification_no\":\"C\", \"file_no\":\"F\", "
                "\"file_name\":\"f.txt\", \"data_info\":     {\"DocID\":\"D\",      \"Revision\":\"R\"}, "
                "\"file_storage_type\":\"cloud\", \"file_cache_period\":1 } "));
    // 09:05:07 on 2024-08-15 becomes 20240815090507 at the end of the file number; with an empty
    // revision there is no file number at all.
    const QDateTime when(QDate(2024, 8, 15), QTime(9, 5, 7));
    EXPECT_EQ(KnowledgeFileNumber(U("D"), U("R"), U("C"), U("f.txt"), when),
              U("ERP-->D-->R-->C-->f.txt-->20240815090507"));
    EXPECT_TRUE(KnowledgeFileNumber(U("D"), QString(), U("C"), U("f.txt"), when).isEmpty());
    EXPECT_EQ(BuiltInAssistantTable()[4].Number, QString());
    EXPECT_EQ(BuiltInAssistantTable()[3].Name, U("流程助手"));
}

// Parsing the result checks both that each field holds its own value and that the text stays valid
// JSON.
TEST(KnowledgeDescription, AValueNamingAPlaceholderStaysAsItIs)
{
    // A file or classification named like a placeholder must not take another field's value.
    TKnowledgeUploadContext c;
    c.appId = U("%%BaseNo%%");
    c.baseNo = U("B");
    c.classificationNo = U("C");
    c.classificationName = U("%%FileName%%");
    const auto info = ParseJson(
        KnowledgeUploadDescription(c, U("%%Revision%%"), U("%%DicID%%.pdf"), U("D1"), U("0001")).toUtf8());
    ASSERT_TRUE(info && info->is_object());
    EXPECT_EQ((*info)["app_id"], "%%BaseNo%%");
    EXPECT_EQ((*info)["base_no"], "B");
    EXPECT_EQ((*info)["classification_info"][0]["classification_name"], "%%FileName%%");
    EXPECT_EQ((*info)["file_no"], "%%Revision%%");
    EXPECT_EQ((*info)["file_name"], "%%DicID%%.pdf");
    EXPECT_EQ((*info)["data_info"]["DocID"], "D1");
    EXPECT_EQ((*info)["data_info"]["Revision"], "0001");
}

// Each redirect from the upload address is a failure with a redirect message, except a 307 to the
// same host, where the POST is repeated with the file. Every redirect to the other host, and a 302
// or 303 to the same host, sends nothing further.
TEST_F(KnowledgeServiceTest, AnUploadAnsweredWithARedirectIsAFailure)
{
    const QString path = WriteFile(U("moved.txt"), QByteArray("contents of the document"));
    // Another host: a sign-in page for a GET, and it would accept the upload itself.
    LoopbackServer other;
    other.Route("GET", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html>please sign in</html>", "text/html");
    });
    other.Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"response":{"success":true}})", "application/json");
    });
    other.Start();
    const struct {
        int status;
        bool sameHost;
        bool ok;
    } cases[] = {
        {301, false, false}, {302, false, false}, {303, false, false}, {307, false, false},
        {308, false, false}, {302, true, false},  {303, true, false},  {307, true, true},
    };
    for (const auto &c : cases) {
        LoopbackServer moved;
        // Same-host rows redirect to a relative path, and other-host rows to the other server's
        // full address.
        const std::string target =
            c.sameHost ? std::string("/upload-here") : other.Url(U("/upload-here")).toStdString();
        const int status = c.status;
        moved.Route("POST", "/upload", [target, status](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(target, status);
        });
        moved.Route("GET", "/upload-here", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html>please sign in</html>", "text/html");
        });
        moved.Route("POST", "/upload-here", [](const httplib::Request &req, httplib::Response &res) {
            // Success is answered only if the repeated POST still carries the dw_file part, so a
            // 307 that dropped the file would fail.
            res.set_content(req.has_file("dw_file") ? R"({"response":{"success":true}})"
                                                    : R"({"response":{"success":false}})",
                            "application/json");
        });
        moved.Start();
        TKnowledgeUploadContext context = UploadContext();
        context.uploadURL = moved.Url(U("/upload"));
        QString error;
        EXPECT_EQ(UploadKnowledgeFile(context, path, QString(), error, U("moved.txt"), QString(), QString()),
                  c.ok)
            << c.status << (c.sameHost ? " same host" : " other host");
        // The message names the status, for example HTTP 302 for the 302 row.
        EXPECT_EQ(error,
                  c.ok ? QString()
                       : U("服務回應轉址（HTTP ") + QString::number(c.status) + U("），資料未送到新位址"))
            << c.status;
        // Only a 307 to the same host sends the document on; nothing goes to the other host.
        EXPECT_EQ(servicetest::SeenAtLeast(moved, c.ok ? 2 : 1).size(), c.ok ? 2u : 1u) << c.status;
    }
    // Across all rows the other host received nothing, neither a sign-in GET nor a POST.
    EXPECT_TRUE(other.Requests().empty());
}
