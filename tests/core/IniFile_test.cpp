/*
 * Checks the settings file reader and writer against a file laid out as a Windows installer writes
 * it, and checks the defaults file beside the program. Section and key lookup ignore case, even
 * with a BOM before the first section. A value keeps every "=" and ";" after the first "=". Writes
 * change existing lines in place, add a new key at the end of its own section, keep CR LF endings,
 * and create files that group and others cannot read. Defaults come only from the [Defaults]
 * section, with a fallback for keys that are missing.
 */
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kovamind;

TEST(IniFile, PlainValuesRoundTripAndForeignFilesReadUnchanged)
{
    testsupport::ProgramFolderScope folder;
    const QString path = folder.path() + QStringLiteral("/Kovamind.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // As an installer on Windows writes it: BOM, CR LF, a value with "=" and ";", spaces.
        f.write("\xEF\xBB\xBF[Setting]\r\nAuthApp=ZXlK=;x==\r\nAcceptLanguage=zh-TW\r\n\r\n[Subscription]\r\n"
                "AppStoreSubcribed=1$$11$$\r\n");
    }
    const TIniFile ini(path);
    EXPECT_EQ(ini.Read(QStringLiteral("setting"), QStringLiteral("authapp")), QStringLiteral("ZXlK=;x=="));
    EXPECT_EQ(ini.Read(QStringLiteral("Subscription"), QStringLiteral("AppStoreSubcribed")), QStringLiteral("1$$11$$"));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Setting"), QStringLiteral("E-Mail")));

    ASSERT_TRUE(ini.Write(QStringLiteral("Setting"), QStringLiteral("E-Mail"), QStringLiteral("王小明@例子.tw")));
    ASSERT_TRUE(ini.Write(QStringLiteral("Setting"), QStringLiteral("AcceptLanguage"), QStringLiteral("en;q=0.5")));
    ASSERT_TRUE(ini.Write(QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("two\r\nlines")));
    EXPECT_EQ(ini.Read(QStringLiteral("Setting"), QStringLiteral("E-Mail")), QStringLiteral("王小明@例子.tw"));
    EXPECT_EQ(ini.Read(QStringLiteral("Setting"), QStringLiteral("AcceptLanguage")), QStringLiteral("en;q=0.5"));
    EXPECT_EQ(ini.Read(QStringLiteral("Setting"), QStringLiteral("AuthApp")), QStringLiteral("ZXlK=;x=="));
    // The CR and the LF in the written value each come back as a space, so a stored value never
    // spans lines.
    EXPECT_EQ(ini.Read(QStringLiteral("Other"), QStringLiteral("K")), QStringLiteral("two  lines"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // AcceptLanguage keeps its place with its new value, and the new E-Mail key follows it inside
    // [Setting] rather than at the end of the file.
    EXPECT_TRUE(text.contains("[Setting]\r\nAuthApp=ZXlK=;x==\r\nAcceptLanguage=en;q=0.5\r\nE-Mail="));
    EXPECT_TRUE(text.contains("\r\n[Subscription]\r\nAppStoreSubcribed=1$$11$$\r\n"));
}

TEST(IniFile, NewFileIsOwnerOnlyAndMissingFileReadsEmpty)
{
    testsupport::ProgramFolderScope folder;
    const TIniFile ini(folder.path() + QStringLiteral("/new.ini"));
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.Read(QStringLiteral("Setting"), QStringLiteral("Token")), QString());
    ASSERT_TRUE(ini.Write(QStringLiteral("Setting"), QStringLiteral("Token"), QStringLiteral("abc")));
    // Only the read rights of group and others are masked, so the test passes whatever the owner's
    // own bits are.
    EXPECT_EQ(QFile::permissions(ini.Path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(Defaults, ReadFromTheFileBesideTheProgram)
{
    testsupport::ProgramFolderScope folder;
    QFile f(folder.path() + QStringLiteral("/Kovamind.defaults.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Token under [Other] must not be picked up. LF and CR LF lines are mixed, the ";" line is
    // skipped, and KeyWord keeps the "=" after its first one.
    f.write("[Other]\nToken=no\n[Defaults]\r\nToken=00000000-1111-2222-3333-444444444444\r\n; note\nKeyWord=a=b\n");
    f.close();
    ReloadDefaults();
    EXPECT_EQ(DefaultSetting(QStringLiteral("token")), QStringLiteral("00000000-1111-2222-3333-444444444444"));
    EXPECT_EQ(DefaultSetting(QStringLiteral("KeyWord")), QStringLiteral("a=b"));
    EXPECT_EQ(DefaultSetting(QStringLiteral("Missing"), QStringLiteral("fb")), QStringLiteral("fb"));
}
