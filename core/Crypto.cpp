/*
 * Protects stored secrets in two ways: EncryptValue and DecryptValue combine a value's UTF-8 bytes
 * with a key word and carry them as Base64, while EncryptPassword and DecryptPassword run one
 * AES-256 block through the on-demand OpenSSL library and carry it as hex. An empty key word falls
 * back to the configured one read through DefaultSetting. The password functions return an empty
 * string on failure and write the reason only when the caller passes an error pointer.
 */
#include "core/Crypto.h"

#include "core/CryptoLibrary.h"
#include "core/Defaults.h"

#include <QByteArray>

#include <memory>

namespace kovamind {
namespace {

// Exclusive-or is its own inverse, so the same call scrambles and unscrambles; each byte is
// combined with every key byte in turn.
QByteArray Scramble(QByteArray bytes, const QByteArray &key)
{
    for (char &c : bytes)
        for (char k : key)
            c = char(c ^ k);
    return bytes;
}

QByteArray ScramblerKey(const QString &key)
{
    return (key.isEmpty() ? ScramblerKeyWord() : key).toUtf8();
}

// Keeps only the low 8 bits of each character and repeats them to exactly 32 bytes, the AES-256
// key size: a 5-character key text gives 7 copies, cut to 32.
QByteArray PasswordKey(const QString &keyText)
{
    QByteArray low;
    for (QChar c : keyText)
        low.append(char(c.unicode() & 0xFF));
    if (low.isEmpty())
        low.append('\0');
    QByteArray key;
    while (key.size() < 32)
        key.append(low);
    return key.left(32);
}

// Deleter for the unique_ptr, so the cipher context is freed on every return path of AesBlock.
struct CtxFree final {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// One AES-256 block, no chaining, no padding.
bool AesBlock(const QByteArray &key, const QByteArray &in, QByteArray &out, bool encrypt)
{
    if (!CryptoLibrary())
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                                  reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                                  encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Room for the update output plus whatever the final step adds; with padding off and one
    // 16-byte input, both together give 16.
    out.resize(32);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                         reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &tail) != 1)
        return false;
    out.resize(n + tail);
    // Succeeds only when exactly one 16-byte block came out; without padding the final step also
    // fails on input that is not a whole number of blocks.
    return out.size() == 16;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString ScramblerKeyWord()
{
    return DefaultSetting(QStringLiteral("ScramblerKeyWord"));
}

QString PasswordKeyText()
{
    return DefaultSetting(QStringLiteral("PasswordKeyText"));
}

QString EncryptValue(const QString &key, const QString &plain)
{
    const QByteArray bytes = (plain.isEmpty() ? QStringLiteral("(null)") : plain).toUtf8();
    return QString::fromLatin1(Scramble(bytes, ScramblerKey(key)).toBase64());
}

QString DecryptValue(const QString &key, const QString &stored)
{
    const QByteArray bytes = Scramble(QByteArray::fromBase64(stored.toLatin1()), ScramblerKey(key));
    const QString text = QString::fromUtf8(bytes);
    return text == QLatin1String("(null)") ? QString() : text;
}

QStringList MissingSiteKeyWords()
{
    QStringList missing;
    for (const QString &name : {QStringLiteral("ScramblerKeyWord"), QStringLiteral("PasswordKeyText")})
        if (DefaultSetting(name).isEmpty())
            missing << name;
    return missing;
}

QString EncryptPassword(const QString &plain, const QString &keyText, QString *error)
{
    if (keyText.isEmpty()) {
        // Without the site's key text the cipher would use a key of zeros: nothing is stored.
        SetError(error, QStringLiteral("Error in EncryptPassword: no key text is configured"));
        return {};
    }
    const QByteArray utf8 = plain.toUtf8();
    if (utf8.size() > 16) {
        SetError(error, QStringLiteral("Error in EncryptPassword: the password is longer than 16 bytes"));
        return {};
    }
    QByteArray block(16, '\0');
    // The UTF-8 bytes go into a zero-filled block, so "ab" becomes a, b and fourteen zero bytes;
    // those zeros come back on decryption.
    std::copy(utf8.begin(), utf8.end(), block.begin());
    QByteArray cipher;
    if (!AesBlock(PasswordKey(keyText), block, cipher, true)) {
        SetError(error, QStringLiteral("Error in EncryptPassword: ") +
                            (CryptoLibrary() ? QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr))
                                             : QStringLiteral("libcrypto.so.3 cannot be loaded")));
        return {};
    }
    return QString::fromLatin1(cipher.toHex().toUpper());
}

QString DecryptPassword(const QString &hex, const QString &keyText, QString *error)
{
    if (hex.size() % 2 != 0) {
        SetError(error, QStringLiteral("The hexadecimal string must have an even length"));
        return {};
    }
    for (QChar c : hex) {
        // A character outside ASCII is tested as 'x', which is not a hex digit, so it is rejected
        // like any other non-hex character.
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x')) {
            SetError(error, QStringLiteral("The text is not hexadecimal"));
            return {};
        }
    }
    QByteArray block(16, '\0');
    // Only the first 16 bytes are used; shorter input is zero-filled to a whole block.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1()).left(16);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    QByteArray plain;
    if (!AesBlock(PasswordKey(keyText), block, plain, false)) {
        SetError(error, QStringLiteral("Error in DecryptPassword"));
        return {};
    }
    return QString::fromUtf8(plain);
}

// Drops only trailing NUL characters, so the decrypted 16-character "ab" block returns to "ab"
// while zeros inside the text stay.
QString StripTrailingZeros(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QChar(0))
        --end;
    return text.left(end);
}

} // namespace kovamind
