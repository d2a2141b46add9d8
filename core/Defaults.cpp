/*
 * Holds the site defaults in one process-wide, mutex-guarded map read lazily from the ini file
 * beside the program; lookups lowercase the key, so names match regardless of case.
 */
#include "core/Defaults.h"

#include "core/ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include <mutex>

namespace kovamind {
namespace {

struct Holder {
    std::mutex mutex;
    bool loaded = false;
    QMap<QString, QString> values;
};

Holder &TheHolder()
{
    static Holder holder;
    return holder;
}

QMap<QString, QString> ReadDefaultsFile()
{
    QMap<QString, QString> values;
    QFile file(DefaultsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return values;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            inSection = t.compare(QLatin1String("[Defaults]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0 || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        // The key is trimmed and lowercased and the value is everything after the first '='
        // untouched, so "Name = a=b" stores " a=b" under "name"; a repeated key keeps the later
        // value.
        values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1));
    }
    return values;
}

}  // namespace

QString DefaultsFilePath()
{
    return ProgramFolder() + QStringLiteral("/Kovamind.defaults.ini");
}

QString DefaultSetting(const QString &key, const QString &fallback)
{
    Holder &h = TheHolder();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.loaded) {
        h.values = ReadDefaultsFile();
        h.loaded = true;
    }
    return h.values.value(key.toLower(), fallback);
}

void ReloadDefaults()
{
    // The file is read before the lock is taken, so lookups on other threads are not held up by
    // the file access.
    QMap<QString, QString> values = ReadDefaultsFile();
    Holder &h = TheHolder();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.values = std::move(values);
    h.loaded = true;
}

void SetDefaultsForTests(const QMap<QString, QString> &values)
{
    Holder &h = TheHolder();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.values.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        h.values.insert(it.key().toLower(), it.value());
    h.loaded = true;
}

}  // namespace kovamind
