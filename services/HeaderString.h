#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kovamind {

using THeaderList = QList<std::pair<QString, QString>>;

// Header string form: entries separated by "$$", name and value separated by the first ";;".
// Entries with an empty name are skipped; an entry without ";;" has an empty value.
THeaderList ParseHeaderString(const QString &headers);

// The line form of user-edited templates: one "name=value" per line, split at the first "=".
THeaderList ParseHeaderLines(const QString &lines);

// Header names and values travel percent-encoded: every UTF-8 byte other than A-Z a-z 0-9 - . _
// becomes "%XX" with upper-case hexadecimal digits.
QByteArray EncodeHeaderToken(const QString &text);

// True when a header name or value carries CR or LF (refused: it could inject headers).
bool HasLineBreak(const QString &text);

}  // namespace kovamind
