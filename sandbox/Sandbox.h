#pragma once

#include "sandbox/Certificates.h"
#include "sandbox/SandboxAddresses.h"
#include "sandbox/SandboxStore.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace sandbox {

using THandler = std::function<void(const httplib::Request &, httplib::Response &)>;

// What a service module gets to register its routes, keep its data and tell the client where it is.
struct TSandboxContext final {
    QString dataFolder;
    TSandboxStore *store = nullptr;
    TCertificateFiles certs;
    int httpPort = 0;
    int httpsPort = 0;
    // Keys of the client's defaults file (section "Defaults") and of its settings file
    // (section "Setting") that point it at this sandbox.
    QMap<QString, QString> clientDefaults;
    QMap<QString, QString> clientSettings;

    // Registers the route on both the HTTP and the HTTPS server. `pattern` is a regular expression.
    void Route(const std::string &method, const std::string &pattern, THandler handler);
    QString HttpUrl(const QString &path = QString()) const;
    QString HttpsUrl(const QString &path = QString()) const;
    // Addresses of this sandbox as its stores keep them (without a port) and as it serves them.
    TSandboxAddresses Addresses() const { return TSandboxAddresses(httpPort, httpsPort); }

    httplib::Server *http = nullptr;
    httplib::Server *https = nullptr;
    // Milliseconds the recognition engines hold each answer after its request came in (a
    // language-model service's thinking time); 0 answers at once. Read by every engine call.
    std::shared_ptr<std::atomic<int>> engineDelayMs = std::make_shared<std::atomic<int>>(0);
};

struct TSandboxOptions final {
    QString dataFolder;
    int httpPort = 0;   // 0: chosen by the system
    int httpsPort = 0;
    int engineDelayMs = 0; // see TSandboxContext::engineDelayMs
};

// Every outside service of the client in one process on 127.0.0.1.
class TSandbox final {
public:
    TSandbox();
    ~TSandbox();
    TSandbox(const TSandbox &) = delete;
    TSandbox &operator=(const TSandbox &) = delete;

    // Creates the data folder, certificates and store, registers and seeds every service, and
    // starts listening. False with `error` set when anything fails.
    bool Start(const TSandboxOptions &options, QString *error = nullptr);
    void Stop();

    TSandboxContext &Context() { return context_; }
    int HttpPort() const { return context_.httpPort; }
    int HttpsPort() const { return context_.httpsPort; }
    QString CaFile() const { return context_.certs.caFile; }
    // Points the client's company directory at a directory front on 127.0.0.1 (its port and the
    // bind name template of the directory behind it); WriteClientFiles then writes these keys too.
    void AddDirectoryDefaults(int frontPort, const QString &bindNameTemplate);
    // Changes the recognition engines' answer delay while the sandbox runs.
    void SetEngineDelay(int milliseconds)
    {
        context_.engineDelayMs->store(milliseconds > 0 ? milliseconds : 0);
    }
    // Writes Kovamind.defaults.ini and the sandbox keys of Kovamind.ini into a program folder.
    bool WriteClientFiles(const QString &programFolder) const;

private:
    TSandboxContext context_;
    std::unique_ptr<TSandboxStore> store_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<httplib::Server> https_;
    std::thread httpThread_;
    std::thread httpsThread_;
};

// Registers every service module (one line per module in Services.cpp).
void RegisterAllServices(TSandboxContext &context);

}  // namespace sandbox
