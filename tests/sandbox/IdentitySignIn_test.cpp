/*
 * Signs in through IAMSignIn against a running sandbox identity service, and against a loopback
 * server with scripted replies, then checks the token, the hint text, the log lines and the files
 * left behind. The fixture starts a TSandbox in a temporary folder, points the HTTP client at the
 * sandbox's CA file and fills a TIAMConfig with the sandbox's HTTPS address, auth app and password
 * IV; TearDown clears the CA file again. The last test repeats the public-key, AES-key and login
 * calls by hand through CallRESTService, to pin down the exact text forms the service accepts for
 * the client key and the password hash.
 */
#include "core/Log.h"
#include "sandbox/IdentityService.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "services/IAMKeyExchange.h"
#include "services/IAMSignIn.h"
#include "services/RestCall.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace kovamind;

namespace {

class IdentitySignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Ports 0 and 0 let the sandbox pick its own. A fatal failure here stops the test body
        // from running, so no test signs in against a sandbox that did not start.
        ASSERT_TRUE(box_.Start({dir_.path(), 0, 0}, &error)) << error.toStdString();
        // The CA file is process-wide client state, so TearDown resets it and the next test does
        // not trust this sandbox's certificate.
        SetHttpCAFile(box_.CaFile());
        config_.baseUrl = box_.Context().HttpsUrl();
        config_.authApp = sandbox::IdentityAuthApp();
        config_.passwordIV = sandbox::IdentityPasswordIV();
    }
    void TearDown() override { SetHttpCAFile(QString()); }

    // The first test treats this path as the program folder: after a sign-in, files may exist only
    // under its Log subfolder.
    testsupport::ProgramFolderScope folder_;
    QTemporaryDir dir_;
    sandbox::TSandbox box_;
    TIAMConfig config_;
};

// Names that must not appear in the program folder after a sign-in, checked by name on top of the
// general scan of that folder.
const QStringList kWorkingFiles = {QStringLiteral("ServerKey.pem"),  QStringLiteral("PublicKey.pem"),
                                   QStringLiteral("PrivateKey.pem"), QStringLiteral("EncryptKey.key"),
                                   QStringLiteral("AESKey.keycry"),  QStringLiteral("AESKey.decry.txt"),
                                   QStringLiteral("EncryptKey.pem")};

} // namespace

TEST_F(IdentitySignIn, RightPasswordGivesAnAcceptedTokenAndLeavesNoKeysOnDisk)
{
    // Started in an empty working folder: whatever the sign-in wrote, under any name, shows there,
    // in the program folder or among the system's temporary files.
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    // Set one second back so that a temporary file written in the same second as the sign-in still
    // passes the lastModified filter below.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    // Relative paths now resolve into the empty folder, so a file written without a directory
    // shows up in the check below.
    QDir::setCurrent(working.path());
    QString token;
    QString hint;
    const bool signedIn = IAMSignIn(config_, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
                                    QStringLiteral("Filora#2024"), true, token, hint);
    // Restored before any ASSERT, so a failing check cannot leave the process working in a folder
    // that is deleted when the test ends.
    QDir::setCurrent(previous);
    ASSERT_TRUE(signedIn) << hint.toStdString();
    EXPECT_TRUE(hint.isEmpty());
    EXPECT_EQ(token.size(), 36);
    EXPECT_TRUE(sandbox::IsAcceptedAccessToken(*box_.Context().store, token));

    // Hidden entries count too: the working folder must be exactly empty.
    EXPECT_EQ(QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    QDirIterator program(folder_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (program.hasNext()) {
        const QString file = program.next();
        EXPECT_TRUE(file.startsWith(folder_.path() + QStringLiteral("/Log/"))) << file.toStdString();
    }
    // Only the top level of the temporary folder is scanned, and only files changed since the
    // start. A file that cannot be opened is skipped, and a file that can be opened must hold no
    // PEM header.
    const QFileInfoList temporary = QDir(QDir::tempPath()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : temporary) {
        if (file.lastModified() < started)
            continue;
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains("-----BEGIN")) << file.filePath().toStdString();
        }
    }
    for (const QString &name : kWorkingFiles)
        EXPECT_FALSE(QFile::exists(folder_.path() + QLatin1Char('/') + name)) << name.toStdString();
}

// The hash of a passphrase this long runs past 76 characters, so it carries a CR LF (see the last
// test); the sign-in succeeds only if that hash still travels inside valid JSON.
TEST_F(IdentitySignIn, LongPasswordHashWithCrLfStaysValidJson)
{
    QString token;
    QString hint;
    EXPECT_TRUE(IAMSignIn(config_, QStringLiteral("lin.zhiwei@hengda-tech.com.tw"),
                          QStringLiteral("Hengda-Tech-Knowledge-Service-Passphrase-2024-Q4"), true, token,
                          hint))
        << hint.toStdString();
}

TEST_F(IdentitySignIn, WrongPasswordAndWrongApplication)
{
    QString token;
    QString hint;
    // With the interactive flag set, a wrong password yields the credentials hint and leaves the
    // token empty.
    EXPECT_FALSE(IAMSignIn(config_, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
                           QStringLiteral("wrong"), true, token, hint));
    EXPECT_EQ(hint, QStringLiteral("帳號或密碼錯誤"));
    EXPECT_TRUE(token.isEmpty());
    // The same failure with the flag cleared must leave hint empty, even though the previous call
    // filled it.
    EXPECT_FALSE(IAMSignIn(config_, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
                           QStringLiteral("wrong"), false, token, hint));
    EXPECT_TRUE(hint.isEmpty());

    // The public-key step's refusal is shown even when signing in silently.
    TIAMConfig other = config_;
    // An auth app the service does not know makes the public-key step fail, before any password is
    // sent.
    other.authApp = QStringLiteral("someone-else");
    EXPECT_FALSE(IAMSignIn(other, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
                           QStringLiteral("Filora#2024"), false, token, hint));
    EXPECT_EQ(hint, QStringLiteral("應用程式驗證失敗"));

    // The log says why each step failed, not only which step.
    QFile logFile(LogFilePath(QStringLiteral("Kovamind"), QStringLiteral("D"), QDateTime::currentDateTime()));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("] [715]身分驗證服務登入失敗：帳號或密碼錯誤\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] [710]身分驗證服務取公鑰失敗：應用程式驗證失敗\r\n")))
        << log.toStdString();
}

TEST(IdentitySignInMalformed, EachStepFailsWithItsHint)
{
    testsupport::ProgramFolderScope folder;
    // A real client key whose PEM body is passed off as the server's public key. Encrypting with
    // it succeeds, so the cases that use it reach the AES-key step.
    const TPKey realKey = GenerateClientKey();
    const std::string goodKey = PemBodyLine(PublicKeyPem(realKey.get())).trimmed().toStdString();
    const struct {
        const char *name;
        std::string publicKeyReply;
        std::string aesReply;
        std::string loginReply;
        const char16_t *hint;
    } cases[] = {
        {"public key not a key", R"({"publicKey":"bm90LWEta2V5"})", "", "", u"驗證有問題(無法加密公鑰)"},
        {"public key missing", R"({"status":200})", "", "", u"回應中找不到欄位：publicKey"},
        {"AES key not decryptable", R"({"publicKey":")" + goodKey + R"("})", R"({"encryptAesKey":"AAAA"})",
         "", u"驗證有問題(AesKey解密有問題)"},
        {"AES key missing (no hint)", R"({"publicKey":")" + goodKey + R"("})", R"({"x":1})", "", u""},
    };
    for (const auto &c : cases) {
        // A fresh server for each case. Its handlers capture c by reference, which stays valid
        // because the server lives only as long as this loop pass. There is no login route,
        // because every case fails before the login call.
        testsupport::LoopbackServer server;
        server.Route("GET", "/api/iam/v2/identity/publickey",
                     [&](const httplib::Request &, httplib::Response &res) {
                         res.set_content(c.publicKeyReply, "application/json");
                     });
        server.Route("POST", "/api/iam/v2/identity/aeskey",
                     [&](const httplib::Request &, httplib::Response &res) {
                         res.set_content(c.aesReply, "application/json");
                     });
        server.Start();
        TIAMConfig config{server.Url(QString()), QStringLiteral("app"), QStringLiteral("KovamindIAM-IV16")};
        QString token;
        QString hint;
        EXPECT_FALSE(IAMSignIn(config, QStringLiteral("a@b.tw"), QStringLiteral("pw"), true, token, hint))
            << c.name;
        // The last case's empty u"" literal turns into an empty QString: a missing encryptAesKey
        // field fails with no hint.
        EXPECT_EQ(hint, QString::fromUtf16(c.hint)) << c.name;
        EXPECT_TRUE(token.isEmpty()) << c.name;
    }
}

// The identity service takes the client key only as the PEM body on one line ended by CR LF, and
// the password hash only as Base64 with CR LF after every 76 characters; nothing is trimmed.
TEST_F(IdentitySignIn, TheServiceRefusesKeysAndHashesNotInTheirForm)
{
    // The auth value is the auth app prefixed by a fixed header name and two semicolons; every
    // manual call below sends it.
    const QString auth = QStringLiteral("Tav-Middleware-Auth-App;;") + config_.authApp;
    QString serverKeyText;
    ASSERT_TRUE(CallRESTService(config_.baseUrl + QStringLiteral("/api/iam/v2/identity/publickey"),
                                QStringLiteral("GET"), auth, serverKeyText, QStringLiteral("publicKey"),
                                QString()));
    // ServerKeyPem wraps the returned key text so that ReadPublicKeyPem can parse it.
    const TPKey serverKey = ReadPublicKeyPem(ServerKeyPem(serverKeyText));
    const TPKey clientKey = GenerateClientKey();
    const QByteArray line = PemBodyLine(PublicKeyPem(clientKey.get()));
    ASSERT_TRUE(line.endsWith("\r\n"));
    QString encrypted; // the client key as last sent (the login names the same text)
    // Encrypts the plain key text in chunks with the server key and Base64s it. The result is kept
    // in encrypted, so the login can send exactly the text the accepted exchange sent.
    auto askAesKey = [&](const QByteArray &plainKey, QString &result) {
        encrypted = QString::fromLatin1(RsaEncryptChunks(serverKey.get(), plainKey).toBase64());
        return CallRESTService(config_.baseUrl + QStringLiteral("/api/iam/v2/identity/aeskey"),
                               QStringLiteral("POST"), auth, result, QStringLiteral("encryptAesKey"),
                               QStringLiteral("{\"clientEncryptPublicKey\":\"") + encrypted +
                                   QStringLiteral("\"}"));
    };
    // Each refused form differs from the accepted line in one detail: trimmed ends, a bare LF, a
    // blank before CR LF, or the full PEM with its headers.
    const struct {
        const char *name;
        QByteArray key;
    } refusedKeys[] = {
        {"trimmed", line.trimmed()},
        {"LF only", line.chopped(2) + "\n"},
        {"blank before CR LF", line.chopped(2) + " \r\n"},
        {"whole PEM", PublicKeyPem(clientKey.get())},
    };
    for (const auto &c : refusedKeys) {
        QString result;
        EXPECT_FALSE(askAesKey(c.key, result)) << c.name;
        EXPECT_EQ(result, QStringLiteral("無法解開用戶端公鑰")) << c.name;
    }

    // The right key: the exchange is kept, then the login checks the hash's form before anything.
    QString encryptedAesKey;
    ASSERT_TRUE(askAesKey(line, encryptedAesKey)) << encryptedAesKey.toStdString();
    // Copied right after the accepted exchange, because any later call to askAesKey would
    // overwrite encrypted.
    const QString encryptedClientKey = encrypted;
    // The service returns the AES key encrypted with the client's public key; decrypting it with
    // the client key gives the text PasswordHash takes.
    const QString aesKeyText =
        AesKeyText(RsaDecryptBlocks(clientKey.get(), QByteArray::fromBase64(encryptedAesKey.toLatin1())));
    const QString hash = PasswordHash(QStringLiteral("Hengda-Tech-Knowledge-Service-Passphrase-2024-Q4"),
                                      aesKeyText, config_.passwordIV);
    // The first CR LF sits at index 76, that is, after exactly 76 Base64 characters.
    ASSERT_EQ(hash.indexOf(QStringLiteral("\r\n")), 76);
    // CR and LF are written as the JSON escapes \r and \n, so the body stays valid JSON and the
    // service still receives the hash with its line breaks.
    auto login = [&](const QString &passwordHash, QString &result) {
        QString escaped = passwordHash;
        escaped.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
            .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
        return CallRESTService(
            config_.baseUrl + QStringLiteral("/api/iam/v2/identity/login"), QStringLiteral("POST"), auth,
            result, QStringLiteral("token"),
            QStringLiteral("{\"userId\":\"lin.zhiwei@hengda-tech.com.tw\",\"clientEncryptPublicKey\":\"") +
                encryptedClientKey + QStringLiteral("\",\"passwordHash\":\"") + escaped +
                QStringLiteral("\"}"));
    };
    const struct {
        const char *name;
        QString hash;
    } refusedHashes[] = {
        {"one long line", QString(hash).remove(QStringLiteral("\r\n"))},
        {"LF only", QString(hash).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))},
        {"trailing CR LF", hash + QStringLiteral("\r\n")},
        {"leading blank", QStringLiteral(" ") + hash},
    };
    for (const auto &c : refusedHashes) {
        QString result;
        EXPECT_FALSE(login(c.hash, result)) << c.name;
        EXPECT_EQ(result, QStringLiteral("密碼雜湊格式錯誤")) << c.name;
    }
    QString token;
    // The hash in its exact form is accepted and yields a 36-character token.
    EXPECT_TRUE(login(hash, token)) << token.toStdString();
    EXPECT_EQ(token.size(), 36);
}
