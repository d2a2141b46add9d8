#include "sandbox/Sandbox.h"

#include "core/IniFile.h"
#include "sandbox/ClientDatabase.h"

#include <QDir>
#include <QFile>

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace sandbox {

void TSandboxContext::Route(const std::string &method, const std::string &pattern, THandler handler)
{
    for (httplib::Server *server : {http, https}) {
        if (!server)
            continue;
        if (method == "GET")
            server->Get(pattern, handler);
        else if (method == "POST")
            server->Post(pattern, handler);
        else if (method == "PUT")
            server->Put(pattern, handler);
        else if (method == "DELETE")
            server->Delete(pattern, handler);
    }
}

QString TSandboxContext::HttpUrl(const QString &path) const
{
    return Addresses().HttpOrigin() + path;
}

QString TSandboxContext::HttpsUrl(const QString &path) const
{
    return Addresses().HttpsOrigin() + path;
}

TSandbox::TSandbox() = default;

TSandbox::~TSandbox()
{
    Stop();
}

bool TSandbox::Start(const TSandboxOptions &options, QString *error)
{
    try {
        context_.dataFolder = QDir(options.dataFolder).absolutePath();
        if (!QDir().mkpath(context_.dataFolder)) {
            if (error)
                *error = QStringLiteral("cannot create ") + context_.dataFolder;
            return false;
        }
        context_.certs = EnsureCertificateFiles(context_.dataFolder + QStringLiteral("/tls"));
        store_ = std::make_unique<TSandboxStore>(context_.dataFolder + QStringLiteral("/sandbox.db"));
        context_.store = store_.get();
        SetEngineDelay(options.engineDelayMs);

        http_ = std::make_unique<httplib::Server>();
        https_ = std::make_unique<httplib::SSLServer>(context_.certs.certFile.toLocal8Bit().constData(),
                                                      context_.certs.keyFile.toLocal8Bit().constData());
        if (!https_->is_valid()) {
            if (error)
                *error = QStringLiteral("cannot load the sandbox certificate");
            return false;
        }
        for (httplib::Server *server : {http_.get(), https_.get()}) {
            server->set_payload_max_length(256 * 1024 * 1024);
            // Answers go out in more than one write (headers, body; TLS records): without this,
            // Nagle's algorithm holds the second write until the client's delayed ACK, about 40 ms
            // a call on loopback.
            server->set_tcp_nodelay(true);
            // An idle kept-alive connection holds its handler thread until this time-out, and
            // stopping the server waits for it: one second keeps a start's calls on one connection
            // without making every stop wait five.
            server->set_keep_alive_timeout(1);
            server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
                res.status = 500;
                res.set_content(R"({"message":"sandbox error"})", "application/json");
            });
        }
        context_.http = http_.get();
        context_.https = https_.get();

        context_.httpPort = options.httpPort ? (http_->bind_to_port("127.0.0.1", options.httpPort) ? options.httpPort : -1)
                                             : http_->bind_to_any_port("127.0.0.1");
        context_.httpsPort = options.httpsPort
                                 ? (https_->bind_to_port("127.0.0.1", options.httpsPort) ? options.httpsPort : -1)
                                 : https_->bind_to_any_port("127.0.0.1");
        if (context_.httpPort <= 0 || context_.httpsPort <= 0) {
            if (error)
                *error = QStringLiteral("cannot listen on 127.0.0.1");
            return false;
        }
        context_.clientSettings.insert(QStringLiteral("CAFile"), context_.certs.caFile);

        RegisterAllServices(context_);

        httpThread_ = std::thread([this] { http_->listen_after_bind(); });
        httpsThread_ = std::thread([this] { https_->listen_after_bind(); });
        for (int i = 0; i < 1000 && !(http_->is_running() && https_->is_running()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void TSandbox::Stop()
{
    if (http_)
        http_->stop();
    if (https_)
        https_->stop();
    if (httpThread_.joinable())
        httpThread_.join();
    if (httpsThread_.joinable())
        httpsThread_.join();
    http_.reset();
    https_.reset();
    context_.http = context_.https = nullptr;
}

void TSandbox::AddDirectoryDefaults(int frontPort, const QString &bindNameTemplate)
{
    QMap<QString, QString> &d = context_.clientDefaults;
    d.insert(QStringLiteral("DirectoryPrimaryServer"), QStringLiteral("127.0.0.1"));
    d.insert(QStringLiteral("DirectorySecondaryServer"), QStringLiteral("127.0.0.1"));
    d.insert(QStringLiteral("DirectoryPort"), QString::number(frontPort));
    if (!bindNameTemplate.isEmpty())
        d.insert(QStringLiteral("DirectoryBindName"), bindNameTemplate);
    // The loopback address is not in the company network's range: any address may sign in.
    d.insert(QStringLiteral("CompanyNetworkPrefix"), QString());
}

bool TSandbox::WriteClientFiles(const QString &programFolder) const
{
    QDir().mkpath(programFolder);
    // The sandbox's keys go into the defaults file beside the client; the site's other keys
    // (key words, credentials) stay as they are.
    const kovamind::TIniFile defaults(programFolder + QStringLiteral("/Kovamind.defaults.ini"));
    for (auto it = context_.clientDefaults.begin(); it != context_.clientDefaults.end(); ++it)
        if (!defaults.Write(QStringLiteral("Defaults"), it.key(), it.value()))
            return false;
    const kovamind::TIniFile ini(programFolder + QStringLiteral("/Kovamind.ini"));
    for (auto it = context_.clientSettings.begin(); it != context_.clientSettings.end(); ++it)
        if (!ini.Write(QStringLiteral("Setting"), it.key(), it.value()))
            return false;
    // A client database fetched from an earlier run keeps its user data (learned corrections,
    // cached answers); only its addresses follow this run's ports. A missing one is fetched by the
    // client from the patch service at its next start. A file that cannot be updated is the
    // client's to report (its database check); the run goes on.
    const QString database = programFolder + QStringLiteral("/Kovamind.db");
    QString error;
    if (QFile::exists(database) && !RepointClientDatabase(database, context_.HttpsUrl(), &error))
        std::fprintf(stderr, "kovamind-sandbox: cannot update the addresses in %s: %s\n",
                     qPrintable(database), qPrintable(error));
    return true;
}

}  // namespace sandbox
