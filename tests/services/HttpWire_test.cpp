#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace kovamind;
using testsupport::LoopbackServer;
using testsupport::RawCaptureServer;

namespace {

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
        EXPECT_EQ(head.substr(0, c.method.size() + 4), c.method.toStdString() + " /x ") << c.name;
        EXPECT_EQ(HeaderLine(head, "Content-Type"), c.expectType) << c.name << "\n" << head;
        EXPECT_EQ(HeaderLine(head, "Content-Length"), c.expectLength) << c.name << "\n" << head;
        EXPECT_EQ(server.Body(), c.expectBody) << c.name;
    }
}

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
    for (const auto &seen : plain.Requests())
        plainTargets += seen.path == "/target" ? 1 : 0;
    EXPECT_EQ(plainTargets, 1);
}
