// The secure-then-plain retry is off unless the site turns it on, and even then never resends a
// request in clear after the secure connection itself failed (certificate, host name, handshake).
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

// The platform method base, used as the basis for both addresses and for the path a plain retry
// must carry.
const char *kMethodPath = "/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1";
const char *kTreePath = "/restful/standard/kmo/isv/v1/knowledge/base/tree/info/get";

// A server that answers every POST with HTTP 500 and no body, so the caller wants to retry.
std::unique_ptr<LoopbackServer> FailingServer(bool tls)
{
    auto server = std::make_unique<LoopbackServer>(tls);
    // The ".*" pattern matches every path, and the 500 with an empty body is a failure that on its
    // own would justify a retry.
    server->Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) { res.status = 500; });
    server->Start();
    return server;
}

// TearDown clears the defaults and the CA file, because each test sets both and later tests would
// otherwise inherit them.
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

// Each case runs through both callers, the platform method and the knowledge tree, and gets fresh
// servers on each pass, so the request counts never mix.
TEST_F(SchemeRetry, NoPlainRequestUnlessTheSiteTurnsItOnAndNeverAfterATlsFailure)
{
    enum class Secure { Failing, Refused, Untrusted };
    const struct {
        const char *what;
        Secure secure;
        const char *plainRetry; // nullptr: the key is absent
        size_t plainRequests;
    } cases[] = {
        {"secure port refused, nothing configured: no plain request", Secure::Refused, nullptr, 0},
        {"secure server failing, nothing configured: no plain request", Secure::Failing, nullptr, 0},
        {"secure port refused, turned on by the site: retried in plain", Secure::Refused, "1", 1},
        {"secure server failing, turned on by the site: retried in plain", Secure::Failing, "1", 1},
        {"untrusted certificate, turned on: still no plain request", Secure::Untrusted, "1", 0},
        {"switched off by the site", Secure::Failing, "0", 0},
    };
    for (const auto &c : cases) {
        for (const bool platform : {true, false}) {
            auto secure = FailingServer(true);
            const QString secureBase = secure->Url(QString());
            // The URL is taken first, so the call still targets this address after the server is
            // gone.
            if (c.secure == Secure::Refused)
                secure.reset(); // its port is closed now: the connection is refused
            const auto plain = FailingServer(false);
            QMap<QString, QString> extra{{U("KnowledgeServiceSecureBase"), secureBase},
                                         {U("KnowledgeServicePlainBase"), plain->Url(QString())}};
            if (c.plainRetry)
                extra.insert(U("PlainRetry"), QString::fromLatin1(c.plainRetry));
            // Apply installs the sandbox's CA, so the CA is set again right after for the loopback
            // servers.
            TProcessValues values = SharedSandbox::Get().Apply(extra);
            // The sandbox's CA does not know the loopback server's certificate.
            SetHttpCAFile(c.secure != Secure::Untrusted ? LoopbackServer::CaFile()
                                                        : SharedSandbox::Get().Box().CaFile());
            // Both addresses are overridden after Apply, so the calls go to the loopback servers
            // and not to the sandbox.
            values.ServerServiceURLBySSL = secureBase + QString::fromLatin1(kMethodPath);
            values.ServerServiceURL = plain->Url(QString::fromLatin1(kMethodPath));
            const QString answer =
                platform ? CallPlatformMethod(values, U("GetUserInfo"), PlatformEnvelope(values.EMail))
                         : LoadKnowledgeTree(values);
            EXPECT_TRUE(answer.isEmpty()) << c.what;
            // The server records a request only after answering it, so this waits for the expected
            // count; when that count is 0 it returns at once.
            const auto seen = servicetest::SeenAtLeast(*plain, c.plainRequests);
            EXPECT_EQ(seen.size(), c.plainRequests) << c.what << (platform ? " (platform)" : " (knowledge)");
            if (!seen.empty()) {
                // A platform retry must keep its full path: the method base, the method name and a
                // further segment.
                EXPECT_EQ(seen[0].path, platform ? std::string(kMethodPath) + "/GetUserInfo/202401"
                                                 : std::string(kTreePath));
            }
            // Checked only when the secure server still exists. A failing server sees exactly one
            // request, with no second try on the secure side. An untrusted certificate sees none,
            // because the handshake fails first.
            if (secure)
                EXPECT_EQ(secure->Requests().size(), c.secure == Secure::Failing ? 1u : 0u) << c.what;
        }
    }
}

// RetriesOnOtherAddress decides from the first response and from whether that response came from
// the secure address. It fills "why" only when a TLS failure blocks the switch from secure to
// plain. Any completed answer, even an empty 200, is final.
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
    // PlainRetry is on here, so only the outcome of the first call decides each case.
    SetDefaultsForTests({{U("PlainRetry"), U("1")}});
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

TEST_F(SchemeRetry, OffByDefaultWithTheReasonForTheLog)
{
    THttpResponse refused;
    refused.error = U("Connection refused");
    // Only a value that trims to "1" turns the retry on: " 1 " counts, while "yes", "0", an empty
    // value and a missing key do not, and each of those fills "why" with the text for the log.
    for (const char *value : {"", "0", "yes", " 1 "}) {
        SetDefaultsForTests(*value ? QMap<QString, QString>{{U("PlainRetry"), QString::fromLatin1(value)}}
                                   : QMap<QString, QString>{});
        QString why;
        EXPECT_EQ(RetriesOnOtherAddress(refused, true, why), QByteArray(value).trimmed() == "1") << value;
        if (QByteArray(value).trimmed() != "1") {
            EXPECT_EQ(why, U("未開啟改用未加密連線重送（PlainRetry），不以 http 重送")) << value;
        }
        // From the plain address to the secure one is always allowed.
        EXPECT_TRUE(RetriesOnOtherAddress(refused, false, why)) << value;
    }
}
