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

// What a line of the line form without "=" means to its reader.
enum class TBareHeaderLine {
    EmptyValue, // a header of that name with an empty value (recognition engines)
    Skipped,    // a line with no name, left out (the ERP open API's product services)
};

// The line form of user-edited templates: one "name=value" per line, split at the first "=".
// Names and values are taken as written (no trimming); empty lines and empty names are skipped.
THeaderList ParseHeaderLines(const QString &lines, TBareHeaderLine bare);

// Header names and values travel percent-encoded: every UTF-8 byte other than A-Z a-z 0-9 - . _
// becomes "%XX" with upper-case hexadecimal digits.
QByteArray EncodeHeaderToken(const QString &text);

// True when a header name or value carries CR or LF (refused: it could inject headers).
bool HasLineBreak(const QString &text);

}  // namespace kovamind
