#include "services/IAMSignIn.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/ProcessValues.h"
#include "services/IAMKeyExchange.h"
#include "services/JsonText.h"
#include "services/RestCall.h"

#include <exception>

namespace kovamind {
namespace {

const QString kPublicKeyPath = QStringLiteral("/api/iam/v2/identity/publickey");
const QString kAesKeyPath = QStringLiteral("/api/iam/v2/identity/aeskey");
const QString kLoginPath = QStringLiteral("/api/iam/v2/identity/login");

void Log(const QString &message)
{
    WriteLog(QStringLiteral("Kovamind"), message, QStringLiteral("D"));
}

// A failed step's log line with the reason the call helper gave (the service's message or the
// transport's error), so the log says why and not only where.
void LogFailure(const QString &step, const QString &reason)
{
    Log(reason.isEmpty() ? step : step + QStringLiteral("：") + reason);
}

QString Address(const TIAMConfig &config, const QString &path)
{
    QString base = config.baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

} // namespace

TIAMConfig IAMConfigFromSettings()
{
    TIAMConfig config;
    config.baseUrl =
        DefaultSetting(QStringLiteral("IAMServiceURL"), QStringLiteral("https://iam.kovamind.example"));
    config.passwordIV = DefaultSetting(QStringLiteral("IAMPasswordIV"), QStringLiteral("KovamindIAM-IV16"));
    config.authApp = ProcessValues().IAMAuthApp;
    return config;
}

bool IAMSignIn(const TIAMConfig &config, const QString &email, const QString &password, bool showHints,
               QString &token, QString &hint)
{
    hint.clear();
    try {
        const QString authHeader = QStringLiteral("Tav-Middleware-Auth-App;;") + config.authApp;

        // 1. The service's public key.
        QString serverKeyText;
        if (!CallRESTService(Address(config, kPublicKeyPath), QStringLiteral("GET"),
                             QStringLiteral("Content-Type;;application/json$$") + authHeader, serverKeyText,
                             QStringLiteral("publicKey"), QString())) {
            LogFailure(QStringLiteral("[710]身分驗證服務取公鑰失敗"), serverKeyText);
            hint = serverKeyText; // the service's message, shown even when signing in silently
            return false;
        }

        // 2. A fresh client key pair; its public key goes to the service encrypted with the
        //    service's key.
        const QString notEncrypted = QStringLiteral("驗證有問題(無法加密公鑰)");
        const TPKey serverKey = ReadPublicKeyPem(ServerKeyPem(serverKeyText));
        const TPKey clientKey = GenerateClientKey();
        QString encryptedClientKey;
        if (serverKey && clientKey) {
            const QByteArray bodyLine = PemBodyLine(PublicKeyPem(clientKey.get()));
            encryptedClientKey = QString::fromLatin1(RsaEncryptChunks(serverKey.get(), bodyLine).toBase64());
        }
        if (encryptedClientKey.isEmpty()) {
            Log(QStringLiteral("[711]無法加密用戶端公鑰"));
            if (showHints)
                hint = notEncrypted;
            return false;
        }

        // 3. The AES key, encrypted with the client key.
        QString encryptedAesKey;
        const QString keyBody = QStringLiteral("{\"clientEncryptPublicKey\":\"") +
                                JsonEscape(encryptedClientKey) + QStringLiteral("\"}");
        if (!CallRESTService(Address(config, kAesKeyPath), QStringLiteral("POST"), authHeader,
                             encryptedAesKey, QStringLiteral("encryptAesKey"), keyBody)) {
            LogFailure(QStringLiteral("[712]身分驗證服務取AES金鑰失敗"), encryptedAesKey);
            return false;
        }

        // 4. The AES key text.
        const QByteArray aesCipher = QByteArray::fromBase64(encryptedAesKey.toLatin1());
        const QString aesKeyText = AesKeyText(RsaDecryptBlocks(clientKey.get(), aesCipher));
        if (aesKeyText.isEmpty()) {
            Log(QStringLiteral("[713]AES金鑰無法解密"));
            if (showHints)
                hint = QStringLiteral("驗證有問題(AesKey解密有問題)");
            return false;
        }

        // 5. The password hash.
        const QString hash = PasswordHash(password, aesKeyText, config.passwordIV);
        if (hash.isEmpty()) {
            Log(QStringLiteral("[714]密碼無法加密"));
            if (showHints)
                hint = QStringLiteral("驗證有問題(密碼加密編碼有問題)");
            return false;
        }

        // 6. Login. Each value is JSON-escaped: the hash carries CR LF when it is longer than
        //    one Base64 line, and the body must stay valid JSON.
        if (email.isEmpty()) {
            if (showHints)
                hint = QStringLiteral("驗證有問題(Login參數內容有問題)");
            return false;
        }
        const QString loginBody = QStringLiteral("{\"userId\":\"") + JsonEscape(email) +
                                  QStringLiteral("\",\"clientEncryptPublicKey\":\"") +
                                  JsonEscape(encryptedClientKey) + QStringLiteral("\",\"passwordHash\":\"") +
                                  JsonEscape(hash) + QStringLiteral("\"}");
        QString result;
        if (!CallRESTService(Address(config, kLoginPath), QStringLiteral("POST"), authHeader, result,
                             QStringLiteral("token"), loginBody)) {
            LogFailure(QStringLiteral("[715]身分驗證服務登入失敗"), result);
            if (showHints && !result.isEmpty())
                hint = result;
            return false;
        }
        token = result;
        return true;
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("[716]身分驗證發生例外"), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace kovamind
