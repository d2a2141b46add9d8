#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kovamind {

// The company directory as the site configures it (defaults file).
struct TDirectoryConfig final {
    QString primaryServer;
    QString secondaryServer;
    int port = 389;
    QString domain;     // the Windows domain name of the bind user
    QString mailDomain; // appended to a user typed without "@"
    // Bind name: "%%Domain%%" and "%%User%%" (the part before "@") replaced. A template holding
    // "=" is a distinguished name: the user is then escaped as a DN value.
    QString bindTemplate = QStringLiteral("%%Domain%%\\%%User%%");
    QString security = QStringLiteral("none"); // "none", "ldaps" or "starttls"
    QString caFile;                            // CA trusted for LDAPS/StartTLS besides the system's
    int timeoutSeconds = 10;
};

// The site's directory settings, with the built-in company values as defaults.
TDirectoryConfig DirectoryConfigFromDefaults();

struct TDirectoryResult final {
    bool success = false;
    int code = 0;
    QString message;
    // The dialog text of a failure: "【提醒】無法通過驗證[code]" and, when there is a message,
    // CR LF and the message. Empty on success.
    QString dialogText;
};

// The user with the company mail domain appended when it has no "@".
QString DirectoryUserWithDomain(const QString &user, const QString &mailDomain);
// The name the directory is bound with.
QString DirectoryBindName(const QString &user, const TDirectoryConfig &config);
// Checks the user's password with a simple bind, on the primary server and, when that fails, on
// the secondary one (whose result counts). The connection is always closed. The password never
// reaches the log.
TDirectoryResult DirectorySignIn(const QString &user, const QString &password,
                                 const TDirectoryConfig &config);
// The user message for a directory's result text (its "data NNN" sub-code).
QString DirectoryErrorText(const QString &text);

// Company network rule: the address begins with one of the prefixes (comma-separated, e.g. "10.").
// An empty prefix list lets every address pass.
bool IsCompanyNetworkAddress(const QString &address, const QString &prefixes);
QString CompanyNetworkPrefixes();

} // namespace kovamind
