/*
 * Checks that JSON parsing refuses text nested deeper than kMaxJsonDepth but accepts text exactly
 * at the limit, and that brackets inside strings do not count toward the depth, including after
 * escaped quotes or backslashes. It also checks that the answer-member lookup and the
 * master/detail merge refuse a value nested hundreds of thousands of levels deep and leave their
 * outputs untouched.
 */
#include "services/AnswerServices.h"
#include "services/JsonText.h"
#include "services/TextHelpers.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// `depth` nested arrays around `inner`.
QByteArray Nested(int depth, const QByteArray &inner = QByteArray())
{
    // For example, depth 2 with inner "1" gives [[1]]; with no inner text the result is only the
    // empty nested arrays.
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

} // namespace

TEST(JsonText, NestingDepthIsLimited)
{
    struct Case {
        const char *name;
        QByteArray text;
        bool parsed;
    };
    const Case cases[] = {
        {"arrays at the limit", Nested(kMaxJsonDepth), true},
        {"arrays beyond the limit", Nested(kMaxJsonDepth + 1), false},
        {"objects beyond the limit",
         QByteArray("{\"a\":").repeated(kMaxJsonDepth + 1) + "1" +
             QByteArray("}").repeated(kMaxJsonDepth + 1),
         false},
        {"unclosed brackets", QByteArray(100000, '['), false},
        {"brackets inside a string do not count", "{\"a\":\"" + QByteArray(1000, '[') + "\"}", true},
        {"an escaped quote does not end the string", "[\"\\\"" + QByteArray(1000, '{') + "\"]", true},
        {"an escaped backslash ends before the quote", "[\"\\\\\"," + Nested(kMaxJsonDepth) + "]", false},
        {"siblings at the limit", "[" + Nested(kMaxJsonDepth - 1) + "," + Nested(kMaxJsonDepth - 1) + "]",
         true},
    };
    // Each row's name is streamed into the failure message so a failing row can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(ParseJson(c.text).has_value(), c.parsed) << c.name;
}

TEST(JsonText, DeeplyNestedAnswersAreRefusedNotWrittenAgain)
{
    // Each of these once wrote or searched the nested value recursively and ran out of stack.
    const QByteArray deep = Nested(300000);
    QString value = QStringLiteral("unchanged");
    EXPECT_FALSE(
        FindAnswerMember(QString::fromLatin1("{\"answer\":" + deep + "}"), QStringLiteral("answer"), value));
    EXPECT_EQ(value, QStringLiteral("unchanged"));

    const QString first = QStringLiteral(R"({"master":{"no":"A1"},"detail":[{"i":1}]})");
    const QString second = QString::fromLatin1("{\"master\":{},\"detail\":[" + deep + "]}");
    // The second text's detail is too deep, so it is refused in either argument order and the
    // merge returns the first text unchanged.
    EXPECT_EQ(MergeMasterDetailJson(first, second), first);
    EXPECT_EQ(MergeMasterDetailJson(second, first), first);
}
