/*
 * Checks how LoadSettings fills the process-wide ProcessValues from the settings file and the test
 * defaults, and how ReadSetting, WriteSetting and WriteSettingAlways treat that file. SetUp
 * installs the same defaults before each test, and the fixture's folder scope starts each test
 * with no settings file. WriteFile replaces the whole file with raw bytes, so a test controls
 * exactly what the loader sees. Tests call LoadSettings again on one fixture and expect each load
 * to replace values left by an earlier one, as the stale AcceptLanguage check shows.
 */
#include "core/Crypto.h"
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Password key handed to the defaults as PasswordKeyText; StoredPasswordAndCredentials encrypts
// with this same text, so the loader can only recover the stored password when the two agree.
const QString kKeyText = QStringLiteral("KovamindPasswordKey21");

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultsForTests(
            {{QStringLiteral("ApplicationToken"), QStringLiteral("00000000-1111-2222-3333-444444444444")},
             {QStringLiteral("AuthApp"), QStringLiteral("auth.app.jwt")},
             {QStringLiteral("IAMAuthApp"), QStringLiteral("iam.app.jwt")},
             {QStringLiteral("KBSAuthApp"), QStringLiteral("kbs.app.jwt")},
             {QStringLiteral("FiloraQABaseURL"), QStringLiteral("https://qa.test")},
             {QStringLiteral("KnowledgeServiceBaseURL"), QStringLiteral("https://kmo.test")},
             {QStringLiteral("PlatformServerSecureBase"), QStringLiteral("https://platform.test")},
             {QStringLiteral("PlatformServerPlainBase"), QStringLiteral("http://platform.test")},
             {QStringLiteral("PasswordKeyText"), kKeyText}});
    }
    // Truncates the settings file and writes the bytes unchanged, so tests can feed CR LF or LF
    // endings, a byte-order mark or odd casing exactly; a failed open returns from this helper
    // through ASSERT_TRUE, not from the calling test.
    void WriteFile(const QByteArray &text)
    {
        QFile file(SettingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Constructed before SetUp runs and destroyed with the fixture, so every test starts with no
    // settings file in its own program folder.
    testsupport::ProgramFolderScope folder_;
};

} // namespace

// With no file, LoadSettings returns false yet still fills every value: derived URLs join a
// default base with a fixed path, RegType falls back to 2, EnableRecognition to "1", and keys with
// no default, such as AcceptLanguage, are cleared.
TEST_F(SettingsTest, AbsentFileKeepsDefaultsAndReadsEmpty)
{
    // Plants a leftover value to show the load clears it rather than keeping it.
    ProcessValues().AcceptLanguage = QStringLiteral("stale");
    EXPECT_FALSE(LoadSettings());
    const TProcessValues &v = ProcessValues();
    EXPECT_EQ(v.Token, QStringLiteral("00000000-1111-2222-3333-444444444444"));
    EXPECT_EQ(v.AuthApp, QStringLiteral("auth.app.jwt"));
    EXPECT_EQ(v.IAMAuthApp, QStringLiteral("iam.app.jwt"));
    EXPECT_EQ(v.KBSAuthApp, QStringLiteral("kbs.app.jwt"));
    EXPECT_EQ(v.FiloraQAURL, QStringLiteral("https://qa.test/restful/standard/vxq/isv/api/v3/qa/filora"));
    EXPECT_EQ(v.EnableRecognition, QStringLiteral("1"));
    EXPECT_TRUE(v.AcceptLanguage.isEmpty());
    EXPECT_TRUE(v.FiloraKMOFileUpload.isEmpty());
    EXPECT_EQ(
        v.ServerServiceURLBySSL,
        QStringLiteral("https://platform.test/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1"));
    EXPECT_EQ(v.RegType, 2);
    EXPECT_TRUE(ReadSetting(QStringLiteral("Setting"), QStringLiteral("E-Mail")).isEmpty());
    // WriteSetting does nothing without a file; WriteSettingAlways creates it for its owner only.
    EXPECT_TRUE(
        WriteSetting(QStringLiteral("Setting"), QStringLiteral("IPAddress"), QStringLiteral("10.0.0.1")));
    // WriteSetting returned true above without creating the file.
    EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()));
    EXPECT_TRUE(
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("E-Mail"), QStringLiteral("a@b.tw")));
    // Every group and other permission bit; none may be set on the file WriteSettingAlways
    // created.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(SettingsFilePath()) & others);
}

// A key present with an empty value stays empty (AcceptLanguage), but an empty Token falls back to
// its default; a later file that lacks AcceptLanguage altogether gets zh-TW.
TEST_F(SettingsTest, AbsentKeysTakeDefaultsAndEmptyValuesStayEmpty)
{
    WriteFile("[Setting]\r\nE-Mail=user@kovamind.tw\r\nAcceptLanguage=\r\nToken=\r\nEnableRecognition=0\r\n");
    EXPECT_TRUE(LoadSettings());
    const TProcessValues &v = ProcessValues();
    EXPECT_EQ(v.EMail, QStringLiteral("user@kovamind.tw"));
    EXPECT_TRUE(v.AcceptLanguage.isEmpty());                                    // present and empty
    EXPECT_EQ(v.Token, QStringLiteral("00000000-1111-2222-3333-444444444444")); // empty: default
    EXPECT_EQ(v.EnableRecognition, QStringLiteral("0"));
    EXPECT_EQ(v.FiloraKMOFileUpload,
              QStringLiteral("https://kmo.test/restful/standard/kmo/isv/v2/file/upload"));
    EXPECT_EQ(
        v.ServerServiceURL,
        QStringLiteral("http://platform.test/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1"));
    EXPECT_EQ(v.RegType, 2);
    EXPECT_TRUE(v.StoredPassword.isEmpty());

    // LF endings only, and no AcceptLanguage key at all, unlike the first file where it was
    // present and empty.
    WriteFile("[Setting]\nE-Mail=x\n");
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(ProcessValues().AcceptLanguage, QStringLiteral("zh-TW"));
}

// RegType is read as an integer with surrounding spaces ignored; anything that is not wholly a
// number, empty included, yields 2, so "1x" gives 2 rather than 1.
TEST_F(SettingsTest, RegTypeReadsAsNumberOrTwo)
{
    const struct {
        const char *stored;
        int expected;
    } cases[] = {{"0", 0}, {"1", 1}, {" 1 ", 1}, {"", 2}, {"abc", 2}, {"1x", 2}};
    for (const auto &c : cases) {
        WriteFile(QByteArray("[Setting]\nRegType=") + c.stored + "\n");
        LoadSettings();
        EXPECT_EQ(ProcessValues().RegType, c.expected) << c.stored;
    }
}

// PToken holds the password encrypted with the key text from the defaults, while Token and
// KBSAuthApp are stored as Base64 of UTF-8 bytes, non-Latin text included; AuthApp, absent from
// the file, keeps its default.
TEST_F(SettingsTest, StoredPasswordAndCredentials)
{
    const QString hex = EncryptPassword(QStringLiteral("abcde"), kKeyText);
    WriteFile("[Setting]\nPToken=" + hex.toLatin1() + "\nToken=" + QByteArray("tok-權杖").toBase64() +
              "\nKBSAuthApp=a2JzLnNpdGU=\n");
    LoadSettings();
    EXPECT_EQ(ProcessValues().StoredPassword, QStringLiteral("abcde")); // no zero characters left
    EXPECT_EQ(ProcessValues().Token, QStringLiteral("tok-權杖"));
    EXPECT_EQ(ProcessValues().KBSAuthApp, QStringLiteral("kbs.site"));
    EXPECT_EQ(ProcessValues().AuthApp, QStringLiteral("auth.app.jwt"));

    // Bad hex leaves the password empty; bad Base64 is used as decoded, never a crash.
    for (const char *bad : {"ZZ00", "ABC", "not hex at all!"}) {
        // Each bad PToken has non-hex characters or an odd length; AuthApp must differ from its
        // default, which shows a present but undecodable value is still used.
        WriteFile(QByteArray("[Setting]\nPToken=") + bad + "\nAuthApp=***not base64***\n");
        LoadSettings();
        EXPECT_TRUE(ProcessValues().StoredPassword.isEmpty()) << bad;
        EXPECT_NE(ProcessValues().AuthApp, QStringLiteral("auth.app.jwt"));
    }
}

// Values containing =, a leading semicolon or surrounding spaces, and the empty string, must come
// back unchanged through ReadSetting, and the file must hold them unquoted with CR LF endings.
TEST_F(SettingsTest, ValuesRoundTripInPlainForm)
{
    const struct {
        const char *key;
        const char *value;
    } cases[] = {{"E-Mail", "使用者@kovamind.tw"},
                 {"AppKey", "a=b;c=d"},
                 {"Note", ";開頭是分號=也可以"},
                 {"Spaces", "  前後空白  "},
                 {"Empty", ""}};
    for (const auto &c : cases)
        ASSERT_TRUE(WriteSettingAlways(QStringLiteral("Setting"), QString::fromUtf8(c.key),
                                       QString::fromUtf8(c.value)));
    for (const auto &c : cases)
        EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.value))
            << c.key;
    // The file exists by now, so this WriteSetting does reach disk and adds a new section.
    WriteSetting(QStringLiteral("Subscription"), QStringLiteral("AppStoreSubcribed"),
                 QStringLiteral("A1$$B2$$"));

    // What lands on disk is what a plain INI reader expects: key=value, UTF-8, nothing quoted.
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("AppKey=a=b;c=d\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("E-Mail=使用者@kovamind.tw\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Subscription]\r\nAppStoreSubcribed=A1$$B2$$")));

    // A file another program wrote (byte-order mark, CR LF, odd case) reads back unchanged.
    WriteFile("\xEF\xBB\xBF[setting]\r\ne-mail=舊程式@kovamind.tw\r\nFiloraQAURL=https://qa/x?a=1;b=2\r\n");
    // The leading byte-order mark and the lower-case section and key names must still match
    // [Setting] and E-Mail.
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(ProcessValues().EMail, QStringLiteral("舊程式@kovamind.tw"));
    EXPECT_EQ(ProcessValues().FiloraQAURL, QStringLiteral("https://qa/x?a=1;b=2"));
}

// SubscriptionsChosen is true when the file has a [Subscription] section holding either list key,
// even one with an empty value; only a file without one reads as not chosen. The flag is preset to
// the opposite each time, so the load has to set it.
TEST_F(SettingsTest, AStoredSubscriptionListEvenEmptyIsAChoiceNotAFirstRun)
{
    const struct {
        const char *file;
        bool chosen;
    } cases[] = {
        {"[Setting]\nE-Mail=x\n", false},
        {"[Setting]\nE-Mail=x\n[Subscription]\nAppStoreSubcribed=\n", true},
        {"[Setting]\nE-Mail=x\n[Subscription]\nFiloraSubcribed=\n", true},
        {"[Setting]\nE-Mail=x\n[Subscription]\nAppStoreSubcribed=A$$\n", true},
    };
    for (const auto &c : cases) {
        WriteFile(c.file);
        ProcessValues().SubscriptionsChosen = !c.chosen;
        EXPECT_TRUE(LoadSettings());
        EXPECT_EQ(ProcessValues().SubscriptionsChosen, c.chosen) << c.file;
    }
}
