/*
 * Runs a sandbox identity service over HTTP with a three-step key exchange. A client first fetches
 * the server's RSA public key. It then sends its own public key encrypted under that key, and
 * receives a random AES key encrypted under its own key. Finally it logs in with its password
 * AES-encrypted under that AES key. The server key pair is made once at registration and captured
 * by the route lambdas. Each exchange's AES key is kept in iam_exchanges, keyed by the client-key
 * text exactly as sent, and login consumes that row. A successful login writes a UUID token to
 * both iam_tokens and kb_tokens.
 */
#include "sandbox/IdentityService.h"

#include "sandbox/Sandbox.h"
#include "sandbox/ServiceHelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace sandbox {
namespace {

// These deleters let unique_ptr and shared_ptr release OpenSSL objects with OpenSSL's own free
// functions. That release happens on every return path, including the early error returns.
struct PKeyDeleter final {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CtxDeleter final {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherDeleter final {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using TKey = std::shared_ptr<EVP_PKEY>;

// Generates a fresh 2048-bit RSA key pair. If any OpenSSL step fails, it returns an empty pointer
// rather than a partly made key. The result is shared, so the key lives as long as the last lambda
// holding it.
TKey NewRsaKey()
{
    std::unique_ptr<EVP_PKEY_CTX, CtxDeleter> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0 || EVP_PKEY_generate(ctx.get(), &key) <= 0)
        return {};
    return TKey(key, PKeyDeleter());
}

// Encodes the public half as DER SubjectPublicKeyInfo. Because der starts null, OpenSSL allocates
// the buffer itself, so the bytes are copied into the QByteArray and the buffer is then freed. The
// result is empty on failure.
QByteArray PublicKeyDer(EVP_PKEY *key)
{
    unsigned char *der = nullptr;
    const int len = i2d_PUBKEY(key, &der);
    if (len <= 0)
        return {};
    QByteArray out(reinterpret_cast<char *>(der), len);
    OPENSSL_free(der);
    return out;
}

// RSA PKCS #1 v1.5 over whole blocks (decrypt) or chunks of size-11 (encrypt).
QByteArray Rsa(EVP_PKEY *key, const QByteArray &in, bool encrypt)
{
    // The context is built from whatever key is passed in. The same function therefore decrypts
    // with the server's private key and encrypts with a client's public key.
    std::unique_ptr<EVP_PKEY_CTX, CtxDeleter> ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return {};
    // For a 2048-bit key the block is 256 bytes. PKCS #1 v1.5 padding takes 11 bytes, so
    // encryption cuts the input into 245-byte chunks of 256 bytes each. For example, 394 input
    // bytes become 2 chunks and 512 output bytes.
    const int block = EVP_PKEY_get_size(key);
    const int step = encrypt ? block - 11 : block;
    // Empty input is refused in both directions. Ciphertext must be whole blocks, so 300 bytes
    // against a 256-byte block is rejected before any OpenSSL call.
    if (in.isEmpty() || (!encrypt && in.size() % block != 0))
        return {};
    QByteArray out;
    for (qsizetype pos = 0; pos < in.size(); pos += step) {
        const QByteArray part = in.mid(pos, step);
        // Each chunk's result goes into a block-sized buffer and is trimmed to the length OpenSSL
        // reports, since decryption yields fewer bytes than the block.
        QByteArray buffer(block, '\0');
        size_t len = size_t(block);
        const auto *src = reinterpret_cast<const unsigned char *>(part.constData());
        auto *dst = reinterpret_cast<unsigned char *>(buffer.data());
        const int rc = encrypt ? EVP_PKEY_encrypt(ctx.get(), dst, &len, src, size_t(part.size()))
                               : EVP_PKEY_decrypt(ctx.get(), dst, &len, src, size_t(part.size()));
        // A single failing chunk discards everything already produced. Callers therefore see
        // either all of the data or an empty array.
        if (rc <= 0)
            return {};
        out += buffer.left(qsizetype(len));
    }
    return out;
}

// Forces exactly 16 bytes, the AES-128 key and IV length. Longer input is cut and shorter input is
// padded with zero bytes: 18 bytes keep their first 16, and 10 bytes gain 6 zeros.
QByteArray Sixteen(const QByteArray &bytes)
{
    QByteArray out = bytes.left(16);
    out.append(QByteArray(16 - out.size(), '\0'));
    return out;
}

// One line of Base64 text ended by CR LF, with no other line break or blank.
bool IsOneLineWithCrLf(const QByteArray &text)
{
    // The size check rejects a bare CR LF, so at least one character must come before it.
    if (!text.endsWith("\r\n") || text.size() < 3)
        return false;
    // Only the final CR LF is chopped. Any other CR, LF or space inside fails, including a second
    // trailing CR LF.
    const QByteArray line = text.chopped(2);
    return !line.contains('\r') && !line.contains('\n') && !line.contains(' ');
}

// Base64 text broken by CR LF after every 76 characters (none after the last line).
bool IsBase64Lines76(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    // Splitting on LF leaves a CR at the end of every line but the last. For example, 100
    // characters arrive as a 76-character line, CR LF, then a 24-character line, which passes. A
    // trailing CR LF would leave an empty last piece and fail.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        QByteArray line = lines[i];
        if (!last) {
            if (!line.endsWith('\r'))
                return false;
            line.chop(1);
            if (line.size() != 76)
                return false;
        } else if (line.isEmpty() || line.size() > 76) {
            return false;
        }
        // A CR left inside a line, or any space, fails the whole text.
        if (line.contains('\r') || line.contains(' '))
            return false;
    }
    return true;
}

// Decrypts AES-128-CBC with OpenSSL's default PKCS #7 padding. The final call fails when the
// padding does not check out, which is how a wrong key or IV usually shows. Key and IV must each
// be 16 bytes; callers pass them through Sixteen.
bool AesDecrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv, QByteArray &plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || cipher.isEmpty() ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1)
        return false;
    // The extra 16 bytes give room for the output. The buffer is trimmed to the real length only
    // after the final call; on false, plain holds nothing meaningful.
    plain = QByteArray(cipher.size() + 16, '\0');
    int a = 0;
    int b = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &a,
                          reinterpret_cast<const unsigned char *>(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + a, &b) != 1)
        return false;
    plain.resize(a + b);
    return true;
}

// Produces the hex SHA-256 of salt followed by password, encoded as UTF-8: always 64 characters.
// Stored digests and login checks both go through this function, so the concatenation order always
// matches.
QString PasswordDigest(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Error replies carry the same status both in the JSON body and as the HTTP status.
void Refuse(httplib::Response &res, int status, const char *message)
{
    ReplyJson(res, json{{"status", status}, {"message", message}}, status);
}

// Percent-decodes the header once and compares it exactly with IdentityAuthApp. A missing header
// reads as an empty string and fails.
bool AuthOk(const httplib::Request &req)
{
    const QByteArray raw = QByteArray::fromStdString(req.get_header_value("Tav-Middleware-Auth-App"));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw)) == IdentityAuthApp();
}

// Draws 16 characters from a 57-character alphabet (no I, O, l, 0 or 1). bounded(57) yields 0 to
// 56, so the terminating NUL is never picked. The text is sent as Latin-1 and later used as the
// AES key, so its 16 ASCII characters fill the key exactly.
QString RandomKeyText()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString text;
    for (int i = 0; i < 16; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return text;
}

// Parses without exceptions. Malformed JSON and non-object bodies such as arrays or strings both
// give nullopt.
std::optional<json> BodyJson(const httplib::Request &req)
{
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// A missing member, or one that is not a string, reads as an empty string; later checks then
// reject it.
std::string Member(const json &body, const char *name)
{
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// This one literal feeds both AuthOk and the Base64-encoded IAMAuthApp setting given to clients.
QString IdentityAuthApp()
{
    return QStringLiteral("sandbox-iam-app.eyJhcHAiOiJLb3ZhbWluZCJ9.identity");
}

// The knowledge module seeds the same literal into kb_tokens, so this token also passes its token
// check.
QString SandboxApplicationToken()
{
    return QStringLiteral("5f0c6a8e-2d3b-4c1a-9e7f-6b8d4a2c1e90");  // the knowledge service's demo token
}

// Exactly 16 Latin-1 characters, so Sixteen passes it through unchanged as the login IV.
QString IdentityPasswordIV()
{
    return QStringLiteral("KovamindIAM-IV16");
}

// The fixed token is checked before the database, so it is accepted even when iam_tokens is empty.
// kb_tokens is not consulted here.
bool IsAcceptedAccessToken(TSandboxStore &store, const QString &token)
{
    if (token.isEmpty())
        return false;
    if (token == SandboxApplicationToken())
        return true;
    QSqlQuery q(store.Db());
    q.prepare(QStringLiteral("SELECT 1 FROM iam_tokens WHERE token = ?"));
    q.addBindValue(token);
    // A failed query and a missing row both count as rejection.
    return q.exec() && q.next();
}

// Each call creates a new salt, so replacing an existing user also changes its salt and digest.
// IDs are lowercased, as login does, so user IDs match regardless of case.
bool AddIdentityUser(TSandboxStore &store, const QString &userID, const QString &name,
                     const QString &password)
{
    auto lock = store.WriteLock();
    const QString salt = QUuid::createUuid().toString(QUuid::Id128);
    QSqlQuery q(store.Db());
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO iam_users(user_id, name, salt, password_sha256) VALUES(?,?,?,?)"));
    q.addBindValue(userID.toLower());
    q.addBindValue(name);
    q.addBindValue(salt);
    q.addBindValue(PasswordDigest(salt, password));
    return q.exec();
}

void RegisterIdentityService(TSandboxContext &ctx)
{
    TSandboxStore &store = *ctx.store;
    // Each table is created only if absent, so registering again keeps existing users, exchanges
    // and tokens.
    store.ExecScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS iam_users(user_id TEXT PRIMARY KEY, name TEXT, salt TEXT, "
        "password_sha256 TEXT);\n"
        "CREATE TABLE IF NOT EXISTS iam_exchanges(client_key TEXT PRIMARY KEY, aes_key TEXT, created TEXT);\n"
        "CREATE TABLE IF NOT EXISTS iam_tokens(token TEXT PRIMARY KEY, user_id TEXT, created TEXT);\n"));
    {
        QSqlQuery count(store.Db());
        // Demo users are added only when iam_users has no rows. No lock is held here because
        // AddIdentityUser takes the write lock itself.
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM iam_users")) && count.next() &&
            count.value(0).toInt() == 0) {
            // The platform server's demo user signs in with the same account.
            AddIdentityUser(store, QStringLiteral("demo@kovamind.tw"), QStringLiteral("林雅婷"),
                            QStringLiteral("Demo1234"));
            AddIdentityUser(store, QStringLiteral("chen.meiling@hengda-tech.com.tw"),
                            QStringLiteral("陳美玲"), QStringLiteral("Filora#2024"));
            AddIdentityUser(store, QStringLiteral("lin.zhiwei@hengda-tech.com.tw"), QStringLiteral("林志偉"),
                            QStringLiteral("Hengda-Tech-Knowledge-Service-Passphrase-2024-Q4"));
        }
    }

    // The service's key pair lives in memory for the sandbox's lifetime.
    const TKey serverKey = NewRsaKey();
    // Published as single-line Base64 of the DER. It is computed once and captured by value in the
    // route.
    const std::string publicKey = PublicKeyDer(serverKey.get()).toBase64().toStdString();
    // The lambdas capture this raw pointer, so the store must outlive the registered routes.
    TSandboxStore *st = &store;

    ctx.Route("GET", "/api/iam/v2/identity/publickey",
              [publicKey](const httplib::Request &req, httplib::Response &res) {
                  if (!AuthOk(req))
                      return Refuse(res, 401, "應用程式驗證失敗");
                  ReplyJson(res, json{{"status", 200}, {"publicKey", publicKey}});
              });

    ctx.Route(
        "POST", "/api/iam/v2/identity/aeskey",
        [serverKey, st](const httplib::Request &req, httplib::Response &res) {
            if (!AuthOk(req))
                return Refuse(res, 401, "應用程式驗證失敗");
            const auto body = BodyJson(req);
            // A missing body or member becomes an empty string. Rsa rejects that, and the request
            // ends in the 400 below.
            const std::string clientKeyText = body ? Member(*body, "clientEncryptPublicKey") : std::string();
            const QByteArray keyLine =
                Rsa(serverKey.get(), QByteArray::fromBase64(QByteArray::fromStdString(clientKeyText)), false);
            // The client key is the PEM body as one line followed by CR LF, nothing else.
            if (!IsOneLineWithCrLf(keyLine))
                return Refuse(res, 400, "無法解開用戶端公鑰");
            // With AbortOnBase64DecodingErrors, any bad character gives an empty result, which the
            // der.isEmpty check catches.
            const QByteArray der =
                QByteArray::fromBase64(keyLine.chopped(2), QByteArray::AbortOnBase64DecodingErrors);
            const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
            std::unique_ptr<EVP_PKEY, PKeyDeleter> clientKey(
                der.isEmpty() ? nullptr : d2i_PUBKEY(nullptr, &p, long(der.size())));
            if (!clientKey)
                return Refuse(res, 400, "無法解開用戶端公鑰");
            const QString aesKey = RandomKeyText();
            const QByteArray encrypted = Rsa(clientKey.get(), aesKey.toLatin1(), true);
            if (encrypted.isEmpty())
                return Refuse(res, 400, "無法加密AES金鑰");
            {
                auto lock = st->WriteLock();
                QSqlQuery q(st->Db());
                q.prepare(QStringLiteral(
                    "INSERT OR REPLACE INTO iam_exchanges(client_key, aes_key, created) VALUES(?,?,?)"));
                // The row's key is the clientEncryptPublicKey text as sent, not the decoded key,
                // so login must send the identical string. A repeated exchange with the same text
                // replaces the earlier AES key.
                q.addBindValue(QString::fromStdString(clientKeyText));
                q.addBindValue(aesKey);
                q.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
                if (!q.exec())
                    return Refuse(res, 500, "無法保存金鑰交換");
            }
            ReplyJson(res, json{{"status", 200}, {"encryptAesKey", encrypted.toBase64().toStdString()}});
        });

    ctx.Route(
        "POST", "/api/iam/v2/identity/login", [st](const httplib::Request &req, httplib::Response &res) {
            if (!AuthOk(req))
                return Refuse(res, 401, "應用程式驗證失敗");
            const auto body = BodyJson(req);
            if (!body)
                return Refuse(res, 400, "登入內容不是JSON");
            // Lowercased to match the IDs AddIdentityUser stores.
            const QString userID = QString::fromStdString(Member(*body, "userId")).toLower();
            const QString clientKey = QString::fromStdString(Member(*body, "clientEncryptPublicKey"));
            QByteArray hash = QByteArray::fromStdString(Member(*body, "passwordHash"));
            // Base64 with CR LF after every 76 characters, exactly.
            if (!IsBase64Lines76(hash))
                return Refuse(res, 400, "密碼雜湊格式錯誤");
            // Once the layout check passes, the line breaks are removed so the text decodes as one
            // Base64 string.
            hash.replace("\r\n", "");
            // The lock spans the exchange lookup and delete, the password check and the token
            // insert, so two logins with one client key cannot both use the same exchange.
            auto lock = st->WriteLock();
            QSqlQuery exchange(st->Db());
            exchange.prepare(QStringLiteral("SELECT aes_key FROM iam_exchanges WHERE client_key = ?"));
            exchange.addBindValue(clientKey);
            if (!exchange.exec() || !exchange.next())
                return Refuse(res, 400, "金鑰交換已失效，請重新登入");
            const QByteArray aesKey = exchange.value(0).toString().toUtf8();
            // Releases the result set before the delete runs on the same connection.
            exchange.finish();
            // The exchange row is deleted before the password is checked. A failed login therefore
            // also uses it up, and the client must call aeskey again.
            QSqlQuery used(st->Db());
            used.prepare(QStringLiteral("DELETE FROM iam_exchanges WHERE client_key = ?"));
            used.addBindValue(clientKey);
            used.exec();
            QByteArray password;
            // The AES key is the first 16 bytes of the key text plus CR LF. For the 16-character
            // keys RandomKeyText makes, the CR LF is cut off; a 14-character key would end in CR
            // LF.
            if (!AesDecrypt(QByteArray::fromBase64(hash), Sixteen(aesKey + "\r\n"),
                            Sixteen(IdentityPasswordIV().toLatin1()), password))
                return Refuse(res, 401, "帳號或密碼錯誤");
            // An unknown user and a wrong password give the same 401.
            QSqlQuery user(st->Db());
            user.prepare(QStringLiteral("SELECT salt, password_sha256 FROM iam_users WHERE user_id = ?"));
            user.addBindValue(userID);
            if (!user.exec() || !user.next() ||
                PasswordDigest(user.value(0).toString(), QString::fromUtf8(password)) !=
                    user.value(1).toString())
                return Refuse(res, 401, "帳號或密碼錯誤");
            user.finish();
            const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QSqlQuery issue(st->Db());
            issue.prepare(QStringLiteral("INSERT INTO iam_tokens(token, user_id, created) VALUES(?,?,?)"));
            issue.addBindValue(token);
            issue.addBindValue(userID);
            issue.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
            if (!issue.exec())
                return Refuse(res, 500, "無法發出權杖");
            // The knowledge service accepts the tokens the identity service issues.
            QSqlQuery share(st->Db());
            // The result is ignored, so login still succeeds if this insert fails; the token is
            // still in iam_tokens.
            share.prepare(QStringLiteral("INSERT OR REPLACE INTO kb_tokens(token, email) VALUES(?,?)"));
            share.addBindValue(token);
            share.addBindValue(userID);
            share.exec();
            ReplyJson(res, json{{"status", 200}, {"token", token.toStdString()}, {"userId", userID.toStdString()}});
        });

    ctx.clientDefaults.insert(QStringLiteral("IAMServiceURL"), ctx.HttpsUrl());
    // Directory sign-ins use the fixed application token; here it is one the knowledge service knows.
    ctx.clientDefaults.insert(QStringLiteral("ApplicationToken"), SandboxApplicationToken());
    ctx.clientDefaults.insert(QStringLiteral("IAMPasswordIV"), IdentityPasswordIV());
    // Clients receive the application credential Base64-encoded.
    ctx.clientSettings.insert(QStringLiteral("IAMAuthApp"),
                              QString::fromLatin1(IdentityAuthApp().toUtf8().toBase64()));
}

} // namespace sandbox
