// The reasons the connection check gives for certificates a directory should not be trusted with,
// against a TLS server of the test's own on a loopback port.
#include "sandbox/Certificates.h"
#include "services/DirectoryConnectionCheck.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <future>

using namespace kovamind;

namespace {

// The certificate signed again by `ca` with a validity that ended yesterday.
QByteArray Expired(const sandbox::TPemPair &ca, const QByteArray &certificatePem)
{
    // Reads the certificate and the CA's private key from PEM. If either fails to parse, the
    // function returns an empty QByteArray, which the test asserts against.
    BIO *in = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    X509 *certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    in = BIO_new_mem_buf(ca.privateKey.constData(), int(ca.privateKey.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    QByteArray pem;
    if (certificate && key) {
        // Both bounds are set in the past, ten days and one day back, so the certificate is
        // expired rather than not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -10L * 24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), -24L * 3600);
        // Changing the validity breaks the old signature. Re-signing with the same CA key keeps
        // the chain trusted, so only the time is wrong.
        X509_sign(certificate, key, EVP_sha256());
        BIO *out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, certificate);
        char *data = nullptr;
        // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the
        // QByteArray before BIO_free.
        const long size = BIO_get_mem_data(out, &data);
        pem = QByteArray(data, int(size));
        BIO_free(out);
    }
    // Both free calls accept null, which covers the case where parsing failed.
    EVP_PKEY_free(key);
    X509_free(certificate);
    return pem;
}

// Runs the check on a thread of its own while this one serves TLS connections with `server`.
QString CheckAgainst(const sandbox::TPemPair &server, const QString &host, const QString &caFile)
{
    // Peer verification is off, so the server never asks the check for a client certificate.
    QSslServer tls;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(server.certificate));
    configuration.setPrivateKey(QSslKey(server.privateKey, QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setSslConfiguration(configuration);
    // Listening on port 0 of loopback lets the system pick the port. A failure comes back as text,
    // so the case's comparison shows it.
    if (!tls.listen(QHostAddress::LocalHost))
        return QStringLiteral("no server: ") + tls.errorString();
    const int port = tls.serverPort();
    // The check blocks, while QSslServer needs this thread's event loop to accept and handshake.
    // The check therefore runs on another thread, and qWaitFor keeps the event loop turning for up
    // to 30 seconds.
    std::future<QString> problem = std::async(std::launch::async, [&host, port, &caFile] {
        return DirectoryConnectionProblem(host, port, TDirectoryTransport::Ldaps, caFile, 5);
    });
    const bool done = QTest::qWaitFor(
        [&problem] { return problem.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return done ? problem.get() : QStringLiteral("no answer");
}

} // namespace

TEST(DirectoryConnectionCheck, NamesWhatIsWrongWithTheCertificate)
{
    // The CA is written to a file for the cases that name it. Cases with an empty caFile rely on
    // the system's trust, which lacks this CA.
    const sandbox::TPemPair ca = sandbox::MakeCertificateAuthority(QStringLiteral("Directory Test CA"));
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    {
        QFile file(caFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ca.certificate);
    }
    const QStringList loopback{QStringLiteral("127.0.0.1")};
    const sandbox::TPemPair good =
        sandbox::MakeServerCertificate(ca, {QStringLiteral("localhost")}, loopback);
    const sandbox::TPemPair elsewhere =
        sandbox::MakeServerCertificate(ca, {QStringLiteral("elsewhere.example")}, {});
    // The expired pairs keep the original private keys, because only the certificate was
    // re-signed.
    const sandbox::TPemPair expired{Expired(ca, good.certificate), good.privateKey};
    const sandbox::TPemPair expiredElsewhere{Expired(ca, elsewhere.certificate), elsewhere.privateKey};
    ASSERT_FALSE(expired.certificate.isEmpty());

    const QString ip = QStringLiteral("127.0.0.1");
    const QString name = QStringLiteral("localhost");
    const struct {
        const char *what;
        sandbox::TPemPair server;
        QString host;
        QString caFile;
        QString problem; // after "目錄伺服器<host>:<port>"; empty: no problem
    } cases[] = {
        {"a good certificate, asked by address", good, ip, caFile, QString()},
        {"a good certificate, asked by name", good, name, caFile, QString()},
        {"a CA the system does not trust", good, ip, QString(),
         QStringLiteral("的憑證無法驗證：簽發它的CA不受系統信任，請以DirectoryCAFile指定該CA")},
        {"a certificate for another host, asked by address", elsewhere, ip, caFile,
         QStringLiteral("的憑證不是發給主機127.0.0.1的")},
        {"a certificate for another host, asked by name", elsewhere, name, caFile,
         QStringLiteral("的憑證不是發給主機localhost的")},
        {"an expired certificate", expired, ip, caFile, QStringLiteral("的憑證已過期或尚未生效")},
        // The most telling reason first: trust, then the host, then the time.
        {"expired and for another host", expiredElsewhere, name, caFile,
         QStringLiteral("的憑證不是發給主機localhost的")},
        {"expired, for another host and not trusted", expiredElsewhere, name, QString(),
         QStringLiteral("的憑證無法驗證：簽發它的CA不受系統信任，請以DirectoryCAFile指定該CA")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString problem = CheckAgainst(c.server, c.host, c.caFile);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(problem.toStdString(), "");
            continue;
        }
        // The text is the prefix, the varying port, then the reason. For
        // "目錄伺服器localhost:40123的憑證…", rest is "40123的憑證…", and comparing from the first "的" skips
        // the port.
        const QString prefix = QStringLiteral("目錄伺服器") + c.host + QLatin1Char(':');
        ASSERT_TRUE(problem.startsWith(prefix)) << problem.toStdString();
        const QString rest = problem.mid(prefix.size());
        EXPECT_EQ(rest.mid(rest.indexOf(QStringLiteral("的"))).toStdString(), c.problem.toStdString());
    }
}

// A server that answers in clear where TLS is expected: the handshake's own reason.
TEST(DirectoryConnectionCheck, AServerWithoutTlsIsNamedWithTheReason)
{
    // This plain TCP server answers with an HTTP line and hangs up, so the TLS handshake fails for
    // a reason of its own.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.0 400 Bad Request\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const int port = plain.serverPort();
    // The check runs on another thread, since the newConnection handler only runs while this
    // thread's event loop turns in qWaitFor.
    std::future<QString> problem = std::async(std::launch::async, [port] {
        return DirectoryConnectionProblem(QStringLiteral("127.0.0.1"), port, TDirectoryTransport::Ldaps,
                                          QString(), 5);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&problem] { return problem.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        30000));
    const QString text = problem.get();
    // The handshake's reason must appear inside the full-width brackets after this prefix. The
    // size check below proves the reason is not empty.
    const QString prefix = QStringLiteral("與目錄伺服器127.0.0.1:") + QString::number(port) +
                           QStringLiteral("的加密連線無法建立（");
    EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("）"))) << text.toStdString();
    EXPECT_GT(text.size(), prefix.size() + 1) << text.toStdString();
}
