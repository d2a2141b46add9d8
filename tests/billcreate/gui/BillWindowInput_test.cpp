// The bill window under a user's hands: clicks delivered through the window to whatever lies at
// that point (rows, tick boxes, messages, menus, the run buttons under the waiting overlay) and
// typing in the list and the grids, over a copy of the seeded database and the sandbox's ERP.
#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillGridModel.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "sandbox/PurchaseDocuments.h"
#include "services/JsonText.h"
#include "tests/billcreate/gui/BillWindowFixture.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/HintFrame.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "tests/common/QtTry.h"

#include <algorithm>

using namespace kovamind;
using servicetest::U;

namespace {

constexpr int kWait = 60000;

QString Answer(const QString &customer, const QString &order)
{
    return U(R"({"master":{"客戶名稱":"%1","採購單號":"%2"},"detail":[{"品號":"P-1001","採購數量":"1"}]})")
        .arg(customer, order);
}

using billwindowtest::HeldServer;

class BillWindowInput : public billwindowtest::SeededBillWindow {
protected:
    // The sandbox's site as it is.
    BillWindowInput() : SeededBillWindow(QMap<QString, QString>()) {}

    std::unique_ptr<TfrmBillCreate> Open(const QStringList &paths)
    {
        return SeededBillWindow::Open(paths, TShown::Active);
    }
    // The first three documents, each with an answer kept from an earlier recognition.
    std::unique_ptr<TfrmBillCreate> OpenThreeRecognised()
    {
        const QStringList paths{Document(0), Document(1), Document(2)};
        Cache(paths[0], Answer(U("大向電機"), U("PO-A")));
        Cache(paths[1], Answer(U("永豐五金"), U("PO-B")));
        Cache(paths[2], Answer(U("台北精密"), U("PO-C")));
        return Open(paths);
    }
    // How many files recognition sends at once (site defaults).
    void Concurrency(int n)
    {
        QMap<QString, QString> defaults = box_.Ctx().clientDefaults;
        defaults.insert(U("RecognitionConcurrency"), QString::number(n));
        SetDefaultsForTests(defaults);
    }
    size_t EngineRequests() { return View("/sandbox/engines/requests").size(); }
    // Right-clicks the row's title (or, for -1, the empty list below the rows) and picks `item`
    // of the menu that opens.
    static void MenuItem(TfrmBillCreate &w, int row, const char *item)
    {
        const QPoint at =
            row >= 0 ? Row(w, row).Title.center() : QPoint(40, w.lbFileList->viewport()->height() - 20);
        Click(w.lbFileList->viewport(), at, Qt::RightButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.pmFileList->isVisible(), kWait);
        QAction *action = w.pmFileList->findChild<QAction *>(U(item));
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(w.pmFileList, Qt::LeftButton, {}, w.pmFileList->actionGeometry(action).center());
        w.pmFileList->hide(); // a disabled item leaves the menu open
    }
    // Opens a grid cell with F2, replaces its text (typed key by key: ASCII) and confirms it with
    // Enter.
    static void TypeIntoCell(QTableView *grid, int row, int column, const QString &text)
    {
        Click(grid->viewport(), grid->visualRect(grid->model()->index(row, column)).center());
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits an Enter on its next turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(grid->model()->index(row, column).data().toString() == text, kWait);
    }
};

TEST_F(BillWindowInput, EditsTicksKeysAndTheMenuActOnTheEntryShown)
{
    auto w = OpenThreeRecognised();
    const QString answerB = w->FileList()->Entry(1).ResultText;

    // A is shown; B is ticked in its box, which neither shows B nor makes it current.
    Click(w->lbFileList->viewport(), Row(*w, 0).Title.center());
    Click(w->lbFileList->viewport(), Row(*w, 1).Tick.center());
    EXPECT_TRUE(w->FileList()->Entry(1).Ticked);
    EXPECT_EQ(w->SelectedRow(), 0);
    EXPECT_EQ(w->ShownRow(), 0);

    // A's cell corrected from the keyboard: A's answer holds the edit, B's is untouched.
    TypeIntoCell(w->sfigMasterData, 1, 1, U("PO-A-R1"));
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), U("PO-A-R1"));
    EXPECT_TRUE(w->FileList()->Entry(0).ResultText.contains(U("PO-A-R1")));
    EXPECT_TRUE(w->FileList()->Entry(0).ResultText.contains(U("大向電機")));
    EXPECT_EQ(w->FileList()->Entry(1).ResultText, answerB);

    // The arrow keys in the list show the entry they move to.
    w->lbFileList->setFocus();
    QTest::keyClick(w->lbFileList, Qt::Key_Down);
    EXPECT_EQ(w->SelectedRow(), 1);
    EXPECT_EQ(w->ShownRow(), 1);
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), U("PO-B"));
    // Space ticks and unticks the current entry, as a click on its box does.
    QTest::keyClick(w->lbFileList, Qt::Key_Space);
    EXPECT_FALSE(w->FileList()->Entry(1).Ticked);
    QTest::keyClick(w->lbFileList, Qt::Key_Down);
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), U("PO-C"));
    QTest::keyClick(w->lbFileList, Qt::Key_Space);
    EXPECT_TRUE(w->FileList()->Entry(2).Ticked);
    EXPECT_FALSE(w->FileList()->Entry(1).Ticked);
    EXPECT_FALSE(w->FileList()->Entry(0).Ticked);
    EXPECT_EQ(w->ShownRow(), 2);
    // Enter in the list or in a grid presses no button of the window ("辨識" would say that
    // nothing is waiting for recognition).
    QTest::keyClick(w->lbFileList, Qt::Key_Return);
    w->sfigMasterData->setFocus();
    QTest::keyClick(w->sfigMasterData, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(billwindowtest::OpenMessage(), QString());

    // The verify button verifies the entry shown.
    QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
    EXPECT_EQ(Status(*w, 2), 13);
    EXPECT_EQ(Status(*w, 1), 12);

    // The menu over empty space changes and removes nothing; over a row it acts on that row.
    MenuItem(*w, -1, "miStatusDelete");
    MenuItem(*w, -1, "miStatus15");
    ASSERT_EQ(w->FileList()->Count(), 3);
    EXPECT_EQ(Status(*w, 2), 13);
    MenuItem(*w, 0, "miStatus15");
    EXPECT_EQ(Status(*w, 0), 15);
    EXPECT_EQ(w->ShownRow(), 0);
    MenuItem(*w, 1, "miStatusDelete");
    ASSERT_EQ(w->FileList()->Count(), 2);
    EXPECT_EQ(w->FileList()->Entry(1).FileName, documents_.at(2).fileName);
    EXPECT_EQ(w->SelectedRow(), w->ShownRow());
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), U("PO-C"));
}

TEST_F(BillWindowInput, ACorrectionLearnedLaterLeavesVerifiedAndEditedEntriesAsTheyWere)
{
    const QString a = Document(0), b = Document(1), c = Document(2);
    const QString truth = QString::fromStdString(documents_[0].SeededPromptAnswer().dump());
    const QString order = documents_[0].orderNo, corrected = order + U("-R1");
    for (const QString &path : {a, b, c})
        Cache(path, truth);
    auto w = Open({a, b, c});
    ASSERT_EQ(w->MasterGrid()->Cell(1, 0), U("採購單號"));

    // A verified as shown; B's order number corrected, which teaches order → corrected.
    Click(w->lbFileList->viewport(), Row(*w, 0).Title.center());
    QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
    ASSERT_EQ(Status(*w, 0), 13);
    Click(w->lbFileList->viewport(), Row(*w, 1).Title.center());
    TypeIntoCell(w->sfigMasterData, 1, 1, corrected);
    ASSERT_EQ(w->Learning().LearnData().size(), 1);

    // A comes back as verified; C, never touched, shows the correction.
    Click(w->lbFileList->viewport(), Row(*w, 0).Title.center());
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), order);
    Click(w->lbFileList->viewport(), Row(*w, 2).Title.center());
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), corrected);

    // Posted, A keeps what was verified.
    QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
    for (int row : {0, 2})
        Click(w->lbFileList->viewport(), Row(*w, row).Tick.center());
    const size_t before = View("/sandbox/erp/bills").size();
    QTest::mouseClick(w->sfbBillCreate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kWait);
    const ojson bills = View("/sandbox/erp/bills");
    ASSERT_EQ(bills.size(), before + 2) << w->FileList()->Entry(0).Message.toStdString();
    EXPECT_EQ(bills[before]["TC012"], order.toStdString());
    EXPECT_EQ(bills[before + 1]["TC012"], corrected.toStdString());
}

TEST_F(BillWindowInput, TheStopButtonIsWithinReachUnderTheOverlay)
{
    HeldServer engine([](const std::string &) {
        return std::string(R"({"result":[)") + Answer(U("A"), U("PO-1")).toStdString() + "]}";
    });
    ASSERT_TRUE(Exec(U("update EngineData set URL=? where EngineName='Kovamind'"), engine.Url()));
    Concurrency(1); // one file after another
    auto w = Open({Document(0), Document(1), Document(2)});
    Click(w->cbSelectAll, QPoint(6, w->cbSelectAll->height() / 2));
    Click(w->cbSelectAll, QPoint(6, w->cbSelectAll->height() / 2));
    Click(w->sfnOCR, w->sfnOCR->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(engine.Bodies().size() == 1, kWait);
    ASSERT_TRUE(TFrameWaiting::Current()->isVisible());

    // A click where "中斷" shows stops the run; the file in flight completes, no other is sent.
    EXPECT_EQ(w->sfnOCR->text(), U("中斷"));
    Click(w->sfnOCR, w->sfnOCR->rect().center());
    EXPECT_EQ(w->sfnOCR->text(), U("辨識"));
    // The rest of the window stays covered.
    Click(w->lbFileList->viewport(), Row(*w, 2).Title.center());
    EXPECT_EQ(w->ShownRow(), 0);
    engine.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!TFrameWaiting::Current()->isVisible(), kWait);
    EXPECT_EQ(engine.Bodies().size(), 1u);
    EXPECT_EQ(Status(*w, 0), 12);
    EXPECT_EQ(Status(*w, 1), 11);
}

TEST_F(BillWindowInput, AnEntryDeletedDuringRecognitionIsSkippedAndNoAnswerGoesToAnother)
{
    // The answer names the size of the request, which differs from file to file.
    HeldServer engine([](const std::string &body) {
        return std::string(R"({"result":[)") + Answer(QString::number(body.size()), U("PO-1")).toStdString() +
               "]}";
    });
    ASSERT_TRUE(Exec(U("update EngineData set URL=? where EngineName='Kovamind'"), engine.Url()));
    const QStringList paths{Document(0), Document(1), Document(2)};
    Concurrency(4);
    auto w = Open(paths);
    Click(w->cbSelectAll, QPoint(6, w->cbSelectAll->height() / 2));
    Click(w->cbSelectAll, QPoint(6, w->cbSelectAll->height() / 2));
    QTest::mouseClick(w->sfnOCR, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(engine.Bodies().size() == 3, kWait);

    // The overlay gives up after its time-out; the user then deletes a file being read.
    HideWaitingOverlay();
    MenuItem(*w, 0, "miStatusDelete");
    ASSERT_EQ(w->FileList()->Count(), 2);
    engine.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!TFrameWaiting::Current()->isVisible() && Idle(w->sfnOCR), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(Status(*w, 0) == 12 && Status(*w, 1) == 12, kWait);

    // Each remaining entry holds the answer to its own file's request.
    const std::vector<std::string> bodies = engine.Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        QFile file(paths[row + 1]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string base64 = file.readAll().toBase64().toStdString();
        const auto body = std::find_if(bodies.begin(), bodies.end(), [&](const std::string &b) {
            return b.find(base64) != std::string::npos;
        });
        ASSERT_NE(body, bodies.end());
        EXPECT_TRUE(w->FileList()->Entry(row).ResultText.contains(QString::number(body->size())));
    }
    // The cache holds each answer under its own file only.
    TRecognitionCache cache(*db_);
    cache.LoadRecognitionCache();
    EXPECT_EQ(cache.RecognitionData().size(), 2);
}

TEST_F(BillWindowInput, FourFilesInFlightCompleteAfterAStopAndNoFurtherFileIsSent)
{
    // The sandbox's engines take their time, as language-model services do.
    box_.Box().SetEngineDelay(5000);
    const struct TDelayEnd {
        sandbox::TSandbox &box;
        ~TDelayEnd() { box.SetEngineDelay(0); }
    } delayEnd{box_.Box()};
    Concurrency(4);
    QFile broken(files_.filePath(U("掃描失敗.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    auto w = Open({Document(0), broken.fileName(), Document(1), Document(2), Document(3), Document(4)});
    Click(w->cbSelectAll, w->cbSelectAll->rect().center());
    Click(w->cbSelectAll, w->cbSelectAll->rect().center());
    ASSERT_EQ(w->TickedEntries(TEntryStatus::PendingRecognition).size(), 6);
    const size_t before = EngineRequests();
    ASSERT_LT(before, 196u); // the sandbox lists its last 200 engine requests

    // The first four files are with the engines at once, none answered yet.
    Click(w->sfnOCR, w->sfnOCR->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(EngineRequests() >= before + 4, kWait);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Status(*w, row), 11) << row;

    // "中斷", clicked where it shows over the overlay: the four complete, the last two stay.
    ASSERT_EQ(w->sfnOCR->text(), U("中斷"));
    Click(w->sfnOCR, w->sfnOCR->rect().center());
    EXPECT_EQ(w->sfnOCR->text(), U("辨識"));
    // The sandbox reads one picture at a time, several seconds each on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!TFrameWaiting::Current()->isVisible(), 3 * kWait);
    EXPECT_EQ(EngineRequests(), before + 4);
    for (int row : {0, 2, 3})
        EXPECT_EQ(Status(*w, row), 12) << row << " " << w->FileList()->Entry(row).Message.toStdString();
    EXPECT_EQ(Status(*w, 1), 15);
    EXPECT_EQ(w->FileList()->Entry(1).Message, U("服務呼叫有問題：無法讀取圖檔內容"));
    EXPECT_EQ(Status(*w, 4), 11);
    EXPECT_EQ(Status(*w, 5), 11);
    // Each read file holds its own answer, and the cache holds the three.
    const QStringList answers{w->FileList()->Entry(0).ResultText, w->FileList()->Entry(2).ResultText,
                              w->FileList()->Entry(3).ResultText};
    EXPECT_EQ(QSet<QString>(answers.begin(), answers.end()).size(), 3);
    TRecognitionCache cache(*db_);
    cache.LoadRecognitionCache();
    EXPECT_EQ(cache.RecognitionData().size(), 3);
    // The verify button follows the entry shown, not the last answer.
    const int shown = w->ShownRow();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(w->btnVerifyStatus->isVisible(), Status(*w, shown) == 12);

    // The failed file's message shows its reason.
    Click(w->lbFileList->viewport(), Row(*w, 1).Message.center());
    QTRY_VERIFY_WITH_TIMEOUT(billwindowtest::OpenMessage() == U("服務呼叫有問題：無法讀取圖檔內容"), kWait);
}

TEST_F(BillWindowInput, AnAnswerForAnotherEntryLeavesTheVerifyButtonToTheShownOne)
{
    auto w = Open({Document(0), Document(1)});
    Click(w->lbFileList->viewport(), Row(*w, 1).Title.center());
    ASSERT_EQ(w->ShownRow(), 1);
    ASSERT_FALSE(w->btnVerifyStatus->isVisible());
    w->ApplyRecognitionResult(0, true, Answer(U("A"), U("PO-1")), QString());
    EXPECT_EQ(Status(*w, 0), 12);
    EXPECT_FALSE(w->btnVerifyStatus->isVisible());
    w->ApplyRecognitionResult(1, true, Answer(U("B"), U("PO-2")), QString());
    EXPECT_TRUE(w->btnVerifyStatus->isVisible());
}

TEST_F(BillWindowInput, AnEntryDeletedDuringSubmissionIsSkippedAndNothingIsPostedTwice)
{
    HeldServer erp([](const std::string &) {
        return std::string(
            R"({"std_data":{"execution":{"code":"0","description":""},)"
            R"("parameter":{"result":{"success":[{"doc_type":"220","doc_no":"1"}],"error":[]}}}})");
    });
    ASSERT_TRUE(Exec(U("update ProductServiceData set URL=?"), erp.Url()));
    const QStringList paths{Document(0), Document(1), Document(2)};
    for (int d = 0; d < 3; ++d)
        Cache(paths[d], Answer(U("客戶"), U("PO-") + QChar(u'A' + d)));
    auto w = Open(paths);
    for (int row = 0; row < 3; ++row) {
        Click(w->lbFileList->viewport(), Row(*w, row).Title.center());
        QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
        Click(w->lbFileList->viewport(), Row(*w, row).Tick.center());
        ASSERT_EQ(Status(*w, row), 13);
    }
    QTest::mouseClick(w->sfbBillCreate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(erp.Bodies().size() == 1, kWait);
    HideWaitingOverlay();
    MenuItem(*w, 1, "miStatusDelete");
    erp.Release();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kWait);

    const std::vector<std::string> bodies = erp.Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[0].find("PO-A"), std::string::npos);
    EXPECT_NE(bodies[1].find("PO-C"), std::string::npos);
    ASSERT_EQ(w->FileList()->Count(), 2);
    EXPECT_EQ(Status(*w, 0), 14);
    EXPECT_EQ(Status(*w, 1), 14);
}

TEST_F(BillWindowInput, AnEntryWithoutAUsableAnswerIsNotPosted)
{
    const QString a = Document(0), b = Document(1);
    Cache(b, U("辨識服務忙碌中，請稍後再試"));
    auto w = Open({a, b});
    for (int row = 0; row < 2; ++row) {
        MenuItem(*w, row, "miStatus13");
        Click(w->lbFileList->viewport(), Row(*w, row).Tick.center());
        ASSERT_EQ(Status(*w, row), 13);
    }
    const size_t before = View("/sandbox/erp/bills").size();
    QTest::mouseClick(w->sfbBillCreate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kWait);
    EXPECT_EQ(View("/sandbox/erp/bills").size(), before);
    EXPECT_EQ(Status(*w, 0), 15);
    EXPECT_EQ(w->FileList()->Entry(0).Message, U("沒有辨識資料，無法生單"));
    EXPECT_EQ(Status(*w, 1), 15);
    EXPECT_EQ(w->FileList()->Entry(1).Message, U("辨識結果不是 JSON 資料"));
}

// A run button pressed when no ticked file is in the status its run takes says so, and what to do,
// instead of flashing its overlay and ending without a word; nothing is sent.
TEST_F(BillWindowInput, TheRunButtonsSayWhyNothingWasSent)
{
    const QString a = Document(0), b = Document(1);
    for (int i : {0, 1})
        Cache(i == 0 ? a : b, QString::fromStdString(documents_[i].SeededPromptAnswer().dump()));
    auto w = Open({a, b});
    ASSERT_EQ(Status(*w, 0), 12);
    ASSERT_EQ(Status(*w, 1), 12);
    billwindowtest::CloseMessageBoxes();
    const size_t requests = EngineRequests();
    const size_t bills = View("/sandbox/erp/bills").size();
    const QString nothingToRecognise = U("沒有要辨識的檔案：請勾選狀態為「待辨識」的檔案。");
    const QString nothingToSubmit =
        U("沒有要生單的檔案：請勾選狀態為「待生單」的檔案。辨識完成的檔案，請核對內容後按「已校驗」。");
    const auto press = [&w](QPushButton *button, const QString &expected) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(billwindowtest::OpenMessage(), expected);
        EXPECT_TRUE(Idle(button));
        EXPECT_EQ(WaitingShowCount(), 0);
        billwindowtest::CloseMessageBoxes();
        QApplication::processEvents();
        EXPECT_EQ(w->sfnOCR->text(), U("辨識"));
        EXPECT_EQ(w->sfbBillCreate->text(), U("生單"));
    };

    // Nothing ticked.
    press(w->sfnOCR, nothingToRecognise);
    press(w->sfbBillCreate, nothingToSubmit);
    // Both ticked, but recognised and not yet verified.
    for (int row = 0; row < 2; ++row)
        Click(w->lbFileList->viewport(), Row(*w, row).Tick.center());
    ASSERT_TRUE(w->FileList()->Entry(0).Ticked && w->FileList()->Entry(1).Ticked);
    press(w->sfnOCR, nothingToRecognise);
    press(w->sfbBillCreate, nothingToSubmit);
    EXPECT_EQ(EngineRequests(), requests);
    EXPECT_EQ(View("/sandbox/erp/bills").size(), bills);

    // As the message says: the shown entry verified, its bill is made.
    Click(w->lbFileList->viewport(), Row(*w, 1).Title.center());
    QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
    ASSERT_EQ(Status(*w, 1), 13);
    QTest::mouseClick(w->sfbBillCreate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kWait);
    EXPECT_EQ(billwindowtest::OpenMessage(), QString());
    EXPECT_EQ(Status(*w, 0), 12);
    EXPECT_EQ(Status(*w, 1), 14);
    ASSERT_EQ(View("/sandbox/erp/bills").size(), bills + 1);
    EXPECT_EQ(View("/sandbox/erp/bills").back()["TC012"], documents_[1].orderNo.toStdString());
}

TEST_F(BillWindowInput, ADoubleClickOnAFinishedEntrysMessageOpensItsBillOnce)
{
    auto w = Open({Document(0)});
    w->ApplySubmitResult(0, true, U("220-20240815001"));
    const size_t opened = View("/sandbox/erp/execwork").size();
    DoubleClick(w->lbFileList->viewport(), Row(*w, 0).Message.center());
    QTRY_VERIFY_WITH_TIMEOUT(View("/sandbox/erp/execwork").size() >= opened + 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!w->CallBackRunning(), kWait);
    EXPECT_EQ(View("/sandbox/erp/execwork").size(), opened + 1);
    EXPECT_EQ(billwindowtest::OpenMessage(), QString());

    // Once it has ended, the message opens the bill again.
    Click(w->lbFileList->viewport(), Row(*w, 0).Message.center());
    QTRY_VERIFY_WITH_TIMEOUT(View("/sandbox/erp/execwork").size() == opened + 2, kWait);
}

} // namespace
// Tab goes through each grid cell by cell and then on to the next control: it used to start over
// at the master grid's first cell, so the keyboard never reached the detail grid or the buttons.
TEST_F(BillWindowInput, TabLeavesEachGridAfterItsLastCell)
{
    const QString a = Document(0), b = Document(1);
    Cache(a, Answer(U("大向電機"), U("PO-A")));
    auto w = Open({a, b});
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Click(w->lbFileList->viewport(), Row(*w, 0).Title.center());
    const auto where = [] {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return QStringLiteral("-");
        auto *grid = qobject_cast<QTableView *>(focused);
        return grid ? focused->objectName() + QStringLiteral("(%1,%2)")
                                                  .arg(grid->currentIndex().row())
                                                  .arg(grid->currentIndex().column())
                    : focused->objectName();
    };
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    QStringList reached;
    for (int i = 0; i < 13; ++i) {
        press(Qt::Key_Tab);
        reached << where();
    }
    EXPECT_EQ(reached.join(QLatin1Char(' ')),
              U("sfbOpenFile cbBillDataList ckAutoCorrect ckMoveToFinishArea ivImageView btnVerifyStatus "
                "sfigMasterData(0,0) sfigMasterData(0,1) sfigMasterData(1,0) sfigMasterData(1,1) "
                "sfigDetailData(0,0) sfigDetailData(0,1) sfnOCR"));
    // Shift+Tab goes back the same way, and out of a grid at its first cell.
    QStringList back;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        back << where();
    }
    EXPECT_EQ(back.join(QLatin1Char(' ')),
              U("sfigDetailData(0,1) sfigDetailData(0,0) sfigMasterData(1,1) sfigMasterData(1,0)"));
}

// "生單" takes the verified files only; the ticked files still waiting for "已校驗" are left out,
// and the window says so instead of leaving them without a bill and without a word.
TEST_F(BillWindowInput, SubmittingSaysWhichTickedFilesAreLeftOut)
{
    auto w = OpenThreeRecognised();
    Click(w->lbFileList->viewport(), Row(*w, 0).Title.center());
    QTest::mouseClick(w->btnVerifyStatus, Qt::LeftButton);
    ASSERT_EQ(w->FileList()->Entry(0).Status, TEntryStatus::PendingBill);
    for (int row = 0; row < 3; ++row)
        Click(w->lbFileList->viewport(), Row(*w, row).Tick.center());
    QTest::mouseClick(w->sfbBillCreate, Qt::LeftButton);
    ASSERT_NE(TFrameHint::Current(), nullptr);
    EXPECT_EQ(TFrameHint::Current()->lblHint->text(), U("另有 2 個勾選的檔案尚待校驗，這次不生單"));
    QTRY_VERIFY_WITH_TIMEOUT(w->sfbBillCreate->property("tag").toInt() == 0, 60000);
    EXPECT_EQ(w->FileList()->Entry(1).Status, TEntryStatus::PendingVerification);
    EXPECT_EQ(w->FileList()->Entry(2).Status, TEntryStatus::PendingVerification);
}
