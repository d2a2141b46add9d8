#include "sandbox/Certificates.h"
#include "services/DirectorySignIn.h"
#include "tests/common/Slapd.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#define LDAP_DEPRECATED 0
#include <ldap.h>

#include <memory>
#include <string>

using namespace kovamind;

namespace {

class DirectoryAgainstSlapd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        slapd_ = new testsupport::SlapdServer();
        frontPort_ = slapd_->StartFront();
    }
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
    static int frontPort_; // the front that answers as the company directory does
    testsupport::ProgramFolderScope folder_;
    TDirectoryConfig config_;
};
testsupport::SlapdServer *DirectoryAgainstSlapd::slapd_ = nullptr;
int DirectoryAgainstSlapd::frontPort_ = 0;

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

TEST_F(DirectoryAgainstSlapd, ThroughTheFrontRefusalsReadAsTheCompanyDirectorys)
{
    ASSERT_GT(frontPort_, 0) << slapd_->Error().toStdString();
    config_.port = frontPort_;
    const QString refused = QStringLiteral("【提醒】無法通過驗證[49]\r\n");
    const QString wrongPassword = QStringLiteral("【訊息】無效的帳號或密碼，可能是帳號或密碼不對，可檢查Caps "
                                                 "Lock鍵是否亮燈或是密碼是否打錯(Code：52e)");
    const QString unknownUser = QStringLiteral("【訊息】未找到用戶，提供的用戶名無效(Code：525)");
    const struct {
        QString user;
        QString password;
        int code;
        QString dialog;
    } cases[] = {
        {QStringLiteral("wang.xiaoming@tavrel.com.tw"), QStringLiteral("Tavrel#2024"), 0, {}},
        {QStringLiteral("Lee.Shufen"), QStringLiteral("Ldap-Demo-88"), 0, {}},
        {QStringLiteral("wang.xiaoming@tavrel.com.tw"), QStringLiteral("tavrel#2024"), 49,
         refused + wrongPassword},
        {QStringLiteral("LEE.SHUFEN"), QStringLiteral("Tavrel#2024"), 49, refused + wrongPassword},
        {QStringLiteral("nobody@tavrel.com.tw"), QStringLiteral("Tavrel#2024"), 49, refused + unknownUser},
        {QStringLiteral("chen.meiling"), QStringLiteral("x"), 49, refused + unknownUser},
    };
    for (const auto &c : cases) {
        const TDirectoryResult r = DirectorySignIn(c.user, c.password, config_);
        EXPECT_EQ(r.code, c.code) << c.user.toStdString();
        EXPECT_EQ(r.success, c.code == 0) << c.user.toStdString();
        EXPECT_EQ(r.dialogText.toStdString(), c.dialog.toStdString()) << c.user.toStdString();
    }
}

TEST_F(DirectoryAgainstSlapd, ThroughTheFrontSearchesPassUnchanged)
{
    ASSERT_GT(frontPort_, 0) << slapd_->Error().toStdString();
    LDAP *raw = nullptr;
    ASSERT_EQ(ldap_initialize(&raw, ("ldap://127.0.0.1:" + std::to_string(frontPort_)).c_str()),
              LDAP_SUCCESS);
    const auto unbind = [](LDAP *l) { ldap_unbind_ext_s(l, nullptr, nullptr); };
    std::unique_ptr<LDAP, decltype(unbind)> owner(raw, unbind);
    int version = LDAP_VERSION3;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    char password[] = "Ldap-Demo-88";
    berval credentials{sizeof password - 1, password};
    ASSERT_EQ(ldap_sasl_bind_s(raw, "uid=lee.shufen,ou=people,dc=tavrel,dc=test", LDAP_SASL_SIMPLE,
                               &credentials, nullptr, nullptr, nullptr),
              LDAP_SUCCESS);
    char mail[] = "mail";
    char *attributes[] = {mail, nullptr};
    LDAPMessage *found = nullptr;
    ASSERT_EQ(ldap_search_ext_s(raw, "ou=people,dc=tavrel,dc=test", LDAP_SCOPE_SUBTREE, "(uid=wang.xiaoming)",
                                attributes, 0, nullptr, nullptr, nullptr, 0, &found),
              LDAP_SUCCESS);
    std::unique_ptr<LDAPMessage, int (*)(LDAPMessage *)> result(found, ldap_msgfree);
    ASSERT_EQ(ldap_count_entries(raw, found), 1);
    berval **values = ldap_get_values_len(raw, ldap_first_entry(raw, found), "mail");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::string(values[0]->bv_val, values[0]->bv_len), "wang.xiaoming@tavrel.com.tw");
    ldap_value_free_len(values);
}

TEST_F(DirectoryAgainstSlapd, AnUnknownSecuritySettingNeverBinds)
{
    const struct {
        const char *security;
        bool binds;
    } cases[] = {{"none", true}, {" None ", true}, {"tls", false}, {"ldaps+", false}, {"", true}};
    for (const auto &c : cases) {
        config_.security = QString::fromLatin1(c.security);
        const TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                                   QStringLiteral("Tavrel#2024"), config_);
        EXPECT_EQ(r.success, c.binds) << c.security;
        if (c.binds)
            continue;
        EXPECT_EQ(r.code, -5) << c.security;
        EXPECT_EQ(
            r.dialogText,
            QStringLiteral("【提醒】無法通過驗證[-5]\r\n【訊息】目錄連線的安全設定DirectorySecurity「") +
                QString::fromLatin1(c.security) +
                QStringLiteral("」無法辨識（可用none、ldaps、starttls），未送出密碼"))
            << c.security;
    }
}

TEST_F(DirectoryAgainstSlapd, LdapsAndStartTlsBindOnlyWithATrustedCertificate)
{
    ASSERT_GT(slapd_->TlsPort(), 0);
    // A CA that never signed the directory's certificate.
    QTemporaryDir otherDir;
    const QString otherCa = sandbox::EnsureCertificateFiles(otherDir.path()).caFile;
    const struct {
        const char *what;
        const char *security;
        bool ldapsPort;
        bool trusted;
        bool binds;
    } cases[] = {
        {"LDAPS with the directory's CA", "ldaps", true, true, true},
        {"StartTLS with the directory's CA", "starttls", false, true, true},
        {"LDAPS with a certificate not trusted", "ldaps", true, false, false},
        {"StartTLS with a certificate not trusted", "starttls", false, false, false},
    };
    for (const auto &c : cases) {
        config_.security = QString::fromLatin1(c.security);
        config_.port = c.ldapsPort ? slapd_->TlsPort() : slapd_->Port();
        config_.caFile = c.trusted ? slapd_->CaFile() : otherCa;
        const TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                                   QStringLiteral("Tavrel#2024"), config_);
        EXPECT_EQ(r.success, c.binds) << c.what << ": " << r.dialogText.toStdString();
    }
}
