// A long conversation page against the sandbox: bubbles far from the view are released as the user
// scrolls with the wheel and come back with the same text when scrolled into view again, the page
// keeps its height and order throughout, and a search hit far from the view opens at its bubble.
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/HistoryView.h"
#include "conversation/KovamindCF.h"
#include "conversation/SkinControls.h"
#include "conversation/TalkMsgContentFrame.h"
#include "core/ProcessValues.h"
#include "sandbox/Sandbox.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <utility>

using namespace kovamind;

namespace {

constexpr int kWait = 20000;
constexpr int kQuestions = 150; // 300 bubbles: well over what a page keeps built
const QString kSummary = QStringLiteral("文件總結助手");

QString QuestionText(int i)
{
    return QStringLiteral("第%1個問題：採購單要由誰簽核？").arg(i);
}

// Answers with a link line and a plain line, so a rebuilt bubble has to lay out both again.
QString AnswerText(int i)
{
    return QStringLiteral("第%1個回答：依[採購辦法](https://kb.example.com/doc/%1)第三條辦理。\n\n"
                          "金額超過五十萬元由總經理核准。")
        .arg(i);
}

class MainWindowLongPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataHome_.isValid());
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
        const QString source = QStringLiteral(KOVAMIND_SOURCE_DIR);
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/app/Kovamind.defaults.ini"),
                                folder_.path() + QStringLiteral("/Kovamind.defaults.ini")));
        QString error;
        ASSERT_TRUE(box_.Start({data_.path(), 0, 0}, &error)) << error.toStdString();
        ASSERT_TRUE(box_.WriteClientFiles(folder_.path()));
        ProcessValues() = TProcessValues();
        InitialiseSiteConfiguration();
        LoadStartValues({});
        ProcessValues().ERPUserID = QStringLiteral("DS");
        ProcessValues().CompanyID = QStringLiteral("KOVA01");
    }

    void TearDown() override
    {
        window_.reset();
        ProcessValues() = TProcessValues();
        qputenv("XDG_DATA_HOME", previousDataHome_);
    }

    template <typename T> T *Find(const char *name)
    {
        return window_->findChild<T *>(QString::fromLatin1(name));
    }

    // Signs in, opens the summary assistant and fills its page with questions and answers; the page.
    int FillPage()
    {
        window_ = std::make_unique<TfrmKovamind>();
        TfrmKovamind &w = *window_;
        w.resize(1120, 760);
        w.show();
        Find<QCheckBox>("ckFilora")->setChecked(true);
        Find<QLineEdit>("edEMail")->setText(QStringLiteral("demo@kovamind.tw"));
        Find<QLineEdit>("edPassword")->setText(QStringLiteral("Demo1234"));
        QTest::mouseClick(Find<QPushButton>("btnEnableService"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w.AssistantList()->count() > 0 && w.MessageInput()->isEnabled(); }, kWait));
        QListWidgetItem *summary = nullptr;
        for (int i = 0; i < w.AssistantList()->count(); ++i)
            if (w.AssistantList()->item(i)->text() == kSummary)
                summary = w.AssistantList()->item(i);
        EXPECT_NE(summary, nullptr);
        if (!summary)
            return 0;
        const QRect itemRect = w.AssistantList()->visualItemRect(summary);
        QTest::mouseClick(w.AssistantList()->viewport(), Qt::LeftButton, {}, itemRect.center());
        const int page = summary->data(RoleTag).toInt();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.ActivePageIndex() == page; }, kWait));
        // The exchanges as the answer flow shows them, all within one minute.
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 1; i <= kQuestions; ++i) {
            w.AddContactMessage(page, 0, QStringLiteral("1"), QuestionText(i), QString(), QString(),
                                QString(), start);
            w.AddContactMessage(page, 1, QStringLiteral("20240506093000%1").arg(i, 3, 10, QLatin1Char('0')),
                                AnswerText(i), QString(), AnswerText(i), QString(), start);
            if (i % 20 == 0)
                QCoreApplication::processEvents();
        }
        w.History()->Flush();
        return page;
    }

    struct TFilledPage {
        int page = 0;
        QScrollArea *scroll = nullptr;
        TTalkMsgPageContent *content = nullptr;
    };
    // The filled page as the user sees it: at its newest bubble, the oldest released.
    TFilledPage FillPageAtItsNewest()
    {
        const int page = FillPage();
        QScrollArea *scroll = page > 0 ? Scroll(page) : nullptr;
        EXPECT_NE(scroll, nullptr);
        if (!scroll)
            return {};
        TTalkMsgPageContent *content = window_->PageContent(page);
        QScrollBar *bar = scroll->verticalScrollBar();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return bar->value() == bar->maximum() && content->ReleasedCount() > 0; }, kWait));
        return {page, scroll, content};
    }

    QScrollArea *Scroll(int page)
    {
        return window_->findChild<QScrollArea *>(
            QStringLiteral("sbClient%1").arg(page, 2, 10, QLatin1Char('0')));
    }

    // Turns the mouse wheel over the page by `notches` (positive: up, towards older bubbles).
    // Whether the scroll bar's handle colour is drawn a few pixels from its top, and from its bottom.
    static std::pair<bool, bool> BarEnds(QScrollBar *bar)
    {
        const QColor handle(0xC9, 0xD0, 0xD8);
        const QImage picture = bar->grab().toImage();
        const int x = picture.width() / 2;
        return {picture.pixelColor(x, 4) == handle, picture.pixelColor(x, picture.height() - 5) == handle};
    }

    static void Wheel(QScrollArea *scroll, int notches)
    {
        QWidget *viewport = scroll->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }

    // Every frame that reaches into the view is built and in its place, one under the other.
    static void ExpectViewBuilt(TfrmKovamind &w, int page, QScrollArea *scroll)
    {
        TTalkMsgPageContent *content = w.PageContent(page);
        const int top = scroll->verticalScrollBar()->value();
        const int bottom = top + scroll->viewport()->height();
        int y = 0;
        for (int i = 0; i < content->Count(); ++i) {
            QWidget *frame = content->Frame(i);
            if (frame) {
                EXPECT_EQ(frame->mapTo(content, QPoint()).y(), y) << i;
                y += frame->height();
                continue;
            }
            // A released frame never reaches into the view: its whole block lies far from it.
            ASSERT_TRUE(y + 1 < top || y > bottom) << "frame " << i << " at " << y << " in view " << top;
            // Released frames sit in whole blocks: the page still adds up to their height below.
            int blockEnd = i;
            while (blockEnd < content->Count() && !content->Frame(blockEnd))
                ++blockEnd;
            const int next = blockEnd < content->Count()
                                 ? content->Frame(blockEnd)->mapTo(content, QPoint()).y()
                                 : content->height();
            y = next;
            i = blockEnd - 1;
        }
        EXPECT_EQ(y, content->height());
    }

    static QString Text(QWidget *frame)
    {
        auto *bubble = qobject_cast<TFrameTalkMsgContent *>(frame);
        return bubble ? bubble->FMessageItem->Content : QString();
    }

    QTemporaryDir dataHome_;
    QByteArray previousDataHome_;
    QTemporaryDir data_;
    testsupport::ProgramFolderScope folder_;
    sandbox::TSandbox box_;
    std::unique_ptr<TfrmKovamind> window_;
};

TEST_F(MainWindowLongPageTest, WheelingThroughReleasesFarBubblesAndBringsThemBackWithTheirText)
{
    const int page = FillPage();
    ASSERT_GT(page, 0);
    TfrmKovamind &w = *window_;
    QScrollArea *scroll = Scroll(page);
    ASSERT_NE(scroll, nullptr);
    TTalkMsgPageContent *content = w.PageContent(page);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, kWait));
    // At the newest bubble the oldest ones are released; the page keeps its height and its order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->ReleasedCount() > 0; }, kWait));
    EXPECT_EQ(content->Count(), 1 + 2 * kQuestions); // one time separator, then the bubbles
    EXPECT_EQ(content->Frame(0), nullptr);
    EXPECT_EQ(Text(content->Frame(content->Count() - 1)), AnswerText(kQuestions));
    const int pageHeight = content->height();
    const int released = content->ReleasedCount();
    EXPECT_LT(w.findChildren<TFrameTalkMsgContent *>().size(), 2 * kQuestions - released / 2);
    ExpectViewBuilt(w, page, scroll);
    // The scroll bar's handle (grey on a clear track) is at the bottom, where the page is.
    EXPECT_EQ(BarEnds(bar), std::make_pair(false, true));

    // Up to the top with the wheel: every frame in view is built at each step.
    for (int step = 0; step < 2000 && bar->value() > 0; ++step) {
        Wheel(scroll, 3);
        ExpectViewBuilt(w, page, scroll);
        if (::testing::Test::HasFatalFailure())
            return;
        if (step % 10 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_EQ(bar->value(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(BarEnds(bar), std::make_pair(true, false));
    // The oldest bubbles are back with their text, in order, and the newest are released now.
    EXPECT_EQ(Text(content->Frame(1)), QuestionText(1));
    EXPECT_EQ(Text(content->Frame(2)), AnswerText(1));
    EXPECT_EQ(Text(content->Frame(3)), QuestionText(2));
    auto *answer = qobject_cast<TFrameTalkMsgContent *>(content->Frame(2));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->FMessageItem->MsgId, QStringLiteral("20240506093000001"));
    EXPECT_NE(answer->findChild<TFeedbackButton *>(QStringLiteral("Like")), nullptr);
    QStringList lines;
    for (TContentLabel *label : answer->findChildren<TContentLabel *>())
        lines << label->PlainText();
    EXPECT_TRUE(lines.join(QLatin1Char('|')).contains(QStringLiteral("採購辦法")))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->Frame(content->Count() - 2) == nullptr; }, kWait));
    EXPECT_EQ(content->height(), pageHeight);
    ExpectViewBuilt(w, page, scroll);
}

TEST_F(MainWindowLongPageTest, ASearchHitFarFromTheViewOpensAtItsBubble)
{
    const auto [page, scroll, content] = FillPageAtItsNewest();
    ASSERT_GT(page, 0);
    TfrmKovamind &w = *window_;
    QScrollBar *bar = scroll->verticalScrollBar();
    // The question searched for is released at the newest bubble.
    const int target = 3;
    ASSERT_EQ(content->Frame(2 * target - 1), nullptr);

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.MessageInput(), 'f', Qt::ControlModifier);
    THistoryView *history = w.History();
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->SearchPanel()->isVisible(); }, kWait));
    QSignalSpy shown(history, &THistoryView::HitsShown);
    // Chinese text arrives from the input method whole.
    history->SearchField()->setText(QStringLiteral("第3個問題"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->HitList()->count() == 1; }, kWait));
    QListWidget *hits = history->HitList();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualItemRect(hits->item(0)).center());

    // The bubble is built again with its text and scrolled into the view.
    QWidget *frame = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame = content->Frame(2 * target - 1);
            if (!frame)
                return false;
            const int y = frame->mapTo(content, QPoint()).y();
            return y >= bar->value() && y + frame->height() <= bar->value() + scroll->viewport()->height();
        },
        kWait));
    EXPECT_EQ(Text(frame), QuestionText(target));
    ExpectViewBuilt(w, page, scroll);
}

// The window made narrower, then maximised: the bubbles in view wrap anew at the page's width, the
// user's questions stay whole against the right edge, the page stays at its newest bubble, and the
// bubbles far away follow the new width when the user scrolls to them.
TEST_F(MainWindowLongPageTest, BubblesFollowTheWindowsWidthAndTheViewStaysAtTheNewest)
{
    const auto [page, scroll, content] = FillPageAtItsNewest();
    ASSERT_GT(page, 0);
    TfrmKovamind &w = *window_;
    QScrollBar *bar = scroll->verticalScrollBar();
    // Each bubble reaching into the view is as wide as the page, a question's head at its right
    // edge with the bubble before it, an answer's bubble within the page.
    const auto expectFitted = [&] {
        const int top = bar->value();
        const int bottom = top + scroll->viewport()->height();
        int checked = 0;
        for (int i = 0; i < content->Count(); ++i) {
            auto *bubble = qobject_cast<TFrameTalkMsgContent *>(content->Frame(i));
            if (!bubble)
                continue;
            const int y = bubble->mapTo(content, QPoint()).y();
            if (y + bubble->height() <= top || y >= bottom)
                continue;
            ++checked;
            EXPECT_EQ(bubble->width(), content->width()) << i;
            const QRect head = bubble->imgHead->geometry();
            const QRect text = bubble->btnContent->geometry();
            if (bubble->FMessageItem->Sender_UserId == 0) {
                EXPECT_EQ(head.right(), content->width() - 9) << i;
                EXPECT_LT(text.right(), head.left()) << i;
            } else {
                EXPECT_LE(text.right(), content->width()) << i;
            }
            EXPECT_GE(bubble->height(), text.bottom()) << i;
        }
        EXPECT_GT(checked, 1);
    };
    // The user has scrolled up a little and come back with End.
    Wheel(scroll, 3);
    ASSERT_LT(bar->value(), bar->maximum());
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(scroll, Qt::Key_End);
    ASSERT_EQ(bar->value(), bar->maximum());
    const int wide = content->width();
    w.resize(860, 620);
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->width() < wide - 200; }, kWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(content->width(), scroll->viewport()->width());
    EXPECT_EQ(bar->value(), bar->maximum());
    expectFitted();

    ExpectViewBuilt(w, page, scroll);
    // The newest answer is still whole at the bottom of the view.
    QWidget *newest = content->Frame(content->Count() - 1);
    EXPECT_EQ(Text(newest), AnswerText(kQuestions));
    EXPECT_EQ(newest->mapTo(content, QPoint()).y() + newest->height(),
              bar->value() + scroll->viewport()->height());

    // Back to the oldest with Home: they come out at the new width.
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(scroll, Qt::Key_Home);
    QCoreApplication::processEvents();
    ASSERT_EQ(bar->value(), 0);
    EXPECT_EQ(Text(content->Frame(1)), QuestionText(1));
    expectFitted();
    ExpectViewBuilt(w, page, scroll);

    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->width() > wide; }, kWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    expectFitted();
    ExpectViewBuilt(w, page, scroll);
}

} // namespace
