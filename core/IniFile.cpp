#include "core/IniFile.h"

#include "core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace kovamind {
namespace {

QStringList ReadLines(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> SectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// Key and value of a "key=value" line; nullopt for comments and other lines.
std::optional<std::pair<QString, QString>> KeyValue(const QString &line)
{
    if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    return std::make_pair(line.left(eq).trimmed(), line.mid(eq + 1));
}

std::optional<QString> Find(const QStringList &lines, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &line : lines) {
        if (const auto name = SectionName(line)) {
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = KeyValue(line); kv && kv->first.compare(key, Qt::CaseInsensitive) == 0)
            return kv->second;
    }
    return std::nullopt;
}

}  // namespace

bool TIniFile::Exists() const
{
    return QFileInfo(path_).isFile();
}

QString TIniFile::Read(const QString &section, const QString &key) const
{
    bool ok = false;
    const QStringList lines = ReadLines(path_, &ok);
    return Find(lines, section, key).value_or(QString());
}

bool TIniFile::HasKey(const QString &section, const QString &key) const
{
    bool ok = false;
    const QStringList lines = ReadLines(path_, &ok);
    return Find(lines, section, key).has_value();
}

bool TIniFile::Write(const QString &section, const QString &key, const QString &value) const
{
    bool existed = false;
    QStringList lines = ReadLines(path_, &existed);
    if (!existed && (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink())) {
        // A file that is there but cannot be read is never replaced by one holding only this key:
        // that would lose the account, the credentials and every other setting in it.
        WriteLog(QStringLiteral("Kovamind"),
                 QStringLiteral("[110]設定檔無法讀取，未寫入") + key + QStringLiteral("：") + path_,
                 QStringLiteral("D"));
        return false;
    }
    // A value is one line: a line break would start a key of its own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + clean;

    qsizetype sectionStart = -1;
    qsizetype lastInSection = -1;
    bool replaced = false;
    for (qsizetype i = 0; i < lines.size() && !replaced; ++i) {
        if (const auto name = SectionName(lines[i])) {
            if (sectionStart >= 0)
                break;
            if (name->compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = lastInSection = i;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
        if (const auto kv = KeyValue(lines[i]); kv && kv->first.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            replaced = true;
        }
    }
    if (!replaced) {
        if (sectionStart < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        } else {
            lines.insert(lastInSection + 1, entry);
        }
    }

    QSaveFile file(path_);
    // A file the user may write in a folder the user may not (a shared program folder): written in
    // place, since no temporary file can be made beside it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return file.commit();
}

}  // namespace kovamind
