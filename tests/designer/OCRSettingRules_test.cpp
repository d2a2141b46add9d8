/*
 * Table-driven checks of the designer's pure rules: numbering of new identifiers, the line form
 * memo fields are stored in, which required caption is reported blank, the call-back kind mapping,
 * the date-based unlock code and the name proposed for a copy. Each rule is a free function over
 * plain values, so every case runs without a database or a window. The window tests expect the
 * same behaviour, for example the copy numbering and the unlock code for 2026-03-05.
 */
#include "designer/OCRSettingRules.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// One row of the NextIdentifier table: the identifier given and the identifier expected to follow
// it.
struct IdCase {
    const char *id;
    const char *next;
};

class NextIdentifierRule : public ::testing::TestWithParam<IdCase> {};

TEST_P(NextIdentifierRule, GivesTheNextNumberWithThePrefixAndWidth)
{
    EXPECT_EQ(NextIdentifier(QString::fromUtf8(GetParam().id)), QString::fromUtf8(GetParam().next));
}

// Worked examples: in "OAP-000009" the prefix is "OAP-" and the digits "000009" keep their width
// of 6, so 9 + 1 = 10 is padded back to "000010". In "B999" the sum 1000 needs four digits, so the
// width grows instead of wrapping, and "B1000" then goes on at four.
INSTANTIATE_TEST_SUITE_P(Table, NextIdentifierRule,
                         ::testing::Values(IdCase{"B003", "B004"}, IdCase{"OAP-000009", "OAP-000010"},
                                           IdCase{"B999", "B1000"}, IdCase{"B1000", "B1001"},
                                           IdCase{"E009", "E010"},
                                           // no digits: the digit string counts as 1, the prefix is all
                                           IdCase{"BX", "BX2"}, IdCase{"", "2"},
                                           // digits apart: the prefix is the whole identifier
                                           IdCase{"B1X2", "B1X213"},
                                           // digits together: what follows them is not kept
                                           IdCase{"A9B", "A10"},
                                           // a digit string too long for a number counts as 1
                                           IdCase{"B99999999999999999999999", "B00000000000000000000002"}));

// One NewIdentifier case: the identifiers already in the list, the identifier of the entry being
// copied and the identifier the copy should get.
struct NewIdCase {
    QStringList existing;
    const char *first;
    const char *expected;
};

class NewIdentifierRule : public ::testing::TestWithParam<NewIdCase> {};

TEST_P(NewIdentifierRule, FollowsTheHighestNumberAmongTheIdentifiers)
{
    const NewIdCase &c = GetParam();
    EXPECT_EQ(NewIdentifier(c.existing, QString::fromUtf8(c.first)), QString::fromUtf8(c.expected));
}

// An empty list, or one holding only an empty identifier, yields the copied identifier itself
// unchanged. Otherwise the result is NextIdentifier of the highest number that shares the copied
// identifier's prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, NewIdentifierRule,
    ::testing::Values(
        // the highest, not the copied one
        NewIdCase{{QStringLiteral("B001"), QStringLiteral("B009"), QStringLiteral("B003")}, "B001", "B010"},
        // by number: B1000 is above B999, which is the highest as text
        NewIdCase{{QStringLiteral("B999"), QStringLiteral("B1000")}, "B001", "B1001"},
        NewIdCase{{QStringLiteral("B1000"), QStringLiteral("B999"), QStringLiteral("B001")}, "B001", "B1001"},
        NewIdCase{{}, "B001", "B001"}, NewIdCase{{}, "OAP-000001", "OAP-000001"},
        NewIdCase{{QStringLiteral("")}, "B001", "B001"},
        NewIdCase{{QStringLiteral("OAP-000001"), QStringLiteral("OAP-000009")}, "OAP-000001", "OAP-000010"},
        // identifiers of another prefix do not count as higher numbers
        NewIdCase{{QStringLiteral("B002"), QStringLiteral("A900")}, "B001", "B003"}));

// The stored form ends every line with "\n" and turns "\r\n" and a lone "\r" into "\n". An empty
// memo stays empty, and a memo that already ends in a break gains a second one, so "a\n" is stored
// as "a\n\n".
TEST(MemoLineForm, EveryLineIsFollowedByALineBreak)
{
    const struct {
        QString memo;
        QString stored;
    } cases[] = {
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("TC003,TC004"), QStringLiteral("TC003,TC004\n")},
        {QStringLiteral("a\nb"), QStringLiteral("a\nb\n")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc\n")},
        {QStringLiteral("a\n"), QStringLiteral("a\n\n")},
        {QStringLiteral(" "), QStringLiteral(" \n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.memo.toStdString());
        EXPECT_EQ(MemoValue(c.memo), c.stored);
        // The value is written to a text column, so even the empty case must be an empty string
        // and not a null QString.
        EXPECT_FALSE(MemoValue(c.memo).isNull());
    }
}

// MemoText drops the one final break that MemoValue adds, so loading a stored value and saving it
// back reproduces it. The only difference is that "\r\n" comes back as "\n".
TEST(MemoLineForm, AStoredValueFillsTheMemoLineByLineAndSavesBackUnchanged)
{
    const struct {
        QString stored;
        QString memo;
    } cases[] = {
        {QStringLiteral("Content-Type=application/json\nkova-api-key=%%EngineAppKey%%\n"),
         QStringLiteral("Content-Type=application/json\nkova-api-key=%%EngineAppKey%%")},
        {QStringLiteral("one\n"), QStringLiteral("one")},
        {QStringLiteral("a\n\n"), QStringLiteral("a\n")},
        {QStringLiteral("x\r\ny\r\n"), QStringLiteral("x\ny")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(MemoText(c.stored), c.memo);
        EXPECT_EQ(MemoValue(MemoText(c.stored)),
                  QString(c.stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

// FirstBlankCaption walks the caption/value pairs in the order given and returns the first caption
// whose value is blank. A value counts as blank when it is empty or only whitespace, including
// line breaks and tabs. It returns a null QString when none is blank.
TEST(RequiredFields, TheFirstBlankCaptionInOrderIsReported)
{
    const QString url = QStringLiteral("      服務URL內容");
    const QString header = QStringLiteral("      呼叫服務的 Header 內容");
    const QString body = QStringLiteral("      呼叫服務的 Body 內容");
    const struct {
        QString url, header, body, expected;
    } cases[] = {
        {QStringLiteral("u"), QStringLiteral(""), QStringLiteral("b"), header},
        {QStringLiteral(" \n "), QStringLiteral(""), QStringLiteral(""), url},
        {QStringLiteral("u"), QStringLiteral("h"), QStringLiteral("\t"), body},
        {QStringLiteral("u"), QStringLiteral("h"), QStringLiteral("b"), QString()},
    };
    for (const auto &c : cases) {
        // The order of the pairs decides which caption is reported: in the second case both header
        // and body are empty too, but the URL comes first.
        EXPECT_EQ(FirstBlankCaption({{url, c.url}, {header, c.header}, {body, c.body}}), c.expected);
    }
    // The message is the caption, leading spaces included, followed directly by the fixed suffix.
    EXPECT_EQ(BlankMessage(header), QStringLiteral("      呼叫服務的 Header 內容不可空白"));
    EXPECT_EQ(BlankMessage(QStringLiteral("分類編號")), QStringLiteral("分類編號不可空白"));
}

// Only the exact single digits "0" to "4" select their own button. Any other stored text,
// including "01", " 1" and the empty string, falls back to button 0.
TEST(CallBackKind, StoredValuesPickTheirButtonAndOthersShowBRSK)
{
    const struct {
        const char *stored;
        int button;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2},  {"3", 3}, {"4", 4},
                 {"7", 0}, {"", 0},  {"01", 0}, {"5", 0}, {" 1", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CallERPTypeButton(QString::fromUtf8(c.stored)), c.button) << c.stored;
    for (int button = 0; button <= 4; ++button)
        EXPECT_EQ(CallERPTypeValue(button), QString::number(button));
    // An out-of-range button saves as "0", the same kind that unknown stored values show as.
    EXPECT_EQ(CallERPTypeValue(-1), QStringLiteral("0"));
    EXPECT_EQ(CallERPTypeCaptions(),
              (QStringList{QStringLiteral("BR/SK"), QStringLiteral("Q300"), QStringLiteral("KORAL"),
                           QStringLiteral("Z9"), QStringLiteral("自定義")}));
}

// The code is the word followed by the date as yyyyMMdd. Input and word are upper-cased before
// they are compared, so only the letters' case is forgiven; a trailing space or another day's
// digits still fail.
TEST(UnlockCode, IsTheWordAndTodaysDateComparedUpperCased)
{
    const QDate day(2026, 3, 5);
    EXPECT_EQ(UnlockCode(QStringLiteral("KM"), day), QStringLiteral("KM20260305"));
    const struct {
        const char *input;
        const char *word;
        bool accepted;
    } cases[] = {
        {"KM20260305", "KM", true},
        {"km20260305", "KM", true},
        {"Km20260305", "KM", true},
        {"KM20260304", "KM", false},
        {"KM20260305 ", "KM", false},
        {"", "KM", false},
        {"20260305", "", false},
        {"", "", false},
        // A word configured with lower-case letters opens too: both sides are compared upper-cased.
        {"km20260305", "km", true},
        {"KM20260305", "Km", true},
        {"kn20260305", "km", false},
    };
    // An empty input is refused even when the word is empty, so a blank configuration cannot open
    // with a date alone.
    for (const auto &c : cases)
        EXPECT_EQ(UnlockAccepted(QString::fromUtf8(c.input), QString::fromUtf8(c.word), day), c.accepted)
            << c.input << " / " << c.word;
    // The code follows the date: yesterday's code no longer opens.
    EXPECT_FALSE(UnlockAccepted(QStringLiteral("KM20260305"), QStringLiteral("KM"), day.addDays(1)));
}

// The proposal appends a fixed marker to the source name so the copy never starts with the same
// name.
TEST(CopyName, TheProposalAsksForAChange)
{
    EXPECT_EQ(CopyNameProposal(QStringLiteral("訂單")), QStringLiteral("訂單(請修改)"));
}

} // namespace
