/*
 * Builds a sandbox certificate chain with OpenSSL: a self-signed CA and a server certificate it
 * signs. Both are returned as PEM text. unique_ptr aliases with a function-pointer deleter free
 * each OpenSSL object on scope exit. EnsureCertificateFiles creates the three files once and
 * returns their paths.
 */
#include "sandbox/Certificates.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace sandbox {
namespace {

// Adapts an OpenSSL free function into a deleter type, so each unique_ptr alias stores no function
// pointer.
template <typename T, void (*F)(T *)>
struct Free final {
    void operator()(T *p) const { F(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Free<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;

// The data pointer belongs to the BIO, so it is copied into the QByteArray before the BIO is
// freed.
QByteArray BioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, n);
}

QByteArray KeyPem(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio.get());
}

QByteArray CertPem(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return BioText(bio.get());
}

// The context names issuer and subject, which extensions like the subject key identifier need.
// X509_add_ext stores a copy, so the local extension is freed here. An unparsable value throws.
void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert NewCertificate(EVP_PKEY *key, const QString &commonName, long days)
{
    Cert cert(X509_new());
    // Version field 2 means an X.509 v3 certificate, which extensions require.
    X509_set_version(cert.get(), 2);
    std::random_device rd;
    // The serial is a random value masked to 31 bits, so it is never negative.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(rd() & 0x7FFFFFFF));
    // Validity starts one hour in the past, so a clock up to an hour behind still accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Days become seconds; for example, 825 days is 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Kovamind Sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    return cert;
}

PKey ReadKey(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

Cert ReadCert(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

TPemPair MakeCertificateAuthority(const QString &commonName)
{
    PKey key(EVP_RSA_gen(2048));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    Cert cert = NewCertificate(key.get(), commonName, 3650);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    X509_sign(cert.get(), key.get(), EVP_sha256());
    return {CertPem(cert.get()), KeyPem(key.get())};
}

TPemPair MakeServerCertificate(const TPemPair &ca, const QStringList &dnsNames, const QStringList &ipAddresses)
{
    PKey caKey = ReadKey(ca.privateKey);
    Cert caCert = ReadCert(ca.certificate);
    if (!caKey || !caCert)
        throw std::runtime_error("unreadable certificate authority");
    PKey key(EVP_RSA_gen(2048));
    // The common name is the first DNS name, or "localhost" when the list is empty.
    Cert cert = NewCertificate(key.get(), dnsNames.value(0, QStringLiteral("localhost")), 825);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    QStringList alt;
    for (const QString &dns : dnsNames)
        alt << QStringLiteral("DNS:") + dns;
    for (const QString &ip : ipAddresses)
        alt << QStringLiteral("IP:") + ip;
    const QByteArray altText = alt.join(QLatin1Char(',')).toLatin1();
    AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, altText.constData());
    // Signing with the CA key, with the CA as issuer, is what chains this certificate to the CA.
    X509_sign(cert.get(), caKey.get(), EVP_sha256());
    return {CertPem(cert.get()), KeyPem(key.get())};
}

TCertificateFiles EnsureCertificateFiles(const QString &folder)
{
    QDir().mkpath(folder);
    TCertificateFiles files{folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/server.pem"),
                            folder + QStringLiteral("/server.key")};
    // Only existence is checked, not content. If any one file is missing, a new CA and server pair
    // replace all three.
    if (QFile::exists(files.caFile) && QFile::exists(files.certFile) && QFile::exists(files.keyFile))
        return files;
    const TPemPair ca = MakeCertificateAuthority(QStringLiteral("Kovamind Sandbox CA"));
    const TPemPair server = MakeServerCertificate(ca, {QStringLiteral("localhost")},
                                                  {QStringLiteral("127.0.0.1"), QStringLiteral("::1")});
    auto write = [](const QString &path, const QByteArray &data, bool secret) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write certificate file");
        if (secret)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(data);
    };
    write(files.caFile, ca.certificate, false);
    write(files.certFile, server.certificate, false);
    write(files.keyFile, server.privateKey, true);
    return files;
}

}  // namespace sandbox
