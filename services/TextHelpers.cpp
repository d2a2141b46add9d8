/*
 * Small text helpers: separator splitting, character checks, MD5 hashing, name=value lookup, an
 * e-mail pattern and a master/detail JSON merge. The split helpers build on SplitFirst, which both
 * returns a part and shortens its input.
 */
#include "services/TextHelpers.h"

#include "services/JsonText.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kovamind {

QString SplitFirst(QString &text, const QString &separator)
{
    // An empty separator never matches, so the whole text is taken as one part.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString whole = text;
        text.clear();
        return whole;
    }
    QString first = text.left(at);
    text = text.mid(at + separator.size());
    return first;
}

int CountParts(const QString &text, const QString &separator)
{
    if (text.isEmpty())
        return 0;
    if (separator.isEmpty())
        return 1;
    // Example: "a,b,,c" with "," has three separators, giving 4, empty parts included.
    return int(text.count(separator)) + 1;
}

QString GetPart(const QString &text, const QString &separator, int n)
{
    if (n < 1 || text.isEmpty())
        return {};
    QString rest = text;
    // Drops n-1 leading parts; example: GetPart("a|b|c", "|", 2) drops "a" and returns "b". If the
    // separator runs out first there are fewer than n parts and the result is empty.
    for (int i = 1; i < n; ++i) {
        if (separator.isEmpty() || !rest.contains(separator))
            return {};
        SplitFirst(rest, separator);
    }
    QString copy = rest;
    // The last part, with no separator after it, comes back whole.
    return SplitFirst(copy, separator);
}

bool IsNullOrEmptyValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

QString NumeralsOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

bool IsNumericText(const QString &text)
{
    for (QChar c : text) {
        // Only ASCII figures and the three marks are allowed, with no check of their order, so
        // "1-2.3," passes.
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(',')
                        || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!ok)
            return false;
    }
    return true;
}

QString MD5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString MD5Hex(const QString &text)
{
    return MD5Hex(text.toUtf8());
}

QString GetLineValue(const QString &lines, const QString &name)
{
    // Splits on CRLF, LF or CR alike; a value keeps everything after the first '=', further '='
    // included.
    const QStringList list = lines.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : list) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

bool IsValidEMail(const QString &text)
{
    // "\w" of the pattern in its ASCII sense: letters, figures and the underscore.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]+@[A-Za-z0-9_.-]+\\.[A-Za-z0-9_]+$"));
    return !text.isEmpty() && re.match(text).hasMatch();
}

QString MergeMasterDetailJson(const QString &first, const QString &second)
{
    // An empty, unparsable or non-object side leaves the other text returned unchanged.
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    using json = nlohmann::ordered_json;
    json a = ParseJson(first).value_or(json());
    const json b = ParseJson(second).value_or(json());
    if (!a.is_object())
        return second;
    if (!b.is_object())
        return first;
    // Rows of first come before rows of second; a missing or non-array detail adds none. master
    // comes only from first, an empty object when it lacks one, so second's master is dropped.
    json detail = a.contains("detail") && a["detail"].is_array() ? a["detail"] : json::array();
    if (b.contains("detail") && b["detail"].is_array())
        for (const auto &row : b["detail"])
            detail.push_back(row);
    json out = json::object();
    out["master"] = a.contains("master") ? a["master"] : json::object();
    out["detail"] = detail;
    return QString::fromStdString(out.dump());
}

}  // namespace kovamind
