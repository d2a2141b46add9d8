/*
 * Turns a service's answer text into plain text for display. CleanDocumentAnswer turns HTML breaks
 * and list items into CRLF and a bullet and then hands the text to DecodeHtmlReferences. That
 * function resolves four named entities and decimal references. CleanAnswerMarkdown comes last: it
 * removes code-fence markers and applies the RegexSteps list to strip Markdown marks.
 */
#include "services/AnswerText.h"

#include <QRegularExpression>

namespace kovamind {
namespace {

struct TCleanStep final {
    QRegularExpression pattern;
    QString replacement;
};

// Built once and applied in list order, each step working on the result of the one before. Bold
// runs before single stars because the star step on "**a**" would match the inner "*a*" and leave
// "*a*". Links keep only their text.
const QList<TCleanStep> &RegexSteps()
{
    using RE = QRegularExpression;
    static const QList<TCleanStep> steps = {
        {RE(QStringLiteral("(^|\\n)\\s{0,3}#{1,6}\\s+"), RE::MultilineOption), QString()},
        {RE(QStringLiteral("\\*\\*([^\\*]+)\\*\\*")), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\*([^\\*]+)\\*")), QStringLiteral("\\1")},
        {RE(QStringLiteral("_([^_]+)_")), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)")), QStringLiteral("\\1")},
        {RE(QStringLiteral("!\\[([^\\]]*)\\]\\(([^)]+)\\)")), QString()},
        {RE(QStringLiteral("\\n\\s{0,2}[-*_]{3,}\\s*\\n"), RE::MultilineOption), QString()},
        {RE(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1")},
        {RE(QStringLiteral("```[.\\s\\S]+?```"), RE::MultilineOption), QString()},
    };
    return steps;
}

} // namespace

QString CleanAnswerMarkdown(const QString &text)
{
    QString result = text;
    // Fence markers go as plain text before the regex pass. "```json" is removed before "```" so
    // that the word json goes with it.
    result.remove(QStringLiteral("```json"));
    result.remove(QStringLiteral("```"));
    result.remove(QStringLiteral("``"));
    for (const TCleanStep &step : RegexSteps())
        result.replace(step.pattern, step.replacement);
    return result;
}

QString DecodeHtmlReferences(const QString &text)
{
    // Text with no "&" comes back unchanged. Otherwise the text is scanned once, and any "&" that
    // starts no recognised reference is copied as it stands.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        static const struct {
            QLatin1String name;
            QChar value;
        } named[] = {{QLatin1String("&amp;"), QLatin1Char('&')},
                     {QLatin1String("&lt;"), QLatin1Char('<')},
                     {QLatin1String("&gt;"), QLatin1Char('>')},
                     {QLatin1String("&quot;"), QLatin1Char('"')}};
        bool done = false;
        for (const auto &ref : named) {
            if (rest.startsWith(ref.name)) {
                out.append(ref.value);
                i += ref.name.size();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (rest.startsWith(QLatin1String("&#"))) {
            // Only decimal ASCII digits count, at most ten since j stops at 12, and a ";" must
            // close them; tooBig stays set once reached. "&#65;" gives "A" and skips five
            // characters. "&#;", "&#0;", a surrogate such as "&#55296;" and an unclosed "&#65"
            // keep the "&" and go on from the next character.
            qsizetype j = 2;
            char32_t code = 0;
            bool tooBig = false;
            while (j < rest.size() && j < 12 && rest.at(j).isDigit() && rest.at(j).unicode() < 128) {
                code = code * 10 + char32_t(rest.at(j).unicode() - '0');
                if (code > 0x10FFFF)
                    tooBig = true;
                ++j;
            }
            const bool valid = j > 2 && j < rest.size() && rest.at(j) == QLatin1Char(';') && !tooBig &&
                               code != 0 && !(code >= 0xD800 && code <= 0xDFFF);
            if (valid) {
                out.append(QString::fromUcs4(&code, 1));
                i += j + 1;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

QString CleanDocumentAnswer(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QString crlf = QStringLiteral("\r\n");
    QString result = text;
    // Self-closing breaks first: otherwise the "br/>" rule below would leave their "<" behind.
    result.replace(QStringLiteral("<br />"), crlf);
    result.replace(QStringLiteral("<br/>"), crlf);
    result.replace(QStringLiteral("<br>"), crlf);
    result.replace(QStringLiteral("br>"), crlf);
    result.replace(QStringLiteral("br/>"), crlf);
    // "<ol><li>a</li><li>b" becomes CRLF, "◼a", CRLF, "◼b". Closing "</li>" and "</ol>" tags that
    // follow no "<li>" are not touched here.
    result.replace(QStringLiteral("<ol><li>"), crlf + QStringLiteral("◼"));
    result.replace(QStringLiteral("</li><li>"), crlf + QStringLiteral("◼"));
    // Entities are decoded before the Markdown pass, so "&amp;" becomes "&" and "&lt;" becomes "<"
    // in the text that the regex steps then see.
    return CleanAnswerMarkdown(DecodeHtmlReferences(result));
}

} // namespace kovamind
