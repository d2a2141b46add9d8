/*
 * Checks a detached signature over a byte array with OpenSSL's EVP interface. It fails early when
 * CryptoLibrary() reports false, then decodes the Base64 key and signature, parses the key as DER
 * SubjectPublicKeyInfo, and verifies in one call. Each failure returns false through Fail with its
 * own message.
 */
#include "core/Signature.h"

#include "core/CryptoLibrary.h"

#include <memory>

namespace kovamind {
namespace {

struct PKeyFree final {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree final {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Writes the message only when the caller passed an error slot, and always returns false so each
// check can end with `return Fail(...)`.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool VerifyDetachedSignature(const QString &publicKeyBase64, const QByteArray &data,
                             const QString &signatureBase64, QString *error)
{
    if (!CryptoLibrary())
        return Fail(error,
                    QStringLiteral("the signature cannot be checked: libcrypto.so.3 cannot be loaded"));
    // The text is trimmed first, so surrounding whitespace and line breaks are accepted.
    // AbortOnBase64DecodingErrors makes any stray character fail the decode instead of being
    // skipped, and an empty decode is refused as well.
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.isEmpty())
        return Fail(error, QStringLiteral("the signing key is not Base64 text"));
    const auto signature = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.isEmpty())
        return Fail(error, QStringLiteral("the file carries no readable signature"));

    const auto *p = reinterpret_cast<const unsigned char *>(key.decoded.constData());
    // d2i_PUBKEY advances `p` past the parsed bytes, which is why a separate pointer is passed
    // rather than the array's own data.
    std::unique_ptr<EVP_PKEY, PKeyFree> pkey(d2i_PUBKEY(nullptr, &p, long(key.decoded.size())));
    if (!pkey)
        return Fail(error, QStringLiteral("the signing key cannot be read"));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    const int id = EVP_PKEY_get_base_id(pkey.get());
    // Ed25519 and Ed448 sign the whole message and take no digest, so they get a null digest.
    // Every other key type is verified with SHA-256.
    const EVP_MD *md = (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, pkey.get()) != 1)
        return Fail(error, QStringLiteral("the signing key cannot be used"));
    const int ok =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                         size_t(signature.decoded.size()),
                         reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    // Only a return of 1 is a match. Both 0 (a mismatch) and negative values (an error) are
    // reported as "does not match".
    if (ok != 1)
        return Fail(error, QStringLiteral("the signature does not match the file"));
    return true;
}

} // namespace kovamind
