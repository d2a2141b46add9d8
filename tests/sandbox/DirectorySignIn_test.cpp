#include "services/DirectorySignIn.h"
#include "tests/common/Slapd.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

class DirectoryAgainstSlapd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { slapd_ = new testsupport::SlapdServer(); }
    static void TearDownTestSuite()
    {
        delete slapd_;
        slapd_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(slapd_->Started()) << slapd_->Error().toStdString();
        config_.primaryServer = QStringLiteral("127.0.0.1");
        config_.secondaryServer = QStringLiteral("127.0.0.1");
        config_.port = slapd_->Port();
        config_.domain = QStringLiteral("TAVREL");
        config_.mailDomain = QStringLiteral("tavrel.com.tw");
        config_.bindTemplate = slapd_->BindTemplate();
        config_.timeoutSeconds = 5;
    }

    static testsupport::SlapdServer *slapd_;
    testsupport::ProgramFolderScope folder_;
    TDirectoryConfig config_;
};
testsupport::SlapdServer *DirectoryAgainstSlapd::slapd_ = nullptr;

} // namespace

TEST_F(DirectoryAgainstSlapd, RightPasswordBinds)
{
    TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                         QStringLiteral("Tavrel#2024"), config_);
    EXPECT_TRUE(r.success) << r.dialogText.toStdString();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.dialogText.isEmpty());
    // Without "@" the company mail domain is added, and the bind name uses the part before it.
    r = DirectorySignIn(QStringLiteral("lee.shufen"), QStringLiteral("Ldap-Demo-88"), config_);
    EXPECT_TRUE(r.success) << r.dialogText.toStdString();
}

TEST_F(DirectoryAgainstSlapd, WrongPasswordIsRefusedWithTheDirectoryCode)
{
    const TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                               QStringLiteral("tavrel#2024"), config_);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, 49); // invalid credentials
    EXPECT_EQ(r.dialogText, QStringLiteral("【提醒】無法通過驗證[49]\r\n") +
                                DirectoryErrorText(QStringLiteral("Invalid credentials")));
    EXPECT_FALSE(
        DirectorySignIn(QStringLiteral("nobody@tavrel.com.tw"), QStringLiteral("x"), config_).success);
}

TEST_F(DirectoryAgainstSlapd, SecondaryServerAnswersWhenThePrimaryIsDown)
{
    config_.primaryServer = QStringLiteral("127.0.0.9"); // nothing listens there
    EXPECT_TRUE(
        DirectorySignIn(QStringLiteral("wang.xiaoming"), QStringLiteral("Tavrel#2024"), config_).success);

    config_.secondaryServer = QStringLiteral("127.0.0.9");
    const TDirectoryResult r =
        DirectorySignIn(QStringLiteral("wang.xiaoming"), QStringLiteral("Tavrel#2024"), config_);
    EXPECT_FALSE(r.success);
    EXPECT_LT(r.code, 0);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("【訊息】"))) << r.message.toStdString();
    EXPECT_TRUE(r.dialogText.startsWith(QStringLiteral("【提醒】無法通過驗證[") + QString::number(r.code) +
                                        QStringLiteral("]\r\n")));
}
