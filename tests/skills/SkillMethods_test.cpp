// The platform methods of the skill windows: the request bytes as they leave the client, and what
// the sandbox's platform server keeps, serves back and refuses.
#include "services/PlatformServer.h"
#include "skills/PictureFile.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <QBuffer>
#include <QImage>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;

namespace {

// A success reply, whose first result entry carries ResultCode "0".
const char *kOk = R"({"result":[{"ResultCode":"0","Message":"OK"}]})";

// Values whose secure platform address is a one-request capture server.
TProcessValues CaptureValues(const testsupport::RawCaptureServer &server)
{
    TProcessValues values;
    values.ServerServiceURLBySSL = server.Url(QStringLiteral("/base"));
    // Both the plain and the secure address point at the capture server, so the request reaches it
    // whichever address is used.
    values.ServerServiceURL = values.ServerServiceURLBySSL;
    return values;
}

// Encodes a filled square image with MimeBase64, so the text is broken into 76-character lines
// with CR LF. The same colour and size give the same text, which the round-trip checks compare
// against.
QString PngBase64(Qt::GlobalColor colour, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return MimeBase64(bytes);
}

class SkillMethodsTest : public ::testing::Test {
protected:
    // Each test starts from the values of the shared sandbox, and site defaults are cleared
    // afterwards so that one test's defaults do not carry into the next.
    void SetUp() override { values = SharedSandbox::Get().Apply(); }
    void TearDown() override { SetDefaultsForTests({}); }
    // A method called with a body of our own, its result read.
    static TPlatformResult Raw(const TProcessValues &v, const QString &method, const QString &body)
    {
        // Posts the body unchanged, bypassing the client's own request building, and reads success
        // and message from the first result entry. A reply that does not parse sets error instead.
        TPlatformResult r;
        const auto parsed = ParseJson(CallPlatformMethod(v, method, body));
        if (!parsed) {
            r.error = U("no answer");
            return r;
        }
        const ojson &first = (*parsed)["result"][0];
        r.success = first["ResultCode"] == "0";
        r.message = ToQString(first["Message"].get<std::string>());
        return r;
    }
    testsupport::ProgramFolderScope folder;
    TProcessValues values;
};

} // namespace

TEST(SkillRequestBodies, ExactBytesOnTheWire)
{
    // The path is the base address, then the method name, then this PlatformPathSegment default.
    SetDefaultsForTests({{U("PlatformPathSegment"), U("202401")}});
    TAppStore app;
    app.ID = U("KM-APP-0001");
    app.ShortDescription = U("摘要 \"新\"");
    app.FullDescription = U("第一行\n第二行");
    app.AppType = U("1");
    app.ApiUseType = U("2");
    app.Token = U("t");
    app.TavMiddlewareAuthApp = U("m");
    app.URL = U("https://qa/x");
    app.AppURL = U("");
    app.HelpURL = U("https://help/1");
    app.ManagerURL = U("https://admin/1");
    app.RootDirectory = 5;
    app.OneDirectory = U("企業知識");
    app.FileNo = U("F1");
    app.Enterprise = 1;
    app.EntryID = U("KOVA01");
    TUserInfo user;
    user.EMail = U("lin_ya@kovamind.tw");
    user.Name = U("林雅婷");
    user.Password = U("b63cbebba108c489d8fbfa541680fa01");
    user.Phone = U("02-2718-5566");

    // The bodies are compared byte for byte. The JSON methods keep a fixed member order and escape
    // quotes and \n, while the picture body has its own spacing and keeps the CR LF of the Base64
    // raw inside the string. EMail appears only in the user-picture body.
    struct Case {
        const char *name;
        std::function<TPlatformResult(const TProcessValues &)> call;
        const char *path;
        std::string body;
    } cases[] = {
        {"skill", [&](const TProcessValues &v) { return UpdateOneAppData(v, app); },
         "/base/UpdateOneAppData/202401",
         R"({"ID":"KM-APP-0001","ShortDescription":"摘要 \"新\"","FullDescription":"第一行\n第二行","AppType":"1",)"
         R"("ApiUseType":"2","Token":"t","TavMiddlewareAuthApp":"m","URL":"https://qa/x","AppURL":"",)"
         R"("HelpURL":"https://help/1","ManagerURL":"https://admin/1","RootDirectory":5,"OneDirectory":"企業知識",)"
         R"("TwoDirectory":"","ThreeDirectory":"","FileNo":"F1","Enterprise":1,"EntryID":"KOVA01"})"},
        {"skill picture",
         [&](const TProcessValues &v) { return UpdateIconData(v, U("KM\"1"), QString(), U("QUJD\r\nREVG")); },
         "/base/UpdateIconData/202401", "{  \"ID\":\"KM\\\"1\",  \"Data\":\"QUJD\r\nREVG\" }"},
        {"user picture",
         [&](const TProcessValues &v) { return UpdateIconData(v, QString(), user.EMail, U("QUJD\r\nREVG")); },
         "/base/UpdateIconData/202401",
         "{  \"ID\":\"\",  \"EMail\":\"lin_ya@kovamind.tw\",  \"Data\":\"QUJD\r\nREVG\" }"},
        {"profile", [&](const TProcessValues &v) { return UpdateUserInfoData(v, user); },
         "/base/UpdateUserInfoData/202401",
         R"({"EMail":"lin_ya@kovamind.tw","Name":"林雅婷","Password":"b65bd772c3b0dfebf0a189efd420352d",)"
         R"("Phone":"02-2718-5566"})"},
    };
    for (const Case &c : cases) {
        // A new server is made for each case because each server takes one request.
        testsupport::RawCaptureServer server(kOk);
        const TPlatformResult r = c.call(CaptureValues(server));
        EXPECT_TRUE(r.success) << c.name;
        EXPECT_EQ(server.Body(), c.body) << c.name;
        const std::string head = server.Head();
        // rfind with position 0 succeeds only when the head starts with the request line.
        EXPECT_EQ(head.rfind(std::string("POST ") + c.path + " HTTP/1.1", 0), 0u) << c.name << "\n" << head;
        EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos) << c.name;
    }
    SetDefaultsForTests({});
}

// A refused connection and a reply that is not JSON both fail with error set, each with its own
// text. A server refusal, by contrast, leaves error empty and carries a message.
TEST(SkillRequestBodies, NoAnswerIsAnErrorNotAServerRefusal)
{
    TProcessValues values;
    values.ServerServiceURLBySSL = U("http://127.0.0.1:1/base");
    values.ServerServiceURL = values.ServerServiceURLBySSL;
    const TPlatformResult r = UpdateUserInfoData(values, TUserInfo());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, U("無法與雲端服務連接"));

    testsupport::RawCaptureServer server("<html>busy</html>");
    const TPlatformResult bad = UpdateUserInfoData(CaptureValues(server), TUserInfo());
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.error, U("無法解讀雲端服務的回覆"));
}

TEST_F(SkillMethodsTest, SavedSkillAndPicturesAreServedBack)
{
    TAppStoreList list = NewAppStoreList();
    values.RegType = 2;
    ASSERT_TRUE(GetAppStore(values, values.EMail, list).success);
    // The third entry is edited and later read back from the same position.
    TAppStore app = list[2];
    app.FullDescription = U("更新後的說明\n兩行");
    app.RootDirectory = 3;
    app.Enterprise = 1;
    app.EntryID = U("KOVA02");
    TPlatformResult r = UpdateOneAppData(values, app);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.message, U("技能已更新"));
    const QString picture = PngBase64(Qt::blue, 60);
    // A 60-pixel square encodes to more than 76 characters, so the picture sent carries CR LF
    // breaks.
    ASSERT_TRUE(picture.contains(U("\r\n")));
    r = UpdateIconData(values, app.ID, QString(), picture);
    ASSERT_TRUE(r.success) << r.message.toStdString();

    ASSERT_TRUE(GetAppStore(values, values.EMail, list).success);
    const TAppStore &back = list[2];
    EXPECT_EQ(back.ID, app.ID);
    EXPECT_EQ(back.FullDescription, app.FullDescription);
    EXPECT_EQ(back.RootDirectory, 3);
    EXPECT_EQ(back.Enterprise, 1);
    EXPECT_EQ(back.EntryID, U("KOVA02"));
    // Pictures are compared after Base64 decoding so that line breaks do not affect the check.
    EXPECT_EQ(QByteArray::fromBase64(back.Icon.toLatin1()), QByteArray::fromBase64(picture.toLatin1()));

    TUserInfo user;
    ASSERT_TRUE(GetUserInfo(values, U("wang.dm@kovamind.tw"), user).success);
    user.Name = U("王大明二");
    user.Password = U("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(UpdateUserInfoData(values, user).success);
    ASSERT_TRUE(UpdateIconData(values, QString(), user.EMail, PngBase64(Qt::green, 30)).success);
    TUserInfo again;
    ASSERT_TRUE(GetUserInfo(values, user.EMail, again).success);
    EXPECT_EQ(again.Name, U("王大明二"));
    EXPECT_EQ(again.Password, U("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(QByteArray::fromBase64(again.Icon.toLatin1()),
              QByteArray::fromBase64(PngBase64(Qt::green, 30).toLatin1()));
}

// Server refusals leave error empty and put the reason in message, which tells them apart from
// transport failures.
TEST_F(SkillMethodsTest, RefusalsCarryACodeAndAMessage)
{
    TAppStore unknown;
    unknown.ID = U("KM-APP-9999");
    struct Case {
        const char *name;
        std::function<TPlatformResult()> call;
        const char *message;
    } cases[] = {
        {"unknown skill", [&] { return UpdateOneAppData(values, unknown); }, "找不到這個技能"},
        {"unknown skill picture",
         [&] { return UpdateIconData(values, unknown.ID, QString(), PngBase64(Qt::red, 8)); },
         "找不到要更新的資料"},
        {"not a picture",
         [&] { return UpdateIconData(values, U("KM-APP-0001"), QString(), U("bm90IGEgcGljdHVyZQ==")); },
         "圖片資料無法辨識"},
        {"not Base64", [&] { return UpdateIconData(values, U("KM-APP-0001"), QString(), U("@@@")); },
         "圖片資料無法辨識"},
        {"numbers as text",
         [&] {
             // Raw sends a body the client would not build: RootDirectory is a string, and the
             // server refuses it by member type.
             return SkillMethodsTest::Raw(
                 values, U("UpdateOneAppData"),
                 U(R"({"ID":"KM-APP-0001","ShortDescription":"","FullDescription":"",)"
                   R"("AppType":"1","ApiUseType":"1","Token":"","TavMiddlewareAuthApp":"",)"
                   R"("URL":"","AppURL":"","HelpURL":"","ManagerURL":"","RootDirectory":"1",)"
                   R"("OneDirectory":"","TwoDirectory":"","ThreeDirectory":"","FileNo":"",)"
                   R"("Enterprise":0,"EntryID":""})"));
         },
         "欄位型別錯誤：RootDirectory"},
        {"profile member missing",
         [&] {
             // A profile body without Password is refused, and the message names the missing
             // member.
             return Raw(values, U("UpdateUserInfoData"), U(R"({"EMail":"demo@kovamind.tw","Name":"x"})"));
         },
         "缺少欄位：Password"},
    };
    for (const Case &c : cases) {
        const TPlatformResult r = c.call();
        EXPECT_FALSE(r.success) << c.name;
        EXPECT_TRUE(r.error.isEmpty()) << c.name;
        EXPECT_EQ(r.message, U(c.message)) << c.name;
    }
}
