/*
 * Reads a read-only registry kept as a text file of bracketed sections and name=value lines. The
 * file's location is worked out again on each call: a test override guarded by a mutex, then the
 * defaults file, then the program folder. OpenLocalMachineKey reads the whole file each time it is
 * called and gathers the values of every section whose normalized name matches the requested view
 * and path.
 */
#include "platform/Registry.h"

#include "core/Defaults.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include <mutex>

namespace kovamind {
namespace {

std::mutex &PathMutex()
{
    static std::mutex m;
    return m;
}

QString &PathOverride()
{
    static QString path;
    return path;
}

// Example: "/Software\X\" becomes "software\x", so the view prefix and the path join with exactly
// one backslash.
QString NormalKey(QString key)
{
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    return key.toLower();
}

}  // namespace

QString RegistryFilePath()
{
    {
        // Only the override is read under the lock; the defaults lookup runs outside it.
        std::lock_guard<std::mutex> lock(PathMutex());
        if (!PathOverride().isEmpty())
            return PathOverride();
    }
    const QString configured = DefaultSetting(QStringLiteral("RegistryFile"));
    if (!configured.isEmpty())
        return configured;
    return ProgramFolder() + QStringLiteral("/Registry.ini");
}

void SetRegistryFilePath(const QString &path)
{
    std::lock_guard<std::mutex> lock(PathMutex());
    PathOverride() = path;
}

TRegistryKey OpenLocalMachineKey(TRegistryView view, const QString &keyPath)
{
    TRegistryKey key;
    QFile file(RegistryFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return key;
    const QString wanted = (view == TRegistryView::Registry64 ? QStringLiteral("hklm64\\") : QStringLiteral("hklm32\\")) +
                           NormalKey(keyPath);
    bool inKey = false;
    // Lines are split on "\n" and any trailing "\r" is dropped, so CRLF files read the same.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            inKey = NormalKey(t.mid(1, t.size() - 2).trimmed()) == wanted;
            // A matching section marks the key opened even when it has no values, and repeated
            // sections merge into it.
            key.opened = key.opened || inKey;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no "=", or one that starts with "=", is skipped, as are comment lines.
        if (!inKey || eq <= 0 || t.startsWith(QLatin1Char(';')))
            continue;
        // Values keep the raw text after "=", spaces included, and a later duplicate name
        // overwrites the earlier one.
        key.values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1));
    }
    return key;
}

}  // namespace kovamind
