// Knowledge upload as a user starts it: the main window's skill library, the details of a
// classification of the second knowledge base, its upload picture, the picker, the runner and its
// summary, all with clicks; then the classification answers from what was uploaded.
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "core/Log.h"
#include "services/AnswerServices.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "tests/skills/gui/SkillWindowsFixture.h"
#include "upload/KovamindAttachFileUploadCF.h"
#include "upload/KovamindFileUploadCF.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTest>

#include <cstdlib>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;
using skillstest::ActiveModal;
using skillstest::kWait;
using skillstest::ModalDriver;
using skillstest::OffUIThread;

namespace {

const char *const kClassification = "請假制度說明"; // second knowledge base of the sandbox (人資規章庫)

// A click on a list item where the user sees it.
void ClickItem(QListWidget *list, QListWidgetItem *item)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A click on a row's check box, where the view draws it.
void TickItem(QTreeWidget *list, QTreeWidgetItem *item)
{
    list->scrollToItem(item);
    const QModelIndex index = list->model()->index(list->indexOfTopLevelItem(item), 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

QTreeWidgetItem *Row(const QTreeWidget *list, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    return nullptr;
}

// How many pixels of the text of a combo box's highlighted row, in its open list, stand out from
// the row's background (the row's icon and frame left out).
int HighlightedTextPixels(QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    const QRect row = view->visualRect(view->currentIndex());
    const int textLeft = row.left() + combo->iconSize().width() + 12;
    const QImage image = view->viewport()->grab(row.adjusted(textLeft - row.left(), 3, -3, -3)).toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
    int standing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            standing += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 96 ? 1 : 0;
    return standing;
}

// A click that opens a modal window: queued, so the step that makes it returns first.
void ClickLater(QAbstractButton *button)
{
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Enter on the control that has the keyboard, from the event loop (the runner it opens waits there).
void EnterLater()
{
    QTimer::singleShot(0, [] {
        if (QWidget *focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Return);
    });
}

// The runner's closing message box, while it shows.
QMessageBox *RunnerMessage()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *runner = qobject_cast<TfrmAttachFileUpload *>(modal))
        return runner->MessageBox();
    auto *box = qobject_cast<QMessageBox *>(modal);
    return box && qobject_cast<TfrmAttachFileUpload *>(box->parentWidget()) ? box : nullptr;
}

class UploadFromLibraryTest : public skillstest::SkillWindowsTest {
protected:
    void SetUp() override
    {
        SkillWindowsTest::SetUp();
        values.FiloraQAURL = SharedSandbox::Get().Ctx().clientSettings.value(U("FiloraQAURL"));
        UseMainWindowAccount();
        ASSERT_NO_FATAL_FAILURE(StartMainWindow(window));
        // The ERP as it starts the program: its user, with the document management at hand.
        ProcessValues().ERPInstalled = true;
        ProcessValues().ERPUserID = U("DS");
        memo = folder.path() + U("/育嬰留停規定.txt");
        QFile f(memo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            U("育嬰留停規定\n\n員工申請育嬰留職停薪，應於預定留停日三十日前以書面向人資部提出。\n").toUtf8());
    }
    void TearDown() override
    {
        window.reset();
        ProcessValues() = TProcessValues();
        SkillWindowsTest::TearDown();
    }

    // The steps from the library to the picker's ERP tab with the attachment ticked and sent.
    std::deque<std::function<bool()>> ToTheRunner()
    {
        return {
            [] {
                TfrmAppStore *library = ActiveModal<TfrmAppStore>();
                if (!library)
                    return false;
                const auto found = library->lvAppStore->findItems(U(kClassification), Qt::MatchExactly);
                EXPECT_EQ(found.size(), 1);
                if (found.isEmpty())
                    return false;
                QListWidgetItem *item = found.front();
                QTimer::singleShot(0, library, [library, item] { ClickItem(library->lvAppStore, item); });
                return true;
            },
            [] {
                TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
                if (!details)
                    return false;
                EXPECT_EQ(details->FOneAPPBaseNo, U("KB002"));
                EXPECT_EQ(details->FOneAPPClassificationNo, U("HR-LEAVE"));
                EXPECT_TRUE(details->imgFileUpload->isVisible());
                ClickLater(details->imgFileUpload);
                return true;
            },
            [] {
                TfrmFileUpload *picker = ActiveModal<TfrmFileUpload>();
                if (!picker)
                    return false;
                EXPECT_EQ(picker->tcFileSource->currentWidget(), picker->tsERPFile);
                QTreeWidgetItem *row = Row(picker->lbFileList, U("永豐電子詢價紀錄.txt"));
                EXPECT_TRUE(row && !row->isHidden());
                if (!row)
                    return false;
                TickItem(picker->lbFileList, row);
                EXPECT_EQ(row->checkState(0), Qt::Checked);
                EXPECT_EQ(picker->btnUploadFile->text(), U("上傳（1）"));
                ClickLater(picker->btnUploadFile);
                return true;
            },
        };
    }
    // Closes the picker, the details and the library as the user does.
    static std::deque<std::function<bool()>> CloseAll()
    {
        return {
            [] {
                TfrmFileUpload *picker = ActiveModal<TfrmFileUpload>();
                if (!picker)
                    return false;
                picker->close();
                return true;
            },
            [] {
                TfrmOneAppInfo *details = ActiveModal<TfrmOneAppInfo>();
                if (!details)
                    return false;
                details->close();
                return true;
            },
            [] {
                TfrmAppStore *library = ActiveModal<TfrmAppStore>();
                if (!library)
                    return false;
                library->close();
                return true;
            },
        };
    }
    void Run(std::deque<std::function<bool()>> steps)
    {
        ModalDriver driver(std::move(steps));
        QTest::mouseClick(window->SkillLibraryButton(), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }, 120000));
    }
    // The knowledge assistant of the classification asks the document-QA service.
    QString Ask(const QString &question, QStringList &sources)
    {
        const auto &bases = KnowledgeData().FiloraBaseList;
        for (int i = 0; i < bases.size(); ++i)
            for (int j = 0; j < bases[i].BaseContent.size(); ++j)
                if (bases[i].BaseContent[j].ClassificationName == U(kClassification)) {
                    TAnswerServiceConfig config;
                    EXPECT_TRUE(AssistantAnswerConfig(
                        QString::number(i) + U("$$") + QString::number(j) + U("$$0"), 0, config));
                    const TThinkingResult r =
                        OffUIThread([config, question] { return ThinkAnswer(config, question); });
                    sources = r.sources;
                    return r.answer;
                }
        ADD_FAILURE() << "no classification " << kClassification;
        return {};
    }

    std::unique_ptr<TfrmKovamind> window;
    QString memo;
    QStringList summaries;
};

} // namespace

TEST_F(UploadFromLibraryTest, AnAttachmentAndALocalFileFromTheSecondBaseAnswerQuestions)
{
    std::deque<std::function<bool()>> steps = ToTheRunner();
    const QString memoPath = memo;
    steps.push_back([this] {
        QMessageBox *box = RunnerMessage();
        if (!box)
            return false;
        summaries << box->text();
        ClickLater(box->button(QMessageBox::Ok));
        return true;
    });
    steps.push_back([memoPath] {
        TfrmFileUpload *picker = ActiveModal<TfrmFileUpload>();
        if (!picker)
            return false;
        QTabBar *tabs = picker->tcFileSource->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        EXPECT_EQ(picker->tcFileSource->currentWidget(), picker->tsLocalFile);
        picker->ShowFolder(QFileInfo(memoPath).absolutePath());
        QTreeWidgetItem *row = Row(picker->lbExplorerFile, U("育嬰留停規定.txt"));
        EXPECT_NE(row, nullptr);
        if (!row)
            return false;
        TickItem(picker->lbExplorerFile, row);
        // From the list, Tab reaches the upload button and Enter presses it.
        QTest::keyClick(picker->lbExplorerFile, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), picker->sfbExplorerFileUpload);
        EnterLater();
        return true;
    });
    steps.push_back([this] {
        QMessageBox *box = RunnerMessage();
        if (!box)
            return false;
        summaries << box->text();
        ClickLater(box->button(QMessageBox::Ok));
        return true;
    });
    for (auto &step : CloseAll())
        steps.push_back(std::move(step));
    Run(std::move(steps));

    EXPECT_EQ(summaries,
              (QStringList{U("上傳完成，成功：1 筆，失敗：0 筆"), U("上傳完成，成功：1 筆，失敗：0 筆")}));
    const ojson files = OffUIThread([] { return SharedSandbox::Get().View(U("/sandbox/knowledge/files")); });
    QStringList stored;
    for (const ojson &f : files)
        if (f.value("classification_no", std::string()) == "HR-LEAVE" &&
            f.value("base_no", std::string()) == "KB002")
            stored << QString::fromStdString(f.value("file_name", std::string()));
    EXPECT_TRUE(stored.contains(U("永豐電子詢價紀錄_DOC000004.txt"))) << stored.join(U(",")).toStdString();
    EXPECT_TRUE(stored.contains(U("育嬰留停規定.txt"))) << stored.join(U(",")).toStdString();

    QStringList sources;
    const QString leave = Ask(U("育嬰留職停薪要在多久前提出？"), sources);
    EXPECT_TRUE(leave.contains(U("三十日前"))) << leave.toStdString();
    const QString quote = Ask(U("永豐電子詢價的工業用潤滑油需求數量是多少？"), sources);
    EXPECT_TRUE(quote.contains(U("120 CAN"))) << quote.toStdString();
    EXPECT_TRUE(sources.join(U("$$")).contains(U("ERP-->DOC000004-->0001-->KOVA02-->")))
        << sources.join(U("$$")).toStdString();
}

// The picker takes the skill windows' look from the window it opens over. The row its drop-down
// lists highlight must keep a readable text: it was drawn white on the white the look gives the
// list, so the folder the picker shows could not be read in the open list.
TEST_F(UploadFromLibraryTest, TheHighlightedPlaceInThePickersListCanBeRead)
{
    std::deque<std::function<bool()>> steps = ToTheRunner();
    steps.resize(2); // to the picker
    int readable = -1;
    QString shown;
    steps.push_back([&readable, &shown] {
        TfrmFileUpload *picker = ActiveModal<TfrmFileUpload>();
        if (!picker)
            return false;
        QTabBar *tabs = picker->tcFileSource->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTest::mouseClick(picker->cbDriverList, Qt::LeftButton);
        QAbstractItemView *list = picker->cbDriverList->view();
        if (!QTest::qWaitFor([list] { return list->isVisible(); }, kWait))
            return false;
        shown = list->currentIndex().data().toString();
        readable = HighlightedTextPixels(picker->cbDriverList);
        QTest::keyClick(list, Qt::Key_Escape);
        return true;
    });
    for (auto &step : CloseAll())
        steps.push_back(std::move(step));
    Run(std::move(steps));

    EXPECT_EQ(shown, QDir::homePath());
    EXPECT_GT(readable, 20);
}

TEST_F(UploadFromLibraryTest, ARefusedUploadShowsTheServicesReasonAndLogsIt)
{
    // An application identity the knowledge service no longer takes.
    ProcessValues().AuthApp = U("revoked-application");
    std::deque<std::function<bool()>> steps = ToTheRunner();
    bool wraps = false;
    QString runningLog;
    steps.push_back([this, &wraps, &runningLog] {
        QMessageBox *box = RunnerMessage();
        if (!box)
            return false;
        auto *runner = qobject_cast<TfrmAttachFileUpload *>(box->parentWidget());
        wraps = runner->memMoreInfo->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        runningLog = runner->memMoreInfo->toPlainText();
        summaries << box->text();
        ClickLater(box->button(QMessageBox::Ok));
        return true;
    });
    for (auto &step : CloseAll())
        steps.push_back(std::move(step));
    const QDateTime started = QDateTime::currentDateTime();
    Run(std::move(steps));

    EXPECT_EQ(summaries, QStringList{U("上傳完成，成功：0 筆，失敗：1 筆\r\n"
                                       "永豐電子詢價紀錄_DOC000004.txt:應用程式身分驗證失敗（403）")});
    EXPECT_TRUE(wraps);
    EXPECT_TRUE(
        runningLog.contains(U("上傳檔案失敗：應用程式身分驗證失敗（403）(永豐電子詢價紀錄_DOC000004.txt)")))
        << runningLog.toStdString();
    QFile log(LogFilePath(U("TavrelKovamind"), U("D"), started));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(log.readAll())
            .contains(U("上傳檔案失敗：應用程式身分驗證失敗（403）(永豐電子詢價紀錄_DOC000004.txt)")));
}
