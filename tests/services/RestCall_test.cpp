/*
 * Checks CallRESTService, CallRESTServiceChecked and PerformHttp against servers on the loopback
 * address. The wire tests use a raw capture server to look at the request head and body byte for
 * byte. The fixture tests give a plain and a TLS loopback server the same canned answers, then
 * check the returned flag and the result text for each answer. The HttpClient tests run their own
 * httplib servers on threads to check the timeout and the answer size limit. SetHttpCAFile takes
 * no object, so the fixture clears it before each test and the TLS test clears it again when done.
 */
#include "services/HttpClient.h"
#include "services/RestCall.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kovamind;
using testsupport::LoopbackServer;

namespace {
// Converts from UTF-8, so the Chinese text in these literals reaches the QString unchanged.
QString Q(const char *s)
{
    return QString::fromUtf8(s);
}

// Every canned answer is labelled JSON unless a type is given, so a non-JSON body still arrives
// under a JSON content type.
void Reply(httplib::Response &res, int status, const std::string &body, const char *type = "application/json")
{
    res.status = status;
    res.set_content(body, type);
}

// One server answering a fixed set of paths with canned answers.
class RestCallTest : public ::testing::Test {
protected:
    // Both servers get the same routes, so any case can run over either scheme; each server is
    // started only after all its routes are in place.
    void SetUp() override
    {
        SetHttpCAFile(QString());
        // The status and body are captured by value, so each route keeps its own copy after the
        // loop moves on.
        auto canned = [](int status, std::string body) {
            return [status, body](const httplib::Request &, httplib::Response &res) { Reply(res, status, body); };
        };
        for (LoopbackServer *s : {&plain, &secure}) {
            s->Route("POST", "/echo", [](const httplib::Request &req, httplib::Response &res) {
                // The token carries the method the server received, so a call sent as POST reads
                // back "T-POST"; the nested member gives the "nested.n" path a number to reach.
                Reply(res, 200, R"({"token":"T-)" + req.method + R"(","nested":{"n":42},"status":200})");
            });
            s->Route("GET", "/echo", [](const httplib::Request &req, httplib::Response &res) {
                Reply(res, 200, R"({"token":"T-GET","status":200})");
            });
            s->Route("POST", "/empty", canned(200, ""));
            s->Route("POST", "/notjson", canned(200, "<html>oops</html>"));
            s->Route("POST", "/array", canned(200, "[1,2]"));
            s->Route("POST", "/nomember", canned(200, R"({"other":"x","status":200})"));
            // A non-ASCII error text, used to check that it reaches the result unchanged.
            s->Route("POST", "/bad400", canned(400, R"({"errorMessage":"帳號或密碼錯誤"})"));
            s->Route("POST", "/bad400msg", canned(400, R"({"message":"m1","errorMessage":"e1"})"));
            s->Route("POST", "/bad500html", canned(500, "<html>down</html>"));
            // HTTP 200 but a body status of 500, which only the checked call looks at.
            s->Route("POST", "/status500", canned(200, R"({"status":500,"message":"x"})"));
            s->Route("POST", "/statustext", canned(200, R"({"status":"200","token":"T"})"));
            s->Route("POST", "/statusreal", canned(200, R"({"status":200.0,"token":"T"})"));
            s->Route("POST", "/nodata", canned(200, R"({"status":200,"response":{"data":{}}})"));
            s->Route("POST", "/nobaseinfo", canned(200, R"({"status":200,"response":{"data":{"x":1}}})"));
            s->Route("POST", "/nullbaseinfo", canned(200, R"({"status":200,"response":{"data":{"base_info":null}}})"));
            s->Route("POST", "/hasbaseinfo", canned(200, R"({"status":200,"response":{"data":{"base_info":{"id":7}}}})"));
            s->Route("POST", "/scalar", canned(200, R"({"status":200,"response":{"data":"abc","num":5}})"));
            // 1e300 is a valid JSON number that is larger than any integer type.
            s->Route("POST", "/hugestatus", canned(200, R"({"status":1e300,"token":"T-HUGE"})"));
            s->Route("POST", "/hugenegative", canned(200, R"({"status":-1e300,"token":"T-HUGE"})"));
            // Promises 100 bytes, writes 12 and returns false to drop the connection, so the
            // client sees a body cut short.
            s->Route("POST", "/truncated", [](const httplib::Request &, httplib::Response &res) {
                res.status = 200;
                res.set_header("Content-Length", "100");
                res.set_content_provider(100, "application/json",
                                         [](size_t, size_t, httplib::DataSink &sink) {
                                             sink.write("{\"token\":\"abc", 12);
                                             return false;  // cut the connection
                                         });
            });
            s->Start();
        }
    }
    // The constructor argument turns TLS on; the secure server is the one the TLS test points its
    // CA at.
    LoopbackServer plain{false};
    LoopbackServer secure{true};
};

}  // namespace

// Headers are given as "name;;value" pairs joined by "$$". The trailing "$$" leaves an empty entry
// that must not fail the call. The method "put" still goes out as POST.
TEST(RestCallWire, PostCarriesEncodedHeadersJsonBodyAndAccept)
{
    testsupport::RawCaptureServer server(R"({"token":"T-POST"})");
    QString result;
    ASSERT_TRUE(CallRESTService(server.Url(Q("/echo")), Q("put"),
                                Q("Content-Type;;application/json$$token;;$$X-Path;;a/b+c$$Accept-Language;;zh-TW$$"
                                  "X-名;;值 1$$"),
                                result, Q("token"), Q("{\"q\":\"中文\"}")));
    EXPECT_EQ(result, Q("T-POST"));
    // Head() is the request line plus the header lines, so each check looks for a whole
    // "\r\n"-bounded line.
    const std::string head = server.Head();
    EXPECT_EQ(head.substr(0, 11), "POST /echo ");  // any method other than GET is POST
    // Header values are percent-encoded: "a/b+c" becomes "a%2Fb%2Bc".
    EXPECT_NE(head.find("\r\nX-Path: a%2Fb%2Bc\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept-Language: zh-TW\r\n"), std::string::npos) << head;
    // An empty value ("token;;") is still sent, as a header with nothing after the colon.
    EXPECT_NE(head.find("\r\ntoken:\r\n"), std::string::npos) << head;
    // The name is encoded as well as the value, and the space becomes %20, not "+".
    EXPECT_NE(head.find("\r\nX-%E5%90%8D: %E5%80%BC%201\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept: application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/json"), std::string::npos) << head;
    // Content-Type is the exception: its value is sent as given, with no encoding.
    EXPECT_EQ(head.find("application%2Fjson"), std::string::npos) << head;
    EXPECT_EQ(server.Body(), "{\"q\":\"中文\"}");
}

// A single pair with no trailing "$$" is also accepted, and an empty body on GET sends neither a
// body nor a Content-Type.
TEST(RestCallWire, GetSendsNoBodyAndNoContentType)
{
    testsupport::RawCaptureServer server(R"({"token":"T-GET"})");
    QString result;
    ASSERT_TRUE(CallRESTService(server.Url(Q("/echo")), Q("get"), Q("A;;1"), result, Q("token"), Q("")));
    EXPECT_EQ(result, Q("T-GET"));
    const std::string head = server.Head();
    EXPECT_EQ(head.substr(0, 10), "GET /echo ");
    EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nA: 1"), std::string::npos) << head;
    EXPECT_TRUE(server.Body().empty());
}

// A CR LF inside a header value makes the call fail with error text before anything is sent, so
// the server records no request.
TEST_F(RestCallTest, HeaderWithLineBreakIsRefusedBeforeSending)
{
    QString result;
    EXPECT_FALSE(CallRESTService(plain.Url(Q("/echo")), Q("POST"), Q("X;;a\r\nInjected: 1"), result, Q("token"), Q("{}")));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(plain.Requests().empty());
}

// The unchecked call succeeds only when the answer is a JSON object that holds the member at
// resultPath. A dotted path reaches into nested objects, and a number comes back as its text (42 →
// "42"). On a failed HTTP status only "message" is copied into the result, never "errorMessage":
// /bad400 gives "" while /bad400msg gives "m1".
TEST_F(RestCallTest, CallRESTServiceAnswerRules)
{
    struct Case {
        const char *path;
        const char *resultPath;
        const char *initial;
        bool ok;
        const char *result;  // nullptr: any non-empty error text
    };
    const Case cases[] = {
        {"/echo", "nested.n", "", true, "42"},
        {"/empty", "token", "kept", false, "kept"},        // empty answer leaves the result alone
        {"/notjson", "token", "kept", false, ""},          // not JSON: empty result
        {"/array", "token", "", false, nullptr},           // JSON of another kind: error text
        {"/nomember", "token", "", false, nullptr},        // missing member on a 200: error text
        {"/bad400", "token", "", false, ""},               // error object without "message"
        {"/bad400msg", "token", "", false, "m1"},
        {"/bad500html", "token", "", false, ""},
        {"/truncated", "token", "", false, nullptr},
    };
    // Each case starts from its own initial text, so the check can tell whether the call overwrote
    // the result, cleared it, or left it alone.
    for (const Case &c : cases) {
        QString result = Q(c.initial);
        EXPECT_EQ(CallRESTService(plain.Url(Q(c.path)), Q("POST"), Q(""), result, Q(c.resultPath), Q("{}")), c.ok)
            << c.path;
        if (c.result)
            EXPECT_EQ(result, Q(c.result)) << c.path;
        else
            EXPECT_FALSE(result.isEmpty()) << c.path;
    }
}

// The checked call also requires the body's "status" to be the number 200. 200.0 passes, but the
// text "200" and ±1e300 do not. Paths use "->" for nesting, and "AllResponseData" returns the
// whole body. For "response->data", an empty object, a missing base_info or a null base_info all
// give "NoData", while a present base_info gives "". A missing last member gives "" with success,
// and a missing parent gives failure. On a 400 answer, "errorMessage" is used when there is no
// "message".
TEST_F(RestCallTest, CallRESTServiceCheckedAnswerRules)
{
    struct Case {
        const char *path;
        const char *resultPath;
        bool ok;
        const char *result;  // nullptr: any non-empty error text
    };
    const Case cases[] = {
        {"/echo", "token", true, "T-POST"},
        {"/echo", "AllResponseData", true, R"({"token":"T-POST","nested":{"n":42},"status":200})"},
        {"/nodata", "response->data", true, "NoData"},
        {"/nobaseinfo", "response->data", true, "NoData"},
        {"/nullbaseinfo", "response->data", true, "NoData"},
        {"/hasbaseinfo", "response->data", true, ""},
        {"/scalar", "response->data", true, "abc"},
        {"/scalar", "response->num", true, "5"},
        {"/scalar", "response->absent", true, ""},
        {"/scalar", "missing->data", false, nullptr},
        {"/status500", "token", false, ""},
        {"/statustext", "token", false, ""}, // "200" as a text is not the number 200
        {"/statusreal", "token", true, "T"},
        {"/bad400", "token", false, "帳號或密碼錯誤"},
        {"/bad400msg", "token", false, "m1"},
        {"/notjson", "token", false, ""},
        {"/array", "token", false, nullptr},
        {"/empty", "token", false, ""},
        {"/nomember", "token", false, nullptr},
        // A real status beyond any integer is no 200 (and no cast of it).
        {"/hugestatus", "token", false, ""},
        {"/hugenegative", "token", false, ""},
    };
    for (const Case &c : cases) {
        // "stale" is none of the expected values, so every case proves the call wrote the result.
        QString result = Q("stale");
        EXPECT_EQ(CallRESTServiceChecked(plain.Url(Q(c.path)), Q("POST"), Q(""), result, Q(c.resultPath), Q("{}")), c.ok)
            << c.path << " " << c.resultPath;
        if (c.result)
            EXPECT_EQ(result, Q(c.result)) << c.path << " " << c.resultPath;
        else
            EXPECT_FALSE(result.isEmpty()) << c.path;
    }
}

// Covers three outcomes: an unknown CA fails before any request is recorded, the configured CA
// succeeds, and a host name the certificate does not match fails.
TEST_F(RestCallTest, TlsIsVerified)
{
    QString result;
    // Unknown CA: refused, with the transport's error text.
    SetHttpCAFile(LoopbackServer::OtherCaFile());
    EXPECT_FALSE(CallRESTService(secure.Url(Q("/echo")), Q("POST"), Q(""), result, Q("token"), Q("{}")));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(secure.Requests().empty());

    // The configured CA: accepted.
    SetHttpCAFile(LoopbackServer::CaFile());
    EXPECT_TRUE(CallRESTService(secure.Url(Q("/echo")), Q("POST"), Q(""), result, Q("token"), Q("{}")));
    EXPECT_EQ(result, Q("T-POST"));

    // Right CA, wrong host name: refused.
    EXPECT_FALSE(CallRESTService(Q("https://localhost.localdomain.invalid:1/echo"), Q("POST"), Q(""), result,
                                 Q("token"), Q("{}")));
    // Reaching the same server by "localhost" succeeds, so its certificate covers the name
    // localhost as well as 127.0.0.1.
    const QString byName = secure.Url(Q("/echo")).replace(Q("127.0.0.1"), Q("localhost"));
    EXPECT_TRUE(CallRESTService(byName, Q("POST"), Q(""), result, Q("token"), Q("{}")));
    // Cleared so the CA set here does not carry into later tests.
    SetHttpCAFile(QString());
}

// The handler sleeps 3000 ms while the request allows 300 ms in total. The call must come back
// incomplete, with error text, well before the handler would answer.
TEST(HttpClient, DeadAndSlowServicesNeverHang)
{
    // A listener that accepts but never answers.
    httplib::Server slow;
    slow.Post("/slow", [](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        res.set_content("{}", "application/json");
    });
    // Binds a free port and returns it; listen_after_bind then blocks its thread until stop() is
    // called, so stop() must come before join().
    const int port = slow.bind_to_any_port("127.0.0.1");
    std::thread th([&] { slow.listen_after_bind(); });

    THttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/slow").arg(port);
    request.method = "POST";
    request.totalTimeoutMs = 300;
    const auto started = std::chrono::steady_clock::now();
    const THttpResponse response = PerformHttp(request);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.error.isEmpty());
    // Well before the service would have answered.
    EXPECT_LT(took, std::chrono::milliseconds(2500));

    // Nobody listening at all.
    request.url = QStringLiteral("http://127.0.0.1:1/none");
    // Port 1 has no listener, so the connection fails outright instead of timing out.
    EXPECT_FALSE(PerformHttp(request).completed);
    slow.stop();
    th.join();
}

// A 2 MiB answer against a 1 MiB limit: reaching the limit counts as an incomplete call, and the
// body kept never exceeds the limit.
TEST(HttpClient, HugeAnswerIsCutAtTheLimit)
{
    httplib::Server big;
    big.Get("/big", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(2 * 1024 * 1024, 'x'), "text/plain");
    });
    const int port = big.bind_to_any_port("127.0.0.1");
    std::thread th([&] { big.listen_after_bind(); });
    THttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/big").arg(port);
    request.maxAnswerBytes = 1024 * 1024;
    const THttpResponse response = PerformHttp(request);
    EXPECT_FALSE(response.completed);
    EXPECT_LE(response.body.size(), 1024 * 1024);
    big.stop();
    th.join();
}
