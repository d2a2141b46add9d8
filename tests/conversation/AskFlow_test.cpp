/*
 * Checks how PresentAnswer turns a service answer and its sources into what the user sees, and
 * that HasQuestion ignores input made only of whitespace.
 */
#include "conversation/AskFlow.h"

#include <gtest/gtest.h>

using namespace kovamind;

TEST(PresentAnswer, TextsSourcesAndRights)
{
    const QDateTime now(QDate(2024, 3, 5), QTime(13, 1, 2, 7));
    int asked = 0;
    // asked counts every rights check, so the test can show that only an ERP source together with
    // a user leads to one.
    auto allow = [&](const QString &) { ++asked; return true; };
    auto refuse = [&](const QString &) { ++asked; return false; };

    TAnswerPresentation p = PresentAnswer(QString(), {}, QStringLiteral("u01"), allow, now);
    EXPECT_EQ(p.answer, QStringLiteral("暫時無法回覆您的問題"));
    // The id is now written as digits down to the millisecond, so 13:01:02.007 ends the id in
    // 130102007.
    EXPECT_EQ(p.messageId, QStringLiteral("20240305130102007"));

    p = PresentAnswer(QStringLiteral("見 HTTPS://x.tw"), {QStringLiteral("d1"), QString(), QStringLiteral("d2")}, QString(), allow, now);
    EXPECT_EQ(p.richText, p.answer);
    EXPECT_EQ(p.sources, QStringLiteral("d1$$$$$$d2"));
    EXPECT_EQ(asked, 0);

    const QStringList erp{QStringLiteral("ERP-->D1-->0001-->DEMO-->報價單.pdf")};
    p = PresentAnswer(QStringLiteral("a"), erp, QString(), allow, now);
    // An ERP source without a user gets a fixed reply and no rights check.
    EXPECT_EQ(p.answer, QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!"));
    EXPECT_TRUE(p.sources.isEmpty());
    EXPECT_EQ(asked, 0);

    p = PresentAnswer(QStringLiteral("a"), erp, QStringLiteral("u01"), refuse, now);
    EXPECT_EQ(p.answer, QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!"));
    EXPECT_TRUE(p.sources.isEmpty());

    p = PresentAnswer(QStringLiteral("a"), erp, QStringLiteral("u01"), allow, now);
    EXPECT_EQ(p.answer, QStringLiteral("a"));
    EXPECT_EQ(p.sources, erp.first());
    // One check came from refuse and one from allow.
    EXPECT_EQ(asked, 2);

    EXPECT_FALSE(HasQuestion(QStringLiteral(" \r\n\t ")));
    EXPECT_TRUE(HasQuestion(QStringLiteral(" q ")));
}
