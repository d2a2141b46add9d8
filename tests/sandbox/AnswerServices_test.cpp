/*
 * Exercises the answer-service calls (document QA, on-premise skills, custom services, the
 * ThinkAnswer dispatcher and PrepareShownAnswer) against one sandbox per suite, and checks exact
 * request shapes against loopback servers of the test's own. SetUpTestSuite starts the sandbox in
 * a temporary folder once and keeps the outcome in statics. Each fixture test's SetUp then fails
 * early if that start failed, and points the HTTP layer at the sandbox's CA file. TearDown clears
 * the CA setting again. The sandbox store is shared, so uploads and faults set by one test are
 * still there for the tests after it unless the test resets them.
 */
#include "sandbox/AnswerSkills.h"
#include "sandbox/DocumentQA.h"
#include "sandbox/Sandbox.h"
#include "services/AnswerServices.h"
#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace kovamind;

namespace {

// The sandbox and its folder are static, so every test in the suite talks to the same running
// sandbox and the same store.
class AskAgainstSandbox : public ::testing::Test {
protected:
    // A start failure cannot stop the suite from here, so the result and error text are kept in
    // statics, and each test's SetUp reports them.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir();
        box_ = new sandbox::TSandbox();
        QString error;
        started_ = box_->Start({dir_->path(), 0, 0}, &error);
        startError_ = error;
    }
    // The sandbox is deleted before the folder it was started in, so the folder outlives anything
    // the sandbox still does with it.
    static void TearDownTestSuite()
    {
        delete box_;
        delete dir_;
    }
    void SetUp() override
    {
        // An ASSERT in SetUp skips the test body, so no test runs against a sandbox that never
        // started.
        ASSERT_TRUE(started_) << startError_.toStdString();
        // The sandbox serves HTTPS with its own CA. TearDown resets the setting to empty so later
        // tests without this fixture, such as AskRequestForms, do not inherit it.
        SetHttpCAFile(box_->CaFile());
    }
    void TearDown() override { SetHttpCAFile(QString()); }

    // This is a knowledge-answer record for the sandbox's document QA address, with an empty
    // classification. The AskRequestForms tests show that "1" sends the question as a GET query
    // and "2" sends it in a POST body.
    static TAnswerServiceConfig DocumentRecord(const char *apiUseType)
    {
        TAnswerServiceConfig r =
            KnowledgeAnswerConfig(sandbox::DocumentQAUrl(box_->Context()), QStringLiteral("token-1"),
                                  QStringLiteral("kbs-app"), QStringLiteral("api-key"), QString());
        r.ApiUseType = QString::fromLatin1(apiUseType);
        return r;
    }

    static QTemporaryDir *dir_;
    static sandbox::TSandbox *box_;
    static bool started_;
    static QString startError_;
    // Unlike the statics, this scope is built and destroyed around each single test.
    testsupport::ProgramFolderScope folder_;
};
// The out-of-class definitions give the statics their starting state: no folder, no sandbox, not
// started.
QTemporaryDir *AskAgainstSandbox::dir_ = nullptr;
sandbox::TSandbox *AskAgainstSandbox::box_ = nullptr;
bool AskAgainstSandbox::started_ = false;
QString AskAgainstSandbox::startError_;

} // namespace

TEST_F(AskAgainstSandbox, DocumentQAAnswersFromTheDocumentsByGetAndPost)
{
    // Both request forms must give the same shaped answer. Bold markers and <br> are removed, the
    // document's title comes first followed by CRLF, and the source is the document's id alone.
    for (const char *use : {"1", "2"}) {
        QString sources;
        const QString answer =
            AskDocumentQA(DocumentRecord(use), QStringLiteral("特休假要提前幾天提出請假申請？"), sources);
        EXPECT_TRUE(answer.contains(QStringLiteral("三個工作日前"))) << use << answer.toStdString();
        EXPECT_FALSE(answer.contains(QStringLiteral("**")));
        EXPECT_FALSE(answer.contains(QStringLiteral("<br>")));
        EXPECT_TRUE(answer.startsWith(QStringLiteral("員工請假規定\r\n"))) << answer.toStdString();
        EXPECT_EQ(sources, QStringLiteral("DMC-HR-2024-0012")) << use;
    }
    // A second document is asked about over POST only. The sources are checked with startsWith, so
    // more ids may follow the first one.
    QString sources;
    const QString answer =
        AskDocumentQA(DocumentRecord("2"), QStringLiteral("差旅報銷的住宿費上限是多少"), sources);
    EXPECT_TRUE(answer.contains(QStringLiteral("二千八百元"))) << answer.toStdString();
    EXPECT_TRUE(sources.startsWith(QStringLiteral("DMC-FIN-2024-0031")));
}

TEST_F(AskAgainstSandbox, ERPAttachmentSourceCarriesItsFileNumber)
{
    QString sources;
    const QString answer =
        AskDocumentQA(DocumentRecord("2"), QStringLiteral("採購單金額超過五十萬元要由誰簽核？"), sources);
    // Only the passage that answers, under its document's title, with no empty lines; the travel
    // passage that shares "金額超過" and "簽核" stays out.
    EXPECT_EQ(answer,
              QStringLiteral("採購單簽核作業說明\r\n採購單簽核：採購金額在新台幣五萬元以下由採購主管核准；"
                             "五萬元以上至五十萬元由採購經理核准；超過五十萬元須經總經理核准。簽核完成後系統"
                             "自動將採購單狀態改為已確認，並可列印寄送供應商。"));
    EXPECT_EQ(sources,
              QStringLiteral("ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf-->20240315103000"));
}

// Documents uploaded into a classification join the company's shared documents for its questions
// instead of hiding them; another classification's uploads stay out of its answers.
TEST_F(AskAgainstSandbox, AClassificationWithUploadsStillSeesTheSharedDocuments)
{
    // Documents added here stay in the shared store for every later test in this suite.
    sandbox::TSandboxStore &store = *box_->Context().store;
    ASSERT_TRUE(sandbox::AddQADocument(
        store, {QStringLiteral("BRERP"), QStringLiteral("CLS-UP-1"), QStringLiteral("光學鏡片詢價紀錄"),
                QStringLiteral("光學鏡片詢價紀錄.txt"), QStringLiteral("DMC-UP-1"),
                QStringLiteral("光學鏡片詢價：光學鏡片每片報價二百六十元，交期三週。")}));
    ASSERT_TRUE(sandbox::AddQADocument(
        store, {QStringLiteral("BRERP"), QStringLiteral("CLS-UP-2"), QStringLiteral("軸承詢價紀錄"),
                QStringLiteral("軸承詢價紀錄.txt"), QStringLiteral("DMC-UP-2"),
                QStringLiteral("軸承詢價：精密滾珠軸承每顆報價三十二元，交期兩週。")}));
    // The last argument of KnowledgeAnswerConfig is the classification, here the first upload's.
    // The other upload belongs to CLS-UP-2.
    const TAnswerServiceConfig inClass = KnowledgeAnswerConfig(
        sandbox::DocumentQAUrl(box_->Context()), QStringLiteral("token-1"), QStringLiteral("kbs-app"),
        QStringLiteral("api-key"), QStringLiteral("CLS-UP-1"));
    QString sources;
    QString answer = AskDocumentQA(inClass, QStringLiteral("採購單金額超過五十萬元要由誰簽核？"), sources);
    EXPECT_TRUE(answer.contains(QStringLiteral("超過五十萬元須經總經理核准"))) << answer.toStdString();
    EXPECT_EQ(sources,
              QStringLiteral("ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf-->20240315103000"));
    sources.clear(); // the sources are added to what the variable holds
    answer = AskDocumentQA(inClass, QStringLiteral("光學鏡片詢價的報價是多少"), sources);
    EXPECT_EQ(answer,
              QStringLiteral("光學鏡片詢價紀錄\r\n光學鏡片詢價：光學鏡片每片報價二百六十元，交期三週。"));
    EXPECT_EQ(sources, QStringLiteral("DMC-UP-1"));
    sources.clear();
    // Only the other classification's upload holds this answer. The reply must be the refusal
    // phrase, with no sources.
    answer = AskDocumentQA(inClass, QStringLiteral("精密滾珠軸承詢價的報價"), sources);
    EXPECT_TRUE(answer.contains(QStringLiteral("無法回答"))) << answer.toStdString();
    EXPECT_TRUE(sources.isEmpty());
}

TEST_F(AskAgainstSandbox, QuestionsOutsideTheDocumentsAndTheFallback)
{
    QString sources;
    // A question that no document covers gets the refusal phrase and leaves the sources empty.
    const QString answer = AskDocumentQA(DocumentRecord("1"), QStringLiteral("明天台北會下雨嗎"), sources);
    EXPECT_TRUE(answer.contains(QStringLiteral("無法回答"))) << answer.toStdString();
    EXPECT_TRUE(sources.isEmpty());

    // AppType "0" with no AppURL set makes ThinkAnswer return its fixed fallback sentence in place
    // of the documents' refusal.
    TAnswerServiceConfig general = DocumentRecord("2");
    general.AppType = QStringLiteral("0");
    TThinkingResult thought = ThinkAnswer(general, QStringLiteral("明天台北會下雨嗎"));
    EXPECT_EQ(thought.answer, QStringLiteral("抱歉，您的問題我還不會，我會繼續努力學習與成長"));

    // %%Question%% in Params is replaced by the question, and the answer is read from the JSON
    // member named by AnswerTagName.
    general.AppURL = sandbox::CustomAnswerUrl(box_->Context(), QStringLiteral("tax-helper"));
    general.Params = QStringLiteral("q=%%Question%%&lang=zh-TW");
    general.AnswerTagName = QStringLiteral("reply");
    thought = ThinkAnswer(general, QStringLiteral("營業稅什麼時候要申報"));
    EXPECT_TRUE(thought.answer.contains(QStringLiteral("401申報書"))) << thought.answer.toStdString();

    // An answer the documents hold is kept for a general-knowledge skill with a custom service:
    // that service is never asked.
    testsupport::LoopbackServer custom;
    // The loopback server records each request, so the test can count how often the custom service
    // was asked.
    custom.Route("GET", "/custom", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"reply":"自訂服務的回答"})", "application/json");
    });
    custom.Start();
    general.AppURL = custom.Url(QStringLiteral("/custom"));
    thought = ThinkAnswer(general, QStringLiteral("病假連續三日以上要附什麼"));
    EXPECT_TRUE(thought.answer.contains(QStringLiteral("醫療院所證明"))) << thought.answer.toStdString();
    EXPECT_EQ(thought.sources, QStringList{QStringLiteral("DMC-HR-2024-0012")});
    EXPECT_TRUE(custom.Requests().empty());
    // A question the documents cannot answer falls through to the custom service. That gives
    // exactly one request and a reply without sources.
    thought = ThinkAnswer(general, QStringLiteral("明天台北會下雨嗎"));
    EXPECT_EQ(thought.answer, QStringLiteral("自訂服務的回答"));
    EXPECT_TRUE(thought.sources.isEmpty());
    EXPECT_EQ(custom.Requests().size(), 1u);
}

TEST_F(AskAgainstSandbox, RefusedTokenGivesNoAnswer)
{
    // An empty token is refused by the sandbox, and ThinkAnswer then gives an empty answer.
    // PrepareShownAnswer turns that empty answer into a fixed reply.
    TAnswerServiceConfig record = DocumentRecord("2");
    record.Token.clear();
    const TThinkingResult thought = ThinkAnswer(record, QStringLiteral("特休假怎麼請"));
    EXPECT_TRUE(thought.answer.isEmpty());
    EXPECT_EQ(PrepareShownAnswer(thought.answer, thought.sources, QString(), {}).answer,
              QStringLiteral("暫時無法回覆您的問題"));
}

// ApiUseType "3" asks by GET, as the /op route in AskRequestForms shows; "4" is the other form.
// Both are exercised here, "4" with Enterprise set to 1.
TEST_F(AskAgainstSandbox, OnPremiseByGetAndPostAndItsFailure)
{
    TAnswerServiceConfig record;
    record.AppURL = sandbox::OnPremiseAnswerUrl(box_->Context(), QStringLiteral("erp-helper"));
    record.ApiUseType = QStringLiteral("3");
    EXPECT_TRUE(ThinkAnswer(record, QStringLiteral("採購單要在哪裡輸入？"))
                    .answer.contains(QStringLiteral("採購單建立作業")));
    record.ApiUseType = QStringLiteral("4");
    record.Enterprise = 1;
    EXPECT_TRUE(AskOnPremise(record, QStringLiteral("庫存怎麼查")).contains(QStringLiteral("庫存明細查詢")));
    EXPECT_TRUE(AskOnPremise(record, QStringLiteral("加班費怎麼算")).contains(QStringLiteral("加班")));

    // Setting a fault of 500 on the skill makes the on-premise call fail. The result is the
    // connection-failure text, then a line with the HTTP reason and code. The fault is set back to
    // 0 afterwards because later tests share the store.
    ASSERT_TRUE(sandbox::SetAnswerSkillFault(*box_->Context().store, QStringLiteral("erp-helper"), 500));
    EXPECT_EQ(AskOnPremise(record, QStringLiteral("庫存怎麼查")),
              QStringLiteral("目前無法做思考，請檢查是否可連線網際網路\r\nInternal Server Error(500)"));
    ASSERT_TRUE(sandbox::SetAnswerSkillFault(*box_->Context().store, QStringLiteral("erp-helper"), 0));
}

TEST_F(AskAgainstSandbox, CustomServiceAnswerSearch)
{
    TAnswerServiceConfig record;
    record.AppURL = sandbox::CustomAnswerUrl(box_->Context(), QStringLiteral("tax-helper"));
    // Headers are "name=value" pairs joined by "&". The pair with an empty name is skipped, as its
    // value says.
    record.Headers = QStringLiteral("X-Skill=tax&=skipped");
    record.Body = QStringLiteral("question=%%Question%%&channel=kovamind");
    record.AnswerTagName = QStringLiteral("reply");
    EXPECT_TRUE(AskCustomService(record, QStringLiteral("電子發票要作廢")).contains(QStringLiteral("作廢")));
    // Without the member the whole reply is the answer.
    record.AnswerTagName = QStringLiteral("missing");
    // When the named member is absent, the raw JSON body comes back, so its opening characters are
    // checked.
    const QString whole = AskCustomService(record, QStringLiteral("電子發票要作廢"));
    EXPECT_TRUE(whole.startsWith(QStringLiteral("{\"code\":0"))) << whole.toStdString();
}

// This test needs no sandbox. Its routes show exactly what was sent and how the replies are
// cleaned.
TEST(AskRequestForms, DocumentQAGetQueryAndOnPremiseQuestion)
{
    testsupport::LoopbackServer server;
    // The answer has bold markers and a <br>, and one file entry has an empty dmc_id. The expected
    // result "甲\r\n乙" with sources "D1" shows that markers are dropped, <br> becomes CRLF and
    // empty ids are left out.
    server.Route("GET", "/qa", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            R"({"status":200,"response":{"data":{"answer":"**甲**<br>乙","file_info":[{"dmc_id":"D1"},{"dmc_id":""}]}}})",
            "application/json");
    });
    // What the handlers saw (each is filled before its answer goes out).
    std::string onPremiseQuestion;
    std::string postBody;
    server.Route("GET", "/op", [&onPremiseQuestion](const httplib::Request &req, httplib::Response &res) {
        onPremiseQuestion = req.get_param_value("question");
        res.set_content(R"({"other":1})", "application/json");
    });
    // The JSON status 401 arrives with HTTP 200 (httplib's default). The expected empty answer
    // shows that the status inside the body is checked.
    server.Route("POST", "/qa401", [&postBody](const httplib::Request &req, httplib::Response &res) {
        postBody = req.body;
        res.set_content(R"({"status":401,"response":{"data":{"answer":"x"}}})", "application/json");
    });
    server.Start();
    TAnswerServiceConfig record;
    record.URL = server.Url(QStringLiteral("/qa"));
    record.ApiUseType = QStringLiteral("1");
    // These directory values get checked in their encoded form in the raw request below, where "&"
    // must become %26.
    record.RootDirectory = 3;
    record.OneDirectory = QStringLiteral("a&b");
    QString sources;
    EXPECT_EQ(AskDocumentQA(record, QStringLiteral("問 題"), sources), QStringLiteral("甲\r\n乙"));
    EXPECT_EQ(sources, QStringLiteral("D1"));

    record.AppURL = server.Url(QStringLiteral("/op"));
    record.ApiUseType = QStringLiteral("3");
    EXPECT_TRUE(AskOnPremise(record, QStringLiteral("庫存")).isEmpty()); // no "answer" member, HTTP 200

    record.URL = server.Url(QStringLiteral("/qa401"));
    record.ApiUseType = QStringLiteral("2");
    EXPECT_TRUE(AskDocumentQA(record, QStringLiteral("q"), sources).isEmpty());

    // The handlers run before their responses go out, so the captured values are already set once
    // the calls return.
    EXPECT_EQ(onPremiseQuestion, "庫存");
    // Only the leading members of the POST body are fixed here; whatever follows historyFlag is
    // not checked.
    const std::string prefix = R"({"stream":false,"language":"繁體中文","question":"q","historyFlag":false)";
    EXPECT_EQ(postBody.substr(0, prefix.size()), prefix);

    // The query parameters go in their fixed order, percent-encoded.
    testsupport::RawCaptureServer raw(R"({"status":200,"response":{"data":{"answer":"ok"}}})");
    record.URL = raw.Url(QStringLiteral("/qa"));
    record.ApiUseType = QStringLiteral("1");
    EXPECT_EQ(AskDocumentQA(record, QStringLiteral("問 題"), sources), QStringLiteral("ok"));
    // The space becomes %20, not "+". Empty parameters are still sent, in the fixed order from
    // new_question to stream.
    EXPECT_NE(raw.Head().find(
                  "GET /qa?new_question=%E5%95%8F%20%E9%A1%8C&file_no=&root_directory=3&one_directory=a%26b"
                  "&two_directory=&three_directory=&stream=false HTTP/1.1"),
              std::string::npos)
        << raw.Head();
}

TEST(AskRequestForms, ConnectionFailureGivesTheFailureText)
{
    TAnswerServiceConfig record;
    // Nothing is expected to listen on loopback port 1. The failure text then comes alone, with no
    // second line of status, unlike the HTTP 500 case.
    record.URL = QStringLiteral("http://127.0.0.1:1/qa");
    record.ApiUseType = QStringLiteral("2");
    QString sources;
    EXPECT_EQ(AskDocumentQA(record, QStringLiteral("q"), sources),
              QStringLiteral("目前無法做思考，請檢查是否可連線網際網路"));
}
