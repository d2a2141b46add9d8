/*
 * Builds and reads RSA keys through the loaded crypto library and uses them and AES-128-CBC to
 * protect data. A base64 public key is wrapped as PEM and read, a 2048-bit key is generated and
 * its public half exported, and RSA with PKCS#1 v1.5 padding works in key-sized blocks. A
 * decrypted key text and an IV text then turn a password into CRLF-wrapped base64. The crypto
 * functions return an empty value on failure.
 */
#include "services/IAMKeyExchange.h"

#include "core/CryptoLibrary.h"

#include <QStringList>

namespace kovamind {
namespace {

// The deleters let unique_ptr free each BIO, key context and cipher context on every early return
// below.
struct BioDeleter final {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct CtxDeleter final {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherDeleter final {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TBio = std::unique_ptr<BIO, BioDeleter>;
using TCtx = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

// BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied before the BIO is
// freed; an empty BIO gives an empty array.
QByteArray BioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

} // namespace

void TPKeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

// CR, LF and spaces are dropped and the base64 is rewrapped at 64 characters, each line ending in
// CRLF: 100 characters become lines of 64 and 36.
QByteArray ServerKeyPem(const QString &serverKeyBase64)
{
    QByteArray body = serverKeyBase64.toLatin1();
    body.replace("\r", "").replace("\n", "").replace(" ", "");
    QByteArray pem = "-----BEGIN PUBLIC KEY-----\r\n";
    for (qsizetype i = 0; i < body.size(); i += 64)
        pem += body.mid(i, 64) + "\r\n";
    pem += "-----END PUBLIC KEY-----\r\n";
    return pem;
}

TPKey ReadPublicKeyPem(const QByteArray &pem)
{
    if (!CryptoLibrary())
        return {};
    TBio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    return TPKey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

TPKey GenerateClientKey()
{
    if (!CryptoLibrary())
        return {};
    // Any failed step returns an empty key; the context is freed by its deleter.
    TCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0)
        return {};
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &key) <= 0)
        return {};
    return TPKey(key);
}

QByteArray PublicKeyPem(EVP_PKEY *key)
{
    // A key exists only when the library was loaded.
    if (!key)
        return {};
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return {};
    return BioText(bio.get());
}

// A trailing empty piece after the last LF is dropped, the first and last lines are skipped as
// markers and trimming removes each CR. A marker, four body lines and a marker give the four
// joined on one line; three lines or fewer come back unchanged.
QByteArray PemBodyLine(const QByteArray &pem)
{
    QList<QByteArray> lines = pem.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() <= 3)
        return pem;
    QByteArray body;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        body += lines[i].trimmed();
    return body + "\r\n";
}

QByteArray RsaEncryptChunks(EVP_PKEY *publicKey, const QByteArray &plain)
{
    if (!publicKey || plain.isEmpty())
        return {};
    TCtx ctx(EVP_PKEY_CTX_new(publicKey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return {};
    // PKCS#1 v1.5 padding takes 11 bytes of each block, so a 2048-bit key (256-byte blocks) takes
    // 245 bytes per block: 300 bytes become blocks of 245 and 55, 512 bytes out. A failure on any
    // block discards all output.
    const int blockSize = EVP_PKEY_get_size(publicKey);
    const int chunk = blockSize - 11;
    if (chunk <= 0)
        return {};
    QByteArray out;
    for (qsizetype pos = 0; pos < plain.size(); pos += chunk) {
        const QByteArray part = plain.mid(pos, chunk);
        size_t outLen = size_t(blockSize);
        QByteArray block(blockSize, '\0');
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(block.data()), &outLen,
                             reinterpret_cast<const unsigned char *>(part.constData()),
                             size_t(part.size())) <= 0)
            return {};
        out += block.left(qsizetype(outLen));
    }
    return out;
}

QByteArray RsaDecryptBlocks(EVP_PKEY *privateKey, const QByteArray &cipher)
{
    if (!privateKey || cipher.isEmpty())
        return {};
    const int blockSize = EVP_PKEY_get_size(privateKey);
    // The cipher must be whole key-sized blocks: 512 bytes under a 2048-bit key are two blocks,
    // each decrypting to the bytes padded into it.
    if (blockSize <= 0 || cipher.size() % blockSize != 0)
        return {};
    TCtx ctx(EVP_PKEY_CTX_new(privateKey, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return {};
    QByteArray out;
    for (qsizetype pos = 0; pos < cipher.size(); pos += blockSize) {
        QByteArray plain(blockSize, '\0');
        size_t outLen = size_t(blockSize);
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &outLen,
                             reinterpret_cast<const unsigned char *>(cipher.constData() + pos),
                             size_t(blockSize)) <= 0)
            return {};
        out += plain.left(qsizetype(outLen));
    }
    return out;
}

// CRLF first becomes LF so the lone-CR pass cannot double it, then every LF becomes CRLF:
// "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n".
QString NormaliseCrLf(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return result;
}

// Every line ends in exactly one CRLF: "k1\nk2" and "k1\r\nk2\r\n" both give "k1\r\nk2\r\n".
QString AesKeyText(const QByteArray &decrypted)
{
    if (decrypted.isEmpty())
        return {};
    QString text = NormaliseCrLf(QString::fromUtf8(decrypted));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (text.endsWith(QStringLiteral("\r\n")))
        lines.removeLast();
    QString joined;
    for (const QString &line : std::as_const(lines))
        joined += line + QStringLiteral("\r\n");
    return joined;
}

// The first 16 UTF-8 bytes, zero-padded: "abc" gives 3 bytes and 13 zeros; a longer text is cut at
// byte 16, even inside a multi-byte character.
QByteArray SixteenBytes(const QString &text)
{
    QByteArray bytes = NormaliseCrLf(text).toUtf8().left(16);
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    return bytes;
}

QByteArray Aes128CbcEncrypt(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16)
{
    if (key16.size() != 16 || iv16.size() != 16 || !CryptoLibrary())
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char *>(key16.constData()),
                                   reinterpret_cast<const unsigned char *>(iv16.constData())) != 1)
        return {};
    // The default padding adds 1 to 16 bytes, so plain.size() + 16 holds the output: 20 bytes
    // encrypt to 32, 16 bytes to 32 too; the array is then cut to what was written.
    QByteArray out(plain.size() + 16, '\0');
    int len1 = 0;
    int len2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2) != 1)
        return {};
    out.resize(len1 + len2);
    return out;
}

// CRLF goes between 76-character lines, none after the last: 60 bytes give 80 characters as lines
// of 76 and 4.
QString Base64Lines76(const QByteArray &bytes)
{
    const QString flat = QString::fromLatin1(bytes.toBase64());
    QString out;
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += flat.mid(i, 76);
    }
    return out;
}

QString PasswordHash(const QString &password, const QString &aesKeyText, const QString &iv)
{
    const QByteArray cipher =
        Aes128CbcEncrypt(NormaliseCrLf(password).toUtf8(), SixteenBytes(aesKeyText), SixteenBytes(iv));
    return Base64Lines76(cipher);
}

} // namespace kovamind
