/*
 * Pins the edge cases of the text helpers: splitting on separators of several characters with
 * parts numbered from 1, digit and number checks, MD5 over UTF-8, KEY=value line lookup, an
 * ASCII-only e-mail rule and merging of master/detail JSON.
 */
#include "services/TextHelpers.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
QString Q(const char *s)
{
    return QString::fromUtf8(s);
}
}  // namespace

TEST(TextHelpers, SplitCountAndGetPart)
{
    QString text = Q("a$$b$$c");
    // SplitFirst returns the text before the separator and leaves the rest in its argument.
    // Without a separator it returns everything and empties the argument.
    EXPECT_EQ(SplitFirst(text, Q("$$")), Q("a"));
    EXPECT_EQ(text, Q("b$$c"));
    QString none = Q("abc");
    EXPECT_EQ(SplitFirst(none, Q("$$")), Q("abc"));
    EXPECT_TRUE(none.isEmpty());

    struct Case {
        const char *text;
        const char *sep;
        int count;
        int n;
        const char *part;
    };
    // Empty text has no parts, while a trailing separator still counts an empty last part, so
    // a||b|| has 3. Parts are numbered from 1, so part 0 and parts past the end give empty text.
    const Case cases[] = {
        {"", ".", 0, 1, ""},
        {"abc", ".", 1, 1, "abc"},
        {"1.2.3", ".", 3, 3, "3"},
        {"1.2.3", ".", 3, 4, ""},
        {"1.2.3", ".", 3, 0, ""},
        {"a||b||", "||", 3, 3, ""},
        {"x-->y-->z", "-->", 3, 2, "y"},
        {"中文$$文字", "$$", 2, 2, "文字"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CountParts(Q(c.text), Q(c.sep)), c.count) << c.text;
        EXPECT_EQ(GetPart(Q(c.text), Q(c.sep), c.n), Q(c.part)) << c.text << " part " << c.n;
    }
}

TEST(TextHelpers, CharacterClassesAndDigests)
{
    EXPECT_EQ(NumeralsOnly(Q("A1-2.3x4")), Q("1234"));
    EXPECT_EQ(NumeralsOnly(Q("")), Q(""));
    struct Case {
        const char *text;
        bool numeric;
    };
    // Empty text counts as numeric. A sign, thousands commas and a decimal point are allowed, but
    // full-width digits and a leading space are not.
    const Case cases[] = {{"", true}, {"-1,234.50", true}, {"12a", false}, {"１２", false}, {" 1", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsNumericText(Q(c.text)), c.numeric) << c.text;

    EXPECT_EQ(MD5Hex(Q("")), Q("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MD5Hex(Q("abc")), Q("900150983cd24fb0d6963f7d28e17f72"));
    // The text is hashed as its UTF-8 bytes.
    EXPECT_EQ(MD5Hex(Q("中")), MD5Hex(QByteArray("\xE4\xB8\xAD")));

    EXPECT_EQ(IfThenValue(true, Q("$$"), Q("")), Q("$$"));
    EXPECT_TRUE(IsNullOrEmptyValue(QVariant()));
    EXPECT_FALSE(IsNullOrEmptyValue(QVariant(0)));
}

TEST(TextHelpers, LineValuesAndEMail)
{
    // Keys match regardless of case, and lines may end in CR LF or LF. The value is everything
    // after the first =, so TOKEN=abc=def yields abc=def.
    const QString lines = Q("Content-Type=application/json\r\nTOKEN=abc=def\nempty=\n");
    EXPECT_EQ(GetLineValue(lines, Q("token")), Q("abc=def"));
    EXPECT_EQ(GetLineValue(lines, Q("content-type")), Q("application/json"));
    EXPECT_EQ(GetLineValue(lines, Q("empty")), Q(""));
    EXPECT_EQ(GetLineValue(lines, Q("missing")), Q(""));

    struct Case {
        const char *text;
        bool valid;
    };
    // Only ASCII letters, digits and . _ - pass, and the domain needs a dot. Spaces, accented
    // letters, CJK text and full-width letters are refused.
    const Case cases[] = {{"demo@kovamind.tw", true},  {"a.b-c@x.y.tw", true},  {"", false},
                          {"no-at.tw", false},         {"a@b", false},          {"a b@c.tw", false},
                          {"user_1@host-1.com", true}, {"王@公司.台灣", false}, {"wang@公司.tw", false},
                          {"é@x.tw", false},           {"a@b.ｔｗ", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsValidEMail(Q(c.text)), c.valid) << c.text;
}

TEST(TextHelpers, MergeMasterDetailJson)
{
    const QString a = Q(R"({"master":{"no":"A1","z":1,"a":2},"detail":[{"i":1},{"i":2}]})");
    const QString b = Q(R"({"master":{"no":"B1"},"detail":[{"i":3}]})");
    // The first document's master is kept with its member order, and the second document's detail
    // rows are appended. If either side is empty, the other is returned unchanged.
    EXPECT_EQ(MergeMasterDetailJson(a, b),
              Q(R"({"master":{"no":"A1","z":1,"a":2},"detail":[{"i":1},{"i":2},{"i":3}]})"));
    EXPECT_EQ(MergeMasterDetailJson(Q(""), b), b);
    EXPECT_EQ(MergeMasterDetailJson(a, Q("")), a);
}
