// The one-click bill window end to end on the offscreen platform: the real window over a copy of
// the seeded database, the sandbox's engines reading rendered purchase documents with Tesseract,
// and its ERP open API storing the bills. Also what the designer saves reaching the engine, and
// closing the window while a run is on its worker.
#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillGridModel.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "designer/KovamindOCRSettingCF.h"
#include "sandbox/PurchaseDocuments.h"
#include "services/JsonText.h"
#include "tests/billcreate/gui/BillWindowFixture.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "tests/common/QtTry.h"

using namespace kovamind;
using servicetest::U;

namespace {

// Tesseract reads a page in a few seconds on a busy machine; a run of three stays well under this.
constexpr int kRunTimeout = 180000;

class BillEndToEnd : public billwindowtest::SeededBillWindow {
protected:
    // Ticks exactly the entries in `rows`.
    static void TickOnly(TfrmBillCreate &w, const QList<int> &rows)
    {
        for (int row = 0; row < w.FileList()->Count(); ++row)
            w.FileList()->SetTicked(row, rows.contains(row));
    }
    ojson Bills() { return View("/sandbox/erp/bills"); }
    ojson EngineRequests() { return View("/sandbox/engines/requests"); }
};

// Saves a picture of the window when KOVAMIND_SCREENSHOT_DIR names a folder.
void SaveScreenshot(TfrmBillCreate &window, const QString &name)
{
    const QString shots = qEnvironmentVariable("KOVAMIND_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(shots + QLatin1Char('/') + name));
}

// The bill the ERP stored for a document: master fields and detail rows as posted.
void ExpectBillOf(const ojson &bill, const sandbox::TPurchaseDocument &doc, const QString &orderNo)
{
    EXPECT_EQ(bill["TC003"], QString(doc.date).remove(QLatin1Char('/')).toStdString());
    EXPECT_EQ(bill["TC012"], orderNo.toStdString());
    EXPECT_EQ(bill["CompanyID"], "KOVA01");
    EXPECT_EQ(bill["CreateUser"], "DS");
    ASSERT_EQ(bill["detail"].size(), size_t(doc.lines.size()));
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const ojson &row = bill["detail"][size_t(i)];
        EXPECT_EQ(row["TD003"], QString::number(i + 1).rightJustified(4, QLatin1Char('0')).toStdString());
        EXPECT_EQ(row["TD004"], doc.lines[i].itemNo.toStdString());
        EXPECT_EQ(row["TD008"], QString(doc.lines[i].quantity).remove(QLatin1Char(',')).toDouble());
        EXPECT_EQ(row["TD013"], QString(doc.lines[i].due).remove(QLatin1Char('/')).toStdString());
    }
}

TEST_F(BillEndToEnd, TwoEnginesRecogniseAndTheCorrectedBillsReachTheERP)
{
    auto w = Open({Document(0), Document(1)});
    ASSERT_EQ(w->FileList()->Count(), 2);
    const size_t asked = EngineRequests().size();

    // The first document through Filora (委外採購單), the second through Kovamind (訂單).
    const struct {
        int row;
        int billType;
        const char *engine;
    } runs[] = {{0, 3, "Filora"}, {1, 0, "Kovamind"}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.engine);
        w->cbBillDataList->setCurrentIndex(run.billType);
        ASSERT_EQ(OneBillCreateInfo().EngineName, U(run.engine));
        TickOnly(*w, {run.row});
        w->sfnOCR->click();
        EXPECT_EQ(w->sfnOCR->text(), U("中斷"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfnOCR), kRunTimeout);
        EXPECT_EQ(w->sfnOCR->text(), U("辨識"));
        ASSERT_EQ(Status(*w, run.row), 12) << w->FileList()->Entry(run.row).Message.toStdString();
        EXPECT_EQ(w->SelectedRow(), run.row);
        const ojson requests = EngineRequests();
        ASSERT_EQ(requests.size(), asked + 1 + size_t(run.row));
        EXPECT_EQ(requests.back()["engine"], run.engine);
        EXPECT_EQ(requests.back()["prompt"], OneBillCreateInfo().PromptWord.toStdString());
    }
    EXPECT_EQ(Status(*w, 0), 12);
    SaveScreenshot(*w, U("bill-window-recognised.png"));

    // The second document is shown; its order number is corrected in the master grid, as a user
    // does for a misread, and the correction is learned for the bill type.
    const sandbox::TPurchaseDocument &second = documents_[1];
    ASSERT_EQ(w->MasterGrid()->Cell(0, 0), U("客戶名稱"));
    ASSERT_EQ(w->MasterGrid()->Cell(1, 0), U("採購單號"));
    EXPECT_EQ(w->MasterGrid()->Cell(0, 1), second.customer);
    ASSERT_EQ(w->MasterGrid()->Cell(1, 1), second.orderNo);
    ASSERT_EQ(w->DetailGrid()->Rows().size(), second.lines.size());
    const QString corrected = second.orderNo + U("-R1");
    billwindowtest::EditCell(w->sfigMasterData, 1, 1, corrected);
    EXPECT_EQ(Rows(U("select BillID,FieldName,SourceWord,CorrectWord from LearnData")),
              QStringList({U("訂單|Header|") + second.orderNo + U("|") + corrected}));
    EXPECT_TRUE(w->FileList()->Entry(1).ResultText.contains(corrected));

    // Verified, each entry waits for its bill; "生單" posts both with the 訂單 service.
    w->btnVerifyStatus->click();
    EXPECT_EQ(Status(*w, 1), 13);
    w->lbFileListClickItem(0);
    ASSERT_TRUE(w->btnVerifyStatus->isVisible());
    w->btnVerifyStatus->click();
    EXPECT_EQ(Status(*w, 0), 13);
    w->cbBillDataList->setCurrentIndex(0);
    TickOnly(*w, {0, 1});
    const size_t before = Bills().size();
    w->sfbBillCreate->click();
    EXPECT_EQ(w->sfbBillCreate->text(), U("中斷"));
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kRunTimeout);
    EXPECT_EQ(w->sfbBillCreate->text(), U("生單"));

    const ojson bills = Bills();
    ASSERT_EQ(bills.size(), before + 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const ojson &bill = bills[before + size_t(row)];
        const QString reference = U("220-") + JsonValueText(bill["TC002"]);
        EXPECT_EQ(Status(*w, row), 14);
        EXPECT_EQ(w->FileList()->Entry(row).Message, reference);
        const QModelIndex index = w->FileList()->index(row);
        EXPECT_EQ(index.data(TFileListModel::MessageRole).toString(), reference);
        ExpectBillOf(bill, documents_[row], row == 1 ? corrected : documents_[row].orderNo);
    }
    EXPECT_EQ(w->SelectedRow(), 1);
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), corrected);
    SaveScreenshot(*w, U("bill-window-bills-created.png"));

    // A click on a finished entry's message opens its bill in the ERP program of the bill type.
    const size_t opened = View("/sandbox/erp/execwork").size();
    w->lblMessageClick(1);
    QTRY_VERIFY_WITH_TIMEOUT(View("/sandbox/erp/execwork").size() == opened + 1, 30000);
    const ojson call = View("/sandbox/erp/execwork").back();
    EXPECT_EQ(call["ProgramID"], "COPI06");
    EXPECT_EQ(call["Condition"], "(COPTC.TC001=N'220') and (COPTC.TC002=N'" +
                                     JsonValueText(bills[before + 1]["TC002"]).toStdString() + "')");
    EXPECT_EQ(call["UserID"], "DS");
    EXPECT_EQ(call["WindowHandle"], std::to_string(w->winId()));
    EXPECT_EQ(billwindowtest::OpenMessage(), QString());

    // A later answer with the misread shows the learned correction.
    w->ApplyRecognitionResult(
        1, true, QString(w->FileList()->Entry(1).ResultText).replace(corrected, second.orderNo), QString());
    w->lbFileListClickItem(1);
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), corrected);
}

TEST_F(BillEndToEnd, AMergedRunOfThreeEntriesMakesOneBillWithEveryRow)
{
    auto w = Open({Document(0), Document(1), Document(2)});
    TickOnly(*w, {0, 1, 2});
    w->sfnOCR->click();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfnOCR), kRunTimeout);
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(Status(*w, row), 12) << w->FileList()->Entry(row).Message.toStdString();
        w->lbFileListClickItem(row);
        w->btnVerifyStatus->click();
        ASSERT_EQ(Status(*w, row), 13);
    }
    w->cbMergeBill->setChecked(true);
    const size_t before = Bills().size();
    w->sfbBillCreate->click();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kRunTimeout);

    const ojson bills = Bills();
    ASSERT_EQ(bills.size(), before + 1);
    const ojson &bill = bills.back();
    const QString reference = U("220-") + JsonValueText(bill["TC002"]);
    ASSERT_EQ(w->FileList()->Count(), 4);
    const TFileEntry &merged = w->FileList()->Entry(3);
    EXPECT_TRUE(merged.FileName.startsWith(U("合併生單-"))) << merged.FileName.toStdString();
    EXPECT_EQ(merged.FileName.size(), QStringLiteral("合併生單-MM/DD HH:NN:SS").size());
    EXPECT_TRUE(merged.FullPath.isEmpty());
    EXPECT_FALSE(merged.Ticked);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Status(*w, row), 14) << row;
        EXPECT_EQ(w->FileList()->Entry(row).Message, reference) << row;
    }
    EXPECT_EQ(w->SelectedRow(), 3);

    // The first entry's master, the rows of all three in list order.
    const sandbox::TPurchaseDocument &first = documents_[0];
    EXPECT_EQ(bill["TC012"], first.orderNo.toStdString());
    EXPECT_EQ(bill["TC003"], QString(first.date).remove(QLatin1Char('/')).toStdString());
    QStringList items, expected;
    for (const ojson &row : bill["detail"])
        items.append(JsonValueText(row["TD004"]));
    for (int d = 0; d < 3; ++d)
        for (const sandbox::TPurchaseLine &line : documents_[d].lines)
            expected.append(line.itemNo);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(w->DetailGrid()->Rows().size(), expected.size());
}

TEST_F(BillEndToEnd, WhatTheDesignerSavesIsWhatTheEngineIsAskedAtTheNextOpening)
{
    const QString prompt = U("第二版提示詞：請擷取客戶名稱、採購單號、單據日期、交易幣別，\n"
                             "明細擷取品號、品名、採購數量、採購單價、採購金額、預交日，以Json回覆");
    {
        TfrmOCRSetting designer(*db_);
        QStringList dialogs;
        designer.ShowMessageDialog = [&dialogs](QWidget *, const QString &text) { dialogs.append(text); };
        designer.Today = [] { return QDate(2026, 3, 5); };
        designer.show();
        designer.Init();
        designer.btnPromptVisible->click();
        TFrameMessageBox *box = CurrentMessageBox();
        ASSERT_NE(box, nullptr);
        box->edtInput1->setText(U("KM20260305"));
        box->btnButton1->click();
        ASSERT_EQ(designer.pcPrompt->currentWidget(), designer.tsPromptVisible);
        designer.lbBillList->setCurrentRow(0);
        designer.lbBillListClickItem(0);
        ASSERT_EQ(designer.lbBillList->item(0)->text(), U("訂單"));
        designer.memPromptWord->setPlainText(prompt);
        designer.sfcEngine->setCurrentText(U("OpenAI"));
        designer.sfbSaveBillData->click();
        EXPECT_EQ(dialogs, QStringList{U("資料已儲存")});
    }

    auto w = Open({Document(2)});
    ASSERT_EQ(w->cbBillDataList->currentText(), U("訂單"));
    EXPECT_EQ(OneBillCreateInfo().EngineName, U("OpenAI"));
    const size_t asked = EngineRequests().size();
    TickOnly(*w, {0});
    w->sfnOCR->click();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfnOCR), kRunTimeout);
    ASSERT_EQ(Status(*w, 0), 12) << w->FileList()->Entry(0).Message.toStdString();
    const ojson requests = EngineRequests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back()["engine"], "OpenAI");
    EXPECT_EQ(requests.back()["path"], "/engine/openai/v1/chat/completions");
    // The prompt as saved, its line break removed when the bill type was loaded.
    EXPECT_EQ(requests.back()["prompt"], QString(prompt).remove(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(w->MasterGrid()->Cell(1, 1), documents_[2].orderNo);
}

TEST_F(BillEndToEnd, AnAnswerTheGridsCannotShowFailsItsEntryInsteadOfPostingTheOneBefore)
{
    const QString good = Document(0), broken = Document(1);
    TRecognitionCache cache(*db_);
    cache.StoreRecognitionResult(QFileInfo(good).fileName(), good,
                                 QString::fromStdString(documents_[0].SeededPromptAnswer().dump()));
    cache.StoreRecognitionResult(QFileInfo(broken).fileName(), broken,
                                 U(R"({"detail":[{"品號":"P-1001"}]})"));
    auto w = Open({good, broken});
    for (int row = 0; row < 2; ++row) {
        ASSERT_EQ(Status(*w, row), 12);
        w->FileList()->SetStatus(row, TEntryStatus::PendingBill);
    }
    billwindowtest::CloseMessageBoxes();
    TickOnly(*w, {0, 1});
    const size_t before = Bills().size();
    w->sfbBillCreate->click();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(w->sfbBillCreate), kRunTimeout);

    ASSERT_EQ(Bills().size(), before + 1);
    EXPECT_EQ(Bills().back()["TC012"], documents_[0].orderNo.toStdString());
    EXPECT_EQ(Status(*w, 0), 14);
    EXPECT_EQ(Status(*w, 1), 15);
    EXPECT_EQ(w->FileList()->Entry(1).Message, U("資料載入有問題：辨識資料沒有 master 物件"));
}

using billwindowtest::HeldServer;

const char *kSmallAnswer =
    R"({"master":{"客戶名稱":"A","採購單號":"PO-1"},"detail":[{"品號":"P-1001","採購數量":"1"}]})";

TEST_F(BillEndToEnd, ClosingTheWindowDuringRecognitionEndsItAfterTheFileInFlight)
{
    HeldServer engine(std::string(R"({"result":[)") + kSmallAnswer + "]}");
    ASSERT_TRUE(Exec(U("update EngineData set URL=? where EngineName='Kovamind'"), engine.Url()));
    const QStringList paths{Document(0), Document(1), Document(2)};
    // One file after another, so that files remain unsent when the window closes.
    box_.Apply({{U("PromptUnlockWord"), U("KM")}, {U("RecognitionConcurrency"), U("1")}});
    auto w = Open(paths);
    ASSERT_EQ(OneBillCreateInfo().EngineName, U("Kovamind"));
    const std::weak_ptr<std::atomic<bool>> stop = w->FStop;
    TickOnly(*w, {0, 1, 2});
    w->sfnOCR->click();
    QTRY_VERIFY_WITH_TIMEOUT(engine.Arrived() == 1, 30000);

    // Closed and freed while the first file is with the engine: that file completes, no further
    // file is sent, and the worker lets go of the stop flag it shared with the window.
    w->close();
    w.reset();
    engine.Release();
    QTRY_VERIFY_WITH_TIMEOUT(stop.expired(), 30000);
    EXPECT_EQ(engine.Arrived(), 1);

    // The next window's run shows the overlay and takes it away at its end.
    auto next = Open({paths[1]});
    TickOnly(*next, {0});
    next->sfnOCR->click();
    ASSERT_NE(TFrameWaiting::Current(), nullptr);
    EXPECT_TRUE(TFrameWaiting::Current()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(Idle(next->sfnOCR), 30000);
    EXPECT_EQ(Status(*next, 0), 12);
    EXPECT_EQ(engine.Arrived(), 2);
    EXPECT_TRUE(TFrameWaiting::Current() == nullptr || !TFrameWaiting::Current()->isVisible());
}

TEST_F(BillEndToEnd, ClosingTheWindowDuringSubmissionPostsNothingMore)
{
    HeldServer erp(R"({"std_data":{"execution":{"code":"0","description":""},)"
                   R"("parameter":{"result":{"success":[{"doc_type":"220","doc_no":"1"}],"error":[]}}}})");
    ASSERT_TRUE(Exec(U("update ProductServiceData set URL=?"), erp.Url()));
    QStringList paths;
    TRecognitionCache cache(*db_);
    for (int d = 0; d < 3; ++d) {
        paths.append(Document(d));
        cache.StoreRecognitionResult(QFileInfo(paths.last()).fileName(), paths.last(), U(kSmallAnswer));
    }
    auto w = Open(paths);
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(Status(*w, row), 12);
        w->lbFileListClickItem(row);
        w->btnVerifyStatus->click();
    }
    const std::weak_ptr<std::atomic<bool>> stop = w->FStop;
    TickOnly(*w, {0, 1, 2});
    w->sfbBillCreate->click();
    QTRY_VERIFY_WITH_TIMEOUT(erp.Arrived() == 1, 30000);

    // The bill in flight is answered; no further entry is read from the gone window or posted.
    w->close();
    w.reset();
    erp.Release();
    QTRY_VERIFY_WITH_TIMEOUT(stop.expired(), 30000);
    EXPECT_EQ(erp.Arrived(), 1);
}

} // namespace
