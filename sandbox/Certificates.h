#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sandbox {

struct TPemPair final {
    QByteArray certificate;  // PEM
    QByteArray privateKey;   // PEM (PKCS #8)
};

// A self-signed certificate authority (RSA 2048, SHA-256).
TPemPair MakeCertificateAuthority(const QString &commonName);
// A server certificate signed by `ca` for the given DNS names and IP addresses.
TPemPair MakeServerCertificate(const TPemPair &ca, const QStringList &dnsNames, const QStringList &ipAddresses);

// Writes ca.pem, server.pem and server.key into `folder` unless they exist already, and returns
// the CA, server certificate and key file paths.
struct TCertificateFiles final {
    QString caFile;
    QString certFile;
    QString keyFile;
};
TCertificateFiles EnsureCertificateFiles(const QString &folder);

}  // namespace sandbox
