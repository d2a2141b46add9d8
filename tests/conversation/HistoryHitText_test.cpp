// The rich text of a search hit: only our markup, everything from the conversation escaped.
#include "conversation/HistoryHitText.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Reads the UTF-8 literals of the table into QString so non-ASCII names and lines compare
// correctly.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Each case checks the whole markup. It has the name in a coloured span and the send time to the
// minute, then a break and a prefix for sender 0 only. Last comes the line with the match wrapped
// in a highlighted b tag. Every piece taken from the conversation or the name is escaped, even the
// ampersand of an existing &amp;.
TEST(HistoryHitText, MarksTheMatchAndEscapesEveryText)
{
    struct Case {
        const char *name;
        int sender;
        const char *line;
        int start;
        int length;
        const char *markup;
    } cases[] = {
        {"文件總結助手", 0, "採購單金額超過五十萬元要由誰簽核？", 7, 3,
         "<span style=\"color:#0199ff;font-weight:600\">文件總結助手</span>&nbsp;&nbsp;<span "
         "style=\"color:#7b838b\">"
         "2024/05/06 09:30</span><br>我：採購單金額超過<b "
         "style=\"background-color:#ffe58f\">五十萬</b>元要由誰簽核？"},
        {"<img src=x>助手", 1, "a <b>&amp; <script>", 2, 3,
         "<span style=\"color:#0199ff;font-weight:600\">&lt;img src=x&gt;助手</span>&nbsp;&nbsp;<span "
         "style=\"color:#7b838b\">2024/05/06 09:30</span><br>a <b "
         "style=\"background-color:#ffe58f\">&lt;b&gt;</b>"
         "&amp;amp; &lt;script&gt;"},
        // A place outside the line marks nothing and loses no text.
        {"A", 1, "abc", 5, 4,
         "<span style=\"color:#0199ff;font-weight:600\">A</span>&nbsp;&nbsp;<span "
         "style=\"color:#7b838b\">2024/05/06 "
         "09:30</span><br>abc<b style=\"background-color:#ffe58f\"></b>"},
    };
    for (const Case &c : cases) {
        THistoryHit hit;
        hit.Row.Sender = c.sender;
        // The seconds are set so the test shows they are left out of the markup.
        hit.Row.SendTime = QDateTime(QDate(2024, 5, 6), QTime(9, 30, 41));
        hit.Line = U(c.line);
        // MatchStart and MatchLength are QString positions. In the third case, a start past the
        // three-character line still writes the whole text followed by an empty highlight.
        hit.MatchStart = c.start;
        hit.MatchLength = c.length;
        EXPECT_EQ(HistoryHitMarkup(hit, U(c.name)).toStdString(), std::string(c.markup)) << c.line;
    }
}

} // namespace
