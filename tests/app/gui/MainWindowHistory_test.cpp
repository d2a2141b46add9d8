// Conversations kept across starts, against the sandbox: a question and its rated answer come back
// after a restart with their ERP link and rating, search finds them and opens the bubble, another
// account or another ERP user sees none of them, answers behind ERP rights stay hidden from whom
// the rights refuse, the history switch keeps nothing, and clearing leaves nothing behind.
// Set KOVAMIND_SCREENSHOT_DIR to keep a picture of the window.
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/HistoryView.h"
#include "conversation/KovamindCF.h"
#include "conversation/SkinControls.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgTimeFrame.h"
#include "core/HistoryStore.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "sandbox/Sandbox.h"
#include "tests/common/TestSupport.h"
#include "tests/conversation/Printers.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

constexpr int kWait = 20000;
const QString kSummary = QStringLiteral("文件總結助手");
const QString kQuestion = QStringLiteral("採購單金額超過五十萬元要由誰簽核？");

class MainWindowHistoryTest : public ::testing::Test {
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
        LoadValues();
    }

    void TearDown() override
    {
        // KOVAMIND_SCREENSHOT_DIR keeps a picture of the window as the test left it.
        if (const char *dir = std::getenv("KOVAMIND_SCREENSHOT_DIR"); dir && window_) {
            const QString name =
                QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
            window_->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/History-") + name +
                                 QStringLiteral(".png"));
        }
        window_.reset();
        ProcessValues() = TProcessValues();
        qputenv("XDG_DATA_HOME", previousDataHome_);
    }

    // As a start of the program reads them: started from the ERP as user erpUser_ of company
    // company_ (DS of KOVA01 unless a test changes them; empty: started without the ERP).
    void LoadValues()
    {
        ProcessValues() = TProcessValues();
        InitialiseSiteConfiguration();
        LoadStartValues({});
        ProcessValues().ERPUserID = erpUser_;
        ProcessValues().CompanyID = company_;
    }

    TfrmKovamind &Start()
    {
        window_.reset();
        LoadValues();
        window_ = std::make_unique<TfrmKovamind>();
        window_->resize(1120, 760);
        window_->show();
        return *window_;
    }

    template <typename T> T *Find(const char *name)
    {
        return window_->findChild<T *>(QString::fromLatin1(name));
    }

    void SignIn(TfrmKovamind &w, const QString &email, const QString &password)
    {
        Find<QCheckBox>("ckFilora")->setChecked(true);
        Find<QLineEdit>("edEMail")->setText(email);
        Find<QLineEdit>("edPassword")->setText(password);
        Find<QPushButton>("btnEnableService")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.AssistantList()->count() > 0 && w.MessageInput()->isEnabled(); }, kWait));
    }

    QListWidgetItem *Summary(TfrmKovamind &w)
    {
        for (int i = 0; i < w.AssistantList()->count(); ++i)
            if (w.AssistantList()->item(i)->text() == kSummary)
                return w.AssistantList()->item(i);
        return nullptr;
    }

    // Asks the summary assistant the seeded question; its page.
    int Ask(TfrmKovamind &w)
    {
        QListWidgetItem *summary = Summary(w);
        EXPECT_NE(summary, nullptr);
        if (!summary)
            return 0;
        w.AssistantList()->setCurrentItem(summary);
        w.SelectAssistant(summary);
        const int page = summary->data(RoleTag).toInt();
        const int before = w.FrameCount(page);
        w.MessageInput()->setPlainText(kQuestion);
        QTest::keyClick(w.MessageInput(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return Bubbles(w, page).size() >= 2 &&
                       Bubbles(w, page).last()->FMessageItem->Sender_UserId == 1;
            },
            kWait));
        EXPECT_GT(w.FrameCount(page), before);
        return page;
    }

    static QList<TFrameTalkMsgContent *> Bubbles(TfrmKovamind &w, int page)
    {
        QList<TFrameTalkMsgContent *> bubbles;
        for (int i = 0; i < w.FrameCount(page); ++i)
            if (auto *b = qobject_cast<TFrameTalkMsgContent *>(w.Frame(page, i)))
                bubbles << b;
        return bubbles;
    }

    static QStringList ERPLinks(TFrameTalkMsgContent *bubble)
    {
        QStringList links;
        for (TContentLabel *label : bubble->findChildren<TContentLabel *>())
            if (!label->TagString.isEmpty())
                links << label->TagString;
        return links;
    }

    QString HistoryPath() const { return dataHome_.path() + QStringLiteral("/Kovamind/KovamindHistory.db"); }

    qint64 KeptRows(const QString &account)
    {
        THistoryStore store(HistoryPath());
        return store.Open() ? store.CountAccount(account) : -1;
    }

    QStringList SearchHits(TfrmKovamind &w, const QString &text)
    {
        THistoryView *history = w.History();
        QSignalSpy shown(history, &THistoryView::HitsShown);
        history->SearchField()->setText(text);
        EXPECT_TRUE(shown.wait(kWait)) << text.toStdString();
        QStringList texts;
        for (const THistoryHit &hit : history->Hits())
            texts << hit.Row.AssistantName + QLatin1Char('|') + hit.Line;
        return texts;
    }

    // Opens the summary assistant's page; its kept bubbles once `count` of them are shown.
    QList<TFrameTalkMsgContent *> OpenSummary(TfrmKovamind &w, int count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Summary(w) != nullptr; }, kWait));
        QListWidgetItem *summary = Summary(w);
        if (!summary)
            return {};
        w.AssistantList()->setCurrentItem(summary);
        w.SelectAssistant(summary);
        const int page = summary->data(RoleTag).toInt();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Bubbles(w, page).size() == count; }, kWait))
            << Bubbles(w, page).size();
        return Bubbles(w, page);
    }

    // Keeps one question and its answer quoting `sources`, as the given ERP user of KOVA01 would have.
    void KeepExchange(const QString &assistantID, const QString &erpUser, const QString &question,
                      const QString &answer, const QString &sources)
    {
        THistoryStore store(HistoryPath());
        ASSERT_TRUE(store.Open());
        for (int sender = 0; sender < 2; ++sender) {
            THistoryRow row;
            row.Key = QStringLiteral("kept-%1-%2").arg(erpUser).arg(sender);
            row.Account = QStringLiteral("demo@kovamind.tw");
            row.ERPUserID = erpUser;
            row.CompanyID = erpUser.isEmpty() ? QString() : QStringLiteral("KOVA01");
            row.AssistantID = assistantID;
            row.AssistantName = kSummary;
            row.MsgId = sender ? QStringLiteral("20240506093000001") : QStringLiteral("1");
            row.SendTime = QDateTime(QDate(2024, 5, 6), QTime(9, 30)).addSecs(sender);
            row.Sender = sender;
            row.Text = sender ? answer : question;
            row.Sources = sender ? sources : QString();
            ASSERT_TRUE(store.Add(row));
        }
    }

    QString erpUser_ = QStringLiteral("DS");
    QString company_ = QStringLiteral("KOVA01");
    QTemporaryDir dataHome_;
    QByteArray previousDataHome_;
    QTemporaryDir data_;
    testsupport::ProgramFolderScope folder_;
    sandbox::TSandbox box_;
    std::unique_ptr<TfrmKovamind> window_;
};

TEST_F(MainWindowHistoryTest, RestartShowsTheQuestionAndRatedAnswerWithTheirERPLinkAndFindsThem)
{
    {
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
        const int page = Ask(w);
        TFrameTalkMsgContent *answer = Bubbles(w, page).last();
        ASSERT_FALSE(ERPLinks(answer).isEmpty());
        auto *like = answer->findChild<TFeedbackButton *>(QStringLiteral("Like"));
        ASSERT_NE(like, nullptr);
        // The exchange is recorded after the answer shows; a rating names that record.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QSqlQuery q(box_.Context().store->Db());
                return q.exec(QStringLiteral("SELECT COUNT(*) FROM pf_conversations")) && q.next() &&
                       q.value(0).toInt() > 0;
            },
            kWait));
        like->click();
        // The server took the rating: the bubble shows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return like->isChecked(); }, kWait));
        EXPECT_FALSE(answer->findChild<TFeedbackButton *>(QStringLiteral("Dislike"))->isChecked());
    }

    // The program starts again with the stored account; the cursor is in the message input.
    TfrmKovamind &w = Start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.MessageInput());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(w) != nullptr; }, kWait));
    QListWidgetItem *summary = Summary(w);
    w.AssistantList()->setCurrentItem(summary);
    w.SelectAssistant(summary);
    const int page = summary->data(RoleTag).toInt();
    // The answer quotes an ERP attachment: it comes back after the rights check on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bubbles(w, page).size() == 2; }, kWait));
    const QList<TFrameTalkMsgContent *> bubbles = Bubbles(w, page);
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_NE(qobject_cast<TFrameTalkMsgTime *>(w.Frame(page, 0)), nullptr);
    EXPECT_EQ(bubbles[0]->FMessageItem->Sender_UserId, 0);
    EXPECT_EQ(bubbles[0]->FMessageItem->Content, kQuestion);
    EXPECT_EQ(bubbles[1]->FMessageItem->Sender_UserId, 1);
    EXPECT_TRUE(bubbles[1]->FMessageItem->Content.contains(QStringLiteral("總經理")));
    EXPECT_EQ(bubbles[1]->FMessageItem->MsgId.size(), 17);
    const QStringList links = ERPLinks(bubbles[1]);
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(links[0].startsWith(QStringLiteral("ERP-->DOC000005-->"))) << links[0].toStdString();
    EXPECT_TRUE(bubbles[1]->findChild<TFeedbackButton *>(QStringLiteral("Like"))->isChecked());
    EXPECT_FALSE(bubbles[1]->findChild<TFeedbackButton *>(QStringLiteral("Dislike"))->isChecked());
    EXPECT_TRUE(bubbles[0]->findChildren<TFeedbackButton *>().isEmpty());
    // Counts of this session start at zero; restored answers raise no badge.
    EXPECT_EQ(Find<QLabel>("sflQuestionInfo")->text(), QStringLiteral("0"));
    for (int i = 0; i < w.AssistantList()->count(); ++i)
        EXPECT_EQ(w.AssistantList()->item(i)->data(RoleBadge).toString(), QString());

    // Ctrl+F: a word inside the Chinese question, a Latin word of the answer in another case.
    QTest::keySequence(&w, QKeySequence::Find);
    ASSERT_TRUE(w.History()->SearchPanel()->isVisible());
    EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")),
              QStringList{kSummary + QStringLiteral("|") + kQuestion});
    EXPECT_EQ(SearchHits(w, QStringLiteral("找不到的詞")), QStringList());
    EXPECT_EQ(Find<QLabel>("sflHistoryStatus")->text(), QStringLiteral("找不到符合的對話紀錄"));
    // The question and the answer both hold it; newest first.
    const QStringList hits = SearchHits(w, QStringLiteral("五十萬"));
    ASSERT_EQ(hits.size(), 2) << hits.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(hits[0].startsWith(kSummary + QStringLiteral("|"))) << hits[0].toStdString();
    EXPECT_NE(hits[0], kSummary + QStringLiteral("|") + kQuestion);
    EXPECT_EQ(hits[1], kSummary + QStringLiteral("|") + kQuestion);
    EXPECT_EQ(Find<QLabel>("sflHistoryStatus")->text(), QStringLiteral("找到 2 筆對話"));

    // Choosing the question's hit opens the page at it (from another assistant's page).
    for (int i = 0; i < w.AssistantList()->count(); ++i)
        if (w.AssistantList()->item(i) != summary) {
            w.SelectAssistant(w.AssistantList()->item(i));
            break;
        }
    QListWidget *list = w.History()->HitList();
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(w.ActivePageIndex(), page);
    EXPECT_EQ(w.AssistantList()->currentItem(), summary);
    EXPECT_EQ(w.TalkNameLabel()->text(), kSummary);

    // By keyboard: Down from the field to the first hit, Down to the second, Up twice back to
    // the field, and Enter on a hit opens it (from another assistant's page again).
    QListWidgetItem *other = nullptr;
    for (int i = 0; !other && i < w.AssistantList()->count(); ++i)
        if (w.AssistantList()->item(i) != summary)
            other = w.AssistantList()->item(i);
    ASSERT_NE(other, nullptr);
    w.AssistantList()->setCurrentItem(other);
    ASSERT_NE(w.ActivePageIndex(), page);
    QLineEdit *field = w.History()->SearchField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("五十萬"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w.ActivePageIndex(), page);
    EXPECT_EQ(w.AssistantList()->currentItem(), summary);
}

TEST_F(MainWindowHistoryTest, AnotherAccountSeesNoneAndClearingLeavesNothing)
{
    {
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
        Ask(w);
        w.History()->Flush();
        EXPECT_EQ(KeptRows(QStringLiteral("demo@kovamind.tw")), 2);
    }
    // Another account signs in on the same machine.
    WriteSetting(QStringLiteral("Setting"), QStringLiteral("E-Mail"), QString());
    {
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("chen.meiling@hengda-tech.com.tw"), QStringLiteral("Filora#2024"));
        for (int i = 0; i < w.AssistantList()->count(); ++i) {
            QListWidgetItem *item = w.AssistantList()->item(i);
            w.SelectAssistant(item);
            EXPECT_EQ(w.FrameCount(item->data(RoleTag).toInt()), 0) << item->text().toStdString();
        }
        w.History()->ShowSearch();
        EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")), QStringList());
    }
    // The first account clears its history after confirming.
    WriteSetting(QStringLiteral("Setting"), QStringLiteral("E-Mail"), QString());
    TfrmKovamind &w = Start();
    SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
    w.History()->ShowSearch();
    ASSERT_EQ(SearchHits(w, QStringLiteral("由誰簽")),
              QStringList{kSummary + QStringLiteral("|") + kQuestion});
    QSignalSpy cleared(w.History(), &THistoryView::Cleared);
    Find<QPushButton>("btnClearHistory")->click();
    TFrameMessageBox *box = CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(box->lblCaption->text(), QStringLiteral("確定要清除這個帳號的全部對話紀錄嗎？"));
    box->btnButton2->click(); // "取消" keeps everything
    w.History()->Flush();
    EXPECT_EQ(KeptRows(QStringLiteral("demo@kovamind.tw")), 2);

    // A clear the store refuses says so, with its reason, and keeps everything.
    const auto lock = [this](const QString &statement) {
        const QString name = QStringLiteral("lock");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(HistoryPath());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    };
    lock(QStringLiteral(
        "CREATE TRIGGER keep BEFORE DELETE ON bubbles BEGIN SELECT RAISE(ABORT, '紀錄被鎖定'); END"));
    QTest::mouseClick(Find<QPushButton>("btnClearHistory"), Qt::LeftButton);
    ASSERT_TRUE(CurrentMessageBox()->IsOpen());
    QTest::mouseClick(CurrentMessageBox()->btnButton1, Qt::LeftButton);
    ASSERT_TRUE(cleared.wait(kWait));
    EXPECT_EQ(cleared.takeFirst().first().toBool(), false);
    ASSERT_NE(TFrameHint::Current(), nullptr);
    EXPECT_EQ(TFrameHint::Current()->lblHint->text(),
              QStringLiteral("無法清除對話紀錄(紀錄被鎖定 無法抓取列)"));
    EXPECT_EQ(KeptRows(QStringLiteral("demo@kovamind.tw")), 2);
    lock(QStringLiteral("DROP TRIGGER keep"));

    Find<QPushButton>("btnClearHistory")->click();
    ASSERT_TRUE(CurrentMessageBox()->IsOpen());
    CurrentMessageBox()->btnButton1->click();
    ASSERT_TRUE(cleared.wait(kWait));
    EXPECT_EQ(cleared.first().first().toBool(), true);
    EXPECT_EQ(KeptRows(QStringLiteral("demo@kovamind.tw")), 0);
    EXPECT_TRUE(w.History()->HitList()->count() == 0);
    for (const QString &name : QDir(QFileInfo(HistoryPath()).absolutePath()).entryList(QDir::Files)) {
        QFile file(QFileInfo(HistoryPath()).absolutePath() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(QStringLiteral("由誰簽核").toUtf8())) << name.toStdString();
    }

    // A search that cannot run says so instead of "nothing found".
    lock(QStringLiteral("DROP TABLE bubbles_text"));
    EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")), QStringList());
    EXPECT_EQ(Find<QLabel>("sflHistoryStatus")->text(),
              QStringLiteral("無法搜尋對話紀錄(no such table: bubbles_text 無法執行陳述)"));
}

TEST_F(MainWindowHistoryTest, TwoERPUsersOnOneMachineSeeOnlyTheirOwnAndOnlyWhatTheirRightsAllow)
{
    const QString sources =
        QStringLiteral("ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf-->20240805090000");
    QString summaryID;
    {
        // DS asks; the answer quotes an attachment DS may open.
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
        Ask(w);
        summaryID = Summary(w)->data(RoleDetail5).toString();
        w.History()->Flush();
    }
    // A001 of the same company starts with the same account on the same machine: none of it.
    erpUser_ = QStringLiteral("A001");
    {
        TfrmKovamind &w = Start();
        EXPECT_TRUE(OpenSummary(w, 0).isEmpty());
        w.History()->ShowSearch();
        EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")), QStringList());
    }
    // A001 kept an answer from the same attachment earlier, which A001 may not open now: the
    // question stays, the answer is hidden, and a search does not find its words.
    KeepExchange(summaryID, QStringLiteral("A001"), QStringLiteral("採購規範在哪裡？"),
                 QStringLiteral("採購規範由總經理核定"), sources);
    {
        TfrmKovamind &w = Start();
        const QList<TFrameTalkMsgContent *> bubbles = OpenSummary(w, 2);
        ASSERT_EQ(bubbles.size(), 2);
        EXPECT_EQ(bubbles[0]->FMessageItem->Content, QStringLiteral("採購規範在哪裡？"));
        EXPECT_EQ(bubbles[1]->FMessageItem->Content,
                  QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!"));
        EXPECT_TRUE(ERPLinks(bubbles[1]).isEmpty());
        w.History()->ShowSearch();
        EXPECT_EQ(SearchHits(w, QStringLiteral("總經理核定")), QStringList());
        EXPECT_EQ(SearchHits(w, QStringLiteral("採購規範")),
                  QStringList{kSummary + QStringLiteral("|採購規範在哪裡？")});
    }
    // A start without the ERP: nothing of either ERP user; a row kept without an ERP user (as
    // every row kept before ERP users were recorded) shows, but not its attachment answer.
    erpUser_.clear();
    company_.clear();
    KeepExchange(summaryID, QString(), QStringLiteral("舊的問題"), QStringLiteral("舊的附件答案"), sources);
    {
        TfrmKovamind &w = Start();
        const QList<TFrameTalkMsgContent *> bubbles = OpenSummary(w, 2);
        ASSERT_EQ(bubbles.size(), 2);
        EXPECT_EQ(bubbles[0]->FMessageItem->Content, QStringLiteral("舊的問題"));
        EXPECT_EQ(bubbles[1]->FMessageItem->Content,
                  QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!"));
        EXPECT_TRUE(ERPLinks(bubbles[1]).isEmpty());
        w.History()->ShowSearch();
        EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")), QStringList());
        EXPECT_EQ(SearchHits(w, QStringLiteral("附件答案")), QStringList());
    }
    // DS again: its own exchange, with the link its rights allow.
    erpUser_ = QStringLiteral("DS");
    company_ = QStringLiteral("KOVA01");
    TfrmKovamind &w = Start();
    const QList<TFrameTalkMsgContent *> bubbles = OpenSummary(w, 2);
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_EQ(bubbles[0]->FMessageItem->Content, kQuestion);
    EXPECT_EQ(ERPLinks(bubbles[1]).size(), 1);
    w.History()->ShowSearch();
    EXPECT_EQ(SearchHits(w, QStringLiteral("由誰簽")),
              QStringList{kSummary + QStringLiteral("|") + kQuestion});
}

TEST_F(MainWindowHistoryTest, HistoryOffKeepsNothingAndRestoresNothing)
{
    {
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
        w.History()->ShowSearch();
        Find<QCheckBox>("ckKeepHistory")->setChecked(false);
        EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("KeepHistory")), QStringLiteral("0"));
        EXPECT_FALSE(w.History()->SearchField()->isEnabled());
        Ask(w);
        w.History()->Flush();
    }
    EXPECT_EQ(KeptRows(QStringLiteral("demo@kovamind.tw")), 0);
    TfrmKovamind &w = Start();
    EXPECT_FALSE(w.History()->Enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(w) != nullptr; }, kWait));
    w.SelectAssistant(Summary(w));
    EXPECT_EQ(w.FrameCount(Summary(w)->data(RoleTag).toInt()), 0);
}

TEST_F(MainWindowHistoryTest, OlderBubblesLoadAsTheUserScrollsUpAndADeepHitOpensAtItsBubble)
{
    QString summaryID;
    {
        TfrmKovamind &w = Start();
        SignIn(w, QStringLiteral("demo@kovamind.tw"), QStringLiteral("Demo1234"));
        ASSERT_NE(Summary(w), nullptr);
        summaryID = Summary(w)->data(RoleDetail5).toString();
    }
    // 75 kept bubbles, half a minute apart, ten minutes more before every tenth.
    {
        THistoryStore store(HistoryPath());
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(store.Begin());
        for (int i = 1; i <= 75; ++i) {
            THistoryRow row;
            row.Key = QStringLiteral("key-%1").arg(i);
            row.Account = QStringLiteral("demo@kovamind.tw");
            row.ERPUserID = erpUser_;
            row.CompanyID = company_;
            row.AssistantID = summaryID;
            row.AssistantName = kSummary;
            row.MsgId = i % 2 ? QStringLiteral("1")
                              : QStringLiteral("202405060930%1").arg(i, 5, 10, QLatin1Char('0'));
            row.SendTime = QDateTime(QDate(2024, 5, 6), QTime(9, 0)).addSecs(i * 30 + (i / 10) * 600);
            row.Sender = i % 2 ? 0 : 1;
            row.Text = QStringLiteral("第%1則訊息").arg(i);
            ASSERT_TRUE(store.Add(row));
        }
        ASSERT_TRUE(store.Commit());
    }
    TfrmKovamind &w = Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Summary(w) != nullptr; }, kWait));
    QListWidgetItem *summary = Summary(w);
    w.AssistantList()->setCurrentItem(summary);
    w.SelectAssistant(summary);
    const int page = summary->data(RoleTag).toInt();
    auto texts = [&] {
        QStringList t;
        for (TFrameTalkMsgContent *b : Bubbles(w, page))
            t << b->FMessageItem->Content;
        return t;
    };
    auto range = [](int from, int to) {
        QStringList t;
        for (int i = from; i <= to; ++i)
            t << QStringLiteral("第%1則訊息").arg(i);
        return t;
    };
    // Only the newest batch is built.
    EXPECT_EQ(texts(), range(46, 75));
    EXPECT_EQ(w.findChildren<TFrameTalkMsgContent *>().size(), 30);

    // Scrolling to the top brings the batch before, and the view stays on what was read.
    auto *scroll =
        w.findChild<QScrollArea *>(QStringLiteral("sbClient%1").arg(page, 2, 10, QLatin1Char('0')));
    ASSERT_NE(scroll, nullptr);
    // The page opens at its newest bubble.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QScrollBar *bar = scroll->verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }));
    // What the opening queued is done before a user's key can arrive.
    QCoreApplication::processEvents();
    TFrameTalkMsgContent *firstShown = Bubbles(w, page).first();
    QWidget *content = w.PageContent(page);
    const auto pageY = [content](QWidget *frame) { return frame->mapTo(content, QPoint()).y(); };
    const int shownAt = pageY(firstShown); // in the view once it is scrolled to the top
    // The user clicks into the page and presses Home.
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(scroll, Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts().size() == 60; }));
    // The keys show the keyboard's ring, as the arrows do.
    auto *ring = scroll->findChild<QWidget *>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(texts(), range(16, 75));
    EXPECT_EQ(pageY(firstShown) - scroll->verticalScrollBar()->value(), shownAt);
    EXPECT_GT(pageY(firstShown), shownAt);
    // Frames are stacked without gaps, a separator wherever more than a minute passed.
    int y = 0;
    int separators = 0;
    for (int i = 0; i < w.FrameCount(page); ++i) {
        EXPECT_EQ(pageY(w.Frame(page, i)), y) << i;
        y += w.Frame(page, i)->height();
        separators += qobject_cast<TFrameTalkMsgTime *>(w.Frame(page, i)) != nullptr;
    }
    EXPECT_EQ(w.PageContent(page)->height(), y);
    EXPECT_EQ(separators, 7); // before 16, 20, 30, 40, 50, 60, 70

    w.History()->ShowSearch();
    // All 75 match: the newest 50 are listed, and the status says there are more.
    const QStringList all = SearchHits(w, QStringLiteral("則訊息"));
    ASSERT_EQ(all.size(), THistoryView::kHitLimit);
    EXPECT_EQ(all.first(), kSummary + QStringLiteral("|第75則訊息"));
    EXPECT_EQ(all.last(), kSummary + QStringLiteral("|第26則訊息"));
    EXPECT_EQ(Find<QLabel>("sflHistoryStatus")->text(),
              QStringLiteral("只列出最近的 50 筆對話，輸入更多文字可縮小範圍"));
    // A hit older than everything shown: the page loads down to it and shows it.
    EXPECT_EQ(SearchHits(w, QStringLiteral("第3則")), QStringList{kSummary + QStringLiteral("|第3則訊息")});
    TFrameTalkMsgContent *opened = w.History()->OpenHit(w.History()->Hits().first());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FMessageItem->Content, QStringLiteral("第3則訊息"));
    EXPECT_EQ(texts(), range(3, 75));
    auto visible = [&] {
        const int top = scroll->verticalScrollBar()->value();
        return opened->y() >= top && opened->y() + opened->height() <= top + scroll->viewport()->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(visible)) << opened->y() << " " << scroll->verticalScrollBar()->value();

    // Ctrl+End goes to the newest bubble; Home from there to the top, which brings the rest.
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(scroll->hasFocus());
    QTest::keyClick(scroll, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    QTest::keyClick(scroll, Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts().size() == 75; }));
    EXPECT_EQ(texts(), range(1, 75));
}

} // namespace
