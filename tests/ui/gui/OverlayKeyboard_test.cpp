// The in-window overlays block the keyboard as well as the mouse: nothing typed reaches the
// controls they cover, Tab stays inside a prompt, and a prompt shown again keeps its input focused.
#include "ui/MainForm.h"
#include "ui/MessageBoxFrame.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/common/QtTry.h"

using namespace kovamind;

namespace {

class OverlayKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(801, 601);
        behind = new QLineEdit(window.get());
        behind->setGeometry(10, 10, 200, 24);
        SetMainForm(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        behind->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return behind->hasFocus(); }));
    }
    void TearDown() override
    {
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->HideMessageBox();
        while (WaitingShowCount() > 0)
            HideWaitingOverlay();
        window.reset();
    }
    // Types into the covered control as if it had the keyboard.
    void TypeBehind()
    {
        QTest::keyClicks(behind, QStringLiteral("abc"));
        QTest::keyClick(behind, Qt::Key_Return);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *behind = nullptr;
};

bool InBox(TFrameMessageBox *box)
{
    QWidget *focused = QApplication::focusWidget();
    return focused && box->isAncestorOf(focused);
}

} // namespace

TEST_F(OverlayKeyboard, APromptKeepsTabAndTypingAwayFromTheControlsItCovers)
{
    QSignalSpy entered(behind, &QLineEdit::returnPressed);
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        window.get(), QStringLiteral("請輸入"), QString(), TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")}, nullptr, nullptr, QString(), {}, nullptr, 1);
    QTRY_VERIFY(box->edtInput1->hasFocus());
    for (int i = 0; i < 6; ++i) { // more than the box has controls: Tab would leave it
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(InBox(box));
    }
    TypeBehind();
    EXPECT_TRUE(behind->text().isEmpty());
    EXPECT_EQ(entered.count(), 0);

    box->HideMessageBox();
    TypeBehind(); // uncovered, the same keys arrive
    EXPECT_EQ(behind->text(), QStringLiteral("abc"));
    EXPECT_EQ(entered.count(), 1);
}

TEST_F(OverlayKeyboard, TheWaitingOverlayTakesTheFocusAndDropsKeys)
{
    QSignalSpy entered(behind, &QLineEdit::returnPressed);
    ShowWaitingOverlay(window.get(), QStringLiteral("載入助理中"), 0);
    QTRY_VERIFY(!behind->hasFocus());
    TypeBehind();
    EXPECT_TRUE(behind->text().isEmpty());
    EXPECT_EQ(entered.count(), 0);
    HideWaitingOverlay();
    TypeBehind();
    EXPECT_EQ(behind->text(), QStringLiteral("abc"));
}

// The overlay gives the keyboard back when the last nested wait ends (the main window's tests
// check where it goes), but not over a control the user or the finished task focused meanwhile.
TEST_F(OverlayKeyboard, TheWaitingOverlayLeavesAFocusMovedMeanwhile)
{
    auto *next = new QLineEdit(window.get());
    next->setGeometry(10, 50, 200, 24);
    next->show();
    ShowWaitingOverlay(window.get(), QStringLiteral("載入助理中"), 0);
    QTRY_VERIFY(!behind->hasFocus());
    ShowWaitingOverlay(window.get(), QStringLiteral("辨識中..."), 0); // a nested wait
    HideWaitingOverlay();
    EXPECT_NE(QApplication::focusWidget(), behind);
    HideWaitingOverlay();
    EXPECT_EQ(QApplication::focusWidget(), behind);

    ShowWaitingOverlay(window.get(), QStringLiteral("載入助理中"), 0);
    QTRY_VERIFY(!behind->hasFocus());
    next->setFocus(Qt::OtherFocusReason);
    HideWaitingOverlay();
    EXPECT_EQ(QApplication::focusWidget(), next);
}

// A control left within reach (a run's stop button) takes clicks and keys under the overlay; the
// rest of the window stays covered.
TEST_F(OverlayKeyboard, TheWaitingOverlayLeavesItsReachableControlsUsable)
{
    auto *stop = new QPushButton(QStringLiteral("中斷"), window.get());
    stop->setGeometry(300, 10, 100, 30);
    stop->show();
    QSignalSpy clicked(stop, &QPushButton::clicked);
    ShowWaitingOverlay(window.get(), QStringLiteral("辨識中..."), 0, {stop});
    const auto clickAt = [this](QWidget *widget) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window.get(), widget->rect().center()));
    };
    clickAt(stop);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
    clickAt(behind);
    TypeBehind();
    EXPECT_TRUE(behind->text().isEmpty());

    // Moved by its layout, the control keeps its way through; once the overlay is gone, nothing
    // is left open.
    stop->move(500, 300);
    clickAt(stop);
    EXPECT_EQ(clicked.count(), 3);
    HideWaitingOverlay();
    EXPECT_TRUE(TFrameWaiting::Current()->mask().isEmpty());
    ShowWaitingOverlay(window.get(), QStringLiteral("載入助理中"), 0);
    clickAt(stop);
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(OverlayKeyboard, APromptShownAgainFromItsCallbackFocusesItsFirstInput)
{
    int results = 0;
    std::function<void()> prompt = [&] {
        ShowMessageBoxOverlay(
            window.get(), QStringLiteral("帳號"), QString(), TMsgDlgType::mtCustom,
            {QStringLiteral("確定"), QStringLiteral("取消")},
            [&](TFrameMessageBox *) {
                if (++results == 1)
                    prompt(); // the answer was refused: ask again
            },
            nullptr, QString(), {}, nullptr, 2);
    };
    prompt();
    TFrameMessageBox *box = CurrentMessageBox();
    QTRY_VERIFY(box->edtInput1->hasFocus());
    QTest::keyClick(box->edtInput1, Qt::Key_Return); // to the second input
    QTest::keyClick(box->edtInput2, Qt::Key_Return); // "確定"
    EXPECT_EQ(results, 1);
    ASSERT_TRUE(CurrentMessageBox()->IsOpen());
    QTRY_VERIFY(CurrentMessageBox()->edtInput1->hasFocus());
}
