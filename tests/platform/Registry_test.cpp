/*
 * Checks how the ERP server path is read from a registry file, that components cannot be created
 * without an installed ERP, and how ERP SQL is rewritten into a runnable dialect. The fixture
 * points the registry at a file in a temporary folder, and each case rewrites that file before
 * reading.
 */
#include "platform/ERPComponents.h"
#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// SetUp points the registry at the temporary file and TearDown resets it with an empty path, so
// the path does not carry over to tests run later.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFilePath(dir.path() + QStringLiteral("/Registry.ini")); }
    void TearDown() override { SetRegistryFilePath(QString()); }
    // Truncating the file makes each case replace the previous one instead of adding to it.
    void Write(const char *text)
    {
        QFile f(dir.path() + QStringLiteral("/Registry.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QTemporaryDir dir;
};

}  // namespace

// The search order is HKLM64 Relay, HKLM64 Orbit, HKLM32 Relay, HKLM32 Orbit. Key and value names
// match without regard to case, and CRLF line ends are read.
TEST_F(RegistryTest, ServerPathFollowsTheKeyAndViewOrder)
{
    const struct {
        const char *file;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"[HKLM32\\Software\\TVR\\Orbit]\r\nServerPath=/opt/orbit32\r\n", "/opt/orbit32"},
        {"[HKLM32\\Software\\TVR\\Orbit]\nServerPath=/o32\n[HKLM32\\Software\\TVR\\Relay]\nServerPath=/r32\n", "/r32"},
        {"[HKLM64\\Software\\TVR\\Orbit]\nServerPath=/o64\n[HKLM32\\Software\\TVR\\Relay]\nServerPath=/r32\n", "/o64"},
        {"[HKLM64\\SOFTWARE\\tvr\\Relay]\nserverpath=/r64\n[HKLM64\\Software\\TVR\\Orbit]\nServerPath=/o64\n", "/r64"},
        // The first key that opens decides, even without a usable value.
        {"[HKLM64\\Software\\TVR\\Relay]\nOther=x\n[HKLM32\\Software\\TVR\\Orbit]\nServerPath=/o32\n", ""},
        {"[HKLM64\\Software\\TVR\\Orbit]\nServerPath=\n[HKLM32\\Software\\TVR\\Orbit]\nServerPath=/o32\n", ""},
        {"[HKLM64\\Software\\TVR\\Other]\nServerPath=/x\n", ""},
    };
    for (const auto &c : cases) {
        Write(c.file);
        EXPECT_EQ(FindERPServerPath(), QString::fromUtf8(c.expected)) << c.file;
    }
    SetRegistryFilePath(dir.path() + QStringLiteral("/missing.ini"));
    EXPECT_TRUE(FindERPServerPath().isEmpty());
    EXPECT_FALSE(OpenLocalMachineKey(TRegistryView::Registry64, QStringLiteral("Software\\TVR\\Relay")).opened);
}

// With an empty registry each class name, known or not, gives nullptr and an error text.
TEST_F(RegistryTest, ComponentsCannotBeCreatedWithoutAnInstalledERP)
{
    Write("");
    for (const char *name : {"HelmWorkCenter.Manager", "TallyC.Class1", "DMSC.DMSClass1", "No.Such"}) {
        QString error;
        EXPECT_EQ(CreateComponentByClassName(QString::fromLatin1(name), error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    // An ERP folder without its data description is not a usable installation either.
    Write(qPrintable(QStringLiteral("[HKLM64\\Software\\TVR\\Relay]\nServerPath=") + dir.path() + QStringLiteral("\n")));
    QString error;
    EXPECT_EQ(CreateComponentByClassName(QStringLiteral("HelmWorkCenter.Manager"), error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("HelmWorkCenter.Manager")));
}

// N before a quote is dropped only when it stands alone (IN'x' is kept), text inside quotes is
// left as it is, and '..' joining names becomes '.', while ' .. ' with spaces stays.
TEST(ERPSqlDialect, LiteralsAndDatabaseNamesBecomeRunnable)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"(COPTC.TC001=N'A01') and (COPTC.TC002=N'0001')", "(COPTC.TC001='A01') and (COPTC.TC002='0001')"},
        {"SELECT * From KOVADEMO..ADMMF Where MF001='N''..x'", "SELECT * From KOVADEMO.ADMMF Where MF001='N''..x'"},
        {"SELECT IN'x' , N'it''s N''y'", "SELECT IN'x' , 'it''s N''y'"},
        {"a .. b", "a .. b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslateERPSql(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
