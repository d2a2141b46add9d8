/*
 * Converts addresses between the stored form, where the sandbox's own origin is a token without a
 * port, and the form carrying this run's ports. Served and Stored translate single values for the
 * running ports. StoredFromAnyRun matches any port by pattern, for data written during an earlier
 * run. UnpinColumns and RepointColumns apply these conversions to whole database columns through
 * RewriteColumns, which reads every row and updates only the rows whose text changed.
 */
#include "sandbox/SandboxAddresses.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <functional>

namespace sandbox {
namespace {

// The origins the sandbox listens on, with whatever port a run had. No digit may follow the port,
// so "localhost:443" never matches the start of "localhost:4430".
const QRegularExpression &AnyHttpsOrigin()
{
    static const QRegularExpression re(QStringLiteral("https://localhost:\\d{1,5}(?!\\d)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &AnyHttpOrigin()
{
    static const QRegularExpression re(QStringLiteral("http://127\\.0\\.0\\.1:\\d{1,5}(?!\\d)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Replaces `origin` unless a digit follows it (a longer port of the same host).
QString ReplaceOrigin(const QString &text, const QString &origin, const QString &with)
{
    // An empty origin would match everywhere, so the text is returned untouched. The plain
    // contains() check avoids building a pattern when the origin is absent.
    if (origin.isEmpty() || !text.contains(origin, Qt::CaseInsensitive))
        return text;
    const QRegularExpression re(QRegularExpression::escape(origin) + QStringLiteral("(?!\\d)"),
                                QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(re, with);
}

bool RewriteColumns(QSqlDatabase db, const QString &table, const QStringList &columns,
                    const std::function<QString(const QString &)> &rewrite)
{
    QSqlQuery select(db);
    if (!select.exec(QStringLiteral("SELECT rowid, ") + columns.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM ") + table)) {
        std::fprintf(stderr, "sandbox addresses: %s\n", qPrintable(select.lastError().text()));
        return false;
    }
    QStringList assignments;
    for (const QString &column : columns)
        assignments << column + QStringLiteral(" = ?");
    const QString update = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                           assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?");
    // Value 0 of each row is the rowid, so column i is read at i + 1. NULL columns are bound back
    // as NULL and never passed to the rewrite.
    while (select.next()) {
        QVariantList values;
        bool changed = false;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant old = select.value(i + 1);
            if (old.isNull()) {
                values << old;
                continue;
            }
            const QString now = rewrite(old.toString());
            changed = changed || now != old.toString();
            values << now;
        }
        // A row whose every column comes back unchanged is not written, so a store already in the
        // target form gets no updates. The first failing update stops the walk, and rows rewritten
        // before it stay rewritten.
        if (!changed)
            continue;
        QSqlQuery u(db);
        u.prepare(update);
        for (const QVariant &v : values)
            u.addBindValue(v);
        u.addBindValue(select.value(0));
        if (!u.exec()) {
            std::fprintf(stderr, "sandbox addresses: %s\n", qPrintable(u.lastError().text()));
            return false;
        }
    }
    return true;
}

} // namespace

const QString TSandboxAddresses::kHttpsOrigin = QStringLiteral("{sandbox-https}");
const QString TSandboxAddresses::kHttpOrigin = QStringLiteral("{sandbox-http}");

TSandboxAddresses::TSandboxAddresses(int httpPort, int httpsPort) : httpPort_(httpPort), httpsPort_(httpsPort)
{
}

QString TSandboxAddresses::HttpsOrigin() const
{
    return QStringLiteral("https://localhost:") + QString::number(httpsPort_);
}

QString TSandboxAddresses::HttpOrigin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(httpPort_);
}

QString TSandboxAddresses::Served(const QString &stored) const
{
    // Both tokens begin with "{", so text without one cannot hold a stored origin and is returned
    // as it is.
    if (!stored.contains(QLatin1Char('{')))
        return stored;
    QString out = stored;
    out.replace(kHttpsOrigin, HttpsOrigin());
    out.replace(kHttpOrigin, HttpOrigin());
    return out;
}

QString TSandboxAddresses::Stored(const QString &address) const
{
    return ReplaceOrigin(ReplaceOrigin(address, HttpsOrigin(), kHttpsOrigin), HttpOrigin(), kHttpOrigin);
}

QString TSandboxAddresses::StoredFromAnyRun(const QString &address)
{
    QString out = address;
    out.replace(AnyHttpsOrigin(), kHttpsOrigin);
    out.replace(AnyHttpOrigin(), kHttpOrigin);
    return out;
}

bool TSandboxAddresses::UnpinColumns(QSqlDatabase db, const QString &table, const QStringList &columns)
{
    return RewriteColumns(db, table, columns, [](const QString &v) { return StoredFromAnyRun(v); });
}

bool TSandboxAddresses::RepointColumns(QSqlDatabase db, const QString &table,
                                       const QStringList &columns) const
{
    // StoredFromAnyRun first turns the origin of any earlier run into its token. Served then puts
    // in this run's ports, so old ports and tokens both end up as this run's origin.
    return RewriteColumns(db, table, columns,
                          [this](const QString &v) { return Served(StoredFromAnyRun(v)); });
}

} // namespace sandbox
