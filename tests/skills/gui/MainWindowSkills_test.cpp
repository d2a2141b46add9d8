// The main window's ways into the skill windows: the library from the header, "開啟設定" from the
// assistant list, the profile from the user picture; the list and the picture follow on return.
#include "conversation/AssistantListView.h"
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "skills/KovamindUserInfoCF.h"
#include "tests/skills/gui/SkillWindowsFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace kovamind;
using servicetest::U;
using skillstest::ActiveModal;
using skillstest::kWait;
using skillstest::ModalDriver;

namespace {

class MainWindowSkillsTest : public skillstest::SkillWindowsTest {
protected:
    void SetUp() override
    {
        SkillWindowsTest::SetUp();
        UseMainWindowAccount();
        // A fatal failure inside StartMainWindow ends only that helper; the wrapper also stops
        // SetUp, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(StartMainWindow(window));
    }
    void TearDown() override
    {
        // The window is destroyed before the process values it reads are reset.
        window.reset();
        ProcessValues() = TProcessValues();
        SkillWindowsTest::TearDown();
    }
    // Captions keeps the list's row order, so comparisons also check the order.
    QStringList Captions() const
    {
        QStringList out;
        for (int i = 0; i < window->AssistantList()->count(); ++i)
            out << window->AssistantList()->item(i)->text();
        return out;
    }
    std::unique_ptr<TfrmKovamind> window;
};

} // namespace

TEST_F(MainWindowSkillsTest, SubscribingInTheLibraryAddsTheAssistantWhenTheLibraryCloses)
{
    ASSERT_EQ(Captions(), QStringList({U("合約摘要助手")}));
    // Three steps run in order: pick a skill in the library, subscribe in its details window, then
    // close the library once it is the active modal again.
    ModalDriver driver({
        [] {
            TfrmAppStore *library = ActiveModal<TfrmAppStore>();
            if (!library)
                return false;
            skillstest::SkillWindowsTest::Shot(*library, "library-from-main-window");
            for (int i = 0; i < library->lvAppStore->count(); ++i) {
                QListWidgetItem *item = library->lvAppStore->item(i);
                // The click is deferred so that the step returns first and the details window it
                // opens runs its modal loop outside the driver's timer handler.
                if (item->text() == U("報表分析師"))
                    QTimer::singleShot(0, library, [library, item] { library->lvAppStoreClickItem(item); });
            }
            return true;
        },
        [] {
            TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
            if (!details)
                return false;
            EXPECT_EQ(details->btnSubscribe->text(), U("訂閱"));
            details->btnSubscribe->click();
            // Closing the details window makes the library the active modal again, which is what
            // the third step waits for.
            details->reject();
            return true;
        },
        [] {
            TfrmAppStore *library = ActiveModal<TfrmAppStore>();
            if (!library)
                return false;
            library->reject();
            return true;
        },
    });
    window->SkillLibraryButton()->click();
    // The button is disabled while the library is open, so a second library cannot be opened; the
    // last check shows it comes back.
    EXPECT_FALSE(window->SkillLibraryButton()->isEnabled()) << "one library at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, kWait));
    (void)QTest::qWaitFor(
        [&] {
            return Captions() == QStringList({U("合約摘要助手"), U("報表分析師")});
        },
        kWait);
    // The wait's result above is discarded so that this assertion, with its printed values, is
    // what reports a timeout.
    ASSERT_EQ(Captions(), QStringList({U("合約摘要助手"), U("報表分析師")}));
    // Subscriptions are IDs each ending in "$$": KM-APP-0003 is appended after 0001, both in the
    // process values and in the settings file's Subscription section.
    EXPECT_EQ(ProcessValues().AppStoreSubcribed, U("KM-APP-0001$$KM-APP-0003$$"));
    EXPECT_EQ(SettingsValue(U("AppStoreSubcribed")), U("KM-APP-0001$$KM-APP-0003$$"));
    EXPECT_TRUE(window->SkillLibraryButton()->isEnabled());
}

TEST_F(MainWindowSkillsTest, OpenSettingsUnsubscribesTheSelectedAssistant)
{
    QAction *open = window->findChild<QAction *>(U("miOpenOneApp"));
    ASSERT_NE(open, nullptr);
    // The action works on the selected assistant, so row 0 (KM-APP-0001) is selected first.
    window->AssistantList()->setCurrentRow(0);
    ModalDriver driver({[] {
        TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
        if (!details)
            return false;
        EXPECT_EQ(details->AppID(), U("KM-APP-0001"));
        EXPECT_EQ(details->FOneAPPAppID, U("VXQ"));
        EXPECT_EQ(details->FOneAPPClassificationName, U("附件智能+"));
        EXPECT_EQ(details->btnSubscribe->text(), U("取消訂閱"));
        details->btnSubscribe->click();
        details->reject();
        return true;
    }});
    // The trigger is deferred so that the test is already waiting in qWaitFor when the action
    // opens the details window.
    QTimer::singleShot(0, open, &QAction::trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, kWait));
    // Unsubscribing the only skill empties both the list and the subscription string.
    EXPECT_EQ(window->AssistantList()->count(), 0);
    EXPECT_EQ(ProcessValues().AppStoreSubcribed, QString());
}

// An administrator saves a new short description in the skill's management view: the assistant
// list shows it once the window closes.
TEST_F(MainWindowSkillsTest, ASavedShortDescriptionReachesTheAssistantList)
{
    QAction *open = window->findChild<QAction *>(U("miOpenOneApp"));
    ASSERT_NE(open, nullptr);
    window->AssistantList()->setCurrentRow(0);
    // This precondition makes the final equality prove that the save changed the description.
    ASSERT_NE(window->AssistantList()->item(0)->data(RoleDetail).toString(), U("合約重點一次看"));
    ModalDriver driver({
        [] {
            TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
            if (!details)
                return false;
            QTest::mouseClick(details->btnManager, Qt::LeftButton);
            details->edShortDescription->setText(U("合約重點一次看"));
            // Return in the field starts the save, whose outcome appears in the next step's
            // message box.
            QTest::keyClick(details->edShortDescription, Qt::Key_Return);
            return true;
        },
        [] {
            // The save's outcome, in the platform's message dialog.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The box may not be up yet; returning false makes the driver try again on its next
            // tick.
            if (!box)
                return false;
            EXPECT_EQ(box->text(), U("資料已更新"));
            box->accept();
            return true;
        },
        [] {
            TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
            // The window is closed only once it is no longer busy, so the save has finished first.
            if (!details || details->Busy())
                return false;
            details->reject();
            return true;
        },
    });
    QTimer::singleShot(0, open, &QAction::trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, kWait));
    ASSERT_EQ(Captions(), QStringList({U("合約摘要助手")}));
    // The item's RoleDetail data carries the short description shown under its caption.
    EXPECT_EQ(window->AssistantList()->item(0)->data(RoleDetail).toString(), U("合約重點一次看"));
}

TEST_F(MainWindowSkillsTest, ANewProfilePictureReachesTheMainWindow)
{
    picked = PictureFile("me.png", Qt::darkYellow);
    const QString path = picked;
    ModalDriver driver({
        [path] {
            TfrmUserInfo *profile = ActiveModal<TfrmUserInfo>();
            if (!profile)
                return false;
            // The profile window's own hooks are replaced, so picking a picture returns the test
            // file without a file dialog.
            profile->Hooks.PickPictureFile = [path](QWidget *) { return path; };
            profile->sffiSelfIcon->click();
            return true;
        },
        [] {
            TfrmUserInfo *profile = ActiveModal<TfrmUserInfo>();
            // The profile is closed only when it is no longer busy, after the picture has been
            // saved.
            if (!profile || profile->Busy())
                return false;
            profile->reject();
            return true;
        },
    });
    QTimer::singleShot(0, window->UserPicture(), &QToolButton::click);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, kWait));
    // Decoded off the UI thread, then shown.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return IconColour(window->UserPicture()) == QColor(Qt::darkYellow); }, kWait));
    // The stored icon is the base64 of the file's exact bytes.
    EXPECT_EQ(QByteArray::fromBase64(PlatformData().UserInfo.Icon.toLatin1()), FileBytes(path));
}

TEST_F(MainWindowSkillsTest, TheLibraryOpensWithAHintWhenOnlyTheKnowledgeTreeFails)
{
    // The start already loaded knowledge bases, so there is a previous list for the library to
    // fall back on.
    ASSERT_FALSE(KnowledgeData().FiloraBaseList.isEmpty());
    // The knowledge service stops answering; the platform server still does.
    servicetest::SharedSandbox::Get().Apply({{U("KnowledgeServiceSecureBase"), U("https://127.0.0.1:9")},
                                             {U("KnowledgeServicePlainBase"), U("http://127.0.0.1:9")}});
    QStringList captions;
    ModalDriver driver({[&captions] {
        // The step keeps returning false until the library is up and the hint has this exact text,
        // so it waits out the failed knowledge request.
        TfrmAppStore *library = ActiveModal<TfrmAppStore>();
        // The library says why its knowledge part may be old (the main window says so too).
        if (!library ||
            HintText() != U("取不到知識助理資料，請檢查網路是否通暢或是參考訊息(無法與雲端服務連接)；"
                            "企業內部知識為上次取得的清單"))
            return false;
        for (int i = 0; i < library->lvAppStore->count(); ++i)
            captions << library->lvAppStore->item(i)->text();
        library->reject();
        return true;
    }});
    QTest::mouseClick(window->SkillLibraryButton(), Qt::LeftButton);
    // The limit is the driver's own per-step limit rather than kWait, leaving room for the
    // unreachable service to fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, 60000));
    // What it had: the knowledge bases of the last load, and the catalogue.
    EXPECT_TRUE(captions.contains(U("企業內部：人資規章庫"))) << captions.join(U(",")).toStdString();
    EXPECT_TRUE(captions.contains(U("企業外部：共通知識體驗版")));
    EXPECT_TRUE(captions.contains(U("合約摘要助手")));
}

// A keyboard user sees where the focus is in the assistant list: Tab into it rings the current
// assistant; a click, which shows where the user is anyway, leaves no ring.
TEST_F(MainWindowSkillsTest, TheKeyboardsPlaceInTheAssistantListIsRinged)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QListWidget *list = window->AssistantList();
    ASSERT_EQ(list->count(), 1);
    // Samples one pixel just inside the top edge of the first item, centred horizontally, from a
    // grab of the list's viewport.
    const auto topEdge = [list] {
        const QRect item = list->visualItemRect(list->item(0));
        return list->viewport()->grab().toImage().pixelColor(item.center().x(), item.top() + 1);
    };
    const QColor ring(1, 153, 255);
    window->UserPicture()->setFocus(Qt::OtherFocusReason);
    // Tab from the user picture relies on the tab order putting the assistant list next.
    QTest::keyClick(window->UserPicture(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(topEdge(), ring);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(list->hasFocus());
    // Focus stays in the list after the click, but the ring is gone.
    EXPECT_NE(topEdge(), ring);
    // The arrows bring it back.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(topEdge(), ring);
}

// The conversation page takes the keyboard (its keys scroll it): reached with Shift+Tab from the
// message, it is ringed; a click in it hides the ring, a key brings it back.
TEST_F(MainWindowSkillsTest, TheConversationPageIsRingedWhileTheKeyboardIsInIt)
{
    // The window must be active for clicks and keys to move the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPlainTextEdit *message = window->MessageInput();
    QTest::mouseClick(message->viewport(), Qt::LeftButton);
    ASSERT_TRUE(message->hasFocus());
    // Shift+Tab from the message must land on the conversation page's scroll area; the messages
    // print what got focus instead.
    QTest::keyClick(message, Qt::Key_Backtab, Qt::ShiftModifier);
    auto *page = qobject_cast<QScrollArea *>(QApplication::focusWidget());
    ASSERT_NE(page, nullptr) << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(page->objectName().startsWith(U("sbClient"))) << page->objectName().toStdString();
    const QColor ring(1, 153, 255);
    // Grabs the whole window and samples the page's top-centre point mapped into window
    // coordinates.
    const auto edge = [this, page] {
        const QPoint at = page->mapTo(window.get(), QPoint(page->width() / 2, 0));
        return window->grab().toImage().pixelColor(at);
    };
    EXPECT_EQ(edge(), ring);

    // A click inside the viewport keeps the focus on the page but removes the ring.
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(page->hasFocus());
    EXPECT_NE(edge(), ring);
    QTest::keyClick(page, Qt::Key_Down);
    EXPECT_EQ(edge(), ring);
    // Tab goes on to the message row and takes the ring away.
    QTest::keyClick(page, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), message);
    EXPECT_NE(edge(), ring);
}
