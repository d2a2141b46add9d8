/*
 * Checks VerifyDetachedSignature against Ed25519 signatures made here with OpenSSL. MakeKey
 * produces a key pair whose public half is Base64 of its DER encoding, and SignEd25519 signs raw
 * bytes into a Base64 signature. The test expects success only for the matching key and untouched
 * data; for each bad input it expects false and a non-empty error text.
 */
#include "core/Signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

using namespace kovamind;

namespace {

// publicKey is the Base64 of the i2d_PUBKEY encoding; key holds the full key and is freed by
// EVP_PKEY_free when the last copy goes.
struct TKeyPair {
    QString publicKey;
    std::shared_ptr<EVP_PKEY> key;
};

TKeyPair MakeKey(const char *type)
{
    TKeyPair pair;
    pair.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, type), EVP_PKEY_free);
    unsigned char *der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself and returns its length; that buffer is
    // released with OPENSSL_free after copying.
    const int size = i2d_PUBKEY(pair.key.get(), &der);
    pair.publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), size).toBase64());
    OPENSSL_free(der);
    return pair;
}

// Ed25519 takes no separate digest, so the digest argument is null and the whole message goes to
// one EVP_DigestSign call, whose signature fits the 64-byte buffer.
QString SignEd25519(EVP_PKEY *key, const QByteArray &data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key);
    unsigned char sig[64];
    size_t size = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                   size_t(data.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(sig), qsizetype(size)).toBase64());
}

} // namespace

TEST(DetachedSignature, VerifiesOnlyTheSignedDataWithTheRightKey)
{
    const TKeyPair signer = MakeKey("ED25519");
    const TKeyPair other = MakeKey("ED25519");
    const QByteArray data("\x7F"
                          "ELF program bytes");
    const QString signature = SignEd25519(signer.key.get(), data);

    QString error;
    EXPECT_TRUE(VerifyDetachedSignature(signer.publicKey, data, signature, &error)) << error.toStdString();
    // Each case changes one input: the data, the key, the signature's presence or encoding, or the
    // key's encoding or content.
    const struct {
        const char *what;
        QString key;
        QByteArray data;
        QString signature;
    } failures[] = {{"tampered data", signer.publicKey, data + "x", signature},
                    {"other key", other.publicKey, data, signature},
                    {"no signature", signer.publicKey, data, QString()},
                    {"signature not Base64", signer.publicKey, data, QStringLiteral("***")},
                    {"key not Base64", QStringLiteral("%%%"), data, signature},
                    {"key not a key", QStringLiteral("AAAA"), data, signature}};
    for (const auto &f : failures) {
        error.clear();
        EXPECT_FALSE(VerifyDetachedSignature(f.key, f.data, f.signature, &error)) << f.what;
        EXPECT_FALSE(error.isEmpty()) << f.what;
    }
}
