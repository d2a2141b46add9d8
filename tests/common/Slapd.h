#pragma once

#include <QString>

#include <memory>

namespace sandbox {
class TDirectoryFront;
}

namespace testsupport {

// A private OpenLDAP server with the sandbox's demo directory on a free loopback port, started
// by scripts/slapd-start in a temporary folder and stopped (folder removed) on destruction.
class SlapdServer final {
public:
    SlapdServer();
    ~SlapdServer();
    SlapdServer(const SlapdServer &) = delete;
    SlapdServer &operator=(const SlapdServer &) = delete;

    bool Started() const { return port_ > 0; }
    QString Error() const { return error_; }
    int Port() const { return port_; }
    // LDAPS port (StartTLS is offered on Port()), and the CA that signed the server's certificate.
    int TlsPort() const { return tlsPort_; }
    QString CaFile() const { return caFile_; }
    // The DN form of the bind name for this directory ("%%User%%" stands for the account).
    QString BindTemplate() const { return bindTemplate_; }
    // Puts the sandbox's directory front (which answers refused binds as the company directory
    // does) before this server; its port, or 0 with Error() set. Stopped before the server.
    int StartFront();

private:
    std::unique_ptr<sandbox::TDirectoryFront> front_;
    QString dir_;
    QString error_;
    QString bindTemplate_;
    int port_ = 0;
    int tlsPort_ = 0;
    QString caFile_;
};

// The source tree (scripts, seed files).
QString SourceDir();

} // namespace testsupport
