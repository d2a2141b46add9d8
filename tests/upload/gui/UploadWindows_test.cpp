/*
 * Exercises the picker window TfrmFileUpload and the runner window TfrmAttachFileUpload as live
 * widgets against the shared sandbox's ERP database and temporary folders. FilePickerTest adds two
 * companies to the sandbox's SQLite file once per suite; for each test it marks the ERP as
 * installed for a user, and in TearDown it undoes that and resets the registry path and defaults.
 * RunnerWindowTest replaces the window's clock, log writer and upload step. The upload step can
 * block at a chosen document on a shared future until Release, so a test can look at the window in
 * the middle of a run. Helpers read visible rows, find rows by text and save screenshots.
 */
#include "core/ProcessValues.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/ElidedLabel.h"
#include "ui/HintFrame.h"
#include "ui/PlainToolTip.h"
#include "upload/KovamindAttachFileUploadCF.h"
#include "upload/KovamindFileUploadCF.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QUuid>

#include <atomic>
#include <future>

#include "tests/common/QtTry.h"

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;

namespace {

// Saves a picture of a window when KOVAMIND_SCREENSHOT_DIR is set.
void Shoot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("KOVAMIND_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + U("/") + U(name) + U(".png"));
}

// A filter hides rows rather than removing them, so only rows not hidden are taken, by their
// column-0 text.
QStringList Visible(const QTreeWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (!list->topLevelItem(i)->isHidden())
            names << list->topLevelItem(i)->text(0);
    return names;
}

// Returns the first row whose column-0 text matches, or null. Only the current folder's rows are
// listed, so equal names from two folders never appear together here.
QTreeWidgetItem *Item(const QTreeWidget *list, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    return nullptr;
}

class FilePickerTest : public ::testing::Test {
protected:
    // C70 and C7 are ids where one begins with the other; a later test selects C7 and expects only
    // its own attachment. INSERT OR IGNORE keeps a second run against the same file from failing
    // on existing keys.
    static void SetUpTestSuite()
    {
        // Two companies whose ids contain one another, beside the seeded ones.
        SharedSandbox::Get();
        const QString file = SharedSandbox::Get().Ctx().dataFolder + U("/erp/erp.db");
        // A unique connection name keeps this connection apart from any the application opens. The
        // QSqlDatabase and QSqlQuery live inside the braces, so no handle is still in use when
        // removeDatabase runs.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(U("QSQLITE"), name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char *sql : {
                     "INSERT OR IGNORE INTO TVRMB VALUES ('C70', '七十號實業', 'C70DB')",
                     "INSERT OR IGNORE INTO TVRMB VALUES ('C7', '七號商行', 'C7DB')",
                     "INSERT OR IGNORE INTO ATTACH VALUES ('C70-1', '0001', 'COPI06', 'C70', 'DS', '', '', "
                     "'七十號說明.txt', '2024/01/05 08:00:00')",
                     "INSERT OR IGNORE INTO DMS VALUES ('C70-1', '0001', '七十號說明.txt', 'none.bin', 'N')",
                     "INSERT OR IGNORE INTO ATTACH VALUES ('C7-1', '0001', 'PURI07', 'C7', 'DS', '', '', "
                     "'七號說明.pdf', '2024/01/06 08:00:00')",
                     "INSERT OR IGNORE INTO DMS VALUES ('C7-1', '0001', '七號說明.pdf', 'none.bin', 'N')",
                 })
                ASSERT_TRUE(q.exec(U(sql))) << sql;
        }
        QSqlDatabase::removeDatabase(name);
    }
    void SetUp() override
    {
        values = SharedSandbox::Get().Apply();
        // With the ERP marked as installed the ERP tab is shown; the computer-tab test turns this
        // off and expects tab 1 hidden.
        ProcessValues().ERPInstalled = true;
        ProcessValues().ERPUserID = U("DS");
    }
    void TearDown() override
    {
        ProcessValues().ERPInstalled = false;
        ProcessValues().ERPUserID.clear();
        // Undoes the registry file path that the missing-component test points at an empty file.
        SetRegistryFilePath(QString());
        SetDefaultsForTests({});
    }
    TProcessValues values;
    testsupport::ProgramFolderScope folder;
};

TEST_F(FilePickerTest, ERPTabListsCompaniesProgramsAndFilteredAttachments)
{
    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    EXPECT_TRUE(picker.tcFileSource->isTabVisible(1));
    EXPECT_EQ(picker.tcFileSource->currentWidget(), picker.tsERPFile);
    QStringList companies;
    for (int i = 0; i < picker.cbCompanyList->count(); ++i)
        companies << picker.cbCompanyList->itemText(i);
    // The seeded companies come first, followed by the two added in SetUpTestSuite.
    EXPECT_EQ(companies, (QStringList{U("可瓦貿易有限公司"), U("可瓦示範股份有限公司"), U("七十號實業"),
                                      U("七號商行")}));

    // 可瓦貿易: its first program is selected and its attachments shown.
    EXPECT_EQ(picker.lbProgList->currentItem()->text(), U("客戶訂單建立作業\nCOPI06"));
    EXPECT_EQ(Visible(picker.lbFileList),
              (QStringList{U("永豐電子詢價紀錄.txt"), U("潤滑油產品簡報.pptx"), U("年度客戶簡報_2023.ppt")}));
    picker.edtFilter->setText(U("2023"));
    EXPECT_EQ(Visible(picker.lbFileList), QStringList{U("年度客戶簡報_2023.ppt")});
    // The filter matches regardless of case, so the upper-case extension still finds the file.
    picker.edtFilter->setText(U("潤滑油產品簡報.PPTX"));
    EXPECT_EQ(Visible(picker.lbFileList), QStringList{U("潤滑油產品簡報.pptx")});
    picker.edtFilter->clear();

    picker.cbCompanyList->setCurrentIndex(1); // 可瓦示範: programs of that company only
    QStringList programs;
    for (int i = 0; i < picker.lbProgList->count(); ++i)
        if (!picker.lbProgList->item(i)->isHidden())
            programs << picker.lbProgList->item(i)->text().section(QLatin1Char('\n'), 1);
    programs.sort();
    EXPECT_EQ(programs, (QStringList{U("COPI06"), U("INVI02"), U("PURI07")}));
    for (int i = 0; i < picker.lbProgList->count(); ++i)
        if (picker.lbProgList->item(i)->text().endsWith(U("INVI02")))
            picker.lbProgList->setCurrentRow(i);
    EXPECT_EQ(Visible(picker.lbFileList), (QStringList{U("品號編碼原則.docx"), U("倉庫盤點作業規範.txt")}));
    // The loop body runs only if Item finds the row, so the test fails if the xlsx attachment is
    // listed at all, hidden or not.
    for (QTreeWidgetItem *i = nullptr; (i = Item(picker.lbFileList, U("報價試算表.xlsx")));)
        FAIL() << "unsupported attachment listed";

    Item(picker.lbFileList, U("倉庫盤點作業規範.txt"))->setCheckState(0, Qt::Checked);
    // Index 3 is C7; only its attachment is listed, none of C70's, so company ids are matched
    // whole.
    picker.cbCompanyList->setCurrentIndex(3); // 七號商行, after 七十號實業
    EXPECT_EQ(Visible(picker.lbFileList), QStringList{U("七號說明.pdf")});
    Item(picker.lbFileList, U("七號說明.pdf"))->setCheckState(0, Qt::Checked);
    // The tick made under the first company still counts after switching, giving two.
    EXPECT_EQ(picker.btnUploadFile->text(), U("上傳（2）"));
    picker.sfbShowFileSelected->click();
    // The show-selected button lists the ticked rows of every company together.
    EXPECT_EQ(Visible(picker.lbFileList), (QStringList{U("倉庫盤點作業規範.txt"), U("七號說明.pdf")}));
    EXPECT_EQ(picker.CheckedERPList(),
              (TUploadList{TUploadEntry::Attachment(U("DMS-2024-0007"), U("0002"), U("倉庫盤點作業規範.txt"),
                                                    U("KOVA01")),
                           TUploadEntry::Attachment(U("C7-1"), U("0001"), U("七號說明.pdf"), U("C7"))}));
    picker.resize(940, 600);
    Shoot(&picker, "picker-erp");
}

TEST_F(FilePickerTest, ComputerTabListsSupportedFilesAndKeepsSameNamesFromTwoFolders)
{
    ProcessValues().ERPInstalled = false;
    QDir root(folder.path());
    root.mkpath(U("甲"));
    root.mkpath(U("乙"));
    for (const char *name : {"甲/報告.txt", "乙/報告.txt", "甲/預算.xlsx", "甲/簡報.pptx"}) {
        QFile f(folder.path() + U("/") + U(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2560, 'x'));
    }
    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    EXPECT_FALSE(picker.tcFileSource->isTabVisible(1));
    EXPECT_EQ(picker.cbDriverList->itemText(0), QDir::homePath());
    EXPECT_EQ(picker.tvDirectory->topLevelItem(0)->text(0), QDir::homePath());
    // xlsx is not among the supported types named here, so 預算.xlsx is left out of the listing
    // below.
    EXPECT_EQ(picker.sflFileSupport->text(), U("目前支持檔案類型：pdf、doc、docx、txt、ppt、pptx"));

    picker.ShowFolder(folder.path() + U("/甲"));
    EXPECT_EQ(Visible(picker.lbExplorerFile), (QStringList{U("報告.txt"), U("簡報.pptx")}));
    // 2560 bytes is 2.5 KiB and is shown as "2 K".
    EXPECT_EQ(Item(picker.lbExplorerFile, U("報告.txt"))->text(2), U("2 K"));
    Item(picker.lbExplorerFile, U("報告.txt"))->setCheckState(0, Qt::Checked);
    picker.ShowFolder(folder.path() + U("/乙"));
    Item(picker.lbExplorerFile, U("報告.txt"))->setCheckState(0, Qt::Checked);
    picker.ShowFolder(folder.path() + U("/甲"));
    // The tick on 甲/報告.txt survives the visit to 乙, and CheckedLocalList returns both files of the
    // same name with their own paths.
    EXPECT_EQ(Item(picker.lbExplorerFile, U("報告.txt"))->checkState(0), Qt::Checked); // kept across folders
    EXPECT_EQ(picker.sfbExplorerFileUpload->text(), U("上傳（2）"));
    EXPECT_EQ(picker.CheckedLocalList(),
              (TUploadList{TUploadEntry::Local(U("報告.txt"), folder.path() + U("/甲/報告.txt")),
                           TUploadEntry::Local(U("報告.txt"), folder.path() + U("/乙/報告.txt"))}));
    Shoot(&picker, "picker-local");
}

// A long list is ticked from the keyboard: the rows chosen with Shift+End or Ctrl+A are ticked
// and unticked together with Space; one row alone with Space as before; rows a filter hides stay.
TEST_F(FilePickerTest, SelectedRowsAreTickedTogetherWithSpace)
{
    QDir root(folder.path());
    root.mkpath(U("多"));
    for (int i = 1; i <= 6; ++i) {
        QFile f(folder.path() + U("/多/報告%1.txt").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    picker.tcFileSource->setCurrentWidget(picker.tsLocalFile);
    picker.ShowFolder(folder.path() + U("/多"));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTreeWidget *list = picker.lbExplorerFile;
    const auto ticked = [](const QTreeWidget *l) {
        QStringList names;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (l->topLevelItem(i)->checkState(0) == Qt::Checked)
                names << l->topLevelItem(i)->text(0);
        return names;
    };
    const auto clickRow = [](QTreeWidget *l, int row) {
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualItemRect(l->topLevelItem(row)).center());
    };
    // Clicking the first row and pressing Shift+End selects all six rows; Space then ticks all of
    // them.
    clickRow(list, 0);
    QTest::keyClick(list, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list).size(), 6);
    EXPECT_EQ(picker.sfbExplorerFileUpload->text(), U("上傳（6）"));
    // With every selected row ticked, Space unticks them all and the button loses its count.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list), QStringList());
    EXPECT_EQ(picker.sfbExplorerFileUpload->text(), U("上傳"));
    // One row chosen: Space ticks that row only.
    clickRow(list, 2);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list), QStringList{U("報告3.txt")});
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list), QStringList());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list), QStringList{U("報告3.txt")});
    // Ctrl+A with one of them ticked: all are ticked.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(list).size(), 6);
    EXPECT_EQ(picker.CheckedLocalList().size(), 6);

    // The ERP list filtered to two of three attachments: Ctrl+A and Space tick those two.
    picker.tcFileSource->setCurrentWidget(picker.tsERPFile);
    picker.edtFilter->setText(U("簡報"));
    QTreeWidget *erp = picker.lbFileList;
    // The filter leaves two of the three attachments visible; the hidden one must stay unticked
    // after Ctrl+A and Space.
    ASSERT_EQ(Visible(erp), (QStringList{U("潤滑油產品簡報.pptx"), U("年度客戶簡報_2023.ppt")}));
    erp->setFocus();
    QTest::keyClick(erp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(erp, Qt::Key_Space);
    EXPECT_EQ(ticked(erp), (QStringList{U("潤滑油產品簡報.pptx"), U("年度客戶簡報_2023.ppt")}));
    EXPECT_EQ(picker.btnUploadFile->text(), U("上傳（2）"));
}

// A document at the top of a place in the drive list (the home folder, a mounted stick) is listed
// when the place's own node is chosen, and can be ticked and uploaded from there.
TEST_F(FilePickerTest, TheTopOfAPlaceListsItsOwnDocuments)
{
    ProcessValues().ERPInstalled = false;
    const QString top = QDir::homePath() + U("/頂層報告.pdf");
    {
        QFile f(top);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // The guard removes the file from the home folder even when an ASSERT below ends the test
    // early.
    const auto removeTop = qScopeGuard([&top] { QFile::remove(top); });
    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTreeWidgetItem *root = picker.tvDirectory->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->text(0), QDir::homePath());
    // Clicking the place's own node, not a subfolder, must list the file at its top.
    QTest::mouseClick(picker.tvDirectory->viewport(), Qt::LeftButton, {},
                      picker.tvDirectory->visualItemRect(root).center());
    EXPECT_TRUE(Visible(picker.lbExplorerFile).contains(U("頂層報告.pdf")));

    QTreeWidgetItem *item = Item(picker.lbExplorerFile, U("頂層報告.pdf"));
    ASSERT_NE(item, nullptr);
    const QRect name = picker.lbExplorerFile->visualRect(picker.lbExplorerFile->indexFromItem(item, 0));
    QTest::mouseClick(picker.lbExplorerFile->viewport(), Qt::LeftButton, {}, name.center());
    QTest::keyClick(picker.lbExplorerFile, Qt::Key_Space);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(picker.sfbExplorerFileUpload->text(), U("上傳（1）"));
    EXPECT_EQ(picker.CheckedLocalList(), (TUploadList{TUploadEntry::Local(U("頂層報告.pdf"), top)}));
}

// What a tooltip shows: Qt renders it as rich text when it looks like markup.
QString ShownToolTip(const QString &tip)
{
    // A plain tip is returned as it is; one that looks like markup is read as HTML, so a tag
    // inside a file name would vanish from the result and the check below would fail.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(FilePickerTest, NamesFromTheERPAndTheDiskAreShownAsTheyAreInTooltips)
{
    const QString attachment = U("<i>斜</i>報價&amp;.pdf");
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(U("QSQLITE"), name);
        db.setDatabaseName(SharedSandbox::Get().Ctx().dataFolder + U("/erp/erp.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The name is passed as a bound value, so its angle brackets and ampersand reach the table
        // unchanged.
        ASSERT_TRUE(
            q.prepare(U("INSERT OR IGNORE INTO ATTACH VALUES ('MARKUP-1', '0001', 'COPI06', 'C70', 'DS', "
                        "'', '', ?, '2024/01/07 08:00:00')")));
        q.addBindValue(attachment);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(
            q.prepare(U("INSERT OR IGNORE INTO DMS VALUES ('MARKUP-1', '0001', ?, 'none.bin', 'N')")));
        q.addBindValue(attachment);
        ASSERT_TRUE(q.exec());
    }
    QSqlDatabase::removeDatabase(name);
    const QString local = U("<b>粗說明.txt");
    QDir(folder.path()).mkpath(U("<u>夾"));
    QFile(folder.path() + U("/<u>夾/") + local).open(QIODevice::WriteOnly);

    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    int attachmentsSeen = 0;
    for (int i = 0; i < picker.lbFileList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = picker.lbFileList->topLevelItem(i);
        // The rendered tooltip must begin with the row text exactly, markup characters included;
        // exactly one row carries the new name.
        EXPECT_TRUE(ShownToolTip(item->toolTip(0)).startsWith(item->text(0)))
            << item->toolTip(0).toStdString();
        attachmentsSeen += item->text(0) == attachment ? 1 : 0;
    }
    EXPECT_EQ(attachmentsSeen, 1);
    picker.ShowFolder(folder.path() + U("/<u>夾"));
    ASSERT_NE(Item(picker.lbExplorerFile, local), nullptr);
    // A local file's tooltip renders as its whole path, with the markup in the folder and file
    // names intact.
    EXPECT_EQ(ShownToolTip(Item(picker.lbExplorerFile, local)->toolTip(0)),
              folder.path() + U("/<u>夾/") + local);
}

TEST_F(FilePickerTest, WithoutTheERPComponentThereIsNothingToOffer)
{
    // An empty registry file gives the picker no ERP component to find, so Init fails and the
    // catalogue reports the component as missing.
    QFile empty(folder.path() + U("/Registry.ini"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    SetRegistryFilePath(empty.fileName());
    TfrmFileUpload picker;
    EXPECT_FALSE(picker.Init());
    EXPECT_EQ(picker.cbCompanyList->count(), 0);
    EXPECT_TRUE(picker.Catalogue().componentMissing);
    const QString why = U("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行(HelmWorkCenter."
                          "Manager：類別未註冊（找不到ERP用戶端）)");
    EXPECT_EQ(picker.Catalogue().problem, why);

    // The skill details' upload button says so, with the reason, and opens nothing.
    QWidget opener;
    opener.resize(640, 480);
    opener.show();
    // OpenFileUpload returns false and shows a hint whose text is a fixed first line followed by
    // the catalogue's problem text.
    EXPECT_FALSE(OpenFileUpload(&opener, TFileUploadContext{}));
    ASSERT_NE(TFrameHint::Current(), nullptr);
    EXPECT_EQ(TFrameHint::Current()->lblHint->text(), U("目前找不到可上傳的附件資料\n") + why);
}

// The runner window with its outside calls replaced: uploads wait at a chosen document.
class RunnerWindowTest : public ::testing::Test {
protected:
    // Local entries are used, the window's timer interval is set to zero, and the clock and log
    // writer are replaced. The upload step counts calls from 1, reports 50 of 100, and at call
    // number holdAt sets reached and blocks until Release; a holdAt of 0 never blocks.
    void Prepare(TfrmAttachFileUpload &w, int holdAt)
    {
        w.FIsERPAttachFile = false;
        w.trUploadDocFile->setInterval(0);
        w.FSteps.now = [] { return QDateTime(QDate(2024, 8, 7), QTime(9, 5, 3)); };
        w.FSteps.writeLog = [](const QString &, const QString &, const QString &) {};
        w.FSteps.upload = [this, holdAt](const TKnowledgeUploadContext &, const QString &, const QString &,
                                         QString &, const QString &, const QString &, const QString &,
                                         const std::function<void(qint64, qint64)> &progress) {
            const int n = ++calls;
            progress(50, 100);
            if (n == holdAt) {
                reached.store(true);
                released.wait();
            }
            return true;
        };
    }
    // The /data paths are never opened by the replaced upload step.
    static TUploadList List(int n)
    {
        TUploadList list;
        for (int i = 1; i <= n; ++i)
            list.append(TUploadEntry::Local(U("文件%1.txt").arg(i), U("/data/文件%1.txt").arg(i)));
        return list;
    }
    // A failed check must not leave the held upload waiting.
    void TearDown() override { Release(); }
    // exchange lets set_value run only once; a second set_value on the same promise would throw.
    void Release()
    {
        if (!releasedOnce.exchange(true))
            release.set_value();
    }
    std::atomic_int calls{0};
    std::atomic_bool reached{false};
    std::atomic_bool releasedOnce{false};
    std::promise<void> release;
    // Members are initialised in declaration order, so release exists before its future is taken;
    // the shared future lets the upload thread wait while the test thread sets the promise.
    std::shared_future<void> released = release.get_future().share();
};

TEST_F(RunnerWindowTest, CountsFromZeroToAllThenSummarises)
{
    TfrmAttachFileUpload w;
    Prepare(w, 0);
    EXPECT_EQ(w.lblStatusCount->text(), U("0/0"));
    EXPECT_EQ(w.size(), QSize(400, 103));
    // Init returns 1 for a non-empty list; the empty-list test expects 0.
    ASSERT_EQ(w.Init(List(36)), 1);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageBox() != nullptr, 10000);
    EXPECT_EQ(w.lblStatusCount->text(), U("36/36"));
    EXPECT_EQ(w.lblFileUploadOKData->text(), U("36"));
    EXPECT_EQ(w.lblFileUploadNGData->text(), U("0"));
    EXPECT_EQ(w.pbFileUploadProgress->value(), w.pbFileUploadProgress->maximum());
    EXPECT_EQ(w.MessageBox()->text(), U("上傳完成，成功：36 筆，失敗：0 筆"));
    // The summary box uses plain text, so file names inside it are not read as markup.
    EXPECT_EQ(w.MessageBox()->textFormat(), Qt::PlainText);
    QStringList lines = w.memMoreInfo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.front(), U("[20240807 09:05:03] 處理檔案：文件1.txt"));
    EXPECT_EQ(lines.back(), U("[20240807 09:05:03] 上傳檔案OK：/data/文件36.txt"));
    w.MessageBox()->accept();
    QTRY_VERIFY(!w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(RunnerWindowTest, StopDuringTheSixthDocumentLeavesSixOfThirtySix)
{
    TfrmAttachFileUpload w;
    const auto guard = qScopeGuard([this] { Release(); });
    Prepare(w, 6);
    ASSERT_EQ(w.Init(List(36)), 1);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 10000);
    // While the sixth upload is held, five are counted and the sixth name is shown.
    QTRY_COMPARE(w.lblStatusCount->text(), U("5/36"));
    QTRY_COMPARE(w.lblDocfileName->text(), U("文件6.txt"));
    // Half of document 6 is out: the bar stands between 5 and 6 documents.
    QTRY_COMPARE(w.pbFileUploadProgress->value(), 550);
    w.cbMore->click();
    EXPECT_EQ(w.size(), QSize(400, 243));
    EXPECT_TRUE(w.memMoreInfo->isVisible());
    Shoot(&w, "runner-log");
    // Stop is pressed while the sixth upload is held; once released, that upload finishes, the run
    // ends at 6 of 36, and no seventh call is made.
    w.btnStop->click();
    Release();
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageBox() != nullptr, 10000);
    EXPECT_EQ(w.lblStatusCount->text(), U("6/36"));
    EXPECT_EQ(w.MessageBox()->text(), U("上傳完成，成功：6 筆，失敗：0 筆"));
    EXPECT_EQ(calls.load(), 6);
    w.MessageBox()->accept();
    w.cbMore->click();
    EXPECT_EQ(w.size(), QSize(400, 103));
}

// Near the bottom of the screen, the window grows upward when the log is opened: the whole log
// stays in sight. Closing the log leaves the window where it is.
TEST_F(RunnerWindowTest, OpeningTheLogNearTheScreensBottomKeepsTheWindowOnScreen)
{
    TfrmAttachFileUpload w;
    Prepare(w, 0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    // Places the window so its frame bottom is 10 pixels above the bottom of the available area.
    w.move(area.left() + 40, area.bottom() + 1 - w.frameGeometry().height() - 10);
    QTRY_COMPARE(w.frameGeometry().bottom(), area.bottom() - 10);
    // The click lands 8 pixels from the left edge, on the check box itself.
    QTest::mouseClick(w.cbMore, Qt::LeftButton, {}, QPoint(8, w.cbMore->height() / 2));
    ASSERT_TRUE(w.cbMore->isChecked());
    EXPECT_EQ(w.size(), QSize(400, 243));
    // Opening the log adds 140 pixels (243 minus 103); the window moves up 130 so its bottom meets
    // the bottom of the area, and its left edge stays put.
    QTRY_COMPARE(w.frameGeometry().bottom(), area.bottom());
    EXPECT_EQ(w.frameGeometry().left(), area.left() + 40);
    const QRect opened = w.frameGeometry();
    QTest::mouseClick(w.cbMore, Qt::LeftButton, {}, QPoint(8, w.cbMore->height() / 2));
    EXPECT_EQ(w.size(), QSize(400, 103));
    // Closing the log shrinks the window from the bottom, keeping the top-left corner.
    EXPECT_EQ(w.frameGeometry().topLeft(), opened.topLeft());
}

TEST_F(RunnerWindowTest, ClosingDuringARunWaitsForTheCurrentDocument)
{
    auto w = std::make_unique<TfrmAttachFileUpload>();
    const auto guard = qScopeGuard([this] { Release(); });
    Prepare(*w, 3);
    ASSERT_EQ(w->Init(List(10)), 1);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 10000);
    // Closing while a document is held leaves the window visible and the run going.
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->IsRunning());
    QSignalSpy ended(w.get(), &TfrmAttachFileUpload::RunEnded);
    Release();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->MessageBox(), nullptr);
    EXPECT_EQ(calls.load(), 3);
    // The held third document finishes, the run stops after it with {3,10,3,0}, and the window
    // hides without a summary box.
    EXPECT_EQ(w->RunResult().counts, (TUploadCounts{3, 10, 3, 0}));
    w.reset();
}

TEST_F(RunnerWindowTest, AMissingComponentShowsItsMessageThenTheSummary)
{
    TfrmAttachFileUpload w;
    Prepare(w, 0);
    w.FIsERPAttachFile = true;
    w.FSteps.createDocuments = [](QString &error) -> std::unique_ptr<TERPDocuments> {
        error = U("類別未註冊");
        return nullptr;
    };
    ASSERT_EQ(w.Init({TUploadEntry::Attachment(U("D1"), U("0001"), U("a.pdf"), U("KOVA01"))}), 1);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageBox() != nullptr, 10000);
    // The component's message comes first; the summary box appears only after it is accepted.
    EXPECT_EQ(w.MessageBox()->text(), U("呼叫ERP元件有點問題，請檢查一下環境"));
    w.MessageBox()->accept();
    QTRY_VERIFY(w.MessageBox() != nullptr && w.MessageBox()->text().startsWith(U("上傳完成")));
    EXPECT_EQ(w.MessageBox()->text(), U("上傳完成，成功：0 筆，失敗：0 筆"));
    w.MessageBox()->accept();
    QTRY_VERIFY(!w.isVisible());
}

TEST_F(RunnerWindowTest, AnEmptyListIsNotShown)
{
    QWidget parent;
    parent.resize(600, 400);
    TfrmAttachFileUpload w(&parent);
    EXPECT_EQ(w.Init({}), 0);
    // With nothing to upload, Init returns 0 and the timer never starts.
    EXPECT_FALSE(w.trUploadDocFile->isActive());
}

// A long file name keeps its extension when shortened, in the picker's list and in the runner's
// line, and the pointer resting on it shows the whole path as plain text.
TEST_F(FilePickerTest, LongFileNamesShowTheirWholePathAsPlainText)
{
    ProcessValues().ERPInstalled = false;
    const QString name =
        U("<i>供應商 &amp; 對帳單與採購發票核對說明文件第二版最終定稿（含附件與補充說明）.txt");
    const QString path = folder.path() + U("/") + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    TfrmFileUpload picker;
    ASSERT_TRUE(picker.Init());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.ShowFolder(folder.path());
    QTreeWidgetItem *item = Item(picker.lbExplorerFile, name);
    ASSERT_NE(item, nullptr);
    // The tooltip the list shows for the row: the whole path, escaped.
    EXPECT_EQ(item->toolTip(0), PlainToolTip(path));
    EXPECT_TRUE(item->toolTip(0).contains(U("&lt;i&gt;")));
}

TEST_F(RunnerWindowTest, ALongFileNameIsShortenedKeepingItsExtension)
{
    TfrmAttachFileUpload w;
    const auto guard = qScopeGuard([this] { Release(); });
    // Holding the only upload keeps its name on the label while the shortened text is measured.
    Prepare(w, 1);
    const QString name = U("供應商對帳單與採購發票核對說明文件第二版最終定稿（含附件與補充說明）.txt");
    ASSERT_EQ(w.Init({TUploadEntry::Local(name, U("/data/") + name)}), 1);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 10000);
    QTRY_COMPARE(w.lblDocfileName->text(), name);
    auto *label = qobject_cast<TElidedLabel *>(w.lblDocfileName);
    ASSERT_NE(label, nullptr);
    const QString shown = label->ShownText();
    // The shown text contains an ellipsis (U+2026) and still ends in the extension.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(U(".txt"))) << shown.toStdString();
    // The count beside it keeps its room.
    EXPECT_LE(label->geometry().right(), w.lblStatusCount->geometry().left());
    Release();
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageBox() != nullptr, 10000);
    w.MessageBox()->accept();
}

} // namespace
