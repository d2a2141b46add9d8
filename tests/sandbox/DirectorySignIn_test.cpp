/*
 * Runs directory sign-in against one local slapd that the whole suite shares, and checks the
 * result each call returns. SetUpTestSuite starts the server and its front once. SetUp then builds
 * a fresh config_ for each test from the server's port and bind template. Each test changes a few
 * config_ fields, calls DirectorySignIn and compares success, code and the exact dialog text. One
 * test talks to the front through libldap directly to show that searches pass through it
 * unchanged. Two tests that don't use the fixture check ExtendedResponseResultCode and
 * DirectoryConnectionProblem on their own.
 */
#include "sandbox/Certificates.h"
#include "services/DirectoryConnectionCheck.h"
#include "services/DirectorySignIn.h"
#include "tests/common/Slapd.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Set to 0 before ldap.h so the header keeps its deprecated declarations hidden, leaving only the
// _ext and sasl calls that the search test uses.
#define LDAP_DEPRECATED 0
#include <ldap.h>

#include <memory>
#include <string>

using namespace kovamind;

namespace {

// All tests share one server through the static members, so no test may change the directory's
// entries. The per-test config_ is the only thing a test should change.
class DirectoryAgainstSlapd : public ::testing::Test {
protected:
    // Starting the server once keeps the suite fast. If the start fails here, SetUp fails each
    // test with slapd_->Error() instead of dereferencing a dead server.
    static void SetUpTestSuite()
    {
        slapd_ = new testsupport::SlapdServer();
        // A port of 0 or less means the front did not come up. The front tests check this with
        // ASSERT_GT before they use it.
        frontPort_ = slapd_->StartFront();
    }
    static void TearDownTestSuite()
    {
        delete slapd_;
        // Reset so that nothing left over after the suite can reach the deleted server.
        slapd_ = nullptr;
    }
    void SetUp() override
    {
        // Stops the test before config_ is built if the shared server never started.
        ASSERT_TRUE(slapd_->Started()) << slapd_->Error().toStdString();
        config_.primaryServer = QStringLiteral("127.0.0.1");
        // Both addresses are the same working server, so a test can break either one just by
        // changing that address.
        config_.secondaryServer = QStringLiteral("127.0.0.1");
        config_.port = slapd_->Port();
        config_.domain = QStringLiteral("TAVREL");
        config_.mailDomain = QStringLiteral("tavrel.com.tw");
        config_.bindTemplate = slapd_->BindTemplate();
        // Limits how long a sign-in waits on an address where nothing answers.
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

// The refusal keeps the directory's own result code. The dialog text is the prefix with that code,
// followed by DirectoryErrorText of the server's message.
TEST_F(DirectoryAgainstSlapd, WrongPasswordIsRefusedWithTheDirectoryCode)
{
    const TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                               QStringLiteral("tavrel#2024"), config_);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, 49); // invalid credentials
    EXPECT_EQ(r.dialogText, QStringLiteral("【提醒】無法通過驗證[49]\r\n") +
                                DirectoryErrorText(QStringLiteral("Invalid credentials")));
    // An unknown account is also refused.
    EXPECT_FALSE(
        DirectorySignIn(QStringLiteral("nobody@tavrel.com.tw"), QStringLiteral("x"), config_).success);
}

// A primary that doesn't answer is skipped for the secondary. When both are down the code is
// negative and the dialog prefix carries that same code.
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

// Through the front, both a wrong password and an unknown account give code 49. The dialog then
// tells them apart by the front's sub-code in the message.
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
    // success must match code == 0, and an empty expected dialog means the sign-in bound.
    for (const auto &c : cases) {
        const TDirectoryResult r = DirectorySignIn(c.user, c.password, config_);
        EXPECT_EQ(r.code, c.code) << c.user.toStdString();
        EXPECT_EQ(r.success, c.code == 0) << c.user.toStdString();
        EXPECT_EQ(r.dialogText.toStdString(), c.dialog.toStdString()) << c.user.toStdString();
    }
}

// Uses libldap directly, so anything that differs in what comes back is the front's doing, not
// DirectorySignIn's.
TEST_F(DirectoryAgainstSlapd, ThroughTheFrontSearchesPassUnchanged)
{
    ASSERT_GT(frontPort_, 0) << slapd_->Error().toStdString();
    LDAP *raw = nullptr;
    ASSERT_EQ(ldap_initialize(&raw, ("ldap://127.0.0.1:" + std::to_string(frontPort_)).c_str()),
              LDAP_SUCCESS);
    const auto unbind = [](LDAP *l) { ldap_unbind_ext_s(l, nullptr, nullptr); };
    // Owning the handle means the connection is unbound even when an ASSERT returns early.
    std::unique_ptr<LDAP, decltype(unbind)> owner(raw, unbind);
    int version = LDAP_VERSION3;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    // A mutable array because berval takes char*. sizeof - 1 leaves out the terminating NUL: 13 -
    // 1 = 12 bytes, the length of "Ldap-Demo-88".
    char password[] = "Ldap-Demo-88";
    berval credentials{sizeof password - 1, password};
    ASSERT_EQ(ldap_sasl_bind_s(raw, "uid=lee.shufen,ou=people,dc=tavrel,dc=test", LDAP_SASL_SIMPLE,
                               &credentials, nullptr, nullptr, nullptr),
              LDAP_SUCCESS);
    char mail[] = "mail";
    // Asks only for mail, in a null-terminated attribute list as the API expects.
    char *attributes[] = {mail, nullptr};
    LDAPMessage *found = nullptr;
    ASSERT_EQ(ldap_search_ext_s(raw, "ou=people,dc=tavrel,dc=test", LDAP_SCOPE_SUBTREE, "(uid=wang.xiaoming)",
                                attributes, 0, nullptr, nullptr, nullptr, 0, &found),
              LDAP_SUCCESS);
    // Frees the search result with ldap_msgfree on every exit path.
    std::unique_ptr<LDAPMessage, int (*)(LDAPMessage *)> result(found, ldap_msgfree);
    ASSERT_EQ(ldap_count_entries(raw, found), 1);
    // Checked for null before values[0] is read. The list must be released with
    // ldap_value_free_len.
    berval **values = ldap_get_values_len(raw, ldap_first_entry(raw, found), "mail");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::string(values[0]->bv_val, values[0]->bv_len), "wang.xiaoming@tavrel.com.tw");
    ldap_value_free_len(values);
}

// The security value is trimmed and matched without regard to case: " None " binds, and so does an
// empty value. Anything else is refused with -5 before any password goes out, and the message
// lists the accepted values.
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

// Each case sets security, port and CA file. Failures must name the cause: an untrusted issuer, a
// CA file with no certificates, or no answer to StartTLS.
TEST_F(DirectoryAgainstSlapd, LdapsAndStartTlsBindOnlyWithATrustedCertificate)
{
    ASSERT_GT(slapd_->TlsPort(), 0);
    // A CA that never signed the directory's certificate, and a CA file that holds none.
    QTemporaryDir otherDir;
    // A second CA, made in a folder of its own, so it never signed the directory's certificate.
    const QString otherCa = sandbox::EnsureCertificateFiles(otherDir.path()).caFile;
    const QString notACertificate = otherDir.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(notACertificate);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a certificate\n");
    }
    // The expected messages name the address that was dialled: the TLS port for LDAPS and the
    // plain port for StartTLS. The last case asks for StartTLS on the TLS port, so its message
    // names tls.
    const QString tls = QStringLiteral("127.0.0.1:") + QString::number(slapd_->TlsPort());
    const QString plain = QStringLiteral("127.0.0.1:") + QString::number(slapd_->Port());
    const struct {
        const char *what;
        const char *security;
        bool ldapsPort;
        QString caFile;
        QString dialog; // empty: binds
    } cases[] = {
        {"LDAPS with the directory's CA", "ldaps", true, slapd_->CaFile(), QString()},
        {"StartTLS with the directory's CA", "starttls", false, slapd_->CaFile(), QString()},
        // The reason, not only that the LDAP client could not connect.
        {"LDAPS with a certificate not trusted", "ldaps", true, otherCa,
         QStringLiteral("【提醒】無法通過驗證[-1]\r\n【訊息】目錄伺服器") + tls +
             QStringLiteral("的憑證無法驗證：簽發它的CA不在DirectoryCAFile「") + otherCa +
             QStringLiteral("」中")},
        {"StartTLS with a certificate not trusted", "starttls", false, otherCa,
         QStringLiteral("【提醒】無法通過驗證[-11]\r\n【訊息】目錄伺服器") + plain +
             QStringLiteral("的憑證無法驗證：簽發它的CA不在DirectoryCAFile「") + otherCa +
             QStringLiteral("」中")},
        {"LDAPS with a CA file without certificates", "ldaps", true, notACertificate,
         QStringLiteral("【提醒】無法通過驗證[-1]\r\n【訊息】DirectoryCAFile「") + notACertificate +
             QStringLiteral("」讀不到憑證")},
        {"StartTLS asked of the LDAPS port", "starttls", true, slapd_->CaFile(),
         QStringLiteral("【提醒】無法通過驗證[-1]\r\n【訊息】目錄伺服器") + tls +
             QStringLiteral("沒有回應StartTLS要求")},
    };
    for (const auto &c : cases) {
        // Labels any failure in this loop with the case's description.
        SCOPED_TRACE(c.what);
        config_.security = QString::fromLatin1(c.security);
        config_.port = c.ldapsPort ? slapd_->TlsPort() : slapd_->Port();
        config_.caFile = c.caFile;
        // Two seconds limits the wait in the case where the LDAPS port never answers the StartTLS
        // request.
        config_.timeoutSeconds = 2;
        const TDirectoryResult r = DirectorySignIn(QStringLiteral("wang.xiaoming@tavrel.com.tw"),
                                                   QStringLiteral("Tavrel#2024"), config_);
        EXPECT_EQ(r.success, c.dialog.isEmpty());
        EXPECT_EQ(r.dialogText.toStdString(), c.dialog.toStdString());
    }
}

// Parses an LDAP extended response from raw bytes and returns its result code. It returns -1 for
// input that is cut short, of another message type, or empty. The long-form case shows that
// multi-byte length encodings are read.
TEST(DirectoryConnectionCheck, ReadsTheResultCodeOfAnExtendedResponse)
{
    const struct {
        const char *what;
        const char *hex;
        int code;
    } cases[] = {
        {"success", "300c02010178070a010004000400", 0},
        {"protocol error", "300c02010178070a010204000400", 2},
        {"long-form lengths", "30810d0201017881070a013404000400", 52},
        {"cut short", "300c02010178070a01", -1},
        {"not an extended response", "300c02010161070a010004000400", -1},
        {"empty", "", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtendedResponseResultCode(QByteArray::fromHex(c.hex)), c.code) << c.what;
}

TEST(DirectoryConnectionCheck, NothingListeningIsNamedWithTheAddress)
{
    QTcpServer closed;
    // Binding to port 0 gets a free localhost port, and closing it straight away leaves a port
    // known to have no listener.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    // The text names host:port and adds the system's error string in full-width parentheses.
    EXPECT_EQ(DirectoryConnectionProblem(QStringLiteral("127.0.0.1"), port, TDirectoryTransport::Ldaps,
                                         QString(), 2),
              QStringLiteral("無法連線到目錄伺服器127.0.0.1:") + QString::number(port) +
                  QStringLiteral("（Connection refused）"));
}
