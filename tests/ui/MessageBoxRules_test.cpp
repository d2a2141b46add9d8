/*
 * Checks the rules the message box uses without a widget: the title it takes for each dialog kind
 * or a custom text, how the step buttons change an input's number and when decrement is allowed,
 * and how the panel height adds up the rows that are shown.
 */
#include "ui/MessageBoxRules.h"

#include <gtest/gtest.h>

using namespace kovamind;

TEST(MessageBoxRules, TitleIsTheCustomTextOrTheKindsOwn)
{
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtWarning, QString()), QStringLiteral("警告"));
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtError, QString()), QStringLiteral("报错"));
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtInformation, QString()), QStringLiteral("提示"));
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtConfirmation, QString()), QStringLiteral("确认"));
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtCustom, QString()), QString());
    EXPECT_EQ(MessageBoxTitle(TMsgDlgType::mtError, QStringLiteral("登入")), QStringLiteral("登入"));
}

TEST(MessageBoxRules, StepButtonsCountWholeNumbers)
{
    struct Case {
        const char *text;
        int step;
        const char *result;
    };
    // Text that cannot be read, or is empty, counts as 0. A decrement that would go below 0 leaves
    // the text as it is, so 0.5 and -3 stay. Surrounding spaces and exponents are accepted: 1e3 +
    // 1 gives 1001.
    const Case cases[] = {
        {"2", -1, "1"},   {"1", -1, "0"},      {"0", -1, "0"},   {"0.5", -1, "0.5"}, {"2", +1, "3"},
        {"abc", +1, "1"}, {"abc", -1, "0"},    {"", +1, "1"},    {"2.5", +1, "3.5"}, {"-3", +1, "-2"},
        {"-3", -1, "-3"}, {"1e3", +1, "1001"}, {" 4 ", -1, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepInputNumber(QString::fromUtf8(c.text), c.step), QString::fromUtf8(c.result))
            << c.text << " " << c.step;
    // Decrement is enabled only for a number above one.
    EXPECT_FALSE(DecrementEnabled(QStringLiteral("1")));
    EXPECT_TRUE(DecrementEnabled(QStringLiteral("1.5")));
    EXPECT_FALSE(DecrementEnabled(QStringLiteral("x")));
}

TEST(MessageBoxRules, PanelHeightAddsTheShownParts)
{
    // bars only
    EXPECT_EQ(MessageBoxHeights(true, false, 0, false, 0, false, 0, 0).Panel(), 80);
    // a message alone gets 40 around its text, 20 when something follows it
    EXPECT_EQ(MessageBoxHeights(true, true, 24, false, 0, false, 0, 0).Caption, 64);
    // The message gets 24 + 40 = 64 when alone, and 24 + 20 = 44 when a second message or the
    // 100-high part follows it.
    EXPECT_EQ(MessageBoxHeights(true, true, 24, true, 19, false, 0, 0).Caption, 44);
    EXPECT_EQ(MessageBoxHeights(true, true, 24, false, 0, true, 0, 0).Caption, 44);
    const TMessageBoxHeights all = MessageBoxHeights(true, true, 24, true, 19, true, 100, 2);
    // 19 + 20 = 39, and each input row is 60: two rows give 120, and one row gives 80 + 60 = 140.
    EXPECT_EQ(all.OtherMsg, 39);
    EXPECT_EQ(all.Inputs, 120);
    EXPECT_EQ(all.Panel(), 80 + 44 + 39 + 100 + 120);
    EXPECT_EQ(MessageBoxHeights(true, false, 0, false, 0, false, 0, 1).Panel(), 140);
    // the text heights of hidden messages do not count
    EXPECT_EQ(MessageBoxHeights(true, false, 50, false, 50, false, 77, 0).Panel(), 80);
    // a box without a title has no title row: a sign-in prompt is its caption, two inputs and the buttons
    const TMessageBoxHeights untitled = MessageBoxHeights(false, true, 24, false, 0, false, 0, 2);
    EXPECT_EQ(untitled.TitleBar, 0);
    // With no title the bars take 40 instead of 80, so the title row itself is 40 high.
    EXPECT_EQ(untitled.Panel(), 40 + 64 + 120);
}
