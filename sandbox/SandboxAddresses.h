#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sandbox {

// Addresses of the sandbox itself, as its stores keep them and as it hands them out.
//
// The sandbox keeps its data folder between runs but listens on new ports each time, so an
// address that points back at it is never stored with a port: its origin is written as
// "{sandbox-https}" (https://localhost:<https port>) or "{sandbox-http}" (http://127.0.0.1:<http
// port>), and Served() puts in the running sandbox's origin whenever the address leaves the store.
// Addresses that come back from a client (a skill saved with its current address) go through
// Stored() before they are written. Other addresses pass both ways unchanged.
class TSandboxAddresses final {
public:
    TSandboxAddresses() = default;
    TSandboxAddresses(int httpPort, int httpsPort);

    static const QString kHttpsOrigin; // "{sandbox-https}"
    static const QString kHttpOrigin;  // "{sandbox-http}"

    QString HttpsOrigin() const;
    QString HttpOrigin() const;
    // The stored form of an address on this sandbox: `path` behind the HTTPS (or HTTP) token.
    static QString StoredHttps(const QString &path) { return kHttpsOrigin + path; }
    static QString StoredHttp(const QString &path) { return kHttpOrigin + path; }

    // Stored form -> the address on the running sandbox.
    QString Served(const QString &stored) const;
    // An address on the running sandbox -> its stored form.
    QString Stored(const QString &address) const;
    // An address on any sandbox run (any port of https://localhost or http://127.0.0.1) -> its
    // stored form. For stores written before their addresses were kept without ports.
    static QString StoredFromAnyRun(const QString &address);

    // Rewrites the columns of every row of `table` with StoredFromAnyRun (false on an SQL error).
    static bool UnpinColumns(QSqlDatabase db, const QString &table, const QStringList &columns);
    // Points the columns of every row of `table` at the running sandbox: addresses of any earlier
    // run and stored forms both become this run's addresses. For a database that a client reads
    // itself, where nothing fills the addresses in on the way out.
    bool RepointColumns(QSqlDatabase db, const QString &table, const QStringList &columns) const;

private:
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

} // namespace sandbox
