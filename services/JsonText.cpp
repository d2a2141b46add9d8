/*
 * Bridges Qt strings and nlohmann ordered_json through UTF-8. ParseJson first runs a cheap
 * bracket-depth scan, then parses without exceptions, so bad input becomes nullopt. JsonAtPath
 * walks a parsed value by dotted member names with optional indices. JsonValueText and JsonEscape
 * turn values back into text, replacing invalid UTF-8 when dumping.
 */
#include "services/JsonText.h"

#include <QRegularExpression>

namespace kovamind {

QString ToQString(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string ToStd(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

namespace {

// True when the brackets outside strings never nest deeper than kMaxJsonDepth. Checked before
// parsing, so a hostile answer of nothing but "[" costs one pass and no allocation.
bool WithinJsonDepth(const QByteArray &text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // Inside a string a backslash skips the next character, so the quote in "a\"b" does
            // not end the string, and brackets inside string text are never counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With kMaxJsonDepth at 256, the 257th bracket opened without a matching close returns
            // false.
            if (++depth > kMaxJsonDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<ojson> ParseJson(const QByteArray &text)
{
    if (!WithinJsonDepth(text))
        return std::nullopt;
    // With no callback and allow_exceptions false, invalid text yields a discarded value instead
    // of throwing.
    ojson value = ojson::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<ojson> ParseJson(const QString &text)
{
    return ParseJson(text.toUtf8());
}

QString JsonValueText(const ojson &value)
{
    if (value.is_string())
        return ToQString(value.get_ref<const std::string &>());
    if (value.is_null())
        return {};
    return ToQString(value.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

const ojson *JsonAtPath(const ojson &root, const QString &path)
{
    // The greedy name with trailing digits splits "rows[0]" into name rows and index 0; "[2]"
    // alone has an empty name and indexes the current node.
    static const QRegularExpression indexed(QStringLiteral("^(.*)\\[(\\d+)\\]$"));
    const ojson *node = &root;
    const QStringList steps = path.split(QLatin1Char('.'));
    for (const QString &step : steps) {
        QString name = step;
        qint64 index = -1;
        const QRegularExpressionMatch m = indexed.match(step);
        if (m.hasMatch()) {
            name = m.captured(1);
            index = m.captured(2).toLongLong();
        }
        if (!name.isEmpty()) {
            if (!node->is_object())
                return nullptr;
            const auto it = node->find(ToStd(name));
            if (it == node->end())
                return nullptr;
            node = &*it;
        }
        if (index >= 0) {
            if (!node->is_array() || index >= qint64(node->size()))
                return nullptr;
            node = &(*node)[size_t(index)];
        }
    }
    return node;
}

QString JsonEscape(const QString &value)
{
    const std::string dumped = ojson(ToStd(value)).dump(-1, ' ', false, ojson::error_handler_t::replace);
    // The dump of a one-string value is quoted, so the first and last characters are dropped: a"b
    // dumps as "a\"b" and returns a\"b.
    return ToQString(dumped.substr(1, dumped.size() - 2));
}

}  // namespace kovamind
