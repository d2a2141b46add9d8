// kovamind-sandbox: every outside service of Kovamind on 127.0.0.1, for development and tests.
//   kovamind-sandbox [--data DIR] [--http-port N] [--https-port N] [--client-folder DIR]
//                    [--directory-front HOST:PORT [--directory-seed LDIF] [--directory-bind-name T]]
//                    [--engine-delay MS]
// --engine-delay holds every recognition engine's answer until MS milliseconds after its request
// came in, as a language-model service takes its time (default 0).
// With --client-folder it writes the client's defaults and settings files there. With
// --directory-front it also relays a free loopback port to the LDAP server at HOST:PORT, answering
// refused binds as the company directory does (accounts from LDIF, by default the sandbox's seed),
// prints "DIRECTORY_FRONT_PORT=<port>" and points the client's directory keys at the relay (bind
// names from the template T, "%%User%%" standing for the account). It prints the defaults keys and
// the user settings it writes for the client, then "READY http=<port> https=<port>" when it
// listens, and runs until it is interrupted. It renders the seeded purchase documents into
// <data>/documents and prints "DOCUMENTS=<folder>".
#include "sandbox/DemoAccounts.h"
#include "sandbox/DirectoryFront.h"
#include "sandbox/Sandbox.h"

#include "sandbox/PurchaseDocuments.h"

#include <QDir>
#include <QGuiApplication>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char *argv[])
{
    // Fonts for rendering the seeded purchase documents; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    sandbox::TSandboxOptions options;
    options.dataFolder = QDir::currentPath() + QStringLiteral("/sandbox-data");
    QString clientFolder;
    QString directoryFront;
    QString directorySeed = QStringLiteral(KOVAMIND_SANDBOX_LDAP_SEED);
    QString directoryBindName;
    const QStringList args = app.arguments();
    const auto usage = [](FILE *to) {
        std::fprintf(to, "usage: kovamind-sandbox [--data DIR] [--http-port N] [--https-port N] "
                         "[--client-folder DIR]\n"
                         "                        [--directory-front HOST:PORT [--directory-seed LDIF] "
                         "[--directory-bind-name T]]\n"
                         "                        [--engine-delay MS]\n");
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString &option = args[i];
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        }
        // Every option takes a value; anything else is refused, so that a mistyped option does
        // not start a sandbox with data in the working folder.
        QString *text = nullptr;
        int *number = nullptr;
        if (option == QLatin1String("--data"))
            text = &options.dataFolder;
        else if (option == QLatin1String("--http-port"))
            number = &options.httpPort;
        else if (option == QLatin1String("--https-port"))
            number = &options.httpsPort;
        else if (option == QLatin1String("--engine-delay"))
            number = &options.engineDelayMs;
        else if (option == QLatin1String("--client-folder"))
            text = &clientFolder;
        else if (option == QLatin1String("--directory-front"))
            text = &directoryFront;
        else if (option == QLatin1String("--directory-seed"))
            text = &directorySeed;
        else if (option == QLatin1String("--directory-bind-name"))
            text = &directoryBindName;
        if (!text && !number) {
            std::fprintf(stderr, "kovamind-sandbox: unknown option %s\n", qPrintable(option));
            usage(stderr);
            return 2;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "kovamind-sandbox: %s wants a value\n", qPrintable(option));
            usage(stderr);
            return 2;
        }
        const QString value = args[++i];
        if (text) {
            *text = value;
            continue;
        }
        bool ok = false;
        *number = value.toInt(&ok);
        if (!ok || *number < 0) {
            std::fprintf(stderr, "kovamind-sandbox: %s wants a number, not %s\n", qPrintable(option),
                         qPrintable(value));
            return 2;
        }
    }

    sandbox::TSandbox box;
    QString error;
    if (!box.Start(options, &error)) {
        std::fprintf(stderr, "kovamind-sandbox: %s\n", qPrintable(error));
        return 1;
    }
    sandbox::TDirectoryFront front;
    if (!directoryFront.isEmpty()) {
        const qsizetype colon = directoryFront.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = colon > 0 ? directoryFront.mid(colon + 1).toInt(&portOk) : 0;
        if (!portOk || port <= 0 || port > 65535) {
            std::fprintf(stderr, "kovamind-sandbox: --directory-front wants HOST:PORT, not %s\n",
                         qPrintable(directoryFront));
            return 1;
        }
        const QStringList accounts = sandbox::LdifAccountNamesFromFile(directorySeed);
        if (accounts.isEmpty()) {
            std::fprintf(stderr, "kovamind-sandbox: no directory accounts in %s\n",
                         qPrintable(directorySeed));
            return 1;
        }
        QString host = directoryFront.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) // [IPv6]:port
            host = host.mid(1, host.size() - 2);
        if (!front.Start(host, port, accounts, &error)) {
            std::fprintf(stderr, "kovamind-sandbox: %s\n", qPrintable(error));
            return 1;
        }
        box.AddDirectoryDefaults(front.Port(), directoryBindName);
    }
    if (!clientFolder.isEmpty() && !box.WriteClientFiles(clientFolder)) {
        std::fprintf(stderr, "kovamind-sandbox: cannot write client files into %s\n",
                     qPrintable(clientFolder));
        return 1;
    }
    const auto &ctx = box.Context();
    // Purchase documents to try one-click bill creation with, rendered from known data.
    const QString documents = ctx.dataFolder + QStringLiteral("/documents");
    if (!sandbox::RenderPurchaseDocuments(documents, 1, &error))
        std::fprintf(stderr, "kovamind-sandbox: %s\n", qPrintable(error));
    else
        std::printf("DOCUMENTS=%s\n", qPrintable(documents));
    std::printf("Kovamind sandbox\n  data:  %s\n  http:  %s\n  https: %s\n  CAFile=%s\n",
                qPrintable(ctx.dataFolder), qPrintable(ctx.HttpUrl()), qPrintable(ctx.HttpsUrl()),
                qPrintable(box.CaFile()));
    for (auto it = ctx.clientDefaults.begin(); it != ctx.clientDefaults.end(); ++it)
        std::printf("  %s=%s\n", qPrintable(it.key()), qPrintable(it.value()));
    // The user settings --client-folder writes (credentials in their stored Base64 form), so that a
    // client can also be pointed at the sandbox by hand.
    std::printf("  Kovamind.ini [Setting]:\n");
    for (auto it = ctx.clientSettings.begin(); it != ctx.clientSettings.end(); ++it)
        std::printf("    %s=%s\n", qPrintable(it.key()), qPrintable(it.value()));
    if (front.Port() > 0)
        std::printf("DIRECTORY_FRONT_PORT=%d\n", front.Port());
    // The accounts to try, between these two marker lines.
    std::printf("DEMO ACCOUNTS\n");
    for (const sandbox::TDemoAccount &account : sandbox::DemoAccounts()) {
        if (account.signIn == sandbox::TDemoSignIn::Directory && front.Port() <= 0)
            continue; // no directory to sign in to
        const char *where = account.signIn == sandbox::TDemoSignIn::Directory
                                ? "experience zone 啟用體驗區 (company directory)"
                                : "enable page 啟用AI助理 / sign-in prompt (identity service)";
        std::printf("  %-34s %-22s %s\n", qPrintable(account.email), qPrintable(account.password), where);
    }
    std::printf("END DEMO ACCOUNTS\n");
    std::printf("READY http=%d https=%d\n", box.HttpPort(), box.HttpsPort());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        QThread::msleep(100);
    front.Stop();
    box.Stop();
    return 0;
}
