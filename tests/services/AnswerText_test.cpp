/*
 * Table-driven checks of the answer text cleaners. Markdown marks are stripped in a fixed order,
 * HTML character references are decoded in one pass, and document answers turn line breaks and
 * list items into CRLF lines. Each case pairs an input with the exact expected output.
 */
#include "services/AnswerText.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
// Inputs are UTF-16 literals, so the Chinese text reaches QString::fromUtf16 unchanged.
struct TCase {
    const char *name;
    const char16_t *in;
    const char16_t *out;
};
} // namespace

TEST(CleanAnswerMarkdown, StepsInOrder)
{
    // A heading after text loses its line break too, so "第一段\n### 第二段" joins into one line. An
    // image with alt text keeps its "!" while the bracketed link becomes its text, and an image
    // with no alt text disappears entirely.
    const TCase cases[] = {
        {"json fence", u"```json\n{\"a\":1}\n```", u"\n{\"a\":1}\n"},
        {"double backticks", u"``x``", u"x"},
        {"heading at start", u"  ## 請假規定\n內容", u"請假規定\n內容"},
        {"heading later joins previous line", u"第一段\n### 第二段", u"第一段第二段"},
        {"bold italic underscore", u"**特休**與*病假*和_事假_", u"特休與病假和事假"},
        {"link keeps its text", u"請看[員工手冊](https://hr.example/handbook)", u"請看員工手冊"},
        {"image without alt text goes", u"圖示![](logo.png)結束", u"圖示結束"},
        {"image with alt text keeps ! and text", u"![流程圖](flow.png)", u"!流程圖"},
        {"rule between lines", u"上\n---\n下", u"上下"},
        {"inline code", u"執行`ACPI02`作業", u"執行ACPI02作業"},
        {"plain text unchanged", u"報銷請於十日內提出。", u"報銷請於十日內提出。"},
        {"unclosed emphasis stays", u"單價*數量", u"單價*數量"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CleanAnswerMarkdown(QString::fromUtf16(c.in)), QString::fromUtf16(c.out)) << c.name;
}

TEST(CleanAnswerMarkdown, HtmlReferencesDecodeOnce)
{
    // "&amp;lt;" becomes "&lt;" and decoding stops there. A zero code point, non-digits, an empty
    // number, &nbsp;, a number too large and a reference with no semicolon all stay exactly as
    // written.
    const TCase cases[] = {
        {"named", u"a &lt;b&gt; &amp; &quot;c&quot;", u"a <b> & \"c\""},
        {"no double decoding", u"&amp;lt;", u"&lt;"},
        {"decimal", u"&#20013;&#25991;", u"中文"},
        {"beyond the BMP", u"&#128512;", u"\U0001F600"},
        {"invalid stays", u"&#0; &#abc; &#; &nbsp; &#99999999999;", u"&#0; &#abc; &#; &nbsp; &#99999999999;"},
        {"unterminated stays", u"&#20013", u"&#20013"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DecodeHtmlReferences(QString::fromUtf16(c.in)), QString::fromUtf16(c.out)) << c.name;
}

TEST(CleanAnswerMarkdown, DocumentAnswerBreaksAndLists)
{
    // <br> and <br/> become CRLF. Each <li> starts a new CRLF line with a ◼ marker, <ol> and </li>
    // vanish, and bold marks and references are cleaned as well.
    EXPECT_EQ(CleanDocumentAnswer(QStringLiteral("**請假**<br>三日前申請")),
              QStringLiteral("請假\r\n三日前申請"));
    EXPECT_EQ(CleanDocumentAnswer(QStringLiteral("步驟<ol><li>填單</li><li>簽核")),
              QStringLiteral("步驟\r\n◼填單\r\n◼簽核"));
    EXPECT_EQ(CleanDocumentAnswer(QStringLiteral("甲<br/>乙")), QStringLiteral("甲\r\n乙"));
    EXPECT_EQ(CleanDocumentAnswer(QStringLiteral("金額 &gt; 5&#33836;")), QStringLiteral("金額 > 5萬"));
    EXPECT_EQ(CleanDocumentAnswer(QString()), QString());
}
