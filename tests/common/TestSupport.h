#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

// A temporary program folder: ProgramFolder() points at it while the object lives, then at the
// folder it pointed at before.
class ProgramFolderScope final {
public:
    ProgramFolderScope();
    ~ProgramFolderScope();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A fresh copy of the seeded local database, Kovamind.db in `folder` (made from the schema and seed
// scripts as the sandbox makes it, addresses under `baseUrl`, keys scrambled with the shipped key
// word). Returns its path; empty when it could not be made (`error` says why).
QString MakeSeededDatabase(const QString &folder, QString *error = nullptr,
                           const QString &baseUrl = QStringLiteral("https://localhost:1"));

// The permission bits of a file as `ls -l` shows them (0600, 0644, ...); -1 when it is missing.
int FileMode(const QString &path);

// Sets the process's file-creation mask while it lives, so a test sees the permissions a program
// gives its files rather than those the mask happens to leave.
class UmaskScope final {
public:
    explicit UmaskScope(unsigned mask);
    ~UmaskScope();
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    unsigned previous_;
};

// One request as it arrived on the wire.
struct SeenRequest final {
    std::string method;
    std::string path;
    std::string query;
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string &name) const;
};

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

// An HTTP or HTTPS server on 127.0.0.1 with a port chosen by the system, recording every request.
class LoopbackServer final {
public:
    // tls: serve HTTPS with a certificate of the sandbox's CA (CaFile() trusts it).
    explicit LoopbackServer(bool tls = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    void Route(const std::string &method, const std::string &pattern, Handler handler);
    void Start();
    // How long an idle kept-alive connection stays open (before Start). The default, none, lets the
    // destructor stop at once; a test of connection reuse keeps them.
    void KeepIdleConnections(int seconds);
    int Port() const { return port_; }
    QString Url(const QString &path) const;
    std::vector<SeenRequest> Requests() const;
    // The application protocols (ALPN) the last TLS client offered, joined by ",".
    std::string OfferedProtocols() const;
    static QString CaFile();         // CA that signed the HTTPS server certificate
    static QString OtherCaFile();    // an unrelated CA

private:
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::string offeredProtocols_;
};

}  // namespace testsupport

namespace testsupport {

// A one-request HTTP server on 127.0.0.1 that keeps the raw bytes of the request head and body
// exactly as they arrived (no decoding), and answers with a fixed JSON text.
class RawCaptureServer final {
public:
    explicit RawCaptureServer(std::string answerBody = R"({"token":"T","status":200})",
                              std::string statusLine = "HTTP/1.1 200 OK");
    ~RawCaptureServer();
    RawCaptureServer(const RawCaptureServer &) = delete;
    RawCaptureServer &operator=(const RawCaptureServer &) = delete;
    int Port() const { return port_; }
    QString Url(const QString &path) const;
    // Waits for the request to have been read; the head is everything up to the blank line.
    std::string Head();
    std::string Body();

private:
    int listener_ = -1;
    int port_ = 0;
    std::string answer_;
    std::string statusLine_;
    std::string head_;
    std::string body_;
    std::thread thread_;
};

}  // namespace testsupport
