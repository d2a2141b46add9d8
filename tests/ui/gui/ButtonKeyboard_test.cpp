// Enter presses the button that has the keyboard, in a plain window as in a dialog, once.
#include "ui/ButtonKeyboard.h"
#include "ui/MainForm.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kovamind;

namespace {

// A window with a field, a push button that is no dialog default (as the program's windows make
// them) and a tool button.
class ButtonKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseEnterOnFocusedButtons(); // as the program does at its start; a second call adds nothing
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 200, 24);
        push = new QPushButton(QStringLiteral("上傳"), window.get());
        push->setGeometry(10, 50, 100, 30);
        push->setAutoDefault(false);
        tool = new QToolButton(window.get());
        tool->setGeometry(120, 50, 30, 30);
        tool->setFocusPolicy(Qt::StrongFocus);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        while (WaitingShowCount() > 0)
            HideWaitingOverlay();
        window.reset();
    }
    void FocusOn(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }));
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    QPushButton *push = nullptr;
    QToolButton *tool = nullptr;
};

TEST_F(ButtonKeyboard, EnterPressesTheFocusedButtonOnce)
{
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int pushClicks;
        int toolClicks;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1, 1},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, 1, 1},
        {"Space, as before", Qt::Key_Space, Qt::NoModifier, 1, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
    };
    for (const Case &c : cases) {
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(push), static_cast<QAbstractButton *>(tool)}) {
            FocusOn(button);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, Qt::Key(c.key), c.modifiers);
            EXPECT_EQ(clicked.count(), button == push ? c.pushClicks : c.toolClicks)
                << c.what << " on " << button->metaObject()->className();
        }
    }
}

TEST_F(ButtonKeyboard, EnterInAFieldOrOnADisabledButtonPressesNothing)
{
    QSignalSpy pushClicked(push, &QAbstractButton::clicked);
    FocusOn(field);
    QTest::keyClick(field, Qt::Key_Return);
    // Sent to the button while the field has the keyboard: not the user's key for the button.
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(pushClicked.count(), 0);

    FocusOn(push);
    push->setEnabled(false);
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(pushClicked.count(), 0);
}

TEST_F(ButtonKeyboard, AHeldEnterPressesOnce)
{
    FocusOn(push);
    QSignalSpy clicked(push, &QAbstractButton::clicked);
    QTest::keyPress(push, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(QLatin1Char('\r')), true);
        QApplication::sendEvent(push, &repeat);
    }
    QTest::keyRelease(push, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ButtonKeyboard, AButtonUnderTheWaitingOverlayGetsNothing)
{
    FocusOn(push);
    SetMainForm(window.get());
    ShowWaitingOverlay(window.get(), QStringLiteral("處理中"), 0);
    QSignalSpy clicked(push, &QAbstractButton::clicked);
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 0);
    HideWaitingOverlay();
    FocusOn(push);
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

// In a dialog Qt presses the focused default-capable button itself: it is not pressed twice, and a
// focused button that is no default is pressed instead of the dialog's default.
TEST_F(ButtonKeyboard, InADialogTheFocusedButtonIsPressedOnce)
{
    QDialog dialog;
    auto *ok = new QPushButton(QStringLiteral("確定"), &dialog);
    ok->setGeometry(10, 10, 80, 30);
    ok->setDefault(true);
    auto *other = new QPushButton(QStringLiteral("取消"), &dialog);
    other->setGeometry(100, 10, 80, 30);
    auto *plain = new QPushButton(QStringLiteral("說明"), &dialog);
    plain->setGeometry(190, 10, 80, 30);
    plain->setAutoDefault(false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy okClicked(ok, &QAbstractButton::clicked);
    QSignalSpy otherClicked(other, &QAbstractButton::clicked);
    QSignalSpy plainClicked(plain, &QAbstractButton::clicked);

    FocusOn(other);
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(otherClicked.count(), 1);
    FocusOn(plain);
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(plainClicked.count(), 1);
    EXPECT_EQ(okClicked.count(), 0);
}

} // namespace
