/*
 * Drives the pieces that sit inside the main window instead of opening windows of their own: the
 * fading hint, the nested waiting overlay and the message box. Each test runs in InWindow, which
 * registers a shown 801 × 601 widget through SetMainForm, so calls given a null parent land on it.
 * The hint and the waiting frame are reached through Current(), and boxes through MessageBoxList.
 * The tests show these objects being reused from show to show, so TearDown closes and balances
 * them. Expected numbers follow the layout: 40-high title and button rows, a 320-wide box, and
 * centring by integer halves.
 */
#include "ui/HintFrame.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxFrame.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kovamind;

namespace {

// A shown, active main window for the pieces to sit in.
class InWindow : public ::testing::Test {
protected:
    // The main form is registered before the window shows, so pieces given a null parent find it.
    // Waiting for exposure fixes the geometry before tests read positions. The odd size makes the
    // rounding in centring show, as the waiting test traces.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(801, 601);
        SetMainForm(window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Closing each open box and hiding until the waiting count is zero puts the shared pieces back
    // at rest. Closed boxes and the last hidden waiting frame lose their parent, as the tests
    // below check. The next test then starts with no show left over.
    void TearDown() override
    {
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->HideMessageBox();
        while (WaitingShowCount() > 0)
            HideWaitingOverlay();
        window.reset();
    }
    std::unique_ptr<QWidget> window;
};

// The first button confirms: its text becomes ModalResult.
QPushButton *Button1(TFrameMessageBox *box)
{
    return box->btnButton1;
}

} // namespace

// ---- hint ----

using Hint = InWindow;

TEST_F(Hint, ShortTextIsCentredNearTheBottomOfTheMainWindow)
{
    ShowHintOnMainForm(nullptr, QStringLiteral("已儲存"), 100);
    TFrameHint *hint = TFrameHint::Current();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->parentWidget(), window.get());
    EXPECT_FALSE(hint->isWindow());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->lblHint->text(), QStringLiteral("已儲存"));
    const QFontMetrics fm(hint->lblHint->font());
    // For text 60 wide the hint is 80 wide, at x = (801 - 80) / 2 = 360, and its bottom sits 80
    // above the window's bottom.
    const int width =
        fm.boundingRect(QRect(0, 0, 801, 37), Qt::TextWordWrap, QStringLiteral("已儲存")).width() + 20;
    EXPECT_EQ(hint->width(), width);
    EXPECT_EQ(hint->x(), (801 - width) / 2);
    EXPECT_EQ(hint->y(), 601 - hint->height() - 80);
    // The first interval of 3000 is the pause before fading. The 100 passed in is kept apart as
    // the step interval of the fade.
    EXPECT_EQ(hint->tmrChangeOpacity->interval(), 3000);
    EXPECT_TRUE(hint->tmrChangeOpacity->isActive());
    EXPECT_EQ(hint->FChangeOpacityInterval, 100);
}

// The window resized or maximised while a hint shows: the hint keeps to its foot, centred, and
// is not cut off by a window made smaller.
TEST_F(Hint, FollowsTheWindowWhenItIsResized)
{
    ShowHintOnMainForm(nullptr, QStringLiteral("資料更新失敗(無法與雲端服務連接)"), 100);
    TFrameHint *hint = TFrameHint::Current();
    ASSERT_NE(hint, nullptr);
    const QSize size = hint->size();
    // In both a larger and a smaller window the hint keeps the size it was shown at and only
    // moves. It is recentred by the same integer half and kept 80 above the bottom.
    for (const QSize window_size : {QSize(1001, 701), QSize(500, 300)}) {
        window->resize(window_size);
        EXPECT_EQ(hint->size(), size);
        EXPECT_EQ(hint->x(), (window_size.width() - size.width()) / 2);
        EXPECT_EQ(hint->y(), window_size.height() - size.height() - 80);
    }
}

TEST_F(Hint, TextWiderThanTheWindowTakesTheFullWidthAndWraps)
{
    QWidget narrow(window.get());
    narrow.setGeometry(0, 0, 200, 300);
    narrow.show();
    const QString text = QStringLiteral("帳號不可空白，請重新輸入。這是一段很長的提示文字，超過視窗的寬度。");
    ShowHintOnParent(&narrow, text, 100);
    TFrameHint *hint = TFrameHint::Current();
    EXPECT_EQ(hint->parentWidget(), &narrow);
    // Given its own parent, the hint takes that parent's 200-pixel width instead of the text's,
    // and the text wraps.
    EXPECT_EQ(hint->width(), 200);
    // One line of the label's font plus 20 of padding is the height a single-line hint would have.
    const int oneLine = QFontMetrics(hint->lblHint->font()).height() + 20;
    EXPECT_GT(hint->height(), oneLine);
    EXPECT_EQ(hint->y(), 300 - hint->height() - 80);
}

TEST_F(Hint, ANewHintReplacesTheShowingOneAndRestartsItsTime)
{
    ShowHintOnMainForm(nullptr, QStringLiteral("第一"), 100);
    TFrameHint *hint = TFrameHint::Current();
    // Shortening the pause and setting 1000 ms steps lets one fade step land within the 2-second
    // wait. Opacity is then below 1 while the hint still shows.
    hint->tmrChangeOpacity->setInterval(1); // as if the 3 seconds were over
    hint->FChangeOpacityInterval = 1000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->Opacity() < 1.0; }, 2000));
    // The same hint object takes the new text, returns to full opacity and restarts its 3-second
    // pause.
    ShowHintOnMainForm(nullptr, QStringLiteral("第二"), 100);
    EXPECT_EQ(TFrameHint::Current(), hint);
    EXPECT_EQ(hint->lblHint->text(), QStringLiteral("第二"));
    EXPECT_DOUBLE_EQ(hint->Opacity(), 1.0);
    EXPECT_EQ(hint->tmrChangeOpacity->interval(), 3000);
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(Hint, FadesOutInTenStepsAndHides)
{
    ShowHintOnMainForm(nullptr, QStringLiteral("連線失敗"), 1);
    TFrameHint *hint = TFrameHint::Current();
    // With the pause at 1 ms and, through the 1 passed in, the steps at 1 ms, the ten steps finish
    // well inside 3 seconds. Opacity is compared with a tolerance rather than with exact zero.
    hint->tmrChangeOpacity->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isHidden(); }, 3000));
    EXPECT_FALSE(hint->tmrChangeOpacity->isActive());
    EXPECT_LE(hint->Opacity(), 0.0001);
}

// ---- waiting overlay ----

using Waiting = InWindow;

TEST_F(Waiting, ShowsNestAndHidesBalanceThem)
{
    // Each show adds one to the count, and the latest text and time-out replace the earlier ones
    // on the single frame. Only the hide that brings the count to zero hides the frame, detaches
    // it and stops the spinner. A further hide leaves the count at zero.
    ShowWaitingOverlay(nullptr, QStringLiteral("啟用相關服務中"), 0);
    ShowWaitingOverlay(nullptr, QStringLiteral("生單中..."), 600000);
    TFrameWaiting *frame = TFrameWaiting::Current();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WaitingShowCount(), 2);
    EXPECT_EQ(frame->lblWaiting->text(), QStringLiteral("生單中..."));
    EXPECT_EQ(frame->tmrTimeOut->interval(), 600000);
    HideWaitingOverlay();
    EXPECT_EQ(WaitingShowCount(), 1);
    EXPECT_TRUE(frame->isVisible());
    HideWaitingOverlay();
    EXPECT_EQ(WaitingShowCount(), 0);
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->parentWidget(), nullptr);
    EXPECT_FALSE(frame->SpinnerRunning());
    HideWaitingOverlay();
    EXPECT_EQ(WaitingShowCount(), 0);
}

TEST_F(Waiting, CoversItsParentWithTheBoxCentred)
{
    ShowWaitingOverlay(window.get(), QStringLiteral("辨識中..."), 0);
    TFrameWaiting *frame = TFrameWaiting::Current();
    EXPECT_EQ(frame->parentWidget(), window.get());
    EXPECT_FALSE(frame->isWindow());
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 801, 601));
    EXPECT_EQ(frame->tmrTimeOut->interval(), 20000); // below 1 means 20 seconds
    EXPECT_TRUE(frame->SpinnerRunning());
    // (801 - 48) rounds up to 753, halved 376; (601 - 48) -> 276, minus 10
    EXPECT_EQ(frame->imgWaiting->pos(), QPoint(376, 266));
    // The label sits 10 below the 48-high spinner: 266 + 48 + 10 = 324.
    EXPECT_EQ(frame->lblWaiting->pos(), QPoint(280, 266 + 48 + 10));
    EXPECT_EQ(frame->BackRectangle->pos(), QPoint(310, 225));
    window->resize(600, 400);
    // The test waits for the overlay to take the window's new size instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->size() == QSize(600, 400); }, 2000));
    // Recentred: (600 - 48) / 2 = 276, and (400 - 48) / 2 - 10 = 166.
    EXPECT_EQ(frame->imgWaiting->pos(), QPoint(276, 166));
}

TEST_F(Waiting, TheTimeOutCountsAsOneHide)
{
    ShowWaitingOverlay(nullptr, QStringLiteral("a"), 600000);
    // Each show restarts the single time-out with its own interval, so b's 1 ms replaces a's
    // 600000. When it fires it takes back one show, 2 to 1, and the frame stays up. After c does
    // the same and the explicit hide, d's time-out alone brings the count to zero.
    ShowWaitingOverlay(nullptr, QStringLiteral("b"), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return WaitingShowCount() == 1; }, 2000));
    EXPECT_TRUE(TFrameWaiting::Current()->isVisible()); // still one show open
    ShowWaitingOverlay(nullptr, QStringLiteral("c"), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return WaitingShowCount() == 1; }, 2000));
    HideWaitingOverlay();
    ShowWaitingOverlay(nullptr, QStringLiteral("d"), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return TFrameWaiting::Current()->isHidden(); }, 2000));
    EXPECT_EQ(WaitingShowCount(), 0);
}

// ---- message box ----

using MessageBox = InWindow;

TEST_F(MessageBox, InformationBoxCoversTheWindowAndReportsItsButton)
{
    int called = 0;
    QString result;
    // The callback gets the box after it has closed, with ModalResult set to the pressed button's
    // text.
    TFrameMessageBox *box =
        ShowMessageBoxOverlay(nullptr, QStringLiteral("資料已刪除"), QString(), TMsgDlgType::mtInformation,
                              {QStringLiteral("確定")}, [&](TFrameMessageBox *b) {
                                  ++called;
                                  result = b->ModalResult;
                                  EXPECT_FALSE(b->IsOpen());
                              });
    EXPECT_EQ(CurrentMessageBox(), box);
    EXPECT_TRUE(MessageBoxList().contains(box));
    EXPECT_EQ(box->parentWidget(), window.get());
    EXPECT_FALSE(box->isWindow());
    EXPECT_EQ(box->geometry(), window->rect());
    EXPECT_EQ(box->lblType->text(), QStringLiteral("提示"));
    EXPECT_TRUE(box->lblCaption->isVisible());
    EXPECT_TRUE(box->lblMsg->isHidden());
    // A one-line caption is centred; a multi-line one is left-aligned, as the next test shows.
    EXPECT_TRUE(box->lblCaption->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(box->btnButton2->isHidden());
    EXPECT_TRUE(box->pnlButtonDevide->isHidden());
    // A lone button spans the whole 320-wide box, and the divider between buttons is hidden.
    EXPECT_EQ(box->btnButton1->width(), 320);
    EXPECT_EQ(box->pnlMessageBox->width(), 320);
    // 80 is the title row plus the button row; the hidden second message adds nothing.
    EXPECT_EQ(box->pnlMessageBox->height(), 80 + box->lblCaption->height());
    EXPECT_TRUE(box->pnlInput1->isHidden());
    // The bring-to-front timer runs while the box is open on top. Closing stops it and removes the
    // parent.
    EXPECT_TRUE(box->tmrBringToFront->isActive());

    QTest::mouseClick(Button1(box), Qt::LeftButton);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(result, QStringLiteral("確定"));
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(box->tmrBringToFront->isActive());
}

TEST_F(MessageBox, AMultiLineMessageIsLeftAligned)
{
    TFrameMessageBox *box = ShowMessageBoxOverlay(nullptr, QStringLiteral("第一行\r\n第二行"),
                                                  QStringLiteral("補充"), TMsgDlgType::mtWarning,
                                                  {QStringLiteral("確定"), QStringLiteral("取消")}, nullptr);
    EXPECT_TRUE(box->lblCaption->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(box->lblMsg->isVisible());
    EXPECT_EQ(box->lblType->text(), QStringLiteral("警告"));
    // Two buttons split the 320 into 160 each. The non-empty second text shows lblMsg, whose
    // height joins the panel's.
    EXPECT_EQ(box->btnButton1->width(), 160);
    EXPECT_EQ(box->btnButton2->width(), 160);
    EXPECT_TRUE(box->pnlButtonDevide->isVisible());
    EXPECT_EQ(box->pnlMessageBox->height(), 80 + box->lblCaption->height() + box->lblMsg->height());
}

TEST_F(MessageBox, EnterMovesToTheSecondInputAndThenConfirmsWithTheFirstButton)
{
    QString result;
    QStringList texts;
    // As used here, the later arguments give a title that replaces the kind's own, two input rows,
    // and a callback that receives the input texts.
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        nullptr, QString(), QString(), TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")},
        [&](TFrameMessageBox *b) { result = b->ModalResult; }, nullptr, QStringLiteral("登入"), {}, nullptr,
        2,
        [&](TFrameMessageBox *, const QString &, const QStringList &edits, const QString &) {
            texts = edits;
        });
    EXPECT_EQ(box->lblType->text(), QStringLiteral("登入"));
    EXPECT_TRUE(box->pnlInput1->isVisible());
    EXPECT_TRUE(box->pnlInput2->isVisible());
    // With no caption or message, the height is 80 for the bars plus 60 for each of the two
    // inputs.
    EXPECT_EQ(box->pnlMessageBox->height(), 80 + 120);
    box->edtInput1->setText(QStringLiteral("amy"));
    box->edtInput1->setFocus();
    // Return in the first input moves the keyboard to the second without closing the box. Keypad
    // Enter in the last input then confirms as the first button, passing both texts in order.
    QTest::keyClick(box->edtInput1, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->edtInput2->hasFocus(); }, 2000));
    EXPECT_TRUE(box->IsOpen());
    box->edtInput2->setText(QStringLiteral("pw"));
    QTest::keyClick(box->edtInput2, Qt::Key_Enter);
    EXPECT_EQ(result, QStringLiteral("確定"));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("amy"), QStringLiteral("pw")}));
    EXPECT_FALSE(box->IsOpen());
}

TEST_F(MessageBox, ABoxWithoutATitleHasNoTitleRow)
{
    // A prompt whose first line is its caption (no title): the caption sits at the top of the panel.
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        nullptr, QStringLiteral("您好，需要輸入您的TavrelMail帳號做驗證"),
        QStringLiteral("請確認目前使用的網路是Tavrel內部網路"), TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")}, nullptr, nullptr, QString(), {}, nullptr, 2);
    EXPECT_TRUE(box->lblType->text().isEmpty());
    // With no title the title row is hidden and the content starts at the panel's top. The caption
    // sits at y 0, and the bars count 40 instead of 80.
    EXPECT_TRUE(box->pnlTop->isHidden());
    EXPECT_EQ(box->pnlContent->y(), 0);
    EXPECT_EQ(box->lblCaption->mapTo(box->pnlMessageBox, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(box->pnlMessageBox->height(), 40 + box->lblCaption->height() + box->lblMsg->height() + 120);
    box->btnButton2->click();

    // The same box shown again with a title gets its title row back.
    TFrameMessageBox *titled =
        ShowMessageBoxOverlay(nullptr, QString(), QString(), TMsgDlgType::mtCustom,
                              {QStringLiteral("確定"), QStringLiteral("取消")}, nullptr, nullptr,
                              QStringLiteral("登入"), {}, nullptr, 2);
    // The closed box is reused, and its 40-high title row returns, so the content starts at y 40.
    EXPECT_EQ(titled, box);
    EXPECT_TRUE(titled->pnlTop->isVisible());
    EXPECT_EQ(titled->pnlContent->y(), 40);
    EXPECT_EQ(titled->pnlMessageBox->height(), 80 + 120);
    titled->btnButton2->click();
}

TEST_F(MessageBox, AReusedBoxStartsWithCleanInputRows)
{
    TFrameMessageBox *box = ShowMessageBoxOverlay(nullptr, QString(), QString(), TMsgDlgType::mtCustom,
                                                  {QStringLiteral("確定"), QStringLiteral("取消")}, nullptr,
                                                  nullptr, QStringLiteral("ERP"), {}, nullptr, 2);
    // Leaves every kind of per-show state on the input rows: caption, tag, password echo, text,
    // placeholder and a hidden step button.
    box->pnlInput1->SetCaption(QStringLiteral("帳號"));
    box->pnlInput1->Tag = 3;
    box->edtInput2->setEchoMode(QLineEdit::Password);
    box->edtInput2->setText(QStringLiteral("secret"));
    box->edtInput2->setPlaceholderText(QStringLiteral("密碼"));
    box->btnDec1->setVisible(false);
    QTest::mouseClick(box->btnButton2, Qt::LeftButton);
    ASSERT_FALSE(box->IsOpen());

    TFrameMessageBox *again =
        ShowMessageBoxOverlay(nullptr, QString(), QString(), TMsgDlgType::mtCustom, {QStringLiteral("確定")},
                              nullptr, nullptr, QStringLiteral("名稱"), {}, nullptr, 2);
    // Reusing the box resets all of that state, so one prompt's password text or echo mode does
    // not carry into the next.
    EXPECT_EQ(again, box);
    EXPECT_EQ(box->edtInput2->echoMode(), QLineEdit::Normal);
    EXPECT_NE(box->edtInput2->text(), QStringLiteral("secret"));
    EXPECT_TRUE(box->edtInput2->placeholderText().isEmpty());
    EXPECT_EQ(box->pnlInput1->Tag, 0);
    EXPECT_TRUE(box->pnlInput1->Caption().isEmpty());
    EXPECT_FALSE(box->btnDec1->isHidden());
}

TEST_F(MessageBox, ASecondBoxStacksOverTheFirstWhichComesBackWhenItCloses)
{
    TFrameMessageBox *first =
        ShowMessageBoxOverlay(nullptr, QStringLiteral("一"), QString(), TMsgDlgType::mtConfirmation,
                              {QStringLiteral("確定")}, nullptr);
    TFrameMessageBox *second =
        ShowMessageBoxOverlay(nullptr, QStringLiteral("二"), QString(), TMsgDlgType::mtConfirmation,
                              {QStringLiteral("確定")}, nullptr);
    // The first box is still open, so a second object is taken. It becomes current and covers the
    // window's centre, while the covered box pauses its bring-to-front timer.
    EXPECT_NE(first, second);
    EXPECT_EQ(CurrentMessageBox(), second);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_FALSE(first->tmrBringToFront->isActive());
    const QPoint centre = window->rect().center();
    EXPECT_TRUE(second->isAncestorOf(window->childAt(centre)) || window->childAt(centre) == second);

    // Closing the top box gives the front back to the box below and restarts its timer.
    QTest::mouseClick(second->btnButton1, Qt::LeftButton);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(first->tmrBringToFront->isActive());
    EXPECT_TRUE(first->isAncestorOf(window->childAt(centre)) || window->childAt(centre) == first);

    // both closed: the next show reuses the first free box
    QTest::mouseClick(first->btnButton1, Qt::LeftButton);
    EXPECT_EQ(ShowMessageBoxOverlay(nullptr, QStringLiteral("三"), QString(), TMsgDlgType::mtConfirmation,
                                    {QStringLiteral("確定")}, nullptr),
              MessageBoxList().first());
}

TEST_F(MessageBox, ABoxShownAgainFromItsOwnCallbackIsReusedAndKeepsTheResultsApart)
{
    QStringList exResults;
    int shows = 0;
    std::function<void()> ask;
    // ask is captured by reference so the result callback can show the box again. shows is copied
    // into n at each show, which tags every input-callback result with the show that made it.
    ask = [&] {
        ++shows;
        ShowMessageBoxOverlay(
            nullptr, QString(), QString(), TMsgDlgType::mtCustom,
            {QStringLiteral("確定"), QStringLiteral("取消")},
            [&](TFrameMessageBox *b) {
                // Only the first confirmation asks again, so the chain stops at two shows.
                if (b->ModalResult == QStringLiteral("確定") && shows < 2)
                    ask();
            },
            nullptr, QStringLiteral("再問"), {QStringLiteral("ok"), QStringLiteral("cancel")}, nullptr, 1,
            [&, n = shows](TFrameMessageBox *, const QString &result, const QStringList &,
                           const QString &name) { exResults.append(QString::number(n) + result + name); });
    };
    ask();
    TFrameMessageBox *box = CurrentMessageBox();
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    // The box is already closed when its result callback runs, so the second show reuses the same
    // object.
    EXPECT_EQ(CurrentMessageBox(), box);
    EXPECT_TRUE(box->IsOpen());
    // Each result carries the name paired with its button by position: 確定 with ok, 取消 with cancel.
    EXPECT_EQ(exResults, QStringList{QStringLiteral("1確定ok")});
    QTest::mouseClick(box->btnButton2, Qt::LeftButton);
    EXPECT_EQ(exResults, (QStringList{QStringLiteral("1確定ok"), QStringLiteral("2取消cancel")}));
    EXPECT_FALSE(box->IsOpen());
}

TEST_F(MessageBox, CanModalResultMayKeepTheBoxOpen)
{
    int results = 0;
    bool allow = false;
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        nullptr, QStringLiteral("?"), QString(), TMsgDlgType::mtConfirmation,
        {QStringLiteral("確定"), QStringLiteral("取消")}, [&](TFrameMessageBox *) { ++results; }, nullptr,
        QString(), {},
        [&](TFrameMessageBox *, const QString &, bool &canClose, const QString &) { canClose = allow; });
    // While canClose is left false, the press keeps the box open and the result callback is not
    // called.
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_EQ(results, 0);
    allow = true;
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(results, 1);
}

TEST_F(MessageBox, ACoveredFrameIsTheOneAsHighAsTheWindow)
{
    auto *page = new QWidget(window.get());
    page->setGeometry(0, 0, 500, 601);
    auto *inner = new QWidget(page);
    inner->setGeometry(10, 10, 200, 200);
    auto *side = new QWidget(window.get());
    side->setGeometry(500, 100, 300, 300);
    // A widget inside page maps to page, which is as tall as the window. side, a shorter child of
    // the window, maps to itself. The window and null map to the window.
    EXPECT_EQ(TFrameMessageBox::CoveredParent(inner), page);
    EXPECT_EQ(TFrameMessageBox::CoveredParent(page), page);
    EXPECT_EQ(TFrameMessageBox::CoveredParent(side), side);
    EXPECT_EQ(TFrameMessageBox::CoveredParent(window.get()), window.get());
    EXPECT_EQ(TFrameMessageBox::CoveredParent(nullptr), window.get());
    TFrameMessageBox *box = ShowMessageBoxOverlay(inner, QStringLiteral("x"), QString(), TMsgDlgType::mtError,
                                                  {QStringLiteral("確定")}, nullptr);
    // A box opened from inner therefore covers page only.
    EXPECT_EQ(box->parentWidget(), page);
    EXPECT_EQ(box->geometry(), page->rect());
}

TEST_F(MessageBox, StepButtonsChangeTheNumberAndEnableDecrementAboveOne)
{
    TFrameMessageBox *box =
        ShowMessageBoxOverlay(nullptr, QString(), QString(), TMsgDlgType::mtCustom, {QStringLiteral("確定")},
                              nullptr, nullptr, QStringLiteral("份數"), {}, nullptr, 1);
    EXPECT_EQ(box->edtInput1->text(), QStringLiteral("2"));
    EXPECT_FALSE(box->btnDec1->isEnabled());
    // Each step rewrites the text and updates the decrement button: 3 enables it, and two
    // decrements back to 1 disable it again.
    QTest::mouseClick(box->btnInc1, Qt::LeftButton);
    EXPECT_EQ(box->edtInput1->text(), QStringLiteral("3"));
    EXPECT_TRUE(box->btnDec1->isEnabled());
    QTest::mouseClick(box->btnDec1, Qt::LeftButton);
    QTest::mouseClick(box->btnDec1, Qt::LeftButton);
    EXPECT_EQ(box->edtInput1->text(), QStringLiteral("1"));
    EXPECT_FALSE(box->btnDec1->isEnabled());
}
