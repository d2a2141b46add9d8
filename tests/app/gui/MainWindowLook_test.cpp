// The main window's style sheet sits on its panels and on the host of its dialogs, not on the
// window: the conversation pages stay outside every style sheet (a long page would otherwise keep
// resolved rules per bubble), while the in-window message box, the input prompt, the history
// search and the dialogs keep the look the window's rules give them.
#include "conversation/HistoryView.h"
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "core/ProcessValues.h"
#include "skills/KovamindUserInfoCF.h"
#include "ui/MessageBoxFrame.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// What a line edit resolves from the rules it is under.
struct TEditLook {
    int height; // size hint: the padding and border of the rules
    QColor disabledText;
    QColor disabledBase;
};

TEditLook LookOf(QLineEdit *edit)
{
    const QPalette p = edit->palette();
    return {edit->sizeHint().height(), p.color(QPalette::Disabled, QPalette::Text),
            p.color(QPalette::Disabled, QPalette::Base)};
}

class MainWindowLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessValues() = TProcessValues(); // no account: the enable page, no service call
        window_.resize(1120, 760);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override { ProcessValues() = TProcessValues(); }

    TfrmKovamind window_;
};

TEST_F(MainWindowLook, PagesStayOutsideEveryStyleSheet)
{
    const QDateTime sent(QDate(2026, 5, 1), QTime(9, 0));
    window_.AddContactMessage(1, 0, QStringLiteral("1"), QStringLiteral("採購單要誰簽核？"), QString(),
                              QString(), QString(), sent);
    window_.AddContactMessage(1, 1, QStringLiteral("202605010900000"),
                              QStringLiteral("由**總經理**簽核。\n參考 [手冊](https://erp.example/m)"),
                              QString(), QString(), QString(), sent);
    QWidget *page = window_.PageContent(1);
    ASSERT_EQ(window_.FrameCount(1), 3); // the time, the question, the answer
    page->ensurePolished();
    // Only a widget with a sheet of its own (the time separator's label) is styled by one.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        w->ensurePolished();
        EXPECT_EQ(w->testAttribute(Qt::WA_StyleSheet), !w->styleSheet().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0xf3, 0xf5, 0xf7));
    EXPECT_TRUE(page->autoFillBackground());
    // The window's own panels keep their rules.
    auto *send = window_.SendButton();
    EXPECT_TRUE(send->testAttribute(Qt::WA_StyleSheet));
    EXPECT_EQ(send->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::white));
}

TEST_F(MainWindowLook, PromptAndMessageBoxKeepTheirLook)
{
    window_.ShowSignInPrompt(1);
    TFrameMessageBox *box = CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->edtInput1->isVisible(); }, 5000));
    const TEditLook edit = LookOf(box->edtInput1);
    EXPECT_EQ(edit.height, 24);
    EXPECT_EQ(edit.disabledText, QColor(0x1f, 0x23, 0x29));
    EXPECT_EQ(edit.disabledBase, QColor(Qt::white));
    EXPECT_EQ(box->edtInput1->height(), 32);
    EXPECT_EQ(box->btnButton1->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(0x1f, 0x23, 0x29));
    EXPECT_EQ(box->btnButton1->palette().color(QPalette::Active, QPalette::Button), QColor(Qt::white));
    EXPECT_EQ(box->btnButton1->sizeHint().height(), 24);
}

// The window's line-edit rules (6 px padding, grey when disabled) reach the history search and the
// dialogs the window opens, as they did when the window carried them.
TEST_F(MainWindowLook, HistorySearchAndDialogsKeepTheWindowRules)
{
    window_.History()->ShowSearch();
    auto *search = window_.findChild<QLineEdit *>(QStringLiteral("edHistorySearch"));
    ASSERT_NE(search, nullptr);
    TEditLook look = LookOf(search);
    EXPECT_EQ(look.height, 30);
    EXPECT_EQ(look.disabledText, QColor(0x9a, 0xa3, 0xab));
    EXPECT_EQ(look.disabledBase, QColor(0xf2, 0xf4, 0xf6));
    window_.History()->HideSearch();

    {
        QFileDialog dialog(window_.DialogParent(), QStringLiteral("請先選擇來源檔案"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        look = LookOf(name);
        EXPECT_EQ(look.height, 30);
        EXPECT_EQ(look.disabledText, QColor(0x9a, 0xa3, 0xab));
        EXPECT_EQ(dialog.window()->parentWidget()->window(), &window_);
    }
    {
        // The skill windows' own rules come first; the window's give the disabled text colour.
        TSkillsData skills = LiveSkillsData();
        TfrmUserInfo profile(skills, window_.DialogParent());
        profile.show();
        auto *name = profile.findChild<QLineEdit *>(QStringLiteral("edName"));
        ASSERT_NE(name, nullptr);
        look = LookOf(name);
        EXPECT_EQ(look.height, 26);
        EXPECT_EQ(look.disabledText, QColor(0x9a, 0xa3, 0xab));
        EXPECT_EQ(look.disabledBase, QColor(Qt::white));
    }
    EXPECT_FALSE(window_.DialogParent()->isVisible());
}

} // namespace
