/*
 * Checks the limits on what a message bubble shows. SafeBubbleHtml lets through only the markup a
 * Markdown step produces and escapes everything else. CutDisplayLines trims a list of lines to a
 * character budget and a row budget. TMessageItem::ParseContent applies those same limits to its
 * shown lines while leaving Content whole. Each table-driven case labels its own failure, so one
 * run reports every broken case.
 */
#include "conversation/BubbleMarkup.h"
#include "conversation/MessageItem.h"
#include "tests/conversation/Printers.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// One input line, the exact HTML expected back, and a label printed beside a mismatch.
struct MarkupCase {
    const char *what;
    QString line;
    QString shown;
};

} // namespace

// The cases show what survives: strong, em, code, br, and anchors whose only attribute is a web or
// mail href. For the other tags, attributes and schemes shown, the opening tag becomes escaped
// text. Entity references pass unchanged, bare ampersands and angle brackets are escaped, and an
// anchor left open is given its closing tag.
TEST(SafeBubbleHtml, KeepsOnlyTheMarkupOfTheMarkdownStep)
{
    // The expectations pin two different end-tag outcomes. A refused anchor has its end tag
    // escaped as well. A bold tag refused for its attribute keeps a bare </b>. In the last case,
    // an encoded quote inside the href turns the whole anchor into text, so it never ends the
    // attribute early.
    const MarkupCase cases[] = {
        {"emphasis and code stay",
         QStringLiteral("前言 <strong>粗體</strong> <em>斜</em> <code>x</code><br />尾"),
         QStringLiteral("前言 <strong>粗體</strong> <em>斜</em> <code>x</code><br />尾")},
        {"a web link stays", QStringLiteral("見 <a href=\"https://erp.example/m?a=1&amp;b=2\">手冊</a>"),
         QStringLiteral("見 <a href=\"https://erp.example/m?a=1&amp;b=2\">手冊</a>")},
        {"a mail link stays", QStringLiteral("<a href=\"mailto:help@kovamind.tw\">客服</a>"),
         QStringLiteral("<a href=\"mailto:help@kovamind.tw\">客服</a>")},
        {"a picture is text", QStringLiteral("<img src=\"/dev/zero\"> https://a.example"),
         QStringLiteral("&lt;img src=&quot;/dev/zero&quot;&gt; https://a.example")},
        {"a Markdown picture is text", QStringLiteral("<img src=\"/etc/x.png\" alt=\"x\" />"),
         QStringLiteral("&lt;img src=&quot;/etc/x.png&quot; alt=&quot;x&quot; /&gt;")},
        {"a style attribute is text", QStringLiteral("<span style=\"font-size:40px\">假</span>"),
         QStringLiteral("&lt;span style=&quot;font-size:40px&quot;&gt;假&lt;/span&gt;")},
        {"a file link is text, its end tag too", QStringLiteral("<a href=\"file:///etc/passwd\">清單</a>"),
         QStringLiteral("&lt;a href=&quot;file:///etc/passwd&quot;&gt;清單&lt;/a&gt;")},
        {"an anchor with other attributes is text",
         QStringLiteral("<a href=\"https://a.example\" style=\"color:red\">x</a>"),
         QStringLiteral(
             "&lt;a href=&quot;https://a.example&quot; style=&quot;color:red&quot;&gt;x&lt;/a&gt;")},
        {"a bold tag with attributes is text", QStringLiteral("<b style=\"x\">y</b>"),
         QStringLiteral("&lt;b style=&quot;x&quot;&gt;y</b>")},
        {"references stay references", QStringLiteral("&lt;img src=x&gt; &amp; &#20013; &#x4E2D;"),
         QStringLiteral("&lt;img src=x&gt; &amp; &#20013; &#x4E2D;")},
        {"a bare ampersand and brackets are escaped", QStringLiteral("A&B > C < D & E;"),
         QStringLiteral("A&amp;B &gt; C &lt; D &amp; E;")},
        {"an open link is closed", QStringLiteral("<a href=\"https://a.example\">x"),
         QStringLiteral("<a href=\"https://a.example\">x</a>")},
        {"a quote inside a target cannot leave the attribute",
         QStringLiteral("<a href=\"https://a.example/&quot; onclick=&quot;x\">y</a>"),
         QStringLiteral("&lt;a href=&quot;https://a.example/&quot; onclick=&quot;x&quot;&gt;y&lt;/a&gt;")},
    };
    // EXPECT_EQ rather than ASSERT_EQ keeps looping after a mismatch, so every failing case is
    // reported by its label.
    for (const MarkupCase &c : cases)
        EXPECT_EQ(SafeBubbleHtml(c.line), c.shown) << c.what;
}

// Characters are counted across lines with no separators, and each embedded newline starts another
// row. Example: with "abc", "defg", "h" and a budget of 5, "abc" uses 3, "defg" is cut to "de",
// and "h" is dropped. With rows limited to 2, "a\nb\nc" keeps "a\nb" and the newline before c goes
// too. When the budget runs out exactly at a line's end, the next line is dropped whole rather
// than kept as an empty string.
TEST(CutDisplayLines, KeepsTheFirstPartWithinBothLimits)
{
    const struct {
        const char *what;
        QStringList lines;
        // Counted in QString units. In the surrogate case "a😀b" is four units, and a budget of 2
        // would end inside the emoji, so only "a" is kept.
        qsizetype maxChars;
        qsizetype maxLines;
        QStringList kept;
        // True whenever anything was removed, including a whole trailing line.
        bool cut;
    } cases[] = {
        {"within both",
         {QStringLiteral("ab"), QStringLiteral("cd")},
         4,
         2,
         {QStringLiteral("ab"), QStringLiteral("cd")},
         false},
        {"too many lines",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         10,
         2,
         {QStringLiteral("a"), QStringLiteral("b")},
         true},
        {"too many characters",
         {QStringLiteral("abc"), QStringLiteral("defg"), QStringLiteral("h")},
         5,
         9,
         {QStringLiteral("abc"), QStringLiteral("de")},
         true},
        {"the budget ends at a line's end",
         {QStringLiteral("abc"), QStringLiteral("de")},
         3,
         9,
         {QStringLiteral("abc")},
         true},
        {"half a surrogate pair is dropped", {QStringLiteral("a😀b")}, 2, 9, {QStringLiteral("a")}, true},
        {"line breaks inside a line count",
         {QStringLiteral("a\nb\nc"), QStringLiteral("d")},
         99,
         2,
         {QStringLiteral("a\nb")},
         true},
        {"the last row may be a whole line",
         {QStringLiteral("a\nb"), QStringLiteral("c")},
         99,
         3,
         {QStringLiteral("a\nb"), QStringLiteral("c")},
         false},
    };
    // The input is copied first because CutDisplayLines writes the kept part back into the list it
    // is given and returns only the cut flag.
    for (const auto &c : cases) {
        QStringList lines = c.lines;
        EXPECT_EQ(CutDisplayLines(lines, c.maxChars, c.maxLines), c.cut) << c.what;
        EXPECT_EQ(lines, c.kept) << c.what;
    }
}

// A long answer must set Cut and shrink ContentItems to both limits while Content stays intact.
// The per-line link lists must also keep the same length as ContentItems.
TEST(ParseContent, ARunawayMessageIsCutForShowingAndKeptWhole)
{
    const QString line = QStringLiteral("一行說明 https://a.example\n\n");
    QString answer;
    // Repeating until the text reaches three times kMaxShownChars makes the cut certain for any
    // value of that constant. Each copy carries a bare address and ends in a blank line, so the
    // rich parse yields many short link lines.
    while (answer.size() < 3 * kMaxShownChars)
        answer += line;
    TMessageItem rich;
    rich.Content = answer;
    // A non-empty SuperObjects selects the rich path, the one that also fills SuperObjectCodes and
    // SuperObjectFiles.
    rich.SuperObjects = answer;
    rich.ParseContent();
    EXPECT_TRUE(rich.Cut);
    EXPECT_EQ(rich.Content, answer);
    EXPECT_LE(rich.ContentItems.size(), kMaxShownLines);
    EXPECT_EQ(rich.SuperObjectCodes.size(), rich.ContentItems.size());
    EXPECT_EQ(rich.SuperObjectFiles.size(), rich.ContentItems.size());
    // The kept lines are joined without separators, which matches how CutDisplayLines spends its
    // budget.
    EXPECT_LE(rich.ContentItems.join(QString()).size(), kMaxShownChars);

    TMessageItem plain;
    // One character over the budget: the plain path gives a single line cut to exactly
    // kMaxShownChars.
    plain.Content = QString(kMaxShownChars + 1, QLatin1Char('x'));
    plain.ParseContent();
    EXPECT_TRUE(plain.Cut);
    EXPECT_EQ(plain.ContentItems, QStringList{QString(kMaxShownChars, QLatin1Char('x'))});

    TMessageItem manyRows;
    // kMaxShownLines + 5 newlines make kMaxShownLines + 6 rows. The kept line holds kMaxShownLines
    // - 1 newlines, which is exactly kMaxShownLines rows, the last of them empty.
    manyRows.Content = QString(kMaxShownLines + 5, QLatin1Char('\n'));
    manyRows.ParseContent();
    EXPECT_TRUE(manyRows.Cut);
    EXPECT_EQ(manyRows.ContentItems, QStringList{QString(kMaxShownLines - 1, QLatin1Char('\n'))});

    TMessageItem small;
    // One character is within both limits, so Cut must stay false.
    small.Content = QStringLiteral("好");
    small.ParseContent();
    EXPECT_FALSE(small.Cut);
}
