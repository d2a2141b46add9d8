/*
 * Tests the platform-server client, against the shared sandbox and against canned loopback
 * servers: user info, the app store catalogue and subscriptions, conversation records, data and
 * icon updates, and the request envelope. Canned servers answer every method path under
 * kMethodPath with one status and body. Pointing ServerServiceURLBySSL at them shows how the
 * client handles answers that are unreachable, malformed, partial, oversized or out of range.
 * Catalogue wraps elements from AppElement in the result/APPInfo shape the client reads. SetUp
 * applies the sandbox values and TearDown clears the test defaults.
 */
#include "services/PlatformServer.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "tests/services/ServiceSandbox.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <limits>

#include <httplib.h>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;
using testsupport::LoopbackServer;

namespace {

// Calls append the method name and a 202401 segment to this path, as the recorded path in the
// envelope test shows.
const char *kMethodPath = "/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1";

class PlatformServerTest : public ::testing::Test {
protected:
    void SetUp() override { values = SharedSandbox::Get().Apply(); }
    void TearDown() override { SetDefaultsForTests({}); }
    testsupport::ProgramFolderScope folder;
    TProcessValues values;
};

// A catalogue element with every member the client reads.
ojson AppElement(int i, const char *name = nullptr)
{
    // Every member starts as empty text, so an element lacks nothing the client reads; a test
    // removes one to check that case.
    ojson e = ojson::object();
    for (const char *key : {"ID",
                            "Name",
                            "ShortDescription",
                            "FullDescription",
                            "Icon",
                            "AppType",
                            "ApiUseType",
                            "Token",
                            "TavMiddlewareAuthApp",
                            "TavKaiApiKey",
                            "URL",
                            "AppURL",
                            "HelpURL",
                            "ManagerURL",
                            "ManagerPassword",
                            "RootDirectory",
                            "OneDirectory",
                            "TwoDirectory",
                            "ThreeDirectory",
                            "FileNo",
                            "ContentType",
                            "AcceptLanguage",
                            "TavArea",
                            "Status",
                            "Version",
                            "LastUpdateTime",
                            "Enterprise",
                            "EntryID",
                            "EMail",
                            "Subcribed"})
        e[key] = "";
    // IDs are S0, S1 and so on, so list slots can be checked by ID after the directory skill is
    // dropped.
    e["ID"] = "S" + std::to_string(i);
    e["Name"] = name ? name : "技能" + std::to_string(i);
    e["RootDirectory"] = "x"; // not a number: default 1
    e["Status"] = 2;
    e["Enterprise"] = "1";
    e["Version"] = "1.0";
    return e;
}

// Base64 of a small picture file in one colour: the server keeps only pictures.
QString PictureBase64(Qt::GlobalColor colour)
{
    // A real PNG is needed because the server keeps only pictures; different colours give
    // different Base64 texts, so the app icon and the user icon can be told apart.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

std::string Catalogue(const ojson &apps)
{
    ojson element = {{"ResultCode", "0"}, {"Message", "OK"}, {"APPInfo", apps}};
    // One result element with ResultCode "0" and Message OK, the shape of a successful call.
    return ojson{{"result", ojson::array({element})}}.dump();
}

// A platform server whose methods answer a fixed text with a fixed status.
struct CannedPlatform {
    explicit CannedPlatform(int status, std::string body)
    {
        // The pattern matches any method name and version segment, so one server answers every
        // call.
        server.Route("POST", std::string(kMethodPath) + R"(/(\w+)/(\w+))",
                     [status, body](const httplib::Request &, httplib::Response &res) {
                         res.status = status;
                         res.set_content(body, "application/json");
                     });
        server.Start();
    }
    QString Base() const { return server.Url(QString::fromLatin1(kMethodPath)); }
    LoopbackServer server{false};
};

} // namespace

// The sandbox knows the demo account and fills the whole record; an unknown account fails with the
// server's message.
TEST_F(PlatformServerTest, GetUserInfoFillsTheRecordAndRejectsUnknownAccounts)
{
    TUserInfo user;
    TPlatformResult r = GetUserInfo(values, U("demo@kovamind.tw"), user);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(user.EMail, U("demo@kovamind.tw"));
    EXPECT_EQ(user.Name, U("林雅婷"));
    EXPECT_EQ(user.SuperUser, 1);
    EXPECT_EQ(user.Status, 1);
    EXPECT_FALSE(user.Icon.isEmpty());

    r = GetUserInfo(values, U("nobody@kovamind.tw"), user);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("查無此帳號"));
    // A failed lookup empties the record and does not leave the earlier values in place.
    EXPECT_TRUE(user.EMail.isEmpty());
}

// The start shows "取不到使用者資料…(" + message + ")": the message says why, also when the server
// does not answer or its answer cannot be read.
TEST_F(PlatformServerTest, AFailedGetUserInfoAlwaysSaysWhy)
{
    TUserInfo user;
    user.EMail = U("old@kovamind.tw");
    TProcessValues down = values;
    // Both addresses point at a port where nothing listens, so the message is the cannot-connect
    // text and the old record is cleared.
    down.ServerServiceURLBySSL = U("http://127.0.0.1:1") + QString::fromLatin1(kMethodPath); // nothing listens
    down.ServerServiceURL = down.ServerServiceURLBySSL;
    TPlatformResult r = GetUserInfo(down, values.EMail, user);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("無法與雲端服務連接"));
    EXPECT_TRUE(user.EMail.isEmpty());

    const struct {
        std::string body;
        const char *message;
    } cases[] = {
        {"not json at all", "雲端服務的回應無法解讀"},
        {R"({"result":[]})", "雲端服務的回應無法解讀"},
        {R"({"result":[{"ResultCode":"0","Message":"OK","UserInfo":[{"EMail":"x@y.tw"}]}]})", "OK"},
    };
    // Text that is not JSON and an empty result give the unreadable-answer message; a successful
    // answer lacking record members fails but keeps the server's own message, OK.
    for (const auto &c : cases) {
        CannedPlatform server(200, c.body);
        TProcessValues canned = values;
        canned.ServerServiceURLBySSL = server.Base();
        r = GetUserInfo(canned, values.EMail, user);
        EXPECT_FALSE(r.success) << c.body;
        EXPECT_EQ(r.message, U(c.message)) << c.body;
    }
}

TEST_F(PlatformServerTest, WrongClientWordIsRejectedWithTheServersMessage)
{
    // A wrong client word makes the server refuse the call, and its message is passed on as the
    // result message.
    SharedSandbox::Get().Apply({{QStringLiteral("PlatformClientWord"), QStringLiteral("WrongWord123")}});
    TUserInfo user;
    const TPlatformResult r = GetUserInfo(values, U("demo@kovamind.tw"), user);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("用戶端驗證失敗"));
}

TEST_F(PlatformServerTest, FirstRunSubscribesEveryKeptSkillAndFiltersTheDirectorySkill)
{
    // Creates the settings file, so StoreFirstRunSubscriptions has somewhere to write later.
    ASSERT_TRUE(TIniFile(ProgramFolder() + U("/Kovamind.ini"))
                    .Write(U("Setting"), U("E-Mail"), U("demo@kovamind.tw")));
    // RegType 0 with no stored subscriptions is a first run, so each kept skill is subscribed. The
    // server sends 7 skills and count reports 7, but the directory-only skill, named ZUVAD in any
    // case, is dropped, leaving 6.
    values.RegType = 0;
    TAppStoreList list = NewAppStoreList();
    const TAppStoreResult r = GetAppStore(values, values.EMail, list);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.count, 7);
    ASSERT_EQ(AppStoreCount(list), 6);
    QString expected;
    bool hasBillSkill = false;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(list[size_t(i)].Name.toUpper(), U("ZUVAD"));
        EXPECT_EQ(list[size_t(i)].Subcribed, 1);
        hasBillSkill = hasBillSkill || list[size_t(i)].Name.contains(U("生單"));
        expected += list[size_t(i)].ID + U("$$");
    }
    EXPECT_TRUE(hasBillSkill);
    // appStoreSubcribed is each kept ID followed by $$, in list order.
    EXPECT_EQ(r.appStoreSubcribed, expected);
    // The call writes no setting (it may run on a worker); the UI thread writes the new list.
    EXPECT_TRUE(r.subscriptionsToWrite);
    EXPECT_TRUE(TIniFile(ProgramFolder() + U("/Kovamind.ini"))
                    .Read(U("Subscription"), U("AppStoreSubcribed"))
                    .isEmpty());
    // Only StoreFirstRunSubscriptions writes the list, here after the result has been read.
    EXPECT_TRUE(StoreFirstRunSubscriptions(r.appStoreSubcribed));
    EXPECT_EQ(TIniFile(ProgramFolder() + U("/Kovamind.ini")).Read(U("Subscription"), U("AppStoreSubcribed")),
              expected);

    // With RegType 2 the directory skill is kept, so all 7 are listed.
    values.RegType = 2;
    EXPECT_TRUE(GetAppStore(values, values.EMail, list).success);
    EXPECT_EQ(AppStoreCount(list), 7);
}

// IDs are compared whole: XKM-APP-0001 does not subscribe KM-APP-0001, so only KM-APP-0003 is
// marked. A stored list means there is nothing to write, and without a settings file
// StoreFirstRunSubscriptions returns false.
TEST_F(PlatformServerTest, SubscriptionsCompareWholeIdsAndAreNotWrittenWithoutASettingsFile)
{
    values.RegType = 2;
    values.AppStoreSubcribed = U("XKM-APP-0001$$KM-APP-0003$$");
    TAppStoreList list = NewAppStoreList();
    const TAppStoreResult r = GetAppStore(values, values.EMail, list);
    ASSERT_TRUE(r.success);
    EXPECT_FALSE(r.subscriptionsToWrite);
    EXPECT_FALSE(StoreFirstRunSubscriptions(U("KM-APP-0003$$"))); // no settings file
    for (int i = 0; i < AppStoreCount(list); ++i)
        EXPECT_EQ(list[size_t(i)].Subcribed, list[size_t(i)].ID == U("KM-APP-0003") ? 1 : 0)
            << list[size_t(i)].ID.toStdString();

    values.AppStoreSubcribed.clear();
    values.FiloraSubcribed = U("CLS-2001$$"); // not a first run: nothing is subscribed
    GetAppStore(values, values.EMail, list);
    EXPECT_EQ(list[0].Subcribed, 0);

    // Everything unsubscribed by the user: empty lists, but a choice, so nothing comes back.
    values.FiloraSubcribed.clear();
    // SubscriptionsChosen makes the empty lists count as the user's choice, so no first-run list
    // is built and every skill stays unsubscribed.
    values.SubscriptionsChosen = true;
    const TAppStoreResult none = GetAppStore(values, values.EMail, list);
    EXPECT_FALSE(none.subscriptionsToWrite);
    EXPECT_EQ(none.appStoreSubcribed, QString());
    for (int i = 0; i < AppStoreCount(list); ++i)
        EXPECT_EQ(list[size_t(i)].Subcribed, 0) << list[size_t(i)].ID.toStdString();
}

// Records a conversation, then rates it through its time tag, and checks the stored row. The same
// values also update an app, two icons and the user record, and read them back.
TEST_F(PlatformServerTest, ConversationRecordsRatingsAndUpdatesReachTheServer)
{
    // A time tag unique to this run lets UpdateConversation find this record.
    const QString tag = QDateTime::currentDateTime().toString(U("yyyyMMddHHmmsszzz"));
    TPlatformResult r = RecordConversation(values, U("報價單的付款條件是%%Token%%？"), U("月結60天"), 7, tag);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_FALSE(r.otherInfo.isEmpty());
    r = UpdateConversation(values, tag, U("1"));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    // A time tag with no record is refused.
    EXPECT_FALSE(UpdateConversation(values, U("19990101000000000"), U("1")).success);

    const ojson rows = SharedSandbox::Get().View(U("/sandbox/platform/conversations"));
    ASSERT_TRUE(rows.is_array() && !rows.empty());
    const ojson &last = rows.back();
    // A placeholder typed by the user is data: it is recorded as typed.
    EXPECT_EQ(last["Question"], "報價單的付款條件是%%Token%%？");
    EXPECT_EQ(last["Duration"], "7");
    // Plain local date and time, no zone.
    EXPECT_TRUE(QRegularExpression(U("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(ToQString(last["EventTime"].get<std::string>()))
                    .hasMatch())
        << last["EventTime"];
    EXPECT_EQ(last["Feedback"], "1");

    TAppStoreList list = NewAppStoreList();
    values.RegType = 2;
    ASSERT_TRUE(GetAppStore(values, values.EMail, list).success);
    // Copies the first app and changes its description, quotes included. An icon sent with an app
    // ID and no address goes to the app, and one sent with an address and no ID goes to the user.
    TAppStore app = list[0];
    app.ShortDescription = U("新的說明 \"含引號\"");
    EXPECT_TRUE(UpdateOneAppData(values, app).success);
    EXPECT_TRUE(UpdateIconData(values, app.ID, QString(), PictureBase64(Qt::red)).success);
    EXPECT_TRUE(UpdateIconData(values, QString(), values.EMail, PictureBase64(Qt::blue)).success);
    ASSERT_TRUE(GetAppStore(values, values.EMail, list).success);
    EXPECT_EQ(list[0].ShortDescription, app.ShortDescription);
    EXPECT_EQ(list[0].Icon, PictureBase64(Qt::red));

    TUserInfo user;
    ASSERT_TRUE(GetUserInfo(values, values.EMail, user).success);
    EXPECT_EQ(user.Icon, PictureBase64(Qt::blue));
    user.Phone = U("02-1234-5678");
    EXPECT_TRUE(UpdateUserInfoData(values, user).success);
    ASSERT_TRUE(GetUserInfo(values, values.EMail, user).success);
    EXPECT_EQ(user.Phone, U("02-1234-5678"));
}

// Sends raw requests to the sandbox's method address to check its own rules: POST only, members of
// the right type, required members and a plain EventTime. Each refusal is a result element with
// ResultCode -1 and a message, and the HTTP status is 200 except for the wrong verb, which gives
// 405.
TEST_F(PlatformServerTest, TheServerRefusesRequestsNotInTheMethodsForm)
{
    const QString base = SharedSandbox::Get().Ctx().clientSettings.value(U("ServerServiceURLBySSL"));
    const std::string record =
        R"({"EMail":"demo@kovamind.tw","TimeTag":"20240805090503250","EventTime":"2024/08/05 09:05:03",)"
        R"("Question":"q","Answer":"a","Duration":7})";
    // Replaces the first occurrence of from in the base record, so each row breaks exactly one
    // thing.
    auto with = [&record](const std::string &from, const std::string &to) {
        std::string body = record;
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    const struct {
        const char *name;
        QByteArray httpMethod;
        const char *method;
        std::string body;
        long status;
        const char *code;
        const char *message;
    } cases[] = {
        {"in order", "POST", "RecordConversation", record, 200, "0", "對話已紀錄"},
        {"GET", "GET", "GetUserInfo", R"({  "Token":"KovaSandbox1", "Data":"demo@kovamind.tw" } )", 405, "-1",
         "方法只接受 POST 請求"},
        {"duration as text", "POST", "RecordConversation", with("\"Duration\":7", "\"Duration\":\"7\""), 200,
         "-1", "欄位型別錯誤：Duration"},
        {"answer missing", "POST", "RecordConversation", with(R"("Answer":"a",)", ""), 200, "-1",
         "缺少欄位：Answer"},
        {"event time with a zone", "POST", "RecordConversation",
         with("2024/08/05 09:05:03", "2024/8/5 上午09:05:03 [CST]"), 200, "-1", "無法解析時間：EventTime"},
        {"root directory as text", "POST", "UpdateOneAppData",
         R"({"ID":"KM-APP-0001","ShortDescription":"","FullDescription":"","AppType":"1","ApiUseType":"2",)"
         R"("Token":"","TavMiddlewareAuthApp":"","URL":"","AppURL":"","HelpURL":"","ManagerURL":"",)"
         R"("RootDirectory":"1","OneDirectory":"","TwoDirectory":"","ThreeDirectory":"","FileNo":"",)"
         R"("Enterprise":0,"EntryID":""})",
         200, "-1", "欄位型別錯誤：RootDirectory"},
        {"client word missing", "POST", "GetAppStore", R"({"Data":"demo@kovamind.tw"})", 200, "-1",
         "缺少欄位：Token"},
    };
    for (const auto &c : cases) {
        THttpRequest request;
        // The URL follows the client's form: base, method name, then the 202401 segment.
        request.url = base + U("/") + U(c.method) + U("/202401");
        request.method = c.httpMethod;
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        // Only POST rows carry a body; the GET row sends none.
        if (c.httpMethod == "POST") {
            request.body = QByteArray::fromStdString(c.body);
            request.hasBody = true;
        }
        const THttpResponse response = PerformHttp(request);
        EXPECT_EQ(response.status, c.status) << c.name;
        const auto answer = ParseJson(response.body);
        ASSERT_TRUE(answer && answer->is_object()) << c.name << " " << response.body.toStdString();
        EXPECT_EQ((*answer)["result"][0]["ResultCode"], c.code) << c.name;
        EXPECT_EQ((*answer)["result"][0]["Message"], c.message) << c.name;
    }
}

// Without a site setting the text is yyyy/MM/dd HH:mm:ss; with one, EventTimeFormat is used. The
// 250 milliseconds are dropped either way.
TEST_F(PlatformServerTest, EventTimeIsPlainLocalTimeInTheSitesForm)
{
    const QDateTime at(QDate(2024, 8, 5), QTime(9, 5, 3, 250));
    struct Case {
        const char *format; // nullptr: no site setting
        const char *text;
    };
    const Case cases[] = {
        {nullptr, "2024/08/05 09:05:03"},
        {"yyyy-MM-dd HH:mm:ss", "2024-08-05 09:05:03"},
    };
    for (const Case &c : cases) {
        QMap<QString, QString> defaults;
        if (c.format)
            defaults.insert(U("EventTimeFormat"), U(c.format));
        SetDefaultsForTests(defaults);
        EXPECT_EQ(EventTimeText(at), U(c.text));
    }
}

// With PlainRetry on, a 500 or an unreachable secure address falls back to the plain sandbox
// address and succeeds; the broken server sees exactly one request. A 200 with an empty body
// counts as an answer, so there is no retry and the call fails with the cannot-connect message.
TEST_F(PlatformServerTest, SecureFailureIsRetriedOnThePlainAddressButA200EmptyAnswerIsNot)
{
    values = SharedSandbox::Get().Apply({{U("PlainRetry"), U("1")}}); // the site turned the retry on
    CannedPlatform broken(500, "");
    TUserInfo user;
    values.ServerServiceURLBySSL = broken.Base();
    EXPECT_TRUE(GetUserInfo(values, values.EMail, user).success);
    EXPECT_EQ(servicetest::SeenAtLeast(broken.server, 1).size(), 1u);

    values.ServerServiceURLBySSL =
        U("http://127.0.0.1:1") + QString::fromLatin1(kMethodPath); // nothing listens
    EXPECT_TRUE(GetUserInfo(values, values.EMail, user).success);

    CannedPlatform empty(200, "");
    values.ServerServiceURLBySSL = empty.Base();
    TAppStoreList list = NewAppStoreList();
    const TAppStoreResult r = GetAppStore(values, values.EMail, list);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("無法與雲端服務連接"));

    // The plain address fails first when asked for; the secure one is then tried.
    TProcessValues plainFirst = values;
    // Here the secure address is the sandbox's and the plain one is the broken server; asked to
    // try the plain address first, the call gets a 500 there and then a non-empty answer from the
    // secure one.
    plainFirst.ServerServiceURLBySSL =
        SharedSandbox::Get().Ctx().clientSettings.value(U("ServerServiceURLBySSL"));
    plainFirst.ServerServiceURL = broken.Base();
    EXPECT_FALSE(CallPlatformMethod(plainFirst, U("GetUserInfo"), PlatformEnvelope(values.EMail), true, false)
                     .isEmpty());
}

// The envelope is a fixed template around the client word and the data; a %%Token%% in the data
// stays as typed.
TEST_F(PlatformServerTest, EnvelopeEscapesTheDataButKeepsPlainAddresses)
{
    EXPECT_EQ(PlatformEnvelope(U("demo@kovamind.tw")),
              U("{  \"Token\":\"KovaSandbox1\", \"Data\":\"demo@kovamind.tw\" } "));
    EXPECT_EQ(PlatformEnvelope(U("a%%Token%%b")),
              U("{  \"Token\":\"KovaSandbox1\", \"Data\":\"a%%Token%%b\" } "));
    CannedPlatform echo(200, R"({"result":[]})");
    values.ServerServiceURLBySSL = echo.Base();
    TUserInfo user;
    // A quote in the address must be escaped, so the Data the server parses equals what was
    // passed; the recorded path and content type are checked too.
    const TPlatformResult r = GetUserInfo(values, U("a\"b@kovamind.tw"), user);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, U("雲端服務的回應無法解讀"));
    const auto seen = servicetest::SeenAtLeast(echo.server, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, std::string(kMethodPath) + "/GetUserInfo/202401");
    const auto body = ParseJson(QByteArray::fromStdString(seen[0].body));
    ASSERT_TRUE(body && body->is_object());
    EXPECT_EQ((*body)["Data"], "a\"b@kovamind.tw");
    EXPECT_EQ((*body)["Token"], "KovaSandbox1");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
}

// The client reads only catalogue elements S0 to S1000. Dropping the directory skill at index 3
// leaves 1000 entries and shifts later ones down, so slot 3 holds S4 and slot 999 holds S1000,
// while count still reports all 1500.
TEST_F(PlatformServerTest, LargeCatalogueFillsOnly1001ElementsAndCountsAll)
{
    ojson apps = ojson::array();
    for (int i = 0; i < 1500; ++i)
        apps.push_back(AppElement(i, i == 3 ? "zuVAD" : nullptr));
    CannedPlatform server(200, Catalogue(apps));
    values.ServerServiceURLBySSL = server.Base();
    values.RegType = 1;
    // Only S0 is stored as subscribed, so slot 0 is marked and slot 1 is not.
    values.AppStoreSubcribed = U("S0$$");
    TAppStoreList list = NewAppStoreList();
    const TAppStoreResult r = GetAppStore(values, values.EMail, list);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.count, 1500);
    EXPECT_EQ(int(list.size()), AppStoreCapacity);
    EXPECT_EQ(AppStoreCount(list), 1000); // element 3 is the directory-only skill
    EXPECT_EQ(list[3].ID, U("S4"));
    // RootDirectory "x" is not a number and takes the default 1; Enterprise "1" becomes 1.
    EXPECT_EQ(list[0].RootDirectory, 1);
    EXPECT_EQ(list[0].Status, 2);
    EXPECT_EQ(list[0].Enterprise, 1);
    EXPECT_EQ(list[0].Subcribed, 1);
    EXPECT_EQ(list[1].Subcribed, 0);
    EXPECT_EQ(list[999].ID, U("S1000"));
}

// A whole number within int range, given as a number or as text such as "7.0", is kept; fractions,
// out-of-range values, inf, nan and empty text give the default. For example, "2147483648" is one
// above the int maximum and gives 3, while "-2147483648" is exactly the int minimum and is kept.
TEST_F(PlatformServerTest, IntegerMembersTakeWholeNumbersInRangeAndTheDefaultOtherwise)
{
    struct Case {
        ojson status;
        int expected; // the default of Status is 3
    };
    const Case cases[] = {
        {"7", 7},
        {7, 7},
        {"7.0", 7},
        {-2.0, -2},
        {"2.5", 3},
        {"1e300", 3},
        {1e300, 3},
        {"-1e300", 3},
        {"2147483648", 3},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483647.0", 2147483647},
        {"inf", 3},
        {"nan", 3},
        {"", 3},
    };
    for (const Case &c : cases) {
        ojson app = AppElement(0);
        app["Status"] = c.status;
        CannedPlatform server(200, Catalogue(ojson::array({app})));
        values.ServerServiceURLBySSL = server.Base();
        values.AppStoreSubcribed = U("S0$$");
        TAppStoreList list = NewAppStoreList();
        ASSERT_TRUE(GetAppStore(values, values.EMail, list).success) << c.status.dump();
        EXPECT_EQ(list[0].Status, c.expected) << c.status.dump();
    }
}

// An element missing Version fails the whole call with the server's OK message. The elements read
// before it stay, but the failing one is not added, so the count is 2.
TEST_F(PlatformServerTest, MalformedAndPartialAnswersFailWithoutPartialSuccess)
{
    ojson apps = ojson::array({AppElement(0), AppElement(1), AppElement(2)});
    apps[2].erase("Version");
    {
        CannedPlatform server(200, Catalogue(apps));
        values.ServerServiceURLBySSL = server.Base();
        values.RegType = 2;
        TAppStoreList list = NewAppStoreList();
        const TAppStoreResult r = GetAppStore(values, values.EMail, list);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, U("OK"));
        EXPECT_EQ(list[0].ID, U("S0"));
        EXPECT_EQ(list[1].ID, U("S1"));
        EXPECT_EQ(list[2].ID, QString()); // failed halfway: not in the catalogue
        EXPECT_EQ(AppStoreCount(list), 2);
    }
    // Bodies that are not JSON, not an object, with a result that is not an array, with an empty
    // result or with no ResultCode fail every method, and GetUserInfo still empties the record.
    const std::string broken[] = {
        "not json at all",
        "[1,2,3]",
        R"({"result":"x"})",
        R"({"result":[]})",
        R"({"result":[{"Message":"no code"}]})",
    };
    for (const std::string &body : broken) {
        CannedPlatform server(200, body);
        values.ServerServiceURLBySSL = server.Base();
        TUserInfo user;
        user.EMail = U("old@kovamind.tw");
        EXPECT_FALSE(GetUserInfo(values, values.EMail, user).success) << body;
        EXPECT_TRUE(user.EMail.isEmpty()) << body;
        TAppStoreList list = NewAppStoreList();
        EXPECT_FALSE(GetAppStore(values, values.EMail, list).success) << body;
        EXPECT_FALSE(RecordConversation(values, U("q"), U("a"), 1, U("t")).success) << body;
        EXPECT_FALSE(UpdateUserInfoData(values, user).success) << body;
    }
    {
        // A successful answer with a partial user record fails GetUserInfo, and RecordConversation
        // fails because the answer has no OtherInfo.
        CannedPlatform server(
            200, R"({"result":[{"ResultCode":"0","Message":"OK","UserInfo":[{"EMail":"x@y.tw"}]}]})");
        values.ServerServiceURLBySSL = server.Base();
        TUserInfo user;
        EXPECT_FALSE(GetUserInfo(values, values.EMail, user).success);
        EXPECT_TRUE(user.EMail.isEmpty());
        EXPECT_FALSE(RecordConversation(values, U("q"), U("a"), 1, U("t")).success); // no OtherInfo
    }
    {
        // An ID given as an object and not as text fails the call, and nothing is listed.
        CannedPlatform server(200,
                              R"({"result":[{"ResultCode":"0","Message":"OK","APPInfo":[{"ID":{"n":1}}]}]})");
        values.ServerServiceURLBySSL = server.Base();
        TAppStoreList list = NewAppStoreList();
        EXPECT_FALSE(GetAppStore(values, values.EMail, list).success);
        EXPECT_EQ(AppStoreCount(list), 0);
    }
}
