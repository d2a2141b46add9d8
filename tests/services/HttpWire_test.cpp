/*
 * Tests what PerformHttp puts on the wire and which redirects it follows, against local servers
 * from the test support code. LoopbackServer routes handlers and records each request, while
 * RawCaptureServer keeps the raw head and body of one request. HTTPS servers are reached under the
 * name localhost with the test CA file. The cases cover the offered protocol, Content-Type and
 * Content-Length, redirect following, dropping secret headers on a change of host, and keeping the
 * method of a request that sends data.
 */
#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace kovamind;
using testsupport::LoopbackServer;
using testsupport::RawCaptureServer;

namespace {

// Looking for "\r\n" + name + ":" matches only the start of a header line, never the request line,
// and is case-sensitive. The result is the whole line without its CRLF, for example
// "Content-Length: 7", or "(none)" when absent.
std::string HeaderLine(const std::string &head, const std::string &name)
{
    const std::string key = "\r\n" + name + ":";
    const size_t at = head.find(key);
    if (at == std::string::npos)
        return "(none)";
    const size_t end = head.find("\r\n", at + 2);
    return head.substr(at + 2, end - at - 2);
}

} // namespace

// The client must offer only "http/1.1", and the 404's reason phrase must arrive in statusText.
TEST(HttpWire, HttpsSpeaksHttp11SoTheReasonPhraseArrives)
{
    LoopbackServer secure(true);
    secure.Route("POST", "/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content(R"({"message":"no"})", "application/json");
    });
    secure.Start();
    THttpRequest request;
    request.url = secure.Url(QStringLiteral("/missing"))
                      .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    request.method = "POST";
    request.caFile = LoopbackServer::CaFile();
    const THttpResponse response = PerformHttp(request);
    ASSERT_TRUE(response.completed) << response.error.toStdString();
    EXPECT_EQ(secure.OfferedProtocols(), "http/1.1");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.statusText, QStringLiteral("Not Found"));
}

// No Content-Type is added unless the caller names one, even with a body. A POST without a body
// still sends "Content-Length: 0", while a GET sends neither header.
TEST(HttpWire, OnlyTheCallersContentTypeAndNoFormDefault)
{
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray body;
        bool hasBody;
        QByteArray contentType; // empty: the caller names none
        const char *expectType;
        const char *expectLength;
        const char *expectBody;
    };
    const Case cases[] = {
        {"post with a body, no type",
         "POST",
         "{\"a\":1}",
         true,
         {},
         "(none)",
         "Content-Length: 7",
         "{\"a\":1}"},
        {"post with an empty body", "POST", {}, false, {}, "(none)", "Content-Length: 0", ""},
        {"post with the caller's type", "POST", "x=1", true, "text/plain;charset=UTF-8",
         "Content-Type: text/plain;charset=UTF-8", "Content-Length: 3", "x=1"},
        {"get", "GET", {}, false, {}, "(none)", "(none)", ""},
    };
    for (const Case &c : cases) {
        RawCaptureServer server;
        THttpRequest request;
        request.url = server.Url(QStringLiteral("/x"));
        request.method = c.method;
        request.body = c.body;
        request.hasBody = c.hasBody;
        if (!c.contentType.isEmpty())
            request.headers.append({QByteArray("Content-Type"), c.contentType});
        ASSERT_TRUE(PerformHttp(request).completed) << c.name;
        const std::string head = server.Head();
        // Four extra characters cover the space, "/x" and the following space.
        EXPECT_EQ(head.substr(0, c.method.size() + 4), c.method.toStdString() + " /x ") << c.name;
        EXPECT_EQ(HeaderLine(head, "Content-Type"), c.expectType) << c.name << "\n" << head;
        EXPECT_EQ(HeaderLine(head, "Content-Length"), c.expectLength) << c.name << "\n" << head;
        EXPECT_EQ(server.Body(), c.expectBody) << c.name;
    }
}

// With followRedirects set, 302 and 301 are followed on the same scheme. Without it the 302 comes
// back as a completed response. An HTTPS-to-HTTP redirect and an endless self-redirect both end
// uncompleted with status 302.
TEST(HttpWire, RedirectsAreFollowedForServiceCallsOnly)
{
    LoopbackServer plain(false);
    LoopbackServer secure(true);
    plain.Route("GET", "/target", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"at":"plain"})", "application/json");
    });
    plain.Route("GET", "/moved",
                [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/target", 302); });
    plain.Route("GET", "/loop",
                [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/loop", 302); });
    plain.Start();
    secure.Route("GET", "/target", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"at":"secure"})", "application/json");
    });
    secure.Route("GET", "/moved",
                 [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/target", 301); });
    // An absolute plain-HTTP address, so following it would leave HTTPS.
    const std::string downgrade = plain.Url(QStringLiteral("/target")).toStdString();
    secure.Route("GET", "/down", [downgrade](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(downgrade, 302);
    });
    secure.Start();
    auto byName = [](const QString &url) {
        return QString(url).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    };

    struct Case {
        const char *name;
        QString url;
        bool follow;
        bool completed;
        long status;
        const char *body;
    };
    const Case cases[] = {
        {"plain redirect followed", plain.Url(QStringLiteral("/moved")), true, true, 200,
         R"({"at":"plain"})"},
        {"secure redirect followed", byName(secure.Url(QStringLiteral("/moved"))), true, true, 200,
         R"({"at":"secure"})"},
        {"download does not follow", plain.Url(QStringLiteral("/moved")), false, true, 302, nullptr},
        {"https never goes to http", byName(secure.Url(QStringLiteral("/down"))), true, false, 302, nullptr},
        {"endless redirects stop", plain.Url(QStringLiteral("/loop")), true, false, 302, nullptr},
    };
    for (const Case &c : cases) {
        THttpRequest request;
        request.url = c.url;
        request.caFile = LoopbackServer::CaFile();
        request.followRedirects = c.follow;
        const THttpResponse response = PerformHttp(request);
        EXPECT_EQ(response.completed, c.completed) << c.name;
        EXPECT_EQ(response.status, c.status) << c.name;
        if (c.body) {
            EXPECT_EQ(response.body.toStdString(), c.body) << c.name;
        }
    }
    // Only the plain redirect reached the plain target; the secure one never did.
    int plainTargets = 0;
    // Only the first case may reach the plain /target; the download case and the downgrade must
    // not.
    for (const auto &seen : plain.Requests())
        plainTargets += seen.path == "/target" ? 1 : 0;
    EXPECT_EQ(plainTargets, 1);
}

// Each secret header is absent after a redirect to another host, while Accept and Accept-Language
// still arrive. A relative redirect on the same host keeps them all.
TEST(HttpWire, SecretHeadersNeverFollowARedirectToAnotherHost)
{
    LoopbackServer other(false);
    other.Route("GET", "/target", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"at":"other"})", "application/json");
    });
    other.Start();
    LoopbackServer first(false);
    const std::string elsewhere = other.Url(QStringLiteral("/target")).toStdString();
    first.Route("GET", "/away", [elsewhere](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(elsewhere, 302);
    });
    first.Route("GET", "/near",
                [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/target", 302); });
    first.Route("GET", "/target", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"at":"first"})", "application/json");
    });
    // The same port under another name is another host as well.
    first.Route("GET", "/renamed", [](const httplib::Request &req, httplib::Response &res) {
        // local_port is this server's own port, so the target is the same server under the name
        // localhost.
        res.set_redirect("http://localhost:" + std::to_string(req.local_port) + "/target", 307);
    });
    first.Start();

    const std::pair<const char *, const char *> secrets[] = {
        {"token", "T0KEN"},
        {"Authorization", "Bearer sk-secret"},
        {"tav-kai-api-key", "kai-key"},
        {"tav-middleware-auth-app", "auth-app"},
        {"x-goog-api-key", "goog-key"},
        {"Cookie", "session=1"},
    };
    const struct {
        const char *what;
        const LoopbackServer *server; // where the request lands
        const char *path;
        bool secretsArrive;
        const char *body;
    } cases[] = {
        {"another host", &other, "/away", false, R"({"at":"other"})"},
        {"another name for the same port", &first, "/renamed", false, R"({"at":"first"})"},
        {"the same host", &first, "/near", true, R"({"at":"first"})"},
    };
    for (const auto &c : cases) {
        // The count before the call picks out the request this case added.
        const size_t before = c.server->Requests().size();
        THttpRequest request;
        request.url = first.Url(QString::fromLatin1(c.path));
        for (const auto &[name, value] : secrets)
            request.headers.append({QByteArray(name), QByteArray(value)});
        request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
        request.headers.append({QByteArray("Accept-Language"), QByteArray("zh-TW")});
        const THttpResponse response = PerformHttp(request);
        ASSERT_TRUE(response.completed) << c.what << ": " << response.error.toStdString();
        EXPECT_EQ(response.body.toStdString(), c.body) << c.what;
        const auto seen = c.server->Requests();
        ASSERT_GT(seen.size(), before) << c.what;
        const testsupport::SeenRequest &landed = seen.back();
        EXPECT_EQ(landed.path, "/target") << c.what;
        for (const auto &[name, value] : secrets)
            EXPECT_EQ(landed.header(name), c.secretsArrive ? value : "") << c.what << ": " << name;
        EXPECT_EQ(landed.header("Accept"), "application/json") << c.what;
        EXPECT_EQ(landed.header("Accept-Language"), "zh-TW") << c.what;
    }
}

// A POST with a body follows only 307 and 308 on the same host, resending method and body. Other
// redirects end uncompleted with the redirect status, an empty body and an error text naming the
// status. Nothing may reach the other host.
TEST(HttpWire, ARequestThatSendsDataIsNeverTurnedIntoAGetByARedirect)
{
    LoopbackServer other(false);
    // Both methods on any path are routed, so any request that reached this server would be
    // recorded.
    for (const char *method : {"GET", "POST"})
        other.Route(method, ".*", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html>welcome</html>", "text/html");
        });
    other.Start();
    const struct {
        const char *what;
        int status;
        bool sameHost;
        bool followed;
    } cases[] = {
        {"302 on the same host", 302, true, false}, {"303 on the same host", 303, true, false},
        {"301 to another host", 301, false, false}, {"307 to another host", 307, false, false},
        {"308 to another host", 308, false, false}, {"307 on the same host", 307, true, true},
        {"308 on the same host", 308, true, true},
    };
    for (const auto &c : cases) {
        LoopbackServer first(false);
        const std::string target =
            c.sameHost ? std::string("/next") : other.Url(QStringLiteral("/next")).toStdString();
        const int status = c.status;
        first.Route("POST", "/send", [target, status](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(target, status);
        });
        first.Route("GET", "/next", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html>welcome</html>", "text/html");
        });
        // Echoing the body shows a followed redirect resent it as a POST. A POST turned into a GET
        // would get the HTML from the GET route instead.
        first.Route("POST", "/next", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body, "application/json");
        });
        first.Start();
        THttpRequest request;
        request.url = first.Url(QStringLiteral("/send"));
        request.method = "POST";
        request.body = R"({"Token":"KovamindWord"})";
        request.hasBody = true;
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        const THttpResponse response = PerformHttp(request);
        EXPECT_EQ(response.completed, c.followed) << c.what;
        if (c.followed) {
            EXPECT_EQ(response.status, 200) << c.what;
            EXPECT_EQ(response.body, request.body) << c.what;
        } else {
            EXPECT_EQ(response.status, c.status) << c.what;
            EXPECT_TRUE(response.body.isEmpty()) << c.what;
            EXPECT_EQ(response.error, QStringLiteral("服務回應轉址（HTTP ") + QString::number(c.status) +
                                          QStringLiteral("），資料未送到新位址"))
                << c.what;
        }
        EXPECT_EQ(first.Requests().size(), c.followed ? 2u : 1u) << c.what;
    }
    EXPECT_TRUE(other.Requests().empty());
}
