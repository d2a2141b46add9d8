/*
 * Turns the two header text forms into ordered name/value lists, percent-encodes header tokens for
 * the wire and flags text holding line breaks; the functions keep no state.
 */
#include "services/HeaderString.h"

#include "services/TextHelpers.h"

#include <QRegularExpression>
#include <QStringList>

namespace kovamind {

THeaderList ParseHeaderString(const QString &headers)
{
    THeaderList out;
    QString rest = headers;
    // The loop ends only once SplitFirst has consumed all of rest, so an entry with an empty name
    // is dropped without ending the parse.
    while (!rest.isEmpty()) {
        QString entry = SplitFirst(rest, QStringLiteral("$$"));
        const QString name = SplitFirst(entry, QStringLiteral(";;"));
        if (name.isEmpty())
            continue;
        out.append({name, entry});
    }
    return out;
}

THeaderList ParseHeaderLines(const QString &lines, TBareHeaderLine bare)
{
    THeaderList out;
    // Any of CRLF, LF or CR ends a line; "\r\n" comes first in the pattern so it counts as one
    // break.
    const QStringList list = lines.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : list) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 && bare == TBareHeaderLine::Skipped)
            continue;
        // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c".
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.isEmpty())
            continue;
        out.append({name, eq < 0 ? QString() : line.mid(eq + 1)});
    }
    return out;
}

QByteArray EncodeHeaderToken(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Reserved for the worst case, where every byte becomes three characters, as a space becomes
    // "%20".
    out.reserve(utf8.size() * 3);
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '.' || c == '_';
        if (plain) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

}  // namespace kovamind
