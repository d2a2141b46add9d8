// The one-click bill window on the offscreen platform, with a fresh seeded database and small
// pictures made for each test.
#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillGridModel.h"
#include "billcreate/BillImageView.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "designer/KovamindOCRSettingCF.h"
#include "tests/billcreate/BillCreateDatabase.h"
#include "tests/billcreate/gui/BillWindowSteps.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace kovamind;

namespace {

// Turns UTF-8 literals in the source into QString values. Every Chinese caption, cell and message
// the tests compare goes through it.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A cached recognition answer with two master members and two detail rows. The second row lists
// its members in the opposite order, so tests can check that the grids and any rebuilt answer
// follow caption order, not the order in the JSON.
const char *kAnswer =
    R"({"master":{"客戶":"大向電機","單號":"PO-0815"},"detail":[{"品號":"A-100","採購數量":"3"},{"採購數量":"5","品號":"B-200"}]})";

// Registered as the handler for file URLs, so a test can see which file the window asked to open
// without any application starting.
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must be a slot because QDesktopServices::setUrlHandler invokes it by name; it only records
    // the URL.
    void open(const QUrl &url) { urls.append(url); }
};

// Each test gets a fresh seeded database from the base fixture and its own temporary folder. The
// helpers below write pictures there, seed the recognition cache and open the window.
class BillWindow : public BillCreateDatabaseTest {
protected:
    void SetUp() override
    {
        // Runs first so that db_ and the settings exist before anything is written here.
        BillCreateDatabaseTest::SetUp();
        // Every test starts on bill type index 0, whatever an earlier test chose.
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
        // With recognition enabled, a cached answer is reused when the window loads.
        ProcessValues().EnableRecognition = QStringLiteral("1");
        // The trailing slash lets helpers append a bare file name, and Open can also be given the
        // folder itself as a path.
        folder_ = files_.path() + QLatin1Char('/');
    }
    // Closes message boxes a test left open, so the next test's OpenMessage starts with none
    // showing.
    void TearDown() override { billwindowtest::CloseMessageBoxes(); }

    // Writes a flat light-grey picture of the given size. QImage::save picks the format from the
    // suffix, so ".png" and ".jpg" give different kinds of file. The save is checked, but the path
    // is returned either way.
    QString Picture(const QString &name, int width = 400, int height = 300)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(240, 240, 240));
        const QString path = folder_ + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Writes the bytes without checking them. This makes a file whose type comes only from its
    // suffix, such as a bare PDF header or text named .png.
    QString Bytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder_ + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Returns the full path the QFile was given; the file is closed when the QFile is
        // destroyed on return.
        return file.fileName();
    }
    // Stores an answer keyed by the bare file name and the full path, as if the file had been
    // recognised before the window opened.
    void Cache(const QString &path, const QString &answer)
    {
        TRecognitionCache cache(*db_);
        cache.StoreRecognitionResult(QFileInfo(path).fileName(), path, answer);
    }
    // Returns only after the window is exposed and its first picture is redrawn at the viewer's
    // final size. Tests can then read scale, scroll range and selection as settled values. Each
    // wait fails the test after five seconds instead of hanging.
    std::unique_ptr<TfrmBillCreate> Open(const QStringList &paths)
    {
        auto window = std::make_unique<TfrmBillCreate>(*db_);
        // Init receives the paths before show, so the list is filled when the window first lays
        // out.
        window->Init(paths);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The first picture, shown while the window took its size, is drawn again for the viewer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->PictureRedrawPending(); }, 5000));
        return window;
    }
    static int Status(const TfrmBillCreate &w, int row)
    {
        return static_cast<int>(w.FileList()->Entry(row).Status);
    }
    // Returns the caption only while a box is open, so an empty result means no message is
    // showing, not an empty message.
    static QString OpenMessage()
    {
        TFrameMessageBox *box = CurrentMessageBox();
        return box && box->IsOpen() ? box->lblCaption->text() : QString();
    }
    static void EditCell(QTableView *grid, int row, int column, const QString &text)
    {
        billwindowtest::EditCell(grid, row, column, text);
    }

    // Declared before files_, so it is constructed first and destroyed last.
    testsupport::ProgramFolderScope program_;
    // Removed with its contents when the fixture is destroyed, so no picture carries over to the
    // next test.
    QTemporaryDir files_;
    QString folder_;
};

TEST_F(BillWindow, FillsFromTheCacheAndShowsTheFirstEntry)
{
    const QString cached = Picture(QStringLiteral("cached.png"));
    const QString fresh = Picture(QStringLiteral("fresh.jpg"));
    Cache(cached, U(kAnswer));
    auto w = Open({cached, folder_, fresh});

    // The folder path passed between the two pictures adds no entry, so three paths give two
    // entries. Only the cached file loads its answer (12); the other waits (11).
    ASSERT_EQ(w->FileList()->Count(), 2);
    EXPECT_EQ(w->windowTitle(), U("一鍵生單"));
    EXPECT_EQ(w->FileList()->Entry(0).FileName, U("cached.png"));
    EXPECT_EQ(w->FileList()->Entry(0).BillTypeName, U("訂單"));
    EXPECT_EQ(Status(*w, 0), 12);
    EXPECT_EQ(Status(*w, 1), 11);
    EXPECT_FALSE(w->FileList()->Entry(0).Icon.value<QIcon>().isNull());

    // The first entry is shown: its picture, its cached answer, the verify button released.
    EXPECT_EQ(w->SelectedRow(), 0);
    EXPECT_TRUE(w->ivImageView->HasPicture());
    EXPECT_EQ(w->MasterGrid()->Captions(), QStringList({U("欄位"), U("內容")}));
    EXPECT_EQ(w->MasterGrid()->Rows(),
              QList<QStringList>({{U("客戶"), U("大向電機")}, {U("單號"), U("PO-0815")}}));
    EXPECT_EQ(w->DetailGrid()->Captions(), QStringList({U("品號"), U("採購數量")}));
    EXPECT_EQ(w->DetailGrid()->Rows(), QList<QStringList>({{U("A-100"), U("3")}, {U("B-200"), U("5")}}));
    // Fixed column widths: 100 for the master field, 200 for its content, 140 for the checked
    // detail column.
    EXPECT_EQ(w->sfigMasterData->columnWidth(0), 100);
    EXPECT_EQ(w->sfigMasterData->columnWidth(1), 200);
    EXPECT_EQ(w->sfigDetailData->columnWidth(1), 140);
    EXPECT_TRUE(w->btnVerifyStatus->isVisible());
    EXPECT_FALSE(w->btnVerifyStatus->isChecked());

    // Without an answer: six empty master rows and the bill type's default captions.
    w->lbFileListClickItem(1);
    // An entry without an answer still fills the grids from the bill type's defaults: six master
    // rows, five detail captions and six blank detail rows. The verify button is hidden.
    EXPECT_EQ(w->MasterGrid()->Rows().size(), 6);
    EXPECT_EQ(w->DetailGrid()->Captions(),
              QStringList({U("品號"), U("採購數量"), U("採購單價"), U("採購金額"), U("預交日期")}));
    EXPECT_EQ(w->DetailGrid()->Rows().size(), 6);
    EXPECT_FALSE(w->btnVerifyStatus->isVisible());
}

TEST_F(BillWindow, WithoutReusingAnswersEveryFileWaitsForRecognition)
{
    const QString cached = Picture(QStringLiteral("cached.png"));
    Cache(cached, U(kAnswer));
    // Set after caching but before Open: the stored answer exists but is not used, so the entry
    // waits (11) with no result text.
    ProcessValues().EnableRecognition = QStringLiteral("0");
    auto w = Open({cached});
    EXPECT_EQ(Status(*w, 0), 11);
    EXPECT_TRUE(w->FileList()->Entry(0).ResultText.isEmpty());
}

TEST_F(BillWindow, AFencedAnswerWithMembersInAnotherOrderLoadsUnderItsCaptions)
{
    const QString cached = Picture(QStringLiteral("fenced.png"));
    // The answer is wrapped in prose and a fenced json block, and still loads. Detail captions are
    // the union of keys in order of first appearance. The first row gives two keys, the second
    // adds a third, and the first row gets an empty cell under it.
    Cache(cached, U("這是辨識結果：\n```json\n{\"master\":{\"客戶\":\"大向\"},\"detail\":[{\"品號\":\"A\","
                    "\"採購單價\":\"10\"},"
                    "{\"採購單價\":\"20\",\"品號\":\"B\",\"備註\":\"急\"}]}\n```"));
    auto w = Open({cached});
    EXPECT_EQ(w->DetailGrid()->Captions(), QStringList({U("品號"), U("採購單價"), U("備註")}));
    EXPECT_EQ(w->DetailGrid()->Rows(),
              QList<QStringList>({{U("A"), U("10"), QString()}, {U("B"), U("20"), U("急")}}));
}

TEST_F(BillWindow, BillTypesFollowTheirSettingsAndWriteThemBack)
{
    // Each case sets the stored type and move setting, then checks the chosen index, the value
    // written back and the tick box. "7" (beyond the four types) and "abc" both fall back to index
    // 0, while "2" is kept. A move value of "1" ticks the box; "0" and an empty value leave it
    // clear.
    struct Case {
        const char *createType;
        const char *moveType;
        int index;
        bool moveTicked;
        const char *moveCaption;
    };
    for (const Case &c :
         {Case{"7", "1", 0, true, "移除已生單資料"}, Case{"abc", "0", 0, false, "保留已生單資料"},
          Case{"2", "", 2, false, "保留已生單資料"}}) {
        // The number alone, as a settings file from before the name was kept.
        WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateName"), QString());
        WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), U(c.createType));
        WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillMoveType"), U(c.moveType));
        auto w = Open({Picture(QStringLiteral("a.png"))});
        EXPECT_EQ(w->cbBillDataList->count(), 4) << c.createType;
        EXPECT_EQ(w->cbBillDataList->currentIndex(), c.index) << c.createType;
        // The index is written back as a number, so an invalid stored value becomes "0" as soon as
        // the window opens.
        EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateType")),
                  QString::number(c.index));
        EXPECT_EQ(OneBillCreateInfo().BillName, w->cbBillDataList->currentText());
        EXPECT_EQ(w->ckMoveToFinishArea->isChecked(), c.moveTicked) << c.moveType;
        EXPECT_EQ(w->ckMoveToFinishArea->text(), U(c.moveCaption)) << c.moveType;
    }

    // Changes in the window are saved immediately. Choosing index 1 writes both its number and its
    // name, and each click on the move box flips the stored value between "1" and "0" and changes
    // its caption.
    auto w = Open({Picture(QStringLiteral("a.png"))});
    w->cbBillDataList->setCurrentIndex(1);
    EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateType")), U("1"));
    EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateName")), U("採購單"));
    EXPECT_EQ(OneBillCreateInfo().BillName, U("採購單"));
    w->ckMoveToFinishArea->click();
    EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillMoveType")), U("1"));
    EXPECT_EQ(w->ckMoveToFinishArea->text(), U("移除已生單資料"));
    w->ckMoveToFinishArea->click();
    EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillMoveType")), U("0"));
    EXPECT_EQ(w->ckMoveToFinishArea->text(), U("保留已生單資料"));
}

TEST_F(BillWindow, ATypeWithoutItsRowClearsTheRecordAndRecognitionRefuses)
{
    auto w = Open({Picture(QStringLiteral("a.png"))});
    ASSERT_FALSE(OneBillCreateInfo().IsEmpty());
    // The type's row is removed under the open window. Switching to that type then yields an empty
    // record with no engine URL, and pressing recognise shows a message instead.
    Exec(QStringLiteral("delete from BillData where BillName='採購單'"));
    w->cbBillDataList->setCurrentIndex(1);
    EXPECT_TRUE(OneBillCreateInfo().IsEmpty());
    EXPECT_TRUE(OneBillCreateInfo().EngineURL.isEmpty());
    w->sfnOCR->click();
    EXPECT_EQ(OpenMessage(), U("所選單據沒有設定資料，請先在設計器中設定單據、辨識引擎與生單服務"));
}

TEST_F(BillWindow, PicturesComeFromBackupAndAFileWithoutOneSaysWhy)
{
    // Created at 800×600 and then moved into Backup, so the listed path no longer exists, yet the
    // picture is still found there and shown.
    const QString moved = Picture(QStringLiteral("moved.png"), 800, 600);
    ASSERT_TRUE(QDir(folder_).mkdir(QStringLiteral("Backup")));
    ASSERT_TRUE(QFile::rename(moved, folder_ + U("Backup/moved.png")));
    // Three mismatched files: a PDF with only its header line, a .png holding text, and a .txt.
    // The fifth path passed to Open is never created.
    const QString pdf = Bytes(QStringLiteral("order.pdf"), "%PDF-1.4\n");
    const QString broken = Bytes(QStringLiteral("broken.png"), "not a picture");
    const QString notes = Bytes(QStringLiteral("notes.txt"), "plain words");
    auto w = Open({moved, pdf, broken, notes, folder_ + U("gone.jpg")});
    TBillImageView *view = w->ivImageView;
    // A click on the row's title, as the user chooses a file.
    const auto choose = [&w](int row) {
        // The click targets the title part of the row as laid out by the delegate, because other
        // parts such as the tick box do something else on a click.
        auto *delegate = static_cast<TFileListDelegate *>(w->lbFileList->itemDelegate());
        const QRect title = delegate
                                ->RowParts(w->lbFileList->visualRect(w->FileList()->index(row)),
                                           w->FileList()->Entry(row).FileName)
                                .Title;
        QTest::mouseClick(w->lbFileList->viewport(), Qt::LeftButton, {}, title.center());
    };

    ASSERT_TRUE(view->HasPicture());
    // Each file without a picture says why, in plain text over the empty viewer.
    const struct {
        int row;
        const char *note;
    } cases[] = {
        {1, "無法讀取此PDF檔案，檔案可能已損毀"},
        {2, "無法讀取此圖檔，檔案可能已損毀"},
        {3, "此檔案不是圖檔、PDF 或 TIFF 檔案，無法預覽"},
        {4, "檔案不存在"},
    };
    for (const auto &c : cases) {
        choose(c.row);
        // The note can appear after the click returns, so this polls for up to five seconds and
        // prints the note actually shown on failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->NoteText() == U(c.note); }, 5000))
            << c.row << ": " << view->NoteText().toStdString();
        EXPECT_FALSE(view->HasPicture());
        EXPECT_TRUE(view->ShownPicture().isNull());
    }
    auto *note = view->findChild<QLabel *>(U("lblImageNote"));
    ASSERT_NE(note, nullptr);
    // Plain text, so a file name or message containing markup is shown literally.
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->isVisible());
    // Read before choosing row 0. The scale is the viewport width over the picture width, minus
    // 0.03. For example, a 600-pixel viewport gives 600/800 − 0.03 = 0.72 and a shown width of
    // qRound(800 × 0.72) = 576.
    const double width = view->viewport()->width();
    choose(0);
    EXPECT_EQ(view->PictureSize(), QSize(800, 600));
    EXPECT_DOUBLE_EQ(view->Scale(), width / 800 - 0.03);
    EXPECT_EQ(view->ShownPicture().width(), qRound(800 * view->Scale()));
    EXPECT_FALSE(note->isVisible());

    // A PDF can still be opened with the desktop's application.
    UrlCatcher catcher;
    // While registered, every file URL goes to catcher.open. It is unregistered before the check
    // so nothing later uses it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    choose(1);
    QTest::mouseClick(w->sfbOpenFile, Qt::LeftButton);
    choose(0); // moved away: nothing to open
    QTest::mouseClick(w->sfbOpenFile, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(pdf)}));
}

// The bill type chosen in the bill window stays chosen after the designer removes a type listed
// before it: the window's choice is kept by name, not only by its place in the list.
TEST_F(BillWindow, TheChosenBillTypeOutlivesTheDesignerRemovingAnother)
{
    {
        // The block scope destroys this window before the designer opens, so its choice survives
        // only in the settings.
        auto w = Open({Picture(QStringLiteral("a.png"))});
        QComboBox *types = w->cbBillDataList;
        ASSERT_EQ(types->currentText(), U("訂單"));
        types->setFocus(Qt::OtherFocusReason);
        // Down moves from the first type to the second, and the window saves that as the current
        // choice.
        QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentText(), U("採購單"));
    }
    {
        TfrmOCRSetting designer(*db_);
        designer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
        designer.Init();
        QListWidget *bills = designer.lbBillList;
        ASSERT_EQ(bills->item(0)->text(), U("訂單"));
        QTest::mouseClick(bills->viewport(), Qt::LeftButton, {},
                          bills->visualItemRect(bills->item(0)).center());
        // Deleting takes two message boxes: a confirmation answered with the first button, then a
        // notice closed the same way. Afterwards the second type is at the top of the list.
        QTest::mouseClick(designer.imgDeleteOneBill, Qt::LeftButton);
        ASSERT_EQ(OpenMessage(), U("是否刪除選取的資料?"));
        QTest::mouseClick(CurrentMessageBox()->btnButton1, Qt::LeftButton); // 確定
        ASSERT_EQ(OpenMessage(), U("資料已刪除"));
        QTest::mouseClick(CurrentMessageBox()->btnButton1, Qt::LeftButton);
        ASSERT_EQ(bills->item(0)->text(), U("採購單"));
    }
    // The stored index 1 now points at a different type, so the new window must find its choice by
    // the stored name.
    auto w = Open({Picture(QStringLiteral("b.png"))});
    EXPECT_EQ(w->cbBillDataList->currentText(), U("採購單"));
    EXPECT_EQ(OneBillCreateInfo().BillName, U("採購單"));
}

TEST_F(BillWindow, ThePictureScrollsWithThePointerAndWithHomeAndEnd)
{
    auto w = Open({Picture(QStringLiteral("tall.png"), 300, 4000)});
    TBillImageView *view = w->ivImageView;
    // A 300×4000 picture is much taller than the viewer, which gives a scroll range to test.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 100);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // Dragging scrolls by the pointer's travel since it went down. Going from y 300 to 200 is 100
    // pixels, so the bar ends at 100; the stop at 260 is part of the same drag.
    view->ivImageViewMouseDown(QPoint(100, 300));
    view->ivImageViewMouseMove(QPoint(100, 260));
    view->ivImageViewMouseMove(QPoint(100, 200));
    EXPECT_EQ(view->verticalScrollBar()->value(), 100);
    view->ivImageViewMouseUp();
    // Once the button is released, moving no longer scrolls, even by 200 pixels.
    view->ivImageViewMouseMove(QPoint(100, 0));
    EXPECT_EQ(view->verticalScrollBar()->value(), 100);

    // A click gives the picture the keyboard: End shows the page's foot, Home its head.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    // Keys reach the viewer only once it has focus, which the click gives it.
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

// The viewer made narrower (the window resized, the splitter moved): the picture is scaled to the
// new width once the resizing pauses, as a PDF page is drawn again, and the view stays at the same
// part of it.
TEST_F(BillWindow, APictureFollowsTheViewersWidth)
{
    // Tall, so there is a scroll range whose middle can be held across the resize.
    auto w = Open({Picture(QStringLiteral("tall.png"), 800, 3200)});
    TBillImageView *view = w->ivImageView;
    ASSERT_TRUE(view->HasPicture());
    // Also the first picture, shown while the window was still taking its size, ends up scaled
    // to the viewer.
    const double before = view->viewport()->width();
    // Polled because rescaling waits for resizing to pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Scale() == before / 800 - 0.03; }, 5000)) << view->Scale();
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Scrolled to the middle so the final check can tell whether the same part stayed in view.
    bar->setValue(bar->maximum() / 2);
    w->resize(w->width() - 300, w->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->width() < before - 100; }, 5000));
    const double after = view->viewport()->width();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Scale() == after / 800 - 0.03; }, 5000)) << view->Scale();
    EXPECT_EQ(view->ShownPicture().width(), qRound(800 * view->Scale()));
    // The relative position (value over maximum) stays within 0.01 of one half after the picture
    // is scaled down.
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.5, 0.01);
}

TEST_F(BillWindow, TheSelectAllBoxTicksNothingFirstThenEverything)
{
    auto w = Open({Picture(QStringLiteral("a.png")), Picture(QStringLiteral("b.png"))});
    auto ticked = [&w] {
        return QList<bool>({w->FileList()->Entry(0).Ticked, w->FileList()->Entry(1).Ticked});
    };
    // The first click ticks nothing, and the caption then offers to select all; only the second
    // click ticks every entry.
    w->cbSelectAll->click();
    EXPECT_EQ(w->cbSelectAll->text(), U("全選"));
    EXPECT_EQ(ticked(), QList<bool>({false, false}));
    w->cbSelectAll->click();
    EXPECT_EQ(w->cbSelectAll->text(), U("全不選"));
    EXPECT_EQ(ticked(), QList<bool>({true, true}));
    w->cbSelectedClick(1);
    EXPECT_EQ(ticked(), QList<bool>({true, false}));
    // TickedEntries filters on both tick and status. Both entries wait for recognition, but only
    // row 0 is ticked, and its Index keeps its row number.
    EXPECT_EQ(w->TickedEntries(TEntryStatus::PendingRecognition).size(), 1);
    EXPECT_EQ(w->TickedEntries(TEntryStatus::PendingRecognition).first().Index, 0);
}

TEST_F(BillWindow, VerifyButtonStatusMenuAndDoubleClickMoveTheEntry)
{
    const QString a = Picture(QStringLiteral("a.png"));
    Cache(a, U(kAnswer));
    auto w = Open({a, Picture(QStringLiteral("b.png"))});
    ASSERT_TRUE(w->btnVerifyStatus->isVisible());
    // Each click on the verify button toggles the shown entry between 12 and 13.
    w->btnVerifyStatus->click();
    EXPECT_EQ(Status(*w, 0), 13);
    w->btnVerifyStatus->click();
    EXPECT_EQ(Status(*w, 0), 12);

    // Menu actions are found by object name and triggered directly, without opening the menu.
    w->pmFileList->findChild<QAction *>(QStringLiteral("miStatus15"))->trigger();
    EXPECT_EQ(Status(*w, 0), 15);
    // A double-click on the status icon depends on the current status: from 15 it gives 14, and
    // after SetStatus to PendingRecognition it gives 11.
    w->imgStatusIconDblClick(0);
    EXPECT_EQ(Status(*w, 0), 14);
    w->FileList()->SetStatus(0, TEntryStatus::PendingRecognition);
    w->imgStatusIconDblClick(0);
    EXPECT_EQ(Status(*w, 0), 11);

    // A problem entry's message opens in the message box.
    w->FileList()->SetStatus(0, TEntryStatus::Problem);
    w->FileList()->SetMessage(0, U("服務呼叫有問題：逾時"));
    w->lblMessageClick(0);
    EXPECT_EQ(OpenMessage(), U("服務呼叫有問題：逾時"));

    // Deleting removes the entry from the list only; its picture stays on disk.
    w->pmFileList->findChild<QAction *>(QStringLiteral("miStatusDelete"))->trigger();
    ASSERT_EQ(w->FileList()->Count(), 1);
    EXPECT_EQ(w->FileList()->Entry(0).FileName, U("b.png"));
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(BillWindow, EditsRebuildTheAnswerAndAreLearnedForLaterAnswers)
{
    const QString a = Picture(QStringLiteral("a.png"));
    const QString b = Picture(QStringLiteral("b.png"));
    Cache(a, U(kAnswer));
    Cache(b, U(kAnswer));
    auto w = Open({a, b});
    w->FileList()->SetStatus(0, TEntryStatus::Problem);

    // Editing a master cell rebuilds the entry's answer from the grids in caption order, so the
    // second detail row now lists its code before its quantity. The entry moves from problem to
    // 13, and the correction is learned.
    EditCell(w->sfigMasterData, 0, 1, U("大同電機"));
    EXPECT_EQ(w->FileList()->Entry(0).ResultText,
              U(R"({"master":{"客戶":"大同電機","單號":"PO-0815"},"detail":[{"品號":"A-100","採購數量":"3"},)"
                R"({"品號":"B-200","採購數量":"5"}]})"));
    EXPECT_EQ(Status(*w, 0), 13);
    // The learned row holds the bill type, the Header field, the old and new words, level 1, and
    // length 4, the character count of the corrected word.
    EXPECT_EQ(
        Rows(QStringLiteral("select BillID,FieldName,SourceWord,CorrectWord,IntelligentLevel,DataLength "
                            "from LearnData")),
        QStringList({U("訂單|Header|大向電機|大同電機|1|4")}));
    EditCell(w->sfigDetailData, 1, 0, U("B-201"));
    EditCell(w->sfigDetailData, 0, 1, U("30")); // numeric: not learned
    // Only the two text corrections are learned, one Header and one Detail. Ordering by field name
    // fixes the list order.
    EXPECT_EQ(
        Rows(QStringLiteral("select FieldName,SourceWord,CorrectWord from LearnData order by FieldName")),
        QStringList({U("Detail|B-200|B-201"), U("Header|大向電機|大同電機")}));

    // The next answer of the same bill type shows the corrections in their own grid only.
    w->lbFileListClickItem(1);
    // Entry 1 has the same cached answer, so it shows the learned corrections. The numeric edit
    // made only on entry 0 leaves its quantity at 3.
    EXPECT_EQ(w->MasterGrid()->Cell(0, 1), U("大同電機"));
    EXPECT_EQ(w->DetailGrid()->Cell(1, 0), U("B-201"));
    EXPECT_EQ(w->DetailGrid()->Cell(0, 1), U("3"));
    // With automatic correction off, reloading shows the answer exactly as cached.
    w->ckAutoCorrect->setChecked(false);
    w->lbFileListClickItem(1);
    EXPECT_EQ(w->MasterGrid()->Cell(0, 1), U("大向電機"));

    // The detail menu adds an empty row and removes the row pointed at.
    w->pmDetailData->findChild<QAction *>(QStringLiteral("miAddRecord"))->trigger();
    // The answer has two detail rows, so adding one gives three.
    EXPECT_EQ(w->DetailGrid()->Rows().size(), 3);
    w->sfigDetailData->setCurrentIndex(w->DetailGrid()->index(0, 0));
    w->pmDetailData->findChild<QAction *>(QStringLiteral("miDeleteRecord"))->trigger();
    // Removing row 0 leaves the second row plus the new blank one, which is written with an empty
    // string under every caption.
    EXPECT_EQ(w->FileList()->Entry(1).ResultText,
              U(R"({"master":{"客戶":"大向電機","單號":"PO-0815"},"detail":[{"品號":"B-200","採購數量":"5"},)"
                R"({"品號":"","採購數量":""}]})"));
}

TEST_F(BillWindow, AFailedCorrectionWriteIsReportedAndNotApplied)
{
    const QString a = Picture(QStringLiteral("a.png"));
    const QString b = Picture(QStringLiteral("b.png"));
    Cache(a, U(kAnswer));
    Cache(b, U(kAnswer));
    auto w = Open({a, b});
    // The trigger makes every insert into LearnData fail. The edit then raises a hint, and the
    // correction is neither kept in memory nor applied to the other entry.
    Exec(QStringLiteral(
        "create trigger refuse before insert on LearnData begin select raise(abort,'disk full'); end"));
    EditCell(w->sfigMasterData, 0, 1, U("大同電機"));
    ASSERT_NE(TFrameHint::Current(), nullptr);
    EXPECT_TRUE(
        TFrameHint::Current()->lblHint->text().startsWith(U("校正資料無法儲存，這次的修改不會自動套用：")))
        << TFrameHint::Current()->lblHint->text().toStdString();
    EXPECT_TRUE(w->Learning().LearnData().isEmpty());
    w->lbFileListClickItem(1);
    EXPECT_EQ(w->MasterGrid()->Cell(0, 1), U("大向電機"));
}

TEST_F(BillWindow, LoadFailuresShowInTheMessageBox)
{
    const QString a = Picture(QStringLiteral("a.png"));
    // An answer with detail rows but no master object is reported when the window opens.
    Cache(a, U(R"({"detail":[{"品號":"A"}]})"));
    auto w = Open({a});
    EXPECT_EQ(OpenMessage(), U("資料載入有問題：辨識資料沒有 master 物件"));
    CurrentMessageBox()->HideMessageBox();

    // The database path lies in a folder that does not exist: the error is reported and no file is
    // listed.
    TLocalDatabase missing(folder_ + U("nothing/Kovamind.db"));
    TfrmBillCreate empty(missing);
    empty.Init({a});
    EXPECT_TRUE(OpenMessage().startsWith(U("資料載入有問題：")));
    EXPECT_EQ(empty.FileList()->Count(), 0);
    CurrentMessageBox()->HideMessageBox();

    // A broken table still lets the picked files in and says what failed.
    Exec(QStringLiteral("drop table LearnData"));
    // With LearnData dropped, loading still reports a problem but keeps the file and all four bill
    // types.
    TfrmBillCreate partial(*db_);
    partial.Init({a});
    EXPECT_TRUE(OpenMessage().startsWith(U("資料載入有問題：")));
    EXPECT_EQ(partial.FileList()->Count(), 1);
    EXPECT_EQ(partial.cbBillDataList->count(), 4);
}

TEST_F(BillWindow, RecognitionResultsComeBackThroughTheWindow)
{
    const QString a = Picture(QStringLiteral("a.png"));
    const QString b = Picture(QStringLiteral("b.png"));
    auto w = Open({a, b});
    // Results are fed in directly. Success gives 12 and is stored; failure gives 15 with its
    // message and is not stored, so the cache holds one row.
    w->ApplyRecognitionResult(0, true, U(kAnswer), QString());
    w->ApplyRecognitionResult(1, false, QString(), U("檔案不存在"));
    EXPECT_EQ(Status(*w, 0), 12);
    EXPECT_EQ(Status(*w, 1), 15);
    EXPECT_EQ(w->FileList()->Entry(1).Message, U("檔案不存在"));
    EXPECT_EQ(w->Recognition().RecognitionData().size(), 1);
    // The stored row keeps the bare file name and the answer text unchanged.
    EXPECT_EQ(Rows(QStringLiteral("select FileName,JsonData from RecognitionData")),
              QStringList({U("a.png|") + U(kAnswer)}));
    // A successful submit gives 14 and keeps the returned text as the entry's message.
    w->ApplySubmitResult(0, true, U("3301-20240815001"));
    EXPECT_EQ(Status(*w, 0), 14);
    EXPECT_EQ(w->FileList()->Entry(0).Message, U("3301-20240815001"));
}

// A purchase document as a picture: a title, master lines and a table of items.
QString DrawDocument(const QString &path, const QString &supplier, const QString &number, int items)
{
    // A white page of 1240×1754 pixels; every element is drawn at fixed pixel positions.
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    // The family is requested by name. Qt's font matching falls back to another font when it is
    // not installed, so the page is still drawn.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 90, 1240, 80), Qt::AlignCenter, QString::fromUtf8("採 購 單"));
    font.setPixelSize(30);
    font.setBold(false);
    painter.setFont(font);
    const QStringList lines{
        QString::fromUtf8("供應商：") + supplier, QString::fromUtf8("採購單號：") + number,
        QString::fromUtf8("採購日期：2024/08/15"), QString::fromUtf8("交貨地點：新北市五股區五工路 12 號")};
    // Four master lines, 56 pixels apart, with the first baseline at y 260.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(110, 260 + i * 56, lines.at(i));
    const QStringList header{QString::fromUtf8("品號"), QString::fromUtf8("品名"), QString::fromUtf8("數量"),
                             QString::fromUtf8("單價"), QString::fromUtf8("金額")};
    // Left edges of the five columns. The header baseline at 565 sits between the rules at 520 and
    // 590.
    const int xs[] = {110, 330, 700, 840, 1000};
    painter.drawLine(100, 520, 1140, 520);
    for (int c = 0; c < header.size(); ++c)
        painter.drawText(xs[c], 565, header.at(c));
    painter.drawLine(100, 590, 1140, 590);
    // Item rows are 60 pixels apart starting at baseline 640. Quantity is 10×(row+1) and amount is
    // 125×(row+1), which is quantity times the 12.5 unit price: row 2 gives code A-120, quantity
    // 30 and amount 375.
    for (int r = 0; r < items; ++r) {
        const int y = 640 + r * 60;
        painter.drawText(xs[0], y, QStringLiteral("A-%1").arg(100 + r * 10));
        painter.drawText(xs[1], y, QString::fromUtf8("不鏽鋼螺絲 M%1").arg(4 + r));
        painter.drawText(xs[2], y, QString::number(10 * (r + 1)));
        painter.drawText(xs[3], y, QStringLiteral("12.5"));
        painter.drawText(xs[4], y, QString::number(125 * (r + 1)));
    }
    // The closing rule is at 660 + items × 60; for five items that is 960, 80 pixels below the
    // last baseline at 880.
    painter.drawLine(100, 660 + items * 60, 1140, 660 + items * 60);
    // Drawing is finished on the image before it is saved.
    painter.end();
    EXPECT_TRUE(image.save(path));
    return path;
}

// Three seeded documents, the second recognised and shown with its answer; saved as a picture when
// KOVAMIND_SCREENSHOT_DIR names a folder.
TEST_F(BillWindow, SceneWithThreeDocuments)
{
    const QString first =
        DrawDocument(folder_ + U("採購單-大向電機.png"), U("大向電機股份有限公司"), U("PO-240815-01"), 4);
    const QString second =
        DrawDocument(folder_ + U("採購單-永豐五金.png"), U("永豐五金行"), U("PO-240816-07"), 5);
    const QString third =
        DrawDocument(folder_ + U("採購單-台北精密.jpg"), U("台北精密工業"), U("PO-240817-03"), 3);
    // Only the second document is cached, with five detail rows matching its five drawn items.
    Cache(
        second,
        U(R"({"master":{"供應商":"永豐五金行","採購單號":"PO-240816-07","採購日期":"2024/08/16","交貨地點":"新北市五股區五工路 12 號"},)"
          R"("detail":[{"品號":"A-100","採購數量":"10","採購單價":"12.5","採購金額":"125","預交日":"2024/08/30"},)"
          R"({"品號":"A-110","採購數量":"20","採購單價":"12.5","採購金額":"250","預交日":"2024/08/30"},)"
          R"({"品號":"A-120","採購數量":"30","採購單價":"12.5","採購金額":"375","預交日":"2024/08/30"},)"
          R"({"品號":"A-130","採購數量":"40","採購單價":"12.5","採購金額":"500","預交日":"2024/08/30"},)"
          R"({"品號":"A-140","採購數量":"50","採購單價":"12.5","採購金額":"625","預交日":"2024/08/30"}]})"));
    auto w = Open({first, second, third});
    // The first click ticks nothing; the second ticks all three entries.
    w->cbSelectAll->click();
    w->cbSelectAll->click();
    // The third entry becomes a problem with a message, so the list shows a problem row next to
    // the others.
    w->FileList()->SetStatus(2, TEntryStatus::Problem);
    w->FileList()->SetMessage(2, U("服務呼叫有問題：辨識服務逾時"));
    w->lbFileListClickItem(1);
    EXPECT_EQ(Status(*w, 1), 12);
    EXPECT_EQ(w->DetailGrid()->Rows().size(), 5);
    EXPECT_TRUE(w->btnVerifyStatus->isVisible());
    // Without the variable the test only checks the window's state and saves nothing.
    const QString shots = qEnvironmentVariable("KOVAMIND_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        w->resize(1600, 1000);
        // Lets the resize be laid out and painted through pending events before the grab.
        QTest::qWait(0);
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(shots + QStringLiteral("/bill-window.png")));
    }
}

} // namespace

#include "BillCreateWindow_test.moc"
