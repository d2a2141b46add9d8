/*
 * Turns one display line into rich text a bubble may show, and trims a message's lines to the
 * bubble's budgets. SafeBubbleHtml walks the line one character at a time. At each "<" it tries,
 * anchored at that position, the kept format tags, then a link opening with an openable target,
 * then a closing "</a>" while a link is open; any other "<" is escaped. An ampersand passes
 * unchanged only when it starts a well-formed character reference. CutDisplayLines spends one
 * character budget and one row budget across the whole list, and each line break inside a line
 * costs a row.
 */
#include "conversation/BubbleMarkup.h"

#include "conversation/MessageItem.h"
#include "conversation/TalkMsgRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace kovamind {
namespace {

// Tags kept as markup, matched at a "<" of the line.
const QRegularExpression &FormatTag()
{
    // Only bare tags without attributes match. For line breaks, "<br>", "<br/>" and "<br />" all
    // match the second alternative.
    static const QRegularExpression pattern(QStringLiteral("<(/?)(strong|em|b|i|code)>|<br\\s*/?>"));
    return pattern;
}

const QRegularExpression &AnchorOpen()
{
    static const QRegularExpression pattern(
        QStringLiteral("<a href=\"([^\"<>]*)\"(?: title=\"[^\"<>]*\")?>"));
    return pattern;
}

const QRegularExpression &CharacterReference()
{
    static const QRegularExpression pattern(
        QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    return pattern;
}

QRegularExpressionMatch MatchAt(const QRegularExpression &pattern, const QString &text, qsizetype at)
{
    // The anchoring option makes a match count only when it starts exactly at `at`, not anywhere
    // later in the line.
    return pattern.match(text, at, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
}

} // namespace

QString SafeBubbleHtml(const QString &line)
{
    QString out;
    // An eighth extra is reserved for the longer escapes.
    out.reserve(line.size() + line.size() / 8);
    int openAnchors = 0;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('<')) {
            const QRegularExpressionMatch format = MatchAt(FormatTag(), line, i);
            if (format.hasMatch()) {
                // Every line-break form is written as "<br />". The other tags are copied as
                // typed.
                out += format.captured(0).startsWith(QLatin1String("<br")) ? QStringLiteral("<br />")
                                                                           : format.captured(0);
                i = format.capturedEnd();
                continue;
            }
            const QRegularExpressionMatch anchor = MatchAt(AnchorOpen(), line, i);
            if (anchor.hasMatch()) {
                // Entities are decoded before the check, so an encoded target is judged by what it
                // becomes. It is escaped again on output.
                const QString target = DecodeLinkEntities(anchor.captured(1));
                // A target that is not openable falls through to "&lt;", so the whole tag shows as
                // text.
                if (IsOpenableLinkTarget(target)) {
                    out += QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">");
                    ++openAnchors;
                    i = anchor.capturedEnd();
                    continue;
                }
            } else if (openAnchors > 0 && QStringView(line).mid(i, 4) == QLatin1String("</a>")) {
                out += QStringLiteral("</a>");
                --openAnchors;
                i += 4;
                continue;
            }
            // An unmatched "<" becomes "&lt;" and scanning goes on with the next character. The
            // rest of the tag is escaped piece by piece: ">" and quotes below.
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else if (c == QLatin1Char('&')) {
            const QRegularExpressionMatch reference = MatchAt(CharacterReference(), line, i);
            if (reference.hasMatch()) {
                out += reference.captured(0);
                i = reference.capturedEnd();
                continue;
            }
            // A bare ampersand is escaped: "a & b" becomes "a &amp; b", while "&amp;" stays as it
            // is.
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('"')) {
            out += QStringLiteral("&quot;");
        } else {
            out += c;
        }
        ++i;
    }
    // Links still open at the end of the line are closed, so an unterminated link cannot run into
    // later markup.
    for (; openAnchors > 0; --openAnchors)
        out += QStringLiteral("</a>");
    return out;
}

bool CutDisplayLines(QStringList &lines, qsizetype maxChars, qsizetype maxLines)
{
    // The characters still allowed across all remaining lines.
    qsizetype chars = maxChars;
    qsizetype rows = maxLines; // a line break inside a display line starts a row of its own
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        // Once the rows are used up, this line and every line after it are dropped.
        if (rows <= 0) {
            lines.resize(i);
            return true;
        }
        --rows;
        // A line longer than the remaining character budget is cut at the budget.
        qsizetype end = std::min(line.size(), chars);
        // Each line break before the cut point costs another row. When none is left, the line ends
        // at that break: with one row left, "a\nb" becomes "a". With three rows, ["a\nb\nc", "d"]
        // keeps only the first line.
        for (qsizetype at = line.indexOf(QLatin1Char('\n')); at >= 0 && at < end;
             at = line.indexOf(QLatin1Char('\n'), at + 1)) {
            if (rows == 0) {
                end = at;
                break;
            }
            --rows;
        }
        // The whole line fits: charge its length and go on.
        if (end == line.size()) {
            chars -= end;
            continue;
        }
        line.truncate(end);
        // A cut line never ends in half a surrogate pair.
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        // A line cut to nothing is dropped too. With maxChars 4, ["abc", "defg"] becomes ["abc",
        // "d"]; with maxChars 3 it becomes ["abc"].
        lines.resize(line.isEmpty() ? i : i + 1);
        return true;
    }
    // False only when every line fitted entirely within both budgets.
    return false;
}

} // namespace kovamind
