/*
 * Turns a chat message into the lines a bubble shows. ParseContent keeps plain Content as one
 * line; rich text is converted from Markdown to HTML, list items are numbered, the HTML is split
 * into lines and the leftover tags are stripped. Lines holding an http or https address become
 * link lines, and their target and text go into two lists kept parallel to them. ToSendTime and
 * FromSendTime convert between date-times and a day count from 1899-12-30.
 */
#include "conversation/MessageItem.h"

#include "conversation/BubbleMarkup.h"

#include <QDateTime>
#include <QRegularExpression>

#include <functional>

#include <mutex>

extern "C" {
#include <mkdio.h>
}

namespace kovamind {
namespace {

// The original Markdown: no smart punctuation, no tables, strike-through, superscript, header
// blocks, pseudo-protocols, alphabetic or definition lists, and no bare-address links.
constexpr mkd_flag_t kMarkdownFlags = MKD_NOPANTS | MKD_NOHEADER | MKD_NO_EXT | MKD_STRICT |
                                      MKD_NOSUPERSCRIPT | MKD_NOSTRIKETHROUGH | MKD_NOTABLES |
                                      MKD_NODIVQUOTE | MKD_NOALPHALIST | MKD_NODLIST;

// Matches only anchors whose href is the sole attribute and whose text holds no tag; captures the
// address, then the text. Each pattern is a static local, compiled once.
const QRegularExpression &LinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(<a href="([^"]+)">([^<]+)</a>)re"));
    return pattern;
}

// Looser than LinkPattern: other attributes may surround href, and the lazy text stops at the
// first closing tag, so several anchors on one line match separately.
const QRegularExpression &AnchorPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(<a\b[^>]*href="([^"]*)"[^>]*>(.*?)</a>)re"));
    return pattern;
}

const QRegularExpression &LineBreak()
{
    // The two-character Windows ending is tried first, so it counts as one break and not two.
    static const QRegularExpression pattern(QStringLiteral("\r\n|\n|\r"));
    return pattern;
}

} // namespace

// Returns an empty string when the library rejects the input or the compiled document yields no
// text.
QString MarkdownToHtml(const QString &markdown)
{
    // The library keeps a table of known tags that is set up once; do that before any use.
    static std::once_flag initialized;
    std::call_once(initialized, [] { mkd_initialize(); });

    QString source = markdown;
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray bytes = source.toUtf8();
    // The length is passed, so the UTF-8 bytes need no terminating zero.
    MMIOT *document = mkd_string(bytes.constData(), static_cast<int>(bytes.size()), kMarkdownFlags);
    if (!document)
        return QString();
    QString html;
    if (mkd_compile(document, kMarkdownFlags)) {
        char *text = nullptr;
        const int length = mkd_document(document, &text);
        if (length > 0 && text)
            html = QString::fromUtf8(text, length);
    }
    // The html string already holds its own copy of the text, so cleanup can free the document and
    // its output.
    mkd_cleanup(document);
    return html;
}

// Keeps a stack of open lists, so nested lists count separately. Example:
// "<ol><li>a<li>b<ul><li>c</ul><li>d</ol>" gives 1. a, 2. b, • c, 3. d.
QString NumberListItems(const QString &html)
{
    static const QRegularExpression listTag(QStringLiteral("<(/?)(ol|ul)>|<li>"));
    QString result;
    qsizetype from = 0;
    // For each open list: its counter, or -1 for a bullet list.
    QList<int> lists;
    QRegularExpressionMatchIterator it = listTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies everything up to and including the tag, so the mark lands right after it.
        result += html.mid(from, match.capturedEnd() - from);
        from = match.capturedEnd();
        if (match.captured(2).isEmpty()) { // <li>
            // An item outside any list gets no mark.
            if (lists.isEmpty())
                continue;
            if (lists.last() < 0) {
                result += QStringLiteral("• ");
            } else {
                ++lists.last();
                result += QString::number(lists.last()) + QStringLiteral(". ");
            }
        } else if (match.captured(1).isEmpty()) {
            lists.append(match.captured(2) == QLatin1String("ol") ? 0 : -1);
        } else if (!lists.isEmpty()) {
            lists.removeLast();
        }
    }
    result += html.mid(from);
    return result;
}

QString RemoveHtmlTags(const QString &line)
{
    // Tags with attributes or in another case are left as they are.
    QString result = line;
    for (const char *tag : {"<p>", "<ol>", "<li>", "<ul>", "</ul>", "</li>", "</ol>", "</p>"})
        result.remove(QLatin1String(tag), Qt::CaseSensitive);
    // "<em>x</em>" becomes "_x_".
    result.replace(QStringLiteral("<em>"), QStringLiteral("_"), Qt::CaseSensitive);
    result.replace(QStringLiteral("</em>"), QStringLiteral("_"), Qt::CaseSensitive);
    return result;
}

// The line with every anchor replaced by what `replacement` makes of it.
static QString MapAnchors(const QString &line, const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    // Text between matches is copied unchanged, so a line without anchors comes back as it was.
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = AnchorPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += line.mid(from, match.capturedStart() - from);
        result += replacement(match);
        from = match.capturedEnd();
    }
    result += line.mid(from);
    return result;
}

QString ReplaceAnchors(const QString &line, const QString &text)
{
    return MapAnchors(line, [&text](const QRegularExpressionMatch &) { return text; });
}

QString ShowAnchorsByOwnText(const QString &line)
{
    return MapAnchors(line, [](const QRegularExpressionMatch &m) { return DecodeLinkEntities(m.captured(2)); });
}

QString DecodeLinkEntities(const QString &text)
{
    // Only these three entities are decoded; others such as "&lt;" stay encoded.
    QString result = text;
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    return result;
}

void TMessageItem::ParseContent()
{
    // Every output is cleared first, so calling this again rebuilds from scratch.
    ContentItems.clear();
    SuperObjectCodes.clear();
    SuperObjectFiles.clear();
    Cut = false;
    // Without rich text, Content is the single item and is cut the same way as the rich lines.
    if (SuperObjects.isEmpty()) {
        ContentItems.append(Content);
        Cut = CutDisplayLines(ContentItems);
        return;
    }
    // Only the part that can be shown is converted: the HTML is never shorter than its source.
    const bool sourceCut = SuperObjects.size() > kMaxShownChars;
    // List items keep their numbers and bullets when the list tags are taken out.
    const QStringList lines =
        NumberListItems(MarkdownToHtml(sourceCut ? SuperObjects.left(kMaxShownChars) : SuperObjects))
            .split(LineBreak());
    for (const QString &htmlLine : lines) {
        // Stops once more than kMaxShownLines lines are collected; CutDisplayLines below makes the
        // final cut.
        if (ContentItems.size() > kMaxShownLines)
            break;
        QString line = RemoveHtmlTags(htmlLine);
        // Lines that held only tags, such as a lone "</ol>", are dropped.
        if (line.isEmpty())
            continue;
        // Lines without an address stay as they are, including any anchors they hold.
        if (!line.contains(QStringLiteral("http://"), Qt::CaseInsensitive) &&
            !line.contains(QStringLiteral("https://"), Qt::CaseInsensitive)) {
            ContentItems.append(line);
            continue;
        }
        // A link line: one target per line, the last anchor's; every anchor shows its own text.
        QString linkText;
        QString linkTarget;
        QRegularExpressionMatchIterator it = LinkPattern().globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            linkTarget = DecodeLinkEntities(match.captured(1));
            linkText = DecodeLinkEntities(match.captured(2));
        }
        const QString shown = ShowAnchorsByOwnText(line);
        SuperObjectCodes.append(linkText);
        SuperObjectFiles.append(linkTarget);
        ContentItems.append(linkTarget + kMsgURL + shown);
    }
    // Counted before the cut, so the link lines that CutDisplayLines removed can be told apart
    // below.
    const qsizetype links = SuperObjectCodes.size();
    Cut = CutDisplayLines(ContentItems) || sourceCut;
    // Link lists stay parallel to the link lines that remain.
    qsizetype linkLines = 0;
    for (const QString &line : std::as_const(ContentItems))
        linkLines += line.contains(kMsgURL) ? 1 : 0;
    // Only ever shortens the lists, keeping their first entries.
    if (linkLines < links) {
        SuperObjectCodes.resize(linkLines);
        SuperObjectFiles.resize(linkLines);
    }
}

double ToSendTime(const QDateTime &when)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Example: 1900-01-01 12:00 gives 2.5 days.
    return static_cast<double>(epoch.msecsTo(when)) / 86400000.0;
}

QDateTime FromSendTime(double sendTime)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Rounds half away from zero to the nearest millisecond, so a count made by ToSendTime maps
    // back to the same millisecond despite floating-point error.
    return epoch.addMSecs(static_cast<qint64>(sendTime * 86400000.0 + (sendTime >= 0 ? 0.5 : -0.5)));
}

} // namespace kovamind
