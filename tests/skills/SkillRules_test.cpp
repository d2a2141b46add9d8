// The skill windows' decisions, without a display: library items, subscriptions, the details'
// values, the save outcome, the profile's password rule and the picture files.
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "skills/KovamindAppStore.h"
#include "skills/KovamindOneAppInfo.h"
#include "skills/KovamindUserInfo.h"
#include "skills/PictureFile.h"
#include "tests/common/TestSupport.h"
#include "tests/conversation/Printers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

QString U(const char *s)
{
    return QString::fromUtf8(s);
}

// The description and API key are derived from the name and id, so the expected item strings can
// be written from those two values alone.
TFiloraBaseContent Classification(const char *id, const char *name, const char *no, int subscribed)
{
    TFiloraBaseContent c;
    c.ClassificationID = U(id);
    c.ClassificationName = U(name);
    c.ClassificationNo = U(no);
    c.ClassificationDescription = U("說明 ") + U(name);
    c.TavKaiApiKey = U("key-") + U(id);
    c.Subcribed = subscribed;
    return c;
}

// Two bases (the second's list ends at an empty id) and three cloud assistants.
struct Fixture {
    QList<TFiloraBaseInfo> bases;
    TAppStoreList apps = NewAppStoreList();
    TUserInfo user;
    TProcessValues values;
    TSkillsData data;

    // The second base has an entry with an empty id between C3 and C4. The first three app entries
    // get ids 1, 11 and 21 so that whole-id matching can be tested, with only 11 subscribed and
    // only 1 without an icon.
    Fixture()
    {
        TFiloraBaseInfo a;
        a.Name = U("總公司知識庫");
        a.No = U("KB01");
        a.ID = U("B1");
        a.BaseContent = {Classification("C1", "文件總結助手", "DOC01", 1),
                         Classification("C2", "流程助手", "FLOW01", 0)};
        TFiloraBaseInfo b;
        b.Name = U("業務部");
        b.No = U("KB02");
        b.ID = U("B2");
        b.BaseContent = {Classification("C3", "報價助手", "QT01", 0), Classification("", "不會出現", "X", 0),
                         Classification("C4", "也不會出現", "Y", 0)};
        bases = {a, b};
        const char *ids[] = {"1", "11", "21"};
        for (int i = 0; i < 3; ++i) {
            TAppStore &app = apps[size_t(i)];
            app.ID = U(ids[i]);
            app.Name = U("技能") + app.ID;
            app.TavKaiApiKey = U("kai-") + app.ID;
            app.Icon = i == 0 ? QString() : U("aWNvbg==");
            app.Subcribed = i == 1 ? 1 : 0;
            app.AppType = U("2");
            app.ApiUseType = U("x");
            app.RootDirectory = 4;
            app.Version = U("1.0.3");
            app.LastUpdateTime = U("2024/08/03 10:00:00");
            app.HelpURL = U("https://help.kovamind.tw/1");
            app.Enterprise = 1;
        }
        values.Token = U("tok");
        values.AuthApp = U("auth");
        values.FiloraQAURL = U("https://qa.example/q");
        values.FiloraKMOFileUpload = U("https://kmo.example/up");
        // data points at this object's own members, so a copy of a Fixture would still point at
        // the original's members.
        data.AppStoreList = &apps;
        data.FiloraBaseList = &bases;
        data.KnowledgeAppId = U("APP-9");
        data.UserInfo = &user;
        data.Values = &values;
    }
};

QString Describe(const TAppStoreItem &i)
{
    // Joins the item's fields with | so that a whole item list can be compared as strings.
    return i.kind + U("|") + i.caption + U("|") + i.detail1 + U("|") + QString::number(i.detail2) + U("|") +
           i.uploadAppId + U("|") + i.uploadBaseNo + U("|") + i.uploadClassificationNo + U("|") +
           i.uploadClassificationName + U("|") + i.apiKey + U("|") + i.iconBase64;
}

QByteArray PngBytes()
{
    // An 8-by-8 red image saved as PNG, used as a readable picture for ReadPictureFile.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Each knowledge base gets a header, its classifications up to the first empty id, and a footer,
// and one cloud section follows. Classification items carry the knowledge app id, the base No, and
// the classification No and name, while cloud items share one set of upload values. detail1 marks
// the section (0 inside, 1 cloud) and detail2 marks the subscription.
TEST(AppStoreItems, KnowledgeBasesFirstThenEveryCloudAssistant)
{
    Fixture f;
    const QList<TAppStoreItem> items = BuildAppStoreItems(f.bases, f.apps, f.data.KnowledgeAppId);
    const QStringList expected = {
        U("Header|企業內部：總公司知識庫|0|0||||||"),
        U("C1|文件總結助手|0|1|APP-9|KB01|DOC01|文件總結助手|key-C1|"),
        U("C2|流程助手|0|0|APP-9|KB01|FLOW01|流程助手|key-C2|"),
        U("Footer||0|0||||||"),
        U("Header|企業內部：業務部|0|0||||||"),
        U("C3|報價助手|0|0|APP-9|KB02|QT01|報價助手|key-C3|"),
        U("Footer||0|0||||||"),
        U("Header|企業外部：共通知識體驗版|1|0||||||"),
        U("1|技能1|1|0|VXQ|BRERP|BRERP001|附件智能+|kai-1|"),
        U("11|技能11|1|1|VXQ|BRERP|BRERP001|附件智能+|kai-11|aWNvbg=="),
        U("21|技能21|1|0|VXQ|BRERP|BRERP001|附件智能+|kai-21|aWNvbg=="),
        U("Footer||1|0||||||"),
    };
    QStringList got;
    for (const TAppStoreItem &i : items)
        got << Describe(i);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(items[0].type, TAppStoreItemType::Header);
    EXPECT_EQ(items[3].type, TAppStoreItemType::Footer);
    EXPECT_EQ(items[1].type, TAppStoreItemType::Skill);
}

// Without bases only the cloud section remains: header, three assistants, footer. A fresh list
// gives just a header and a footer, so its untouched entries produce no items.
TEST(AppStoreItems, WithoutKnowledgeBasesTheLibraryStartsWithTheCloudHeader)
{
    Fixture f;
    const QList<TAppStoreItem> items = BuildAppStoreItems({}, f.apps, QString());
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(Describe(items[0]), U("Header|企業外部：共通知識體驗版|1|0||||||"));
    const QList<TAppStoreItem> empty = BuildAppStoreItems({}, NewAppStoreList(), QString());
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[1].type, TAppStoreItemType::Footer);
}

// Lists are ids that each end in $$. Removal matches whole ids only, so removing 1 leaves 11 and
// 21 and drops every copy of 1, and adding skips an id that is already present.
TEST(SubscriptionList, WholeIdsOnly)
{
    struct Case {
        const char *list;
        const char *id;
        bool add;
        const char *expected;
    } cases[] = {
        {"1$$11$$", "1", false, "11$$"},
        {"11$$1$$", "1", false, "11$$"},
        {"11$$21$$", "1", false, "11$$21$$"},
        {"1$$1$$", "1", false, ""},
        {"11$$", "1", true, "11$$1$$"},
        {"11$$1$$", "1", true, "11$$1$$"},
        {"", "1", true, "1$$"},
    };
    for (const Case &c : cases) {
        const QString got =
            c.add ? SubscriptionListAdd(U(c.list), U(c.id)) : SubscriptionListRemove(U(c.list), U(c.id));
        EXPECT_EQ(got, U(c.expected)) << c.list << (c.add ? " + " : " - ") << c.id;
    }
}

TEST(Subscription, SubscribeUnsubscribeSubscribeKeepsOneEntryAndWritesTheSetting)
{
    testsupport::ProgramFolderScope folder;
    const QString ini = ProgramFolder() + U("/Kovamind.ini");
    // The settings file exists here. The next test covers the case where it is missing.
    ASSERT_TRUE(TIniFile(ini).Write(U("Setting"), U("E-Mail"), U("demo@kovamind.tw")));
    Fixture f;
    f.values.AppStoreSubcribed = U("11$$");
    struct Step {
        int tag;
        int state;
        const char *list;
    } steps[] = {{0, 1, "11$$1$$"}, {1, 0, "11$$"}, {0, 1, "11$$1$$"}};
    // Tag 0 subscribes and tag 1 unsubscribes. Each toggle updates the entry, the in-memory list
    // and the Subscription section of the file, and marks the assistant list as changed.
    for (const Step &s : steps) {
        f.data.AssistantListChanged = false;
        const TSubscriptionChange c = ToggleSubscription(f.data, U("1"), U("1"), s.tag);
        ASSERT_TRUE(c.found);
        EXPECT_EQ(c.state, s.state);
        EXPECT_EQ(f.apps[0].Subcribed, s.state);
        EXPECT_EQ(f.apps[1].Subcribed, 1) << "the entry \"11\" is untouched";
        EXPECT_EQ(f.values.AppStoreSubcribed, U(s.list));
        EXPECT_EQ(TIniFile(ini).Read(U("Subscription"), U("AppStoreSubcribed")), U(s.list));
        EXPECT_TRUE(f.data.AssistantListChanged);
        EXPECT_EQ(SubscribeCaption(c.state), s.state ? U("取消訂閱") : U("訂閱"));
    }

    // A classification (type "0") is stored under its own setting key, separate from the cloud
    // list.
    const TSubscriptionChange k = ToggleSubscription(f.data, U("C2"), U("0"), 0);
    EXPECT_EQ(k.settingKey, U("FiloraSubcribed"));
    EXPECT_EQ(f.bases[0].BaseContent[1].Subcribed, 1);
    EXPECT_EQ(TIniFile(ini).Read(U("Subscription"), U("FiloraSubcribed")), U("C2$$"));

    f.data.AssistantListChanged = false;
    // C4 lies after the empty id that ends its base's list, and 99 is no id at all, so neither is
    // found and nothing changes.
    for (const char *unknown : {"C4", "99"}) {
        EXPECT_FALSE(ToggleSubscription(f.data, U(unknown), U(unknown[0] == 'C' ? "0" : "1"), 0).found)
            << unknown;
    }
    EXPECT_FALSE(f.data.AssistantListChanged);
    EXPECT_EQ(f.values.AppStoreSubcribed, U("11$$1$$"));
}

// Without a settings file the change stays in memory and no file is created.
TEST(Subscription, NoSettingsFileKeepsTheValueInMemoryOnly)
{
    testsupport::ProgramFolderScope folder;
    Fixture f;
    ToggleSubscription(f.data, U("21"), U("1"), 0);
    EXPECT_EQ(f.values.AppStoreSubcribed, U("21$$"));
    EXPECT_FALSE(QFile::exists(ProgramFolder() + U("/Kovamind.ini")));
}

// 1, 2, 3 and 5 show as indexes 0 to 3, and any other value shows as 1. Saving maps back, and
// unknown indexes are stored as 1, so a stored 4 shows as index 1 and is saved again as 2.
TEST(OneAppDetails, RootDirectoryMapsBothWays)
{
    const std::pair<int, int> shown[] = {{1, 0}, {2, 1}, {3, 2}, {5, 3}, {4, 1}, {0, 1}, {-7, 1}};
    for (auto [value, index] : shown)
        EXPECT_EQ(RootDirectoryIndex(value), index) << value;
    const std::pair<int, int> saved[] = {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {-1, 1}};
    for (auto [index, value] : saved)
        EXPECT_EQ(RootDirectoryValue(index), value) << index;
    EXPECT_EQ(IndexFromText(U("3")), 3);
    EXPECT_EQ(IndexFromText(U("x")), 0);
    // Text that is not a number, and empty text, give index 0.
    EXPECT_EQ(IndexFromText(QString()), 0);
}

// The view switch appears only for super user 1 on a cloud assistant (type "1"). Upload appears
// for a classification (type "0") whatever the user's right.
TEST(OneAppDetails, SwitchAndUploadVisibilityByRightAndKind)
{
    struct Case {
        int superUser;
        const char *id;
        const char *type;
        bool viewSwitch;
        bool upload;
    } cases[] = {
        {1, "1", "1", true, false},  {0, "1", "1", false, false}, {2, "1", "1", false, false},
        {1, "C1", "0", false, true}, {0, "C1", "0", false, true},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.user.SuperUser = c.superUser;
        const TOneAppView v = OneAppView(f.data, U(c.id), U(c.type), U("0"));
        EXPECT_EQ(v.showViewSwitch, c.viewSwitch) << c.superUser << c.id;
        EXPECT_EQ(v.showUpload, c.upload) << c.superUser << c.id;
        EXPECT_TRUE(v.found);
    }
}

// AppType "2" gives index 2, the non-numeric ApiUseType x gives 0, and RootDirectory 4 gives 1 by
// the mapping above. For a classification the short description shows its No, and the token and
// addresses come from the process values.
TEST(OneAppDetails, CloudAssistantAndClassificationValues)
{
    Fixture f;
    TOneAppView v = OneAppView(f.data, U("11"), U("1"), U("1"));
    EXPECT_EQ(v.subscribeCaption, U("取消訂閱"));
    EXPECT_EQ(v.subscribeTag, 1);
    EXPECT_EQ(v.iconTip, U("11"));
    EXPECT_EQ(v.appTypeIndex, 2);
    EXPECT_EQ(v.apiTypeIndex, 0);
    EXPECT_EQ(v.rootDirectoryIndex, 1);
    EXPECT_EQ(v.enterpriseIndex, 1);
    EXPECT_EQ(v.version, U("版本\r\n1.0.3"));
    EXPECT_EQ(v.lastUpdateTime, U("更新時間\r\n2024/08/03 10:00:00"));
    EXPECT_EQ(v.helpURL, U("https://help.kovamind.tw/1"));

    v = OneAppView(f.data, U("C3"), U("0"), U("0"));
    EXPECT_EQ(v.subscribeCaption, U("訂閱"));
    EXPECT_EQ(v.name, U("報價助手"));
    EXPECT_EQ(v.shortDescription, U("QT01"));
    EXPECT_EQ(v.fullDescription, U("說明 報價助手"));
    EXPECT_EQ(v.helpURL, QString());
    EXPECT_EQ(v.token + U("|") + v.authApp + U("|") + v.url + U("|") + v.appURL,
              U("tok|auth|https://qa.example/q|https://kmo.example/up"));
    EXPECT_EQ(v.version, U("版本\r\n未知"));
    EXPECT_EQ(v.lastUpdateTime, U("更新時間\r\n未知"));

    EXPECT_FALSE(OneAppView(f.data, U("C4"), U("0"), U("0")).found) << "after the end of the base's list";
    EXPECT_FALSE(OneAppView(f.data, U("C1"), U("1"), U("0")).found)
        << "a classification is no cloud assistant";
}

// Index -1 means nothing is selected: the app type and enterprise keep their values and the root
// directory becomes 1. Other indexes are stored as text (4 becomes "4"), and the time is written
// as yyyy/MM/dd hh:mm:ss.
TEST(OneAppDetails, EditsWithoutSelectionKeepTypesAndStoreRootOne)
{
    Fixture f;
    TOneAppEdits e;
    e.shortDescription = U("新說明");
    e.appTypeIndex = -1;
    e.apiTypeIndex = 4;
    e.rootDirectoryIndex = -1;
    e.enterpriseIndex = -1;
    ApplyOneAppEdits(f.apps[0], e, QDateTime(QDate(2024, 9, 1), QTime(8, 5, 9)));
    EXPECT_EQ(f.apps[0].ShortDescription, U("新說明"));
    EXPECT_EQ(f.apps[0].AppType, U("2"));
    EXPECT_EQ(f.apps[0].ApiUseType, U("4"));
    EXPECT_EQ(f.apps[0].RootDirectory, 1);
    EXPECT_EQ(f.apps[0].Enterprise, 1);
    EXPECT_EQ(f.apps[0].LastUpdateTime, U("2024/09/01 08:05:09"));
}

// A transport error goes in parentheses after the failure text. A server message becomes a second
// detail line after the note that local edits are kept.
TEST(SaveOutcomeTexts, SuccessFailureAndError)
{
    struct Case {
        bool success;
        const char *message;
        const char *error;
        const char *text;
        const char *detail;
    } cases[] = {
        {true, "技能已更新", "", "資料已更新", ""},
        {false, "找不到這個技能", "", "資料更新失敗",
         "本機的修改已保留，但尚未存到雲端。\n伺服器訊息：找不到這個技能"},
        {false, "", "", "資料更新失敗", "本機的修改已保留，但尚未存到雲端。"},
        {false, "", "無法與雲端服務連接", "資料更新失敗(無法與雲端服務連接)",
         "本機的修改已保留，但尚未存到雲端。"},
    };
    for (const Case &c : cases) {
        TPlatformResult r;
        r.success = c.success;
        r.message = U(c.message);
        r.error = U(c.error);
        const TSaveOutcome o = SaveOutcome(r);
        EXPECT_EQ(o.text, U(c.text));
        EXPECT_EQ(o.detail, U(c.detail));
        EXPECT_EQ(o.success, c.success);
    }
}

// Only http or https, in any case and followed by a host, counts. A bare scheme, other schemes,
// Windows paths and a host without a scheme are refused.
TEST(OneAppDetails, HelpAddressMustBeAWebPage)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://help.kovamind.tw/a?b=1", true},
        {"HTTP://help.kovamind.tw", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"C:\\help.chm", false},
        {"https://", false},
        {"help.kovamind.tw", false},
    };
    for (auto [address, ok] : cases)
        EXPECT_EQ(IsWebAddress(U(address)), ok) << address;
}

TEST(OneAppDetails, TestERPAccountIsASiteDefaultEmptyUnlessSet)
{
    SetDefaultsForTests({});
    EXPECT_EQ(TestERPUserID(), QString());
    SetDefaultsForTests({{U("TestERPUserID"), U("00123")}});
    EXPECT_EQ(TestERPUserID(), U("00123"));
    SetDefaultsForTests({});
}

// An empty entry succeeds with an empty digest, which ApplyProfileEdits takes as keeping the old
// password. Non-ASCII text fails, clears the stale digest and sets the error.
TEST(ProfilePassword, AsciiDigestEmptyKeepsNonAsciiRefused)
{
    struct Case {
        const char *typed;
        bool ok;
        const char *digest;
    } cases[] = {
        {"", true, ""},
        {"Abc123!", true, "b65bd772c3b0dfebf0a189efd420352d"},
        {"密碼1", false, ""},
        {"abcé", false, ""},
    };
    for (const Case &c : cases) {
        QString digest = U("stale");
        QString error;
        EXPECT_EQ(ProfilePasswordDigest(U(c.typed), digest, error), c.ok) << c.typed;
        EXPECT_EQ(digest, U(c.digest)) << c.typed;
        EXPECT_EQ(error, c.ok ? QString() : U("密碼只能使用英文字母、數字與半形符號")) << c.typed;
    }
    TUserInfo user;
    user.Password = U("old");
    ApplyProfileEdits(user, U("王"), QString(), U("02"));
    EXPECT_EQ(user.Password, U("old"));
    ApplyProfileEdits(user, U("王"), U("d1"), U("02"));
    EXPECT_EQ(user.Password, U("d1"));
}

TEST(PictureFiles, MimeLinesAndChecks)
{
    // Standard Base64 is broken every 76 characters with CR LF. 100 bytes give 136 characters and
    // one break, while 57 bytes give exactly 76 characters and no break.
    const QByteArray bytes(100, 'x');
    const QString mime = MimeBase64(bytes);
    const QString plain = QString::fromLatin1(bytes.toBase64());
    EXPECT_EQ(mime, plain.left(76) + U("\r\n") + plain.mid(76));
    EXPECT_EQ(MimeBase64(QByteArray(57, 'y')), QString::fromLatin1(QByteArray(57, 'y').toBase64()));

    testsupport::ProgramFolderScope folder;
    auto write = [&](const char *name, const QByteArray &content) {
        QFile f(folder.path() + U("/") + U(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const QByteArray png = PngBytes();
    const TPictureFile good = ReadPictureFile(write("a.png", png));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.bytes, png);
    EXPECT_EQ(good.base64, MimeBase64(png));

    // Content that is not an image, an empty file, a real PNG padded past kMaxPictureFileBytes and
    // a missing file each get their own hint and no Base64.
    const std::pair<QString, const char *> refused[] = {
        {write("b.png", QByteArray("not a picture")), "所選的檔案不是可讀取的圖片"},
        {write("c.png", QByteArray()), "所選的檔案不是可讀取的圖片"},
        {write("d.png", png + QByteArray(kMaxPictureFileBytes, '\0')), "圖片檔案超過 5 MB，請選擇較小的圖片"},
        {folder.path() + U("/missing.png"), "無法讀取所選的圖片檔案"},
    };
    for (const auto &[path, hint] : refused) {
        const TPictureFile p = ReadPictureFile(path);
        EXPECT_FALSE(p.ok) << path.toStdString();
        EXPECT_EQ(p.hint, U(hint)) << path.toStdString();
        EXPECT_TRUE(p.base64.isEmpty());
    }
}
