#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace kovamind {

struct TPKeyDeleter final {
    void operator()(EVP_PKEY *key) const;
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyDeleter>;

// The client side of the identity service's key exchange. Everything stays in memory (OpenSSL
// memory BIOs): no key, PEM or AES key text is ever written to disk.

// The server's Base64 public key between the public-key PEM marker lines, CR LF line ends.
QByteArray ServerKeyPem(const QString &serverKeyBase64);
// Reads a PEM public key; null when it is not one.
TPKey ReadPublicKeyPem(const QByteArray &pem);
// A fresh RSA key pair of 2048 bits, exponent 65537; null on failure.
TPKey GenerateClientKey();
// The PEM public key of a key pair.
QByteArray PublicKeyPem(EVP_PKEY *key);
// A PEM text of more than three lines reduced to its body: every line but the first and the last
// joined into one line, followed by CR LF. Shorter texts are returned unchanged.
QByteArray PemBodyLine(const QByteArray &pem);
// RSA, PKCS #1 v1.5, in chunks of at most (key size - 11) bytes, one block per chunk.
QByteArray RsaEncryptChunks(EVP_PKEY *publicKey, const QByteArray &plain);
// RSA, PKCS #1 v1.5, block by block; empty on failure.
QByteArray RsaDecryptBlocks(EVP_PKEY *privateKey, const QByteArray &cipher);
// The decrypted AES key as text lines, each followed by CR LF.
QString AesKeyText(const QByteArray &decrypted);
// Line breaks made CR LF.
QString NormaliseCrLf(const QString &text);
// Key or IV bytes: the UTF-8 text, zero-padded or cut to 16 bytes.
QByteArray SixteenBytes(const QString &text);
// AES-128-CBC with PKCS #7 padding.
QByteArray Aes128CbcEncrypt(const QByteArray &plain, const QByteArray &key16, const QByteArray &iv16);
// Base64 with CR LF after every 76 characters (none after the last line).
QString Base64Lines76(const QByteArray &bytes);
// The password hash the login carries: AES-128-CBC of the password under the AES key text.
QString PasswordHash(const QString &password, const QString &aesKeyText, const QString &iv);

} // namespace kovamind
