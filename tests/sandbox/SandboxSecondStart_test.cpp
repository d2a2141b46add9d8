// A second start on the same data folder listens on new ports: every address the sandbox hands
// out must point at the sandbox that runs now, and every seeded skill's service must answer.
#include "core/Defaults.h"
#include "sandbox/AnswerSkills.h"
#include "sandbox/Sandbox.h"
#include "services/AnswerServices.h"
#include "services/HttpClient.h"
#include "services/PlatformServer.h"
#include "tests/common/TestSupport.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kovamind;

namespace {

// The client pointed at `box` as its written files would point it, signed in through the directory.
TProcessValues ClientValues(sandbox::TSandbox &box)
{
    // Sets the process-wide defaults from the sandbox's client defaults. The fixture's TearDown
    // resets them with SetDefaultsForTests({}).
    SetDefaultsForTests(box.Context().clientDefaults);
    TProcessValues v;
    // Both service addresses come from the settings the sandbox writes for clients, not from its
    // live context.
    v.ServerServiceURLBySSL = box.Context().clientSettings.value(QStringLiteral("ServerServiceURLBySSL"));
    v.ServerServiceURL = box.Context().clientSettings.value(QStringLiteral("ServerServiceURL"));
    v.EMail = QStringLiteral("wang.xiaoming@tavrel.com.tw");
    v.RegType = 2; // signed in through the directory: the whole catalogue
    return v;
}

TAnswerServiceConfig ConfigOf(const TAppStore &a)
{
    // Copies the catalogue entry's service fields into the config ThinkAnswer takes, in the order
    // the aggregate declares them.
    return TAnswerServiceConfig{a.AppType,      a.ApiUseType,   a.URL,
                                a.AppURL,       a.Token,        a.TavMiddlewareAuthApp,
                                a.TavKaiApiKey, a.ContentType,  a.AcceptLanguage,
                                a.TavArea,      a.FileNo,       a.RootDirectory,
                                a.OneDirectory, a.TwoDirectory, a.ThreeDirectory,
                                a.Enterprise,   a.EntryID,      a.Params,
                                a.Headers,      a.Body,         a.AnswerTagName};
}

class SandboxSecondStart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Suite-wide objects are raw pointers and live until TearDownTestSuite deletes them; both
        // sandboxes share the one data folder.
        dir_ = new QTemporaryDir();
        QString error;
        auto first = std::make_unique<sandbox::TSandbox>();
        ASSERT_TRUE(first->Start({dir_->path(), 0, 0}, &error)) << error.toStdString();
        firstHttps_ = first->Context().HttpsUrl();
        firstHttp_ = first->Context().HttpUrl();
        // The second start comes while the first still holds its ports, so the ports differ.
        second_ = new sandbox::TSandbox();
        ASSERT_TRUE(second_->Start({dir_->path(), 0, 0}, &error)) << error.toStdString();
        // The first sandbox is freed only after the second has started, so both held their ports
        // at the same time.
        first.reset();
    }
    static void TearDownTestSuite()
    {
        delete second_;
        delete dir_;
    }
    void SetUp() override
    {
        // If the first start failed, SetUpTestSuite returned before second_ was created; this
        // check stops each test from using a null pointer.
        ASSERT_NE(second_, nullptr);
        SetHttpCAFile(second_->CaFile());
    }
    void TearDown() override
    {
        SetHttpCAFile(QString());
        SetDefaultsForTests({});
    }

    static TAppStoreList Catalogue()
    {
        TAppStoreList list = NewAppStoreList();
        const TAppStoreResult r =
            GetAppStore(ClientValues(*second_), QStringLiteral("wang.xiaoming@tavrel.com.tw"), list);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(r.success) << r.message.toStdString();
        return list;
    }

    static const TAppStore *Skill(const TAppStoreList &list, const QString &name)
    {
        // Entries with an empty ID are skipped. The pointer returned points into list and is valid
        // only while list lives.
        for (const TAppStore &a : list)
            if (!a.ID.isEmpty() && a.Name == name)
                return &a;
        return nullptr;
    }

    static QTemporaryDir *dir_;
    static sandbox::TSandbox *second_;
    static QString firstHttps_;
    static QString firstHttp_;
    testsupport::ProgramFolderScope folder_;
};
QTemporaryDir *SandboxSecondStart::dir_ = nullptr;
sandbox::TSandbox *SandboxSecondStart::second_ = nullptr;
QString SandboxSecondStart::firstHttps_;
QString SandboxSecondStart::firstHttp_;

TEST_F(SandboxSecondStart, CatalogueAndClientFilesPointAtTheRunningSandbox)
{
    // The premise of the suite: the second sandbox really listens on other ports.
    ASSERT_NE(firstHttps_, second_->Context().HttpsUrl());
    const TProcessValues values = ClientValues(*second_);
    // The raw platform reply must carry neither of the first run's addresses nor an unexpanded
    // placeholder.
    const QString answer =
        CallPlatformMethod(values, QStringLiteral("GetAppStore"),
                           PlatformEnvelope(QStringLiteral("wang.xiaoming@tavrel.com.tw")));
    ASSERT_TRUE(answer.contains(QStringLiteral("KM-APP-0007"))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(firstHttps_)) << answer.toStdString();
    EXPECT_FALSE(answer.contains(firstHttp_)) << answer.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("{sandbox-"))) << answer.toStdString();

    const TAppStoreList list = Catalogue();
    const QString https = second_->Context().HttpsUrl();
    int withService = 0;
    for (const TAppStore &a : list) {
        // The entries with IDs come first; the loop stops at the first entry without one.
        if (a.ID.isEmpty())
            break;
        for (const QString &address : {a.URL, a.AppURL}) {
            if (address.isEmpty())
                continue;
            ++withService;
            EXPECT_TRUE(address.startsWith(https + QLatin1Char('/')))
                << a.Name.toStdString() << ": " << address.toStdString();
        }
    }
    // Guards against passing when no entry had an address to check.
    EXPECT_GT(withService, 0);

    QTemporaryDir client;
    // The files written for a client must not point at the first run either.
    ASSERT_TRUE(second_->WriteClientFiles(client.path()));
    for (const QString &file : {QStringLiteral("/Kovamind.ini"), QStringLiteral("/Kovamind.defaults.ini")}) {
        QFile f(client.path() + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_FALSE(text.contains(firstHttps_) || text.contains(firstHttp_)) << text.toStdString();
    }
}

struct TSkillQuestion {
    const char *skill;
    const char *question;
    const char *answerHolds;
};

// Every seeded skill with a service of its own or the document-QA service ("智慧生單助理" has none:
// its use is bill creation).
const TSkillQuestion kSkillQuestions[] = {
    {"合約摘要助手", "採購單金額超過五十萬元要由誰簽核？", "超過五十萬元須經總經理核准"},
    {"報表分析師", "國內出差住宿費每晚上限多少", "二千八百元"},
    {"ERP流程助手", "病假連續三日以上要附什麼證明", "醫療院所證明"},
    {"差旅報銷小幫手", "營業稅什麼時候要申報", "401申報書"},
    // The custom service has nothing to add: the document answer stays.
    {"差旅報銷小幫手", "國內出差住宿費每晚上限多少", "二千八百元"},
    {"ZUVad", "財務部的分機是多少", "分機3001"},
    {"ERP庫存助理", "庫存數量要去哪裡查", "庫存明細查詢"},
};

TEST_F(SandboxSecondStart, EverySeededSkillsServiceAnswers)
{
    const TAppStoreList list = Catalogue();
    // SCOPED_TRACE tags each failure with its skill. One skill is asked two questions, so the same
    // entry can fail twice under one tag.
    for (const TSkillQuestion &c : kSkillQuestions) {
        SCOPED_TRACE(c.skill);
        const TAppStore *skill = Skill(list, QString::fromUtf8(c.skill));
        ASSERT_NE(skill, nullptr);
        const TThinkingResult thought = ThinkAnswer(ConfigOf(*skill), QString::fromUtf8(c.question));
        EXPECT_TRUE(thought.answer.contains(QString::fromUtf8(c.answerHolds)))
            << thought.answer.toStdString();
    }
    // The skill left out of the table is checked only for its ApiUseType value.
    const TAppStore *bills = Skill(list, QStringLiteral("智慧生單助理"));
    ASSERT_NE(bills, nullptr);
    EXPECT_EQ(bills->ApiUseType, QStringLiteral("0"));
}

TEST_F(SandboxSecondStart, ASavedSkillIsStoredWithoutThePortAndServedWithTheRunningOne)
{
    TAppStoreList list = Catalogue();
    const TAppStore *found = Skill(list, QStringLiteral("ERP庫存助理"));
    ASSERT_NE(found, nullptr);
    TAppStore app = *found;
    const QString served = app.AppURL;
    // A client saves the skill with the addresses it was given, and one of its own.
    app.HelpURL = QStringLiteral("https://help.kovamind.tw/inventory");
    const TProcessValues values = ClientValues(*second_);
    // The entry goes back with the addresses it was served plus a foreign help address.
    ASSERT_TRUE(UpdateOneAppData(values, app).success);

    QSqlQuery q(second_->Context().store->Db());
    // The stored row is read straight from the database: the sandbox's addresses are kept as
    // placeholders, and the foreign address is kept as it was sent.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT AppURL, URL, HelpURL FROM pf_apps WHERE ID = 'KM-APP-0007'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("{sandbox-https}/answer/onpremise/erp-helper"));
    EXPECT_EQ(q.value(1).toString(),
              QStringLiteral("{sandbox-https}/restful/standard/vxq/isv/api/v3/qa/filora"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("https://help.kovamind.tw/inventory"));

    // A fresh catalogue serves the same address as before the save, and it equals the on-premise
    // answer address built from the running context.
    list = Catalogue();
    EXPECT_EQ(Skill(list, QStringLiteral("ERP庫存助理"))->AppURL, served);
    EXPECT_EQ(served, sandbox::OnPremiseAnswerUrl(second_->Context(), QStringLiteral("erp-helper")));
}

TEST(SandboxOlderStore, AddressesWithAnEarlierPortArePointedAtTheRunningSandbox)
{
    QTemporaryDir dir;
    QString error;
    {
        sandbox::TSandbox first;
        // The first sandbox runs only inside this block, so its rows are rewritten and it is gone
        // before the second start.
        ASSERT_TRUE(first.Start({dir.path(), 0, 0}, &error)) << error.toStdString();
        // A store written before addresses were kept without ports, with a directory skill
        // without a service.
        QSqlQuery q(first.Context().store->Db());
        ASSERT_TRUE(
            q.exec(QStringLiteral("UPDATE pf_apps SET AppURL = 'https://localhost:40999/answer/onpremise/"
                                  "erp-helper', URL = 'https://localhost:40999/restful/x' WHERE ID = "
                                  "'KM-APP-0007'")));
        // Row KM-APP-0006 loses its AppURL; after the restart it is served an on-premise answer
        // address again.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE pf_apps SET AppURL = '' WHERE ID = 'KM-APP-0006'")));
    }
    sandbox::TSandbox second;
    ASSERT_TRUE(second.Start({dir.path(), 0, 0}, &error)) << error.toStdString();
    SetHttpCAFile(second.CaFile());
    TAppStoreList list = NewAppStoreList();
    ASSERT_TRUE(
        GetAppStore(ClientValues(second), QStringLiteral("wang.xiaoming@tavrel.com.tw"), list).success);
    // Reset straight after the call, since this plain TEST has no fixture TearDown to clear the CA
    // file and the defaults.
    SetHttpCAFile(QString());
    SetDefaultsForTests({});
    const QString https = second.Context().HttpsUrl();
    QStringList seen;
    // Only the two rewritten rows are collected, in catalogue order; the expected list has
    // KM-APP-0006 before KM-APP-0007.
    for (const TAppStore &a : list)
        if (a.ID == QLatin1String("KM-APP-0007") || a.ID == QLatin1String("KM-APP-0006"))
            seen << a.ID + QLatin1Char(' ') + a.URL + QLatin1Char(' ') + a.AppURL;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("KM-APP-0006 ") + https +
                                     QStringLiteral("/restful/standard/vxq/isv/api/v3/qa/filora ") + https +
                                     QStringLiteral("/answer/onpremise/tavrel-directory"),
                                 QStringLiteral("KM-APP-0007 ") + https + QStringLiteral("/restful/x ") +
                                     https + QStringLiteral("/answer/onpremise/erp-helper")}));
}

} // namespace
