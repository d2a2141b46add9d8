/*
 * Drives TFrameTalkMsgContent through LoadContactMessage and checks its geometry, its labels and
 * what clicking them does. The Bubble fixture registers a main window and routes http, https,
 * mailto and file addresses to a UrlCatcher rather than the desktop. It hands every bubble one
 * TBubbleActions whose callbacks tests set to record and answer account checks, attachment
 * lookups, program launches and rating uploads. ERP state lives in ProcessValues, so it is cleared
 * before and after each test. Results made on other threads are read under a mutex or atomics and
 * awaited with retrying checks; a last test checks the time separator's format and centring.
 */
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgRules.h"
#include "conversation/TalkMsgTimeFrame.h"
#include "core/ProcessValues.h"
#include "tests/conversation/Printers.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxFrame.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace kovamind;

// Receives the addresses handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds the addresses in the order they were handed over, so a test can tell which click
    // opened which.
    QList<QUrl> opened;
public Q_SLOTS:
    // Named open because setUrlHandler is given this slot by its name as a string.
    void open(const QUrl &url) { opened.append(url); }
};

namespace {

// Three sources separated by six dollar signs: a full ERP entry, a file name and a short ERP
// entry; the two ERP entries become links only while ERPInstalled is set.
const QString kERPSources =
    QStringLiteral("ERP-->DOC1-->PURI07-->amy-->採購單.pdf-->1$$$$$$note.txt$$$$$$ERP-->DOC2");

class Bubble : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ERP state is process-wide, so it is cleared here and again in TearDown to keep one
        // test's sign-in from reaching another.
        ProcessValues().ERPInstalled = false;
        ProcessValues().ERPUserID.clear();
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        SetMainForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Every scheme a link could carry is captured, so clicks land in catcher and a test can
        // count them.
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    void TearDown() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // Any prompt a test left open is hidden before the window it is parented to is destroyed.
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->HideMessageBox();
        ProcessValues().ERPInstalled = false;
        ProcessValues().ERPUserID.clear();
        window.reset();
    }

    TFrameTalkMsgContent *Load(int sender, const QString &content, const QString &rich,
                               const QString &sources = QString(),
                               const QString &email = QStringLiteral("amy@kovamind.tw"), int width = 600)
    {
        const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
        auto *bubble = new TFrameTalkMsgContent(window.get());
        // All bubbles share the fixture's actions, so a callback a test sets on actions is the one
        // each bubble calls.
        bubble->SetBubbleActions(actions);
        bubble->setFixedWidth(width);
        // An answer (sender non-zero) gets the long message id and the user's own message "1"; the
        // font and time are fixed so geometry and SendTime compare exactly.
        bubble->LoadContactMessage(3, sender, email,
                                   sender ? QStringLiteral("20260508154612345") : QStringLiteral("1"),
                                   content, sources, QStringLiteral("Noto Sans CJK TC,14"), rich,
                                   QDateTime(QDate(2026, 5, 8), QTime(15, 46, 12)), width,
                                   skin.imgKovamindIconList.Picture(0), skin.imgKovamindIconList.Picture(1));
        bubble->show();
        return bubble;
    }

    static QList<TContentLabel *> Labels(TFrameTalkMsgContent *b)
    {
        return b->btnContent->findChildren<TContentLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }
    static QList<TFeedbackButton *> Buttons(TFrameTalkMsgContent *b)
    {
        return b->btnContent->findChildren<TFeedbackButton *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Empty when there is no hint or it is hidden, so a wait for a given text cannot pass on a
    // hint already gone.
    static QString HintText()
    {
        TFrameHint *hint = TFrameHint::Current();
        return hint && hint->isVisible() ? hint->lblHint->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    // Passed to every bubble through SetBubbleActions; tests fill in its callbacks.
    std::shared_ptr<TBubbleActions> actions = std::make_shared<TBubbleActions>();
    UrlCatcher catcher;
};

} // namespace

TEST_F(Bubble, OwnMessageSitsOnTheRightWithOneLabelAndNoRatingButtons)
{
    const QString text = QStringLiteral("請問採購單要怎麼建立？<b>不是粗體</b>");
    // The user's own message (sender 0) keeps its markup as literal text and gets no rating
    // buttons, even with ERP sources given.
    TFrameTalkMsgContent *b = Load(0, text, QString(), kERPSources);
    // At width 600 the 45-pixel head sits 8 from the right, at x 547, and the content ends 8
    // further left, at 539.
    EXPECT_EQ(b->imgHead->geometry(), QRect(600 - 45 - 8, 4, 45, 45));
    EXPECT_EQ(b->btnContent->geometry().x() + b->btnContent->width(), 600 - 45 - 8 - 8);
    EXPECT_EQ(b->btnContent->y(), 12);
    EXPECT_TRUE(Buttons(b).isEmpty());
    const QList<TContentLabel *> labels = Labels(b);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->Caption, text);
    EXPECT_EQ(labels[0]->PlainText(), text); // shown exactly as typed
    EXPECT_EQ(labels[0]->pos(), QPoint(10, 12));
    // The content is the label's width with 10 pixels on each side.
    EXPECT_EQ(b->btnContent->width(), 10 + labels[0]->width() + 10);
    EXPECT_EQ(b->btnContent->Material, &KMCommonSkinMaterialDataModule().bdmTalkMsg_Content_MyTextMsg);
    // The frame is the taller of the head area (4 + 45 = 49) and 12 plus the content, then 8 more
    // below.
    EXPECT_EQ(b->height(), std::max(49, 12 + b->btnContent->height()) + 8);
    EXPECT_EQ(b->FMessageItem->Sender_UserId, 0);
    EXPECT_EQ(b->FMessageItem->TalkWindow, 3);
    EXPECT_EQ(FromSendTime(b->FMessageItem->SendTime), QDateTime(QDate(2026, 5, 8), QTime(15, 46, 12)));
}

// The user's own picture may arrive after messages are shown (kept ones restored at start): the
// user's messages take it, the assistant's keep their head.
TEST_F(Bubble, TheUsersLatePictureReplacesOnlyTheHeadsOfTheUsersMessages)
{
    TFrameTalkMsgContent *question = Load(0, QStringLiteral("問題"), QString());
    TFrameTalkMsgContent *answer = Load(1, QStringLiteral("回答"), QString());
    const QImage answerHead = answer->imgHead->pixmap().toImage();
    QPixmap picture(64, 64);
    picture.fill(QColor(0x12, 0x34, 0x56));

    // Both bubbles are offered the picture; only the sender-0 bubble takes it.
    question->ShowSelfHead(picture);
    answer->ShowSelfHead(picture);
    // The round head keeps the picture's colour in its middle.
    const QImage head = question->imgHead->pixmap().toImage();
    // Only the middle pixel is checked, since the head is drawn round and its corners are not the
    // picture.
    EXPECT_EQ(head.pixelColor(head.width() / 2, head.height() / 2), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(answer->imgHead->pixmap().toImage(), answerHead);
    question->ShowSelfHead(QPixmap()); // nothing to show: the head stays
    EXPECT_EQ(question->imgHead->pixmap().toImage(), head);
}

TEST_F(Bubble, AnswerSitsOnTheLeftWithRatingButtonsUnderItsLines)
{
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("沒有連結的回答"), QString());
    EXPECT_EQ(b->imgHead->geometry(), QRect(8, 4, 45, 45));
    // Mirror of the user's layout: the head at 8 and the content at 8 + 45 + 8 = 61.
    EXPECT_EQ(b->btnContent->x(), 8 + 45 + 8);
    EXPECT_EQ(b->btnContent->Material, &KMCommonSkinMaterialDataModule().bdmTalkMsg_Content_YourTextMsg);
    const QList<TContentLabel *> labels = Labels(b);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->pos(), QPoint(16, 12));
    const QList<TFeedbackButton *> buttons = Buttons(b);
    ASSERT_EQ(buttons.size(), 2);
    // The buttons sit under the last label: 12 plus its height, less 8 of overlap, plus 2 and 9; a
    // 30-pixel label gives y 45 and buttons at 51.
    const int y = qRound(12 + labels[0]->height() - 8 + 2 + 9.0);
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("Like"));
    EXPECT_EQ(buttons[0]->geometry(), QRect(18, y + 6, 24, 20));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("有幫助"));
    EXPECT_EQ(buttons[1]->objectName(), QStringLiteral("Dislike"));
    EXPECT_EQ(buttons[1]->geometry(), QRect(45, y + 6, 24, 20));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("回應有誤"));
    // Each rating button carries the sender's e-mail and the message id, the values a rating
    // upload sends.
    EXPECT_EQ(buttons[0]->Detail, QStringLiteral("amy@kovamind.tw"));
    EXPECT_EQ(buttons[0]->Detail1, QStringLiteral("20260508154612345"));
    // The content closes 22 + 10 below y, leaving 6 pixels under the 20-pixel buttons placed at y
    // + 6.
    EXPECT_EQ(b->btnContent->height(), y + 22 + 10);
    EXPECT_GE(b->btnContent->width(), 16 + 54 + 10);
}

// The page narrowed or widened: the bubble is laid out again for the new width, its long line
// wrapping anew, a question's head staying at the right edge, and a rating shown staying shown.
TEST_F(Bubble, ALayoutForAnotherWidthWrapsTheLinesAnewAndKeepsTheRating)
{
    const QString line = QStringLiteral(
        "採購單金額超過五十萬元時，須先經部門主管簽核，再送財務部門覆核，最後由總經理核准後方可下單。");
    TFrameTalkMsgContent *answer = Load(1, line, QString());
    TFrameTalkMsgContent *question = Load(0, line, QString());
    for (TFrameTalkMsgContent *b : {answer, question}) {
        // The fixed width set by Load is lifted so Relayout can give the bubble a new one.
        b->setMinimumWidth(0);
        b->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    ASSERT_EQ(Labels(answer).size(), 1);
    const int oneWideLine = Labels(answer)[0]->height();
    QList<TFeedbackButton *> buttons = Buttons(answer);
    ASSERT_EQ(buttons.size(), 2);
    // Rated "有幫助", as a rating shown on the buttons leaves them.
    for (TFeedbackButton *button : buttons) {
        button->setCheckable(true);
        button->setChecked(button->objectName() == QStringLiteral("Like"));
    }

    answer->Relayout(300);
    question->Relayout(300);
    // Pending deferred deletions are run so only the children of the new layout remain to be
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(answer->width(), 300);
    const QList<TContentLabel *> labels = Labels(answer);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->PlainText(), line);
    EXPECT_TRUE(labels[0]->isVisible());
    EXPECT_GT(labels[0]->height(), oneWideLine); // more lines
    EXPECT_LE(answer->btnContent->geometry().right(), 300);
    EXPECT_GE(answer->height(), answer->btnContent->geometry().bottom());
    buttons = Buttons(answer);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isCheckable());
    EXPECT_FALSE(buttons[1]->isChecked());
    // The question's head moves to 300 − 45 − 8 = 247 and its content now ends at 239.
    EXPECT_EQ(question->imgHead->geometry(), QRect(300 - 45 - 8, 4, 45, 45));
    EXPECT_EQ(question->btnContent->geometry().right() + 1, 300 - 45 - 8 - 8);
    EXPECT_GT(question->btnContent->geometry().left(), 0);
}

TEST_F(Bubble, OneLabelPerNonEmptyHtmlLineWithLinksInBlue)
{
    // Blank lines give no label while each list line keeps one, so four labels come out: the
    // heading, the two steps and the manual line.
    const QString md = QStringLiteral("步驟如下：\n\n\n1. 開啟**採購**作業\n2. 送出簽核\n\n"
                                      "手冊：[A&B 手冊](https://erp.example/m?a=1&b=2)");
    TFrameTalkMsgContent *b = Load(1, md, md);
    const QList<TContentLabel *> labels = Labels(b);
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[1]->PlainText(), QStringLiteral("1. 開啟採購作業"));
    // Caption shows the ampersand unescaped and the emphasis gone, while LinkTarget keeps the
    // address with its query whole.
    EXPECT_EQ(labels[3]->Caption, QStringLiteral("手冊：A&B 手冊"));
    EXPECT_EQ(labels[3]->LinkTarget, QStringLiteral("https://erp.example/m?a=1&b=2"));
    EXPECT_EQ(labels[3]->toolTip(), PlainToolTip(QStringLiteral("https://erp.example/m?a=1&b=2")));
    EXPECT_EQ(labels[3]->CurrentColor(), KMCommonSkinMaterialDataModule().lblHyperLinkMaterial.TextColor);
    EXPECT_EQ(labels[0]->CurrentColor(),
              KMCommonSkinMaterialDataModule().ldmTalkMsg_Content_Default.TextColor);
    EXPECT_TRUE(labels[0]->toolTip().isEmpty());
    // ContentItems holds the shown text per line, so index 3 is the link line's caption.
    EXPECT_EQ(b->FMessageItem->ContentItems.at(3), QStringLiteral("手冊：A&B 手冊"));
    // Each label overlaps the one above by 8 and is spaced 2 + 2 below it, so it starts height − 4
    // lower; a 30-pixel label puts the next 26 below.
    for (int i = 1; i < labels.size(); ++i)
        EXPECT_EQ(labels[i]->y(), labels[i - 1]->y() + labels[i - 1]->height() - 8 + 2 + 2);
}

TEST_F(Bubble, AFileLineAddsTwoPixelsOnly)
{
    const QString md = QStringLiteral("說明 https://a.example");
    const QString withFile = md + QStringLiteral("\n\n[Msg_File]");
    TFrameTalkMsgContent *plain = Load(1, md, md);
    TFrameTalkMsgContent *file = Load(1, withFile, withFile);
    // The file marker counts as a second content item but gets no label; it only adds 2 pixels to
    // the content and to the frame.
    EXPECT_EQ(file->FMessageItem->ContentItems.size(), 2);
    EXPECT_EQ(Labels(file).size(), 1);
    EXPECT_EQ(file->btnContent->height(), plain->btnContent->height() + 2);
    EXPECT_EQ(file->height(), plain->height() + 2);
}

TEST_F(Bubble, TheFrameIsNeverLowerThan57)
{
    // With only a file marker the frame is exactly the head area and margin, 4 + 45 + 8 = 57; any
    // text only makes it taller.
    EXPECT_EQ(Load(0, QString(), QStringLiteral("[Msg_File]"))->height(), 4 + 45 + 8);
    EXPECT_GE(Load(0, QStringLiteral("好"), QString())->height(), 57);
    EXPECT_GE(Load(0, QString(), QString())->height(), 57);
}

TEST_F(Bubble, ERPLinksOnlyWithTheERPClient)
{
    TFrameTalkMsgContent *without = Load(1, QStringLiteral("答"), QString(), kERPSources);
    EXPECT_EQ(Labels(without).size(), 1);

    // Sources give links only once ERPInstalled is set; with it set but no sources there is still
    // just the answer's label.
    ProcessValues().ERPInstalled = true;
    EXPECT_EQ(Labels(Load(1, QStringLiteral("答"), QString(), QString())).size(), 1);
    TFrameTalkMsgContent *with = Load(1, QStringLiteral("答"), QString(), kERPSources);
    const QList<TContentLabel *> labels = Labels(with);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1]->Caption, QStringLiteral("點我開啟作業連結"));
    // TagString is the source entry the link opens; the first link's tooltip is the entry's file
    // name and the second's, which has none, the entry itself.
    EXPECT_EQ(labels[1]->TagString, QStringLiteral("ERP-->DOC1-->PURI07-->amy-->採購單.pdf-->1"));
    EXPECT_EQ(labels[1]->toolTip(), QStringLiteral("採購單.pdf"));
    EXPECT_EQ(labels[2]->toolTip(), QStringLiteral("ERP-->DOC2"));
    EXPECT_EQ(labels[2]->CurrentColor(), KMCommonSkinMaterialDataModule().lblHyperLinkMaterial.TextColor);
    EXPECT_GT(Buttons(with)[0]->y(), labels[2]->y());
    // Each of the two links adds its height less 8, plus 2, to the frame.
    EXPECT_EQ(with->height(), without->height() + 2 * (labels[1]->height() - 8 + 2));
}

TEST_F(Bubble, APictureLineWithoutAFileShowsThePlaceholderWithinTheNarrowWidth)
{
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("[Msg_Image]"), QStringLiteral("[Msg_Image]"));
    EXPECT_TRUE(Labels(b).isEmpty());
    QList<QLabel *> pictures = b->btnContent->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // The placeholder is the only direct QLabel child, as the picture line makes no TContentLabel.
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0]->pos(), QPoint(15, 12));
    EXPECT_LE(pictures[0]->width(), 120);
    // The content controls are the picture plus the two rating buttons, three in all.
    EXPECT_EQ(b->FContentControlList.size(), 3); // the picture and the two buttons
}

TEST_F(Bubble, ClickingATextLineCopiesWhatItShows)
{
    const QString md = QStringLiteral("料號 **A-100** 已停產");
    TFrameTalkMsgContent *b = Load(1, md, md);
    // The copied text is the shown text with the Markdown emphasis dropped, and the hint quotes it
    // in brackets.
    QTest::mouseClick(Labels(b)[0], Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("料號 A-100 已停產"));
    EXPECT_EQ(HintText(), QStringLiteral("[ 料號 A-100 已停產 ]已複製到剪貼簿"));
}

TEST_F(Bubble, OnlyWebAndMailLinksAreOpened)
{
    // A click opens only the label's Markdown link: the https and mailto links reach catcher, the
    // file link does not, and the bare addresses after them are never opened.
    const QString md = QStringLiteral("[手冊](https://erp.example/m?a=1&b=2)\n\n"
                                      "[清單](file:///etc/passwd) 見 http://x.example\n\n"
                                      "寄信 [客服](mailto:help@kovamind.tw) http://y.example");
    TFrameTalkMsgContent *b = Load(1, md, md);
    const QList<TContentLabel *> labels = Labels(b);
    ASSERT_EQ(labels.size(), 3);
    for (TContentLabel *label : labels)
        QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://erp.example/m?a=1&b=2")));
    EXPECT_EQ(catcher.opened[1].scheme(), QStringLiteral("mailto"));
}

TEST_F(Bubble, ERPLinkBeforeSignInAsksForTheAccountAndSignsInOnlyOnAcceptance)
{
    ProcessValues().ERPInstalled = true;
    std::mutex launchedMutex; // the program is opened on its own thread
    std::vector<TExecWorkRequest> launched;
    auto launchedCopy = [&] {
        std::lock_guard<std::mutex> lock(launchedMutex);
        return launched;
    };
    std::atomic<int> answer{-99}; // read by the account check's thread
    // Reports the check as run with whatever answer holds; -99 is a negative value the prompt must
    // take as a refusal.
    actions->CheckUserAndDevice = [&](const QString &, const QString &) {
        return TCheckUserResult{true, {}, answer.load()};
    };
    // The lookup finds a first row; its last two fields reappear in the launch condition checked
    // at the end.
    actions->GetAttachInfo = [](const QString &, const QString &) {
        TAttachLookup l;
        l.Status = TAttachLookup::TStatus::Found;
        l.FirstRow = {QStringLiteral("PURI07"), QStringLiteral("KOVA"), QString(), QStringLiteral("TC001"),
                      QStringLiteral("330A")};
        return l;
    };
    actions->ExecWork = [&](const TExecWorkRequest &r) {
        std::lock_guard<std::mutex> lock(launchedMutex);
        launched.push_back(r);
        return TExecWorkResult{};
    };
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("答"), QString(), kERPSources);
    // Label 1 is the first ERP link, just after the answer line.
    TContentLabel *erp = Labels(b)[1];

    // No ERPUserID is set yet, so the click opens the sign-in prompt instead of launching
    // anything.
    QTest::mouseClick(erp, Qt::LeftButton);
    TFrameMessageBox *box = CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(box->parentWidget(), window.get());
    EXPECT_EQ(box->lblType->text(), QStringLiteral("必須先做ERP認證，才可以點選開啟"));
    EXPECT_EQ(box->pnlInput1->Caption(), QStringLiteral("帳號"));
    EXPECT_EQ(box->pnlInput2->Caption(), QStringLiteral("密碼"));
    EXPECT_EQ(box->edtInput1->placeholderText(), QStringLiteral("不可空白"));
    EXPECT_EQ(box->edtInput2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(box->edtInput2->text().isEmpty());
    EXPECT_TRUE(box->btnDec1->isHidden() && box->btnInc2->isHidden());
    EXPECT_TRUE(launchedCopy().empty());

    // empty account: hint and a new prompt
    box->edtInput1->setText(QStringLiteral("  "));
    // An account of spaces only is refused before any check runs, with a hint and a fresh prompt.
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    EXPECT_EQ(HintText(), QStringLiteral("帳號不可空白，請重新輸入"));
    ASSERT_TRUE(CurrentMessageBox()->IsOpen());

    // refused (an unknown negative answer): hint, prompt again with the account kept
    box = CurrentMessageBox();
    // The padded account is trimmed: the prompt that comes back shows it without spaces and with
    // the password cleared.
    box->edtInput1->setText(QStringLiteral(" amy "));
    box->edtInput2->setText(QStringLiteral("secret"));
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    // checked on its own thread: the answer arrives a moment later
    QTRY_COMPARE(HintText(), QStringLiteral("帳密驗證有問題"));
    EXPECT_TRUE(ProcessValues().ERPUserID.isEmpty());
    QTRY_VERIFY(CurrentMessageBox()->IsOpen());
    box = CurrentMessageBox();
    EXPECT_EQ(box->edtInput1->text(), QStringLiteral("amy"));
    EXPECT_TRUE(box->edtInput2->text().isEmpty());
    EXPECT_EQ(box->edtInput2->echoMode(), QLineEdit::Password);

    // accepted: signed in, nothing opened yet
    answer = 0;
    box->edtInput2->setText(QStringLiteral("secret"));
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    QTRY_COMPARE(ProcessValues().ERPUserID, QStringLiteral("amy"));
    // No override cursor is left behind once the check has finished.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_TRUE(launchedCopy().empty());

    // the next click opens the program, off the UI thread, the link waiting disabled meanwhile
    QTest::mouseClick(erp, Qt::LeftButton);
    QTRY_VERIFY(erp->isEnabled());
    const std::vector<TExecWorkRequest> opened = launchedCopy();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].ERPUserID, QStringLiteral("amy"));
    // The condition pairs the looked-up row's column and number.
    EXPECT_EQ(opened[0].Condition, QStringLiteral("(PURTC.TC001=N'330A')"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Bubble, ACancelledOrBrokenERPSignInEndsThePrompt)
{
    ProcessValues().ERPInstalled = true;
    // A failed check carrying an error text counts as a broken sign-in, not a refusal.
    actions->CheckUserAndDevice = [](const QString &, const QString &) {
        return TCheckUserResult{false, QStringLiteral("Class not registered"), 0};
    };
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("答"), QString(), kERPSources);
    QTest::mouseClick(Labels(b)[1], Qt::LeftButton);
    // Cancelling closes the prompt without any check being run.
    QTest::mouseClick(CurrentMessageBox()->btnButton2, Qt::LeftButton);
    EXPECT_FALSE(CurrentMessageBox()->IsOpen());

    QTest::mouseClick(Labels(b)[1], Qt::LeftButton);
    TFrameMessageBox *box = CurrentMessageBox();
    box->edtInput1->setText(QStringLiteral("amy"));
    box->edtInput2->setText(QStringLiteral("pw"));
    QTest::mouseClick(box->btnButton1, Qt::LeftButton);
    // A broken check closes the prompt with a retry-later hint instead of prompting again, and
    // leaves no one signed in.
    QTRY_COMPARE(HintText(), QStringLiteral("系統驗證過程有問題，請稍後再試試"));
    EXPECT_FALSE(box->IsOpen());
    EXPECT_TRUE(ProcessValues().ERPUserID.isEmpty());
}

TEST_F(Bubble, RatingIsSentOnItsOwnThreadAndAnsweredWithAHint)
{
    std::mutex m;
    QStringList sent;
    std::atomic<bool> offUIThread{true};
    std::atomic<int> outcome{1}; // 1 success, 0 failure, -1 throws
    QThread *ui = QThread::currentThread();
    actions->UpdateConversation = [&](const QString &email, const QString &id, const QString &feedback,
                                      QString &msg) {
        // Notes any upload run on the UI thread; the later expectation needs every one off it.
        if (QThread::currentThread() == ui)
            offUIThread = false;
        {
            std::lock_guard<std::mutex> lock(m);
            sent.append(email + QLatin1Char('|') + id + QLatin1Char('|') + feedback);
        }
        // msg is filled on every outcome so the failure hint can quote it.
        msg = QStringLiteral("server text");
        if (outcome == -1)
            throw std::runtime_error("socket closed");
        // True gives the thanks hint; false gives the failure hint with msg appended in brackets.
        return outcome == 1;
    };
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("答"), QString());
    QTest::mouseClick(Buttons(b)[0], Qt::LeftButton);
    // The hint appears only after the upload thread returns, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([] { return HintText() == QStringLiteral("謝謝您的回饋"); }, 5000));
    outcome = 0;
    QTest::mouseClick(Buttons(b)[1], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return HintText() == QStringLiteral("抱歉，暫時無法留下回饋資料(server text)"); }, 5000))
        << HintText().toStdString();
    {
        std::lock_guard<std::mutex> lock(m);
        // Like sends 1 and Dislike 0, each with the sender's e-mail and the message id.
        EXPECT_EQ(sent, (QStringList{QStringLiteral("amy@kovamind.tw|20260508154612345|1"),
                                     QStringLiteral("amy@kovamind.tw|20260508154612345|0")}));
    }
    EXPECT_TRUE(offUIThread);

    outcome = -1;
    // A different hint is shown first, so the wait below can only pass on the new failure hint.
    ShowHintOnMainForm(nullptr, QStringLiteral("reset"), 100);
    QTest::mouseClick(Buttons(b)[0], Qt::LeftButton);
    // A thrown exception's message is quoted in the failure hint in place of msg.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return HintText() == QStringLiteral("抱歉，暫時無法留下回饋資料(socket closed)"); }, 5000))
        << HintText().toStdString();
}

TEST_F(Bubble, RatingWithoutAnEMailSendsNothing)
{
    std::atomic<int> calls{0};
    actions->UpdateConversation = [&](const QString &, const QString &, const QString &, QString &) {
        ++calls;
        return true;
    };
    // An empty e-mail: the two buttons still show, but clicking them must send nothing.
    TFrameTalkMsgContent *anonymous = Load(1, QStringLiteral("答"), QString(), QString(), QString());
    ASSERT_EQ(Buttons(anonymous).size(), 2);
    ShowHintOnMainForm(nullptr, QStringLiteral("before"), 100);
    QTest::mouseClick(Buttons(anonymous)[0], Qt::LeftButton);
    QTest::mouseClick(Buttons(anonymous)[1], Qt::LeftButton);
    // a signed-in bubble's rating after them is answered; the anonymous clicks never were sent
    TFrameTalkMsgContent *signedIn = Load(1, QStringLiteral("答"), QString());
    QTest::mouseClick(Buttons(signedIn)[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return HintText() == QStringLiteral("謝謝您的回饋"); }, 5000));
    // One call only: the signed-in bubble's click is the only one that reached UpdateConversation.
    EXPECT_EQ(calls.load(), 1);
}

TEST(TimeSeparator, ShowsHoursMinutesAndSecondsCentred)
{
    TFrameTalkMsgTime time;
    time.resize(600, 28);
    time.show();
    // Hours, minutes and seconds are each padded to two digits, so 9:05:07 shows as 09:05:07.
    time.SetTime(QDateTime(QDate(2026, 5, 8), QTime(9, 5, 7)));
    EXPECT_EQ(time.lblTime->text(), QStringLiteral("09:05:07"));
    time.SetTime(QDateTime(QDate(2026, 5, 8), QTime(23, 59, 0)));
    EXPECT_EQ(time.lblTime->text(), QStringLiteral("23:59:00"));
    // A 72 × 24 label centred in 600 starts at (600 − 72) / 2 = 264, 2 pixels down.
    EXPECT_EQ(time.lblTime->geometry(), QRect((600 - 72) / 2, 2, 72, 24));
}

#include "TalkMsgContent_test.moc"

#include "tests/common/QtTry.h"
