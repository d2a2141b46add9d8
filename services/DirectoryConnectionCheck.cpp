#include "services/DirectoryConnectionCheck.h"

#include "platform/SocketWait.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

// Last: their macros stand for OpenSSL's functions.
#include "core/CryptoLibrary.h"
#include "services/TlsLibrary.h"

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

using Clock = std::chrono::steady_clock;

// What is left of the time until `deadline`, in whole milliseconds (0 when it has passed).
int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The texts of a failed connection as the program has always said them.
const QString kTimedOut = QStringLiteral("Socket operation timed out");

QString SocketErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("Connection refused");
    case ENETUNREACH:
        return QStringLiteral("Network unreachable");
    case EHOSTUNREACH:
        return QStringLiteral("Host unreachable");
    case ETIMEDOUT:
        return QStringLiteral("Connection timed out");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// An open socket, closed when it goes.
class TSocket final {
public:
    TSocket() = default;
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;
    ~TSocket() { Reset(-1); }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The host as the resolver and the certificate know it (an international name in its ASCII form).
QByteArray AsciiName(const QString &host)
{
    const QByteArray ace = QUrl::toAce(host);
    return ace.isEmpty() ? host.toUtf8() : ace;
}

// A TCP connection to host:port (each of the host's addresses in turn) within `waitMs`; false with
// the reason in `why`.
bool ConnectTo(const QString &host, int port, int waitMs, TSocket &socket, QString &why)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const QByteArray name = AsciiName(host);
    if (::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &addresses) != 0 ||
        !addresses) {
        why = QStringLiteral("Host not found");
        return false;
    }
    int error = ECONNREFUSED;
    bool timedOut = false;
    for (const addrinfo *a = addresses; a && !timedOut; a = a->ai_next) {
        socket.Reset(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (socket.Fd() < 0) {
            error = errno;
            continue;
        }
        if (::connect(socket.Fd(), a->ai_addr, a->ai_addrlen) == 0) {
            ::freeaddrinfo(addresses);
            return true;
        }
        if (errno != EINPROGRESS) {
            error = errno;
            continue;
        }
        if (!WaitForSocket(socket.Fd(), POLLOUT, Remaining(deadline))) {
            timedOut = true;
            break;
        }
        int result = 0;
        socklen_t length = sizeof result;
        if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0) {
            ::freeaddrinfo(addresses);
            return true;
        }
        error = result != 0 ? result : errno;
    }
    ::freeaddrinfo(addresses);
    socket.Reset(-1);
    why = timedOut ? kTimedOut : SocketErrorText(error);
    return false;
}

// Keeps SIGPIPE from ending the program while this thread writes to a connection the server may
// have closed (OpenSSL writes with write()); a SIGPIPE raised meanwhile is taken back at the end.
class TNoBrokenPipeSignal final {
public:
    TNoBrokenPipeSignal()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~TNoBrokenPipeSignal()
    {
        if (!blocked_)
            return;
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    TNoBrokenPipeSignal(const TNoBrokenPipeSignal &) = delete;
    TNoBrokenPipeSignal &operator=(const TNoBrokenPipeSignal &) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool pendingBefore_ = false;
    bool blocked_ = false;
};

// The certificate check's errors, each one recorded and the check continued (so that all of
// them are known when the handshake ends), on the thread whose handshake runs.
thread_local std::vector<int> *tVerifyErrors = nullptr;

int RecordVerifyError(int preverifyOk, X509_STORE_CTX *context)
{
    if (!preverifyOk && tVerifyErrors)
        tVerifyErrors->push_back(X509_STORE_CTX_get_error(context));
    return 1;
}

bool IsTrustError(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: // a CA of the same name, not the one that signed
        return true;
    default:
        return false;
    }
}

// The reason of a failed handshake in the user's words, the most telling error first;
// `failure` is what ended the handshake when the certificate check found nothing.
QString HandshakeProblem(const std::vector<int> &errors, const QString &failure, const QString &host,
                         int port, const QString &caFile)
{
    const QString where = Where(host, port);
    for (const int e : errors)
        if (IsTrustError(e))
            return caFile.isEmpty()
                       ? QStringLiteral("目錄伺服器%1的憑證無法驗證：簽發它的CA不受系統信任，"
                                        "請以DirectoryCAFile指定該CA")
                             .arg(where)
                       : QStringLiteral("目錄伺服器%1的憑證無法驗證：簽發它的CA不在DirectoryCAFile「%2」中")
                             .arg(where, caFile);
    for (const int e : errors)
        if (e == X509_V_ERR_HOSTNAME_MISMATCH || e == X509_V_ERR_IP_ADDRESS_MISMATCH)
            return QStringLiteral("目錄伺服器%1的憑證不是發給主機%2的").arg(where, host);
    for (const int e : errors)
        if (e == X509_V_ERR_CERT_HAS_EXPIRED || e == X509_V_ERR_CERT_NOT_YET_VALID)
            return QStringLiteral("目錄伺服器%1的憑證已過期或尚未生效").arg(where);
    return QStringLiteral("與目錄伺服器%1的加密連線無法建立（%2）")
        .arg(where,
             errors.empty() ? failure : QString::fromLatin1(X509_verify_cert_error_string(errors.front())));
}

// OpenSSL's errors of this thread, oldest first (the queue is emptied).
QString OpenSslErrorText()
{
    QStringList texts;
    while (const unsigned long code = ERR_get_error()) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        texts.append(QString::fromLatin1(text));
    }
    return texts.join(QStringLiteral(", "));
}

// Why the handshake ended, from SSL_get_error's `kind` and the system's error then.
QString HandshakeFailure(int kind, int systemError)
{
    const QString text = OpenSslErrorText();
    if (!text.isEmpty())
        return text;
    if (kind == SSL_ERROR_SYSCALL && systemError != 0)
        return SocketErrorText(systemError);
    if (kind == SSL_ERROR_SYSCALL || kind == SSL_ERROR_ZERO_RETURN)
        return QStringLiteral("The remote host closed the connection");
    return QStringLiteral("SSL error ") + QString::number(kind);
}

// The certificates of a PEM file, added to `store`; how many.
int AddCertificates(const QString &file, X509_STORE *store)
{
    BIO *bio = BIO_new_file(QFile::encodeName(file).constData(), "r");
    if (!bio)
        return 0;
    int count = 0;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++count;
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the file reads as an error
    return count;
}

bool IsAddress(const QByteArray &host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, host.constData(), address) == 1;
}

// The TLS client: the certificate checked against `caFile`'s certificates (the system's when
// empty) and the host name.
struct TTlsContext final {
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    TTlsContext() = default;
    TTlsContext(const TTlsContext &) = delete;
    TTlsContext &operator=(const TTlsContext &) = delete;
    ~TTlsContext()
    {
        if (ssl)
            SSL_free(ssl);
        if (context)
            SSL_CTX_free(context);
    }
};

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
    TTlsContext tls;
    if (transport != TDirectoryTransport::Plain) {
        if (!CryptoLibrary() || !TlsLibrary())
            return QStringLiteral("這部電腦無法建立加密連線（找不到TLS程式庫）");
        ERR_clear_error();
        tls.context = SSL_CTX_new(TLS_client_method());
        if (!tls.context)
            return QStringLiteral("與目錄伺服器%1的加密連線無法建立（%2）").arg(where, OpenSslErrorText());
        if (caFile.isEmpty()) {
            SSL_CTX_set_default_verify_paths(tls.context);
            ERR_clear_error();
        } else if (AddCertificates(caFile, SSL_CTX_get_cert_store(tls.context)) == 0) {
            return QStringLiteral("DirectoryCAFile「%1」讀不到憑證").arg(caFile);
        }
        SSL_CTX_set_verify(tls.context, SSL_VERIFY_PEER, RecordVerifyError);
    }
    TSocket socket;
    QString why;
    if (!ConnectTo(host, port, waitMs, socket, why))
        return QStringLiteral("無法連線到目錄伺服器%1（%2）").arg(where, why);
    if (transport == TDirectoryTransport::Plain)
        return QString();
    if (transport == TDirectoryTransport::StartTls) {
        // A StartTLS answer is a few dozen bytes: a server that sends far more gives none.
        constexpr qsizetype kMaxAnswer = 64 * 1024;
        QByteArray answer;
        const QByteArray request = StartTlsRequest();
        if (SendAllOnSocket(socket.Fd(), request.constData(), size_t(request.size()), waitMs)) {
            while (!HoldsWholeElement(answer) && answer.size() < kMaxAnswer &&
                   WaitForSocket(socket.Fd(), POLLIN, waitMs)) {
                char chunk[4096];
                const ssize_t n = ::recv(socket.Fd(), chunk, sizeof chunk, 0);
                if (n > 0)
                    answer.append(chunk, n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        if (!HoldsWholeElement(answer))
            return QStringLiteral("目錄伺服器%1沒有回應StartTLS要求").arg(where);
        const int result = ExtendedResponseResultCode(answer);
        if (result != 0)
            return QStringLiteral("目錄伺服器%1不接受StartTLS（結果代碼%2）").arg(where).arg(result);
    }

    const TNoBrokenPipeSignal noSignal;
    const QByteArray name = AsciiName(host);
    ERR_clear_error();
    tls.ssl = SSL_new(tls.context);
    if (!tls.ssl || SSL_set_fd(tls.ssl, socket.Fd()) != 1 || SSL_set1_host(tls.ssl, name.constData()) != 1 ||
        (!IsAddress(name) && SSL_set_tlsext_host_name(tls.ssl, name.constData()) != 1))
        return QStringLiteral("與目錄伺服器%1的加密連線無法建立（%2）").arg(where, OpenSslErrorText());
    std::vector<int> errors;
    tVerifyErrors = &errors;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    QString failure;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_connect(tls.ssl);
        if (result == 1)
            break;
        const int systemError = errno;
        const int kind = SSL_get_error(tls.ssl, result);
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
            if (WaitForSocket(socket.Fd(), kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                              Remaining(deadline)))
                continue;
            failure = kTimedOut;
            break;
        }
        failure = HandshakeFailure(kind, systemError);
        break;
    }
    tVerifyErrors = nullptr;
    ERR_clear_error();
    if (errors.empty() && failure.isEmpty())
        return QString();
    return HandshakeProblem(errors, failure, host, port, caFile);
}

} // namespace kovamind
