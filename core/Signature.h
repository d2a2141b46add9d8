#pragma once

#include <QByteArray>
#include <QString>

namespace kovamind {

// Checks a detached signature of `data`. The public key is the Base64 text of a DER
// SubjectPublicKeyInfo (Ed25519, or RSA/EC with SHA-256); the signature is Base64 text.
// False with `error` set when the key or the signature cannot be read or does not verify.
bool VerifyDetachedSignature(const QString &publicKeyBase64, const QByteArray &data,
                             const QString &signatureBase64, QString *error = nullptr);

} // namespace kovamind
