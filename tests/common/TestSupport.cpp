/*
 * Helpers for tests: a seeded database maker, scoped overrides of the program folder and umask, a
 * file-mode reader, and two loopback HTTP servers. LoopbackServer wraps every route so each
 * request is copied into seen_ under mutex_ before its handler runs. It serves on its own thread
 * after Start and, over TLS, records the client's ALPN offer; its certificates come from one
 * process-wide CertSet. RawCaptureServer accepts a single connection on a background thread, keeps
 * the raw head and body, and sends a fixed reply; Head and Body join that thread before reading.
 */
#include "tests/common/TestSupport.h"

#include "core/ProgramFolder.h"
#include "sandbox/Certificates.h"
#include "sandbox/ClientDatabase.h"

#include <QDir>
#include <QFile>

#include <httplib.h>

#include <sys/stat.h>

namespace testsupport {
namespace {

// Two unrelated CAs in one temporary folder: the main set signs the HTTPS server's certificate,
// and of the other set only the CA file is kept.
struct CertSet final {
    QTemporaryDir dir;
    sandbox::TCertificateFiles files;
    QString otherCa;
    CertSet()
    {
        files = sandbox::EnsureCertificateFiles(dir.path() + QStringLiteral("/main"));
        otherCa = sandbox::EnsureCertificateFiles(dir.path() + QStringLiteral("/other")).caFile;
    }
};

CertSet &Certs()
{
    // The set is built on first use and kept until exit, so every LoopbackServer in a run serves
    // the same certificate and the files are made only once.
    static CertSet certs;
    return certs;
}

}  // namespace

QString MakeSeededDatabase(const QString &folder, QString *error, const QString &baseUrl)
{
    const QString path = folder + QStringLiteral("/Kovamind.db");
    if (!sandbox::MakeClientDatabase(path, baseUrl, QStringLiteral("KovamindScrambleWord1"), error))
        return {};
    return path;
}

// previous_ is read in the initializer list, before the folder is switched, so the destructor can
// put it back.
ProgramFolderScope::ProgramFolderScope() : previous_(kovamind::ProgramFolder())
{
    kovamind::SetProgramFolder(dir_.path());
}

ProgramFolderScope::~ProgramFolderScope()
{
    kovamind::SetProgramFolder(previous_);
}

int FileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
    // regular file with mode 0100600 gives 0600.
    return int(info.st_mode & 07777);
}

// umask returns the mask it replaces; that value is kept here and restored by the destructor.
UmaskScope::UmaskScope(unsigned mask) : previous_(unsigned(::umask(mode_t(mask)))) {}

UmaskScope::~UmaskScope()
{
    ::umask(mode_t(previous_));
}

std::string SeenRequest::header(const std::string &name) const
{
    // Names compare case-insensitively and the first match wins. A missing header gives an empty
    // string, the same as a header with an empty value.
    for (const auto &[k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

LoopbackServer::LoopbackServer(bool tls) : tls_(tls)
{
    if (tls) {
        const auto &files = Certs().files;
        auto secure = std::make_unique<httplib::SSLServer>(files.certFile.toLocal8Bit().constData(),
                                                           files.keyFile.toLocal8Bit().constData());
        // Records what the client offers and selects nothing, so the exchange stays HTTP/1.1.
        SSL_CTX_set_alpn_select_cb(
            secure->ssl_context(),
            [](SSL *, const unsigned char **, unsigned char *, const unsigned char *in, unsigned int inlen,
               void *arg) -> int {
                auto *self = static_cast<LoopbackServer *>(arg);
                std::string offered;
                // The offer is a run of length-prefixed names, so the bytes 2 'h' '2' 8 'http/1.1'
                // become "h2,http/1.1".
                for (unsigned int i = 0; i < inlen;) {
                    const unsigned int n = in[i++];
                    offered +=
                        (offered.empty() ? "" : ",") + std::string(reinterpret_cast<const char *>(in + i), n);
                    i += n;
                }
                // The callback runs on a server thread while the test may be calling
                // OfferedProtocols.
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->offeredProtocols_ = offered;
                // NOACK selects no protocol and lets the handshake go on.
                return SSL_TLSEXT_ERR_NOACK;
            },
            this);
        server_ = std::move(secure);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // The client keeps connections alive between calls; an idle one holds a handler thread until
    // this time-out and the destructor's stop waits for it.
    server_->set_keep_alive_timeout(0);
    // Requests are recorded by the route wrappers (see Route) before the handler answers, so a
    // request is visible as soon as its answer reaches the client.
}

LoopbackServer::~LoopbackServer()
{
    // stop makes listen_after_bind return, and the join then waits for that thread.
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void LoopbackServer::KeepIdleConnections(int seconds)
{
    // This only takes effect when it is set before Start.
    server_->set_keep_alive_timeout(seconds);
}

void LoopbackServer::Route(const std::string &method, const std::string &pattern, Handler handler)
{
    Handler recording = [this, handler](const httplib::Request &req, httplib::Response &res) {
        SeenRequest seen;
        seen.method = req.method;
        seen.path = req.path;
        std::string query;
        // The query is rebuilt from the parsed parameters, so a=1 and b=2 become a=1&b=2.
        for (const auto &[k, v] : req.params)
            query += (query.empty() ? "" : "&") + k + "=" + v;
        seen.query = query;
        for (const auto &[k, v] : req.headers)
            seen.headers.emplace(k, v);
        seen.body = req.body;
        {
            // The request is recorded before the handler runs, so a test that already has its
            // answer also finds the request in Requests().
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        handler(req, res);
    };
    if (method == "GET")
        server_->Get(pattern, recording);
    else if (method == "POST")
        server_->Post(pattern, recording);
    else if (method == "PUT")
        server_->Put(pattern, recording);
    else if (method == "DELETE")
        server_->Delete(pattern, recording);
}

void LoopbackServer::Start()
{
    // The system picks the port; listening then runs on thread_.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls up to 500 times at 2 ms each, about one second, and returns even if the server is
    // still not running.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

QString LoopbackServer::Url(const QString &path) const
{
    return QString::fromLatin1(tls_ ? "https" : "http") + QStringLiteral("://127.0.0.1:") + QString::number(port_) + path;
}

std::vector<SeenRequest> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::string LoopbackServer::OfferedProtocols() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return offeredProtocols_;
}

QString LoopbackServer::CaFile()
{
    return Certs().files.caFile;
}

QString LoopbackServer::OtherCaFile()
{
    return Certs().otherCa;
}

}  // namespace testsupport

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

RawCaptureServer::RawCaptureServer(std::string answerBody, std::string statusLine)
    : answer_(std::move(answerBody)), statusLine_(std::move(statusLine))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the chosen port back.
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
        const int fd = ::accept(listener_, nullptr, nullptr);
        // accept fails when the destructor shuts the listener down before any client came, and the
        // thread then ends with nothing captured.
        if (fd < 0)
            return;
        std::string data;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t contentLength = 0;
        while (true) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, size_t(n));
            // The head's end is searched for until it is found. The head is lower-cased so
            // Content-Length matches in any letter case.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string lower = data.substr(0, headEnd);
                for (char &c : lower)
                    c = char(::tolower(c));
                // The leading CRLF keeps the request line out of the match, and 17 is the length
                // of the searched text. So "\r\ncontent-length: 42" gives 42, with stoul skipping
                // the space.
                const size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    contentLength = std::stoul(lower.substr(at + 17));
            }
            // Reading stops once the head, its 4-byte blank line and the body are all in: a head
            // ending at 100 with a length of 42 needs 146 bytes.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength)
                break;
        }
        // If no blank line arrived, for example because the client closed early, head_ and body_
        // stay empty. Bytes read beyond the stated length stay in body_.
        if (headEnd != std::string::npos) {
            head_ = data.substr(0, headEnd);
            body_ = data.substr(headEnd + 4);
        }
        // The reply is sent however the read ended.
        const std::string reply = statusLine_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
        ::send(fd, reply.data(), reply.size(), 0);
        ::close(fd);
    });
}

RawCaptureServer::~RawCaptureServer()
{
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable())
        thread_.join();
}

QString RawCaptureServer::Url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path;
}

std::string RawCaptureServer::Head()
{
    // Blocks until the single request has been handled, which also makes head_ safe to read;
    // called before any client connects, it waits.
    if (thread_.joinable())
        thread_.join();
    return head_;
}

std::string RawCaptureServer::Body()
{
    if (thread_.joinable())
        thread_.join();
    return body_;
}

}  // namespace testsupport
