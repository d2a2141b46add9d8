// A start whose services cannot be reached leaves the assistant list empty: the list says why for
// as long as it stays empty (the hint fades), and "重新載入" loads it again once they answer.
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "services/HttpClient.h"
#include "tests/skills/gui/SkillWindowsFixture.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kovamind;
using servicetest::U;
using skillstest::kWait;

namespace {

class MainWindowListFailure : public skillstest::SkillWindowsTest {
protected:
    void SetUp() override
    {
        SkillWindowsTest::SetUp();
        UseMainWindowAccount();
    }
    void TearDown() override
    {
        // Calls are resumed before anything else because the first test aborts them, and a failed
        // assertion there returns before its own resume, which would leave later tests without
        // services.
        ResumeHttpCalls();
        window.reset();
        // UseMainWindowAccount overwrote the global process values; resetting them lets the next
        // test start from the defaults.
        ProcessValues() = TProcessValues();
        SkillWindowsTest::TearDown();
    }
    // Looks the panel up by object name on every call, so it yields null if the window has no such
    // child; the tests assert non-null before using it.
    QWidget *Failure() const { return window->findChild<QWidget *>(U("sfpListFailure")); }

    std::unique_ptr<TfrmKovamind> window;
};

TEST_F(MainWindowListFailure, AnEmptyListSaysWhyAndLoadsAgainOnRequest)
{
    // No service answers: every call ends before it is sent.
    AbortHttpCalls();
    // The window is made only after the abort, so that its own start load is the one that fails.
    window = std::make_unique<TfrmKovamind>();
    window->resize(1120, 760);
    window->show();
    // The spy is attached after show(), so the test relies on the start load ending only once
    // control is back in the event loop.
    QSignalSpy loaded(window.get(), &TfrmKovamind::StartLoadEnded);
    ASSERT_TRUE(loaded.wait(kWait));
    EXPECT_EQ(window->AssistantList()->count(), 0);
    QWidget *failure = Failure();
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    auto *reason = failure->findChild<QLabel *>(U("sflListFailure"));
    ASSERT_NE(reason, nullptr);
    // Plain text makes the reason show exactly as written, never read as rich text.
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    // One line per failed source (user data, knowledge-assistant data, skill-library data) in that
    // order, joined by newlines, with no trailing newline.
    EXPECT_EQ(reason->text(), U("取不到使用者資料，請檢查網路是否通暢或是參考訊息(無法與雲端服務連接)\n"
                                "取不到知識助理資料，請檢查網路是否通暢或是參考訊息(無法與雲端服務連接)\n"
                                "取不到技能庫資料，請檢查網路是否通暢或是參考訊息(無法與雲端服務連接)"));
    // Still there once the hint has faded.
    QTest::qWait(3500);
    EXPECT_TRUE(failure->isVisible());

    // Calls are resumed before the click so that the reload actually reaches the services.
    ResumeHttpCalls();
    auto *reload = failure->findChild<QPushButton *>(U("sfbReload"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), U("重新載入"));
    QTest::mouseClick(reload, Qt::LeftButton);
    // Checked straight after the click, before the new load ends: the panel goes away as soon as
    // the reload starts.
    EXPECT_FALSE(failure->isVisible());
    // The same spy is reused; wait() waits for a new emission, so this is the reload's end and not
    // the start's.
    ASSERT_TRUE(loaded.wait(kWait));
    // One assistant, from the single subscription that UseMainWindowAccount sets.
    EXPECT_EQ(window->AssistantList()->count(), 1);
    EXPECT_EQ(window->AssistantList()->item(0)->text(), U("合約摘要助手"));
    EXPECT_FALSE(failure->isVisible());
}

// A library that cannot be loaded says why, and the message being typed keeps the keyboard.
TEST_F(MainWindowListFailure, TypingGoesOnInTheMessageAfterTheLibraryCouldNotLoad)
{
    // This test starts with calls working, so only the later library load fails.
    ASSERT_NO_FATAL_FAILURE(StartMainWindow(window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *message = window->findChild<QPlainTextEdit *>(U("memMsgInput"));
    ASSERT_NE(message, nullptr);
    QTest::mouseClick(message->viewport(), Qt::LeftButton);
    // Keys go to whatever has focus, so the final check also shows that the click really put focus
    // in the message.
    QTest::keyClicks(QApplication::focusWidget(), U("abc"));

    // Aborted only after the start load, so the library's load is the only failure.
    AbortHttpCalls();
    QTest::mouseClick(window->SkillLibraryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return HintText().startsWith(U("取不到知識助理資料，請檢查網路是否通暢")); }, kWait));
    // Focus is compared only once no waiting frame is counted as shown, so the check happens after
    // the waiting indicator has let the keyboard go.
    ASSERT_TRUE(QTest::qWaitFor([] { return WaitingShowCount() == 0; }, kWait));
    EXPECT_EQ(QApplication::focusWidget(), message);
    QTest::keyClicks(QApplication::focusWidget(), U("d"));
    EXPECT_EQ(message->toPlainText(), U("abcd"));
}

} // namespace

// The text comes only when a load is incomplete and nothing is listed. A non-empty hint wins, an
// empty hint falls back to a general message, and a complete load or a listed assistant gives an
// empty string.
TEST(AssistantListFailureText, OnlyAnIncompleteLoadThatLeftTheListEmptySaysSo)
{
    struct Case {
        const char *name;
        bool knowledge;
        bool catalogue;
        const char *hint;
        int listed;
        const char *text;
    };
    // For example, "failed but something listed" has knowledge not loaded but listed = 3, so it
    // yields "" even though a hint is given.
    const Case cases[] = {
        {"both failed", false, false, "取不到技能庫資料", 0, "取不到技能庫資料"},
        {"the catalogue failed", true, false, "取不到技能庫資料", 0, "取不到技能庫資料"},
        {"failed without a word", false, true, "", 0, "取不到助理資料，請檢查網路是否通暢"},
        {"complete, nothing subscribed", true, true, "", 0, ""},
        {"failed but something listed", false, true, "取不到知識助理資料", 3, ""},
    };
    for (const Case &c : cases) {
        // A fresh data object for each case keeps the loaded flags of one case from carrying into
        // the next.
        TBaseData data;
        data.knowledge.loaded = c.knowledge;
        data.catalogueLoaded = c.catalogue;
        EXPECT_EQ(AssistantListFailureText(data, U(c.hint), c.listed), U(c.text)) << c.name;
    }
}
