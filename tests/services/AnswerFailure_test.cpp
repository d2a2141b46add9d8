// An answer service that fails with an error page gives the failure text, marked as a failure, so
// the page is never shown, recorded or rated as the assistant's answer.
#include "services/AnswerServices.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

using namespace kovamind;
using testsupport::LoopbackServer;

namespace {

// Starts a loopback server that answers every GET and POST, on any path, with the same status,
// body and content type. The handler holds its own copies of these, so it keeps answering after
// the arguments are gone.
std::unique_ptr<LoopbackServer> Answering(int status, std::string body, std::string type)
{
    auto server = std::make_unique<LoopbackServer>();
    auto handler = [status, body, type](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body, type);
    };
    server->Route("GET", ".*", handler);
    server->Route("POST", ".*", handler);
    server->Start();
    return server;
}

} // namespace

TEST(AnswerFailure, AnErrorPageIsAFailureNotAnAnswer)
{
    // The expected failure text is built only from the status and its reason phrase. Both 502
    // replies must therefore give the same text, even though one sends an HTML page and the other
    // a plain-text body.
    const QString gatewayFailure = ServiceFailureText(502, QStringLiteral("Bad Gateway"));
    const struct {
        const char *what;
        int status;
        std::string body;
        std::string type;
        QString answer;
        bool failed;
    } replies[] = {
        {"an HTML error page", 502, "<html><body><img src=\"/dev/zero\">Bad Gateway</body></html>",
         "text/html", gatewayFailure, true},
        {"a plain-text error", 502, "upstream timed out", "text/plain", gatewayFailure, true},
        {"the service's own answer", 200, R"({"answer":"庫存 12 件"})", "application/json",
         QStringLiteral("庫存 12 件"), false},
    };
    for (const auto &r : replies) {
        const auto server = Answering(r.status, r.body, r.type);
        TAnswerServiceConfig onPremise;
        onPremise.ApiUseType = QStringLiteral("4");
        onPremise.AppURL = server->Url(QStringLiteral("/ask"));
        TAnswerServiceConfig custom;
        custom.AppURL = server->Url(QStringLiteral("/custom"));
        // The custom service receives the question through the %%Question%% placeholder in its
        // parameters.
        custom.Params = QStringLiteral("q=%%Question%%");

        // failed is cleared before each call, so a true left over from an earlier call cannot make
        // a check pass.
        bool failed = false;
        EXPECT_EQ(AskOnPremise(onPremise, QStringLiteral("庫存"), &failed), r.answer) << r.what;
        EXPECT_EQ(failed, r.failed) << r.what;
        failed = false;
        EXPECT_EQ(AskCustomService(custom, QStringLiteral("庫存"), &failed), r.answer) << r.what;
        EXPECT_EQ(failed, r.failed) << r.what;

        // The thinking path must carry the same answer and the same failure mark as the direct
        // on-premise call.
        const TThinkingResult thought = ThinkAnswer(onPremise, QStringLiteral("庫存"));
        EXPECT_EQ(thought.answer, r.answer) << r.what;
        EXPECT_EQ(thought.failed, r.failed) << r.what;
    }

    // The document-QA service: its error page is no answer either.
    const auto server = Answering(503, "<html>Service Unavailable</html>", "text/html");
    // Document QA reads its address from URL rather than AppURL and returns sources through an out
    // parameter. A 503 page must still come back as the failure text for 503, with failed set.
    TAnswerServiceConfig qa;
    qa.ApiUseType = QStringLiteral("2");
    qa.URL = server->Url(QStringLiteral("/qa"));
    QString sources;
    bool failed = false;
    EXPECT_EQ(AskDocumentQA(qa, QStringLiteral("簽核"), sources, &failed),
              ServiceFailureText(503, QStringLiteral("Service Unavailable")));
    EXPECT_TRUE(failed);
}
