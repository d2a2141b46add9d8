/*
 * Checks how TMessageItem::ParseContent turns a reply into shown lines, and checks the HTML
 * helpers behind it. Without SuperObjects the whole Content is one line. With it, the Markdown is
 * rendered to HTML and each non-empty HTML line becomes an entry of ContentItems. Lines holding a
 * link are written as target[Msg_URL]caption, with the link text and target also stored in
 * SuperObjectCodes and SuperObjectFiles. The last test checks that send times survive a round trip
 * through a day-count double.
 */
#include "conversation/MessageItem.h"
#include "tests/conversation/Printers.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
// Runs ParseContent on a fresh item. Content feeds the plain path, and a non-empty rich text
// selects the Markdown path.
TMessageItem Parsed(const QString &content, const QString &rich)
{
    TMessageItem item;
    item.Content = content;
    item.SuperObjects = rich;
    item.ParseContent();
    return item;
}
} // namespace

TEST(ParseContent, WithoutRichTextTheWholeContentIsOneLine)
{
    // Markdown, tags and addresses all stay raw on the plain path, and no link lists are made.
    const TMessageItem item =
        Parsed(QStringLiteral("第一行\n**不轉換** <b>x</b> http://a.example"), QString());
    EXPECT_EQ(item.ContentItems, QStringList{item.Content});
    EXPECT_TRUE(item.SuperObjectCodes.isEmpty());
    EXPECT_TRUE(item.SuperObjectFiles.isEmpty());
}

TEST(ParseContent, MarkdownBecomesOneLinePerNonEmptyHtmlLine)
{
    // Expected: strong stays, single-star emphasis becomes underscores, and the run of blank lines
    // yields no entries. Ordered items are numbered and the unordered one gets a bullet. Only the
    // line with a bare address becomes a link line, so the link lists hold one entry each.
    const QString md =
        QStringLiteral("前言 **粗體** 與 *強調*。\n\n\n\n1. 第一步\n2. 第二步\n\n中段\n\n- 項目\n\n"
                       "結尾 https://kovamind.example 說明");
    const TMessageItem item = Parsed(md, md);
    EXPECT_EQ(
        item.ContentItems,
        (QStringList{QStringLiteral("前言 <strong>粗體</strong> 與 _強調_。"), QStringLiteral("1. 第一步"),
                     QStringLiteral("2. 第二步"), QStringLiteral("中段"), QStringLiteral("• 項目"),
                     QStringLiteral("[Msg_URL]結尾 https://kovamind.example 說明")}));
    // a line with a bare address and no anchor is a link line with an empty target
    EXPECT_EQ(item.SuperObjectCodes, QStringList{QString()});
    EXPECT_EQ(item.SuperObjectFiles, QStringList{QString()});
}

TEST(ParseContent, AnInlineLinkDecodesItsAddressAndTextButNotTheRestOfTheLine)
{
    // Entities are decoded only in the link text and address, so their ampersands come back plain.
    // The ampersand in R&D outside the link stays escaped.
    const QString md = QStringLiteral("請看 [A&B 手冊](https://erp.example/m?a=1&b=2) 與 R&D 說明");
    const TMessageItem item = Parsed(md, md);
    ASSERT_EQ(item.ContentItems.size(), 1);
    EXPECT_EQ(item.SuperObjectFiles, QStringList{QStringLiteral("https://erp.example/m?a=1&b=2")});
    EXPECT_EQ(item.SuperObjectCodes, QStringList{QStringLiteral("A&B 手冊")});
    EXPECT_EQ(item.ContentItems.first(),
              QStringLiteral("https://erp.example/m?a=1&b=2[Msg_URL]請看 A&B 手冊 與 R&amp;D 說明"));
}

TEST(ParseContent, SeveralAnchorsInALineShowTheirOwnTextsAndTargetTheLastAddress)
{
    // With two anchors on one line both texts are shown, but the target and the stored code both
    // come from the last anchor.
    const QString md = QStringLiteral("[甲](http://a.example/1) 和 [乙](https://b.example/2)\n"
                                      "[丙](https://c.example \"標題\") 尾");
    const TMessageItem item = Parsed(md, md);
    ASSERT_EQ(item.ContentItems.size(), 2);
    EXPECT_EQ(item.ContentItems.at(0), QStringLiteral("https://b.example/2[Msg_URL]甲 和 乙"));
    EXPECT_EQ(item.SuperObjectFiles.at(0), QStringLiteral("https://b.example/2"));
    EXPECT_EQ(item.SuperObjectCodes.at(0), QStringLiteral("乙"));
    // an anchor with a title is not a plain link: no target, but its text still shows
    EXPECT_EQ(item.ContentItems.at(1), QStringLiteral("[Msg_URL]丙 尾"));
}

TEST(ParseContent, ParsingAgainStartsFromEmptyLists)
{
    // Parsing a second time must rebuild the lists rather than append to those from the first
    // parse.
    TMessageItem item = Parsed(QString(), QStringLiteral("[a](http://a.example)"));
    item.ParseContent();
    EXPECT_EQ(item.ContentItems.size(), 1);
    EXPECT_EQ(item.SuperObjectCodes.size(), 1);
}

TEST(HtmlLineRules, TagRemovalAndAnchorReplacement)
{
    // Paragraph and list tags are dropped, lowercase em becomes underscores, and uppercase EM and
    // strong are kept.
    EXPECT_EQ(RemoveHtmlTags(QStringLiteral(
                  "<p><em>a</em> <EM>b</EM> <strong>c</strong></p><ol><li>d</li></ol><ul></ul>")),
              QStringLiteral("_a_ <EM>b</EM> <strong>c</strong>d"));
    // The replacement is inserted literally: \1 and $1 are not treated as capture references, and
    // an anchor with a title is replaced too.
    EXPECT_EQ(ReplaceAnchors(QStringLiteral("x <a href=\"u\" title=\"t\">one</a> y <a href=\"v\">two</a>"),
                             QStringLiteral("\\1$1")),
              QStringLiteral("x \\1$1 y \\1$1"));
    // Each anchor becomes its inner content with entities decoded, whatever its other attributes;
    // inner tags such as b are kept.
    EXPECT_EQ(ShowAnchorsByOwnText(
                  QStringLiteral("<a href=\"u\">A&amp;B</a>-<a class=\"c\" href=\"v\"><b>C</b></a>")),
              QStringLiteral("A&B-<b>C</b>"));
    // Only &amp;, &quot; and &apos; are decoded; &lt; stays encoded.
    EXPECT_EQ(DecodeLinkEntities(QStringLiteral("a&amp;b &quot;q&quot; it&apos;s &lt;")),
              QStringLiteral("a&b \"q\" it's &lt;"));
    // Ordered items are numbered within their own list, and the count resumes after a nested
    // bulleted list (3. d).
    EXPECT_EQ(NumberListItems(
                  QStringLiteral("<ol>\n<li>a</li>\n<li>b\n<ul>\n<li>c</li>\n</ul></li>\n<li>d</li>\n</ol>")),
              QStringLiteral(
                  "<ol>\n<li>1. a</li>\n<li>2. b\n<ul>\n<li>• c</li>\n</ul></li>\n<li>3. d</li>\n</ol>"));
}

// A whole day is 1.0 and the time of day is the fraction, so noon gives .5. The round trip keeps
// milliseconds.
TEST(SendTime, DayCountsRoundTrip)
{
    const QDateTime when(QDate(2026, 5, 8), QTime(15, 46, 12, 345));
    EXPECT_EQ(FromSendTime(ToSendTime(when)), when);
    EXPECT_DOUBLE_EQ(ToSendTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
}
