// The secure-then-plain retry never resends a request in clear after the secure connection itself
// failed (certificate, host name, handshake), and a site can switch the plain retry off.
#include "services/KnowledgeService.h"
#include "services/PlatformServer.h"
#include "services/SchemeRetry.h"

#include "tests/services/ServiceSandbox.h"

#include <httplib.h>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;
using testsupport::LoopbackServer;

namespace {

const char *kMethodPath = "/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1";
const char *kTreePath = "/restful/standard/kmo/isv/v1/knowledge/base/tree/info/get";

// A server that answers every POST with HTTP 500 and no body, so the caller wants to retry.
std::unique_ptr<LoopbackServer> FailingServer(bool tls)
{
    auto server = std::make_unique<LoopbackServer>(tls);
    server->Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) { res.status = 500; });
    server->Start();
    return server;
}

class SchemeRetry : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetDefaultsForTests({});
        SetHttpCAFile(QString());
    }
    testsupport::ProgramFolderScope folder; // the refusals are logged here
};

} // namespace

TEST_F(SchemeRetry, NoPlainRequestAfterTheSecureConnectionFailed)
{
    const struct {
        const char *what;
        bool trustSecure; // false: the secure server's certificate is not trusted
        const char *plainRetry;
        size_t plainRequests;
    } cases[] = {
        {"trusted secure server failing: retried in plain", true, "1", 1},
        {"untrusted certificate: no plain retry", false, "1", 0},
        {"plain retry switched off by the site", true, "0", 0},
    };
    for (const auto &c : cases) {
        for (const bool platform : {true, false}) {
            const auto secure = FailingServer(true);
            const auto plain = FailingServer(false);
            TProcessValues values =
                SharedSandbox::Get().Apply({{U("KnowledgeServiceSecureBase"), secure->Url(QString())},
                                            {U("KnowledgeServicePlainBase"), plain->Url(QString())},
                                            {U("PlainRetry"), QString::fromLatin1(c.plainRetry)}});
            // The sandbox's CA does not know the loopback server's certificate.
            SetHttpCAFile(c.trustSecure ? LoopbackServer::CaFile() : SharedSandbox::Get().Box().CaFile());
            values.ServerServiceURLBySSL = secure->Url(QString::fromLatin1(kMethodPath));
            values.ServerServiceURL = plain->Url(QString::fromLatin1(kMethodPath));
            const QString answer =
                platform ? CallPlatformMethod(values, U("GetUserInfo"), PlatformEnvelope(values.EMail))
                         : LoadKnowledgeTree(values);
            EXPECT_TRUE(answer.isEmpty()) << c.what;
            const auto seen = servicetest::SeenAtLeast(*plain, c.plainRequests);
            EXPECT_EQ(seen.size(), c.plainRequests) << c.what << (platform ? " (platform)" : " (knowledge)");
            if (!seen.empty()) {
                EXPECT_EQ(seen[0].path, platform ? std::string(kMethodPath) + "/GetUserInfo/202401"
                                                 : std::string(kTreePath));
            }
            EXPECT_EQ(secure->Requests().size(), c.trustSecure ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(SchemeRetry, TheRuleByOutcome)
{
    THttpResponse refused;
    refused.error = U("Connection refused");
    THttpResponse badCertificate = refused;
    badCertificate.tlsFailed = true;
    THttpResponse empty200;
    empty200.completed = true;
    empty200.status = 200;
    THttpResponse answered;
    answered.completed = true;
    answered.status = 500;
    answered.body = "{}";
    const struct {
        const char *what;
        THttpResponse first;
        bool secure;
        bool retried;
        bool logged;
    } cases[] = {
        {"no answer from the secure address", refused, true, true, false},
        {"TLS failure of the secure address", badCertificate, true, false, true},
        {"TLS failure is no reason to stop a plain-first call", badCertificate, false, true, false},
        {"an empty 200 is an answer", empty200, true, false, false},
        {"a body is an answer", answered, true, false, false},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(RetriesOnOtherAddress(c.first, c.secure, why), c.retried) << c.what;
        EXPECT_EQ(!why.isEmpty(), c.logged) << c.what;
    }
}
