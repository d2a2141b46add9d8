#include "services/DirectoryConnectionCheck.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>

namespace kovamind {
namespace {

// LDAPMessage { messageID 1, ExtendedRequest { requestName "1.3.6.1.4.1.1466.20037" } }.
QByteArray StartTlsRequest()
{
    return QByteArray::fromHex("301d02010177188016") + QByteArrayLiteral("1.3.6.1.4.1.1466.20037");
}

// Reads a BER length at `pos` (short or long form, up to four bytes); false when the bytes end
// first or the form is not one LDAP uses.
bool ReadLength(const QByteArray &bytes, qsizetype &pos, qsizetype &length)
{
    if (pos >= bytes.size())
        return false;
    const auto first = quint8(bytes[pos++]);
    if (first < 0x80) {
        length = first;
        return true;
    }
    const int count = first & 0x7f;
    if (count == 0 || count > 4 || pos + count > bytes.size())
        return false;
    length = 0;
    for (int i = 0; i < count; ++i)
        length = (length << 8) | quint8(bytes[pos++]);
    return true;
}

// Whether `bytes` begin with one whole BER element.
bool HoldsWholeElement(const QByteArray &bytes)
{
    qsizetype pos = 1;
    qsizetype length = 0;
    return !bytes.isEmpty() && ReadLength(bytes, pos, length) && bytes.size() >= pos + length;
}

QString Where(const QString &host, int port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

bool IsTrustError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
    case QSslError::CertificateSignatureFailed: // a CA of the same name, not the one that signed
        return true;
    default:
        return false;
    }
}

// The reason of a failed handshake in the user's words, the most telling error first.
QString HandshakeProblem(const QSslSocket &socket, const QString &host, int port, const QString &caFile)
{
    const QString where = Where(host, port);
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    for (const QSslError &e : errors)
        if (IsTrustError(e.error()))
            return caFile.isEmpty()
                       ? QStringLiteral("目錄伺服器%1的憑證無法驗證：簽發它的CA不受系統信任，"
                                        "請以DirectoryCAFile指定該CA")
                             .arg(where)
                       : QStringLiteral("目錄伺服器%1的憑證無法驗證：簽發它的CA不在DirectoryCAFile「%2」中")
                             .arg(where, caFile);
    for (const QSslError &e : errors)
        if (e.error() == QSslError::HostNameMismatch)
            return QStringLiteral("目錄伺服器%1的憑證不是發給主機%2的").arg(where, host);
    for (const QSslError &e : errors)
        if (e.error() == QSslError::CertificateExpired || e.error() == QSslError::CertificateNotYetValid)
            return QStringLiteral("目錄伺服器%1的憑證已過期或尚未生效").arg(where);
    return QStringLiteral("與目錄伺服器%1的加密連線無法建立（%2）")
        .arg(where, errors.isEmpty() ? socket.errorString() : errors.first().errorString());
}

} // namespace

int ExtendedResponseResultCode(const QByteArray &message)
{
    // SEQUENCE { INTEGER messageID, [APPLICATION 24] { ENUMERATED resultCode, ... } }
    qsizetype pos = 0;
    qsizetype length = 0;
    if (message.size() < 2 || quint8(message[pos++]) != 0x30 || !ReadLength(message, pos, length) ||
        message.size() < pos + length)
        return -1;
    if (pos >= message.size() || quint8(message[pos++]) != 0x02 || !ReadLength(message, pos, length))
        return -1;
    pos += length;
    if (pos >= message.size() || quint8(message[pos++]) != 0x78 || !ReadLength(message, pos, length))
        return -1;
    if (pos + 3 > message.size() || quint8(message[pos]) != 0x0a || quint8(message[pos + 1]) != 0x01)
        return -1;
    return quint8(message[pos + 2]);
}

QString DirectoryConnectionProblem(const QString &host, int port, TDirectoryTransport transport,
                                   const QString &caFile, int timeoutSeconds)
{
    const int waitMs = qMax(1, timeoutSeconds) * 1000;
    const QString where = Where(host, port);
    QSslSocket socket;
    if (transport != TDirectoryTransport::Plain) {
        if (!QSslSocket::supportsSsl())
            return QStringLiteral("這部電腦無法建立加密連線（找不到TLS程式庫）");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile);
            if (authorities.isEmpty())
                return QStringLiteral("DirectoryCAFile「%1」讀不到憑證").arg(caFile);
            tls.setCaCertificates(authorities);
        }
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(tls);
        socket.setPeerVerifyName(host);
    }
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(waitMs))
        return QStringLiteral("無法連線到目錄伺服器%1（%2）").arg(where, socket.errorString());
    if (transport == TDirectoryTransport::Plain)
        return QString();
    if (transport == TDirectoryTransport::StartTls) {
        socket.write(StartTlsRequest());
        QByteArray answer;
        while (!HoldsWholeElement(answer) && socket.waitForReadyRead(waitMs))
            answer += socket.readAll();
        if (!HoldsWholeElement(answer))
            return QStringLiteral("目錄伺服器%1沒有回應StartTLS要求").arg(where);
        const int result = ExtendedResponseResultCode(answer);
        if (result != 0)
            return QStringLiteral("目錄伺服器%1不接受StartTLS（結果代碼%2）").arg(where).arg(result);
    }
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(waitMs))
        return HandshakeProblem(socket, host, port, caFile);
    return QString();
}

} // namespace kovamind
