// What the designer saves is what the bill window uses, driven as a user drives both windows: the
// designer saves the engine page and the product-service page (as they are, then with one change
// each) with clicks and typing; the bill window then recognises a rendered purchase document
// through that engine, the entry is verified and posted through that service, and a click on its
// bill reference opens the service's ERP program. The sandbox's records show every step.
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "designer/KovamindOCRSettingCF.h"
#include "sandbox/PurchaseDocuments.h"
#include "services/JsonText.h"
#include "tests/billcreate/gui/BillWindowFixture.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "tests/common/QtTry.h"

using namespace kovamind;
using servicetest::U;

namespace {

// Tesseract reads a page in a few seconds on a busy machine.
constexpr int kRunTimeout = 180000;

class DesignerToBillWindow : public billwindowtest::SeededBillWindow {
protected:
    QString Stored(const QString &sql) { return Rows(sql).value(0); }

    // --- the designer, by clicks and keys ---
    static void ClickRow(QListWidget *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Replaces a memo's whole text by typing, as the user does (select all, type).
    static void TypeOver(QPlainTextEdit *memo, const QString &text)
    {
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(memo, text);
    }
    // Opens the designer over the test's database, saves the Kovamind engine and the first
    // product service (changed by `change` before their 存檔), and closes it with Escape.
    void SaveInDesigner(const std::function<void(TfrmOCRSetting &)> &changeEngine,
                        const std::function<void(TfrmOCRSetting &)> &changeService)
    {
        TfrmOCRSetting designer(*db_);
        QStringList dialogs;
        designer.ShowMessageDialog = [&dialogs](QWidget *, const QString &text) { dialogs.append(text); };
        designer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
        designer.Init();

        QTest::mouseClick(designer.findChild<QPushButton *>(U("btnEngineDesigner")), Qt::LeftButton);
        auto *engines = designer.findChild<QListWidget *>(U("sflbEngineList"));
        ClickRow(engines, 0);
        ASSERT_EQ(engines->item(0)->text(), U("Kovamind"));
        changeEngine(designer);
        QTest::mouseClick(designer.findChild<QPushButton *>(U("btnSaveEngineData")), Qt::LeftButton);

        QTest::mouseClick(designer.findChild<QPushButton *>(U("btnProductDesigner")), Qt::LeftButton);
        auto *services = designer.findChild<QListWidget *>(U("sflbProductServiceList"));
        ClickRow(services, 0);
        ASSERT_EQ(services->item(0)->text(), U("訂單建立服務"));
        changeService(designer);
        QTest::mouseClick(designer.findChild<QPushButton *>(U("btnSaveProductServiceData")), Qt::LeftButton);
        EXPECT_EQ(dialogs, (QStringList{U("資料已儲存"), U("資料已儲存")}));

        // Everything is saved: Escape closes the window without a question.
        QTest::keyClick(services, Qt::Key_Escape);
        EXPECT_FALSE(designer.isVisible());
    }

    // --- the bill window, by clicks on its widgets ---
    template <class T> static T *Widget(QWidget &window, const char *name)
    {
        T *widget = window.findChild<T *>(U(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Clicks a part (the tick box or the message) of the file list's row.
    static void ClickRowPart(TfrmBillCreate &w, int row, QRect TFileListDelegate::TRowParts::*part)
    {
        auto *list = Widget<QListView>(w, "lbFileList");
        auto *delegate = qobject_cast<TFileListDelegate *>(list->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        const QModelIndex index = list->model()->index(row, 0);
        const QRect area =
            delegate->RowParts(list->visualRect(index), index.data(Qt::DisplayRole).toString()).*part;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
    }
    static void ClickAndWaitForTheRun(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->text(), U("中斷"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle(button), kRunTimeout);
    }

    // Recognises, verifies and posts the one document of a fresh bill window, then opens its bill
    // through the ERP call-back; checks each step in the sandbox's records. Returns the call-back's
    // record and the last engine request.
    void RecogniseVerifyPostAndCallBack(int document, ojson &request, ojson &bill, ojson &call)
    {
        const sandbox::TPurchaseDocument &doc = documents_.at(document);
        auto w = Open({Document(document)});
        ASSERT_EQ(Widget<QComboBox>(*w, "cbBillDataList")->currentText(), U("訂單"));
        const size_t asked = View("/sandbox/engines/requests").size();
        ClickRowPart(*w, 0, &TFileListDelegate::TRowParts::Tick);
        ASSERT_TRUE(w->FileList()->Entry(0).Ticked);
        ClickAndWaitForTheRun(Widget<QPushButton>(*w, "sfnOCR"));
        ASSERT_EQ(Status(*w, 0), 12) << w->FileList()->Entry(0).Message.toStdString();
        const ojson requests = View("/sandbox/engines/requests");
        ASSERT_EQ(requests.size(), asked + 1);
        request = requests.back();

        auto *verify = Widget<QToolButton>(*w, "btnVerifyStatus");
        ASSERT_TRUE(verify->isVisible());
        QTest::mouseClick(verify, Qt::LeftButton);
        ASSERT_EQ(Status(*w, 0), 13);
        const size_t before = View("/sandbox/erp/bills").size();
        ClickAndWaitForTheRun(Widget<QPushButton>(*w, "sfbBillCreate"));
        ASSERT_EQ(Status(*w, 0), 14) << w->FileList()->Entry(0).Message.toStdString();
        const ojson bills = View("/sandbox/erp/bills");
        ASSERT_EQ(bills.size(), before + 1);
        bill = bills.back();
        EXPECT_EQ(w->FileList()->Entry(0).Message, U("220-") + JsonValueText(bill["TC002"]));
        EXPECT_EQ(bill["TC012"], doc.orderNo.toStdString());
        EXPECT_EQ(bill["TC003"], QString(doc.date).remove(QLatin1Char('/')).toStdString());
        ASSERT_EQ(bill["detail"].size(), size_t(doc.lines.size()));
        EXPECT_EQ(bill["detail"][0]["TD013"],
                  QString(doc.lines[0].due).remove(QLatin1Char('/')).toStdString());

        const size_t opened = View("/sandbox/erp/execwork").size();
        ClickRowPart(*w, 0, &TFileListDelegate::TRowParts::Message);
        QTRY_VERIFY_WITH_TIMEOUT(View("/sandbox/erp/execwork").size() == opened + 1, 30000);
        call = View("/sandbox/erp/execwork").back();
        EXPECT_EQ(billwindowtest::OpenMessage(), QString());
    }
};

TEST_F(DesignerToBillWindow, SavedAsTheyAreThePagesStillRecognisePostAndOpenTheBill)
{
    SaveInDesigner([](TfrmOCRSetting &) {}, [](TfrmOCRSetting &) {});
    // The memos are stored in their line form, a line break after the last line.
    ASSERT_TRUE(
        Stored(U("Select URL from EngineData Where EngineName='Kovamind'")).endsWith(U("/recognize\n")));
    ASSERT_EQ(Stored(U("Select CallERPProg from ProductServiceData Where ID='OAP-000001'")), U("COPI06\n"));
    ASSERT_TRUE(Stored(U("Select URL from ProductServiceData Where ID='OAP-000001'")).endsWith(U("\n")));

    ojson request, bill, call;
    RecogniseVerifyPostAndCallBack(0, request, bill, call);
    EXPECT_EQ(request["engine"], "Kovamind");
    EXPECT_EQ(request["path"], "/engine/kovamind/v1/recognize");
    EXPECT_EQ(call["ProgramID"], "COPI06");
    EXPECT_EQ(call["Condition"],
              "(COPTC.TC001=N'220') and (COPTC.TC002=N'" + JsonValueText(bill["TC002"]).toStdString() + "')");
    EXPECT_EQ(call["UserID"], "DS");
    EXPECT_EQ(call["CompanyID"], "KOVA01");
}

TEST_F(DesignerToBillWindow, OneChangeOnEachPageReachesTheEngineAndTheCallBack)
{
    SaveInDesigner(
        [](TfrmOCRSetting &d) {
            TypeOver(d.findChild<QPlainTextEdit *>(U("memEngineBody")),
                     U(R"({"prompt":"Designer v2: %%Text%%","image":"%%Base64%%"})"));
        },
        [](TfrmOCRSetting &d) { TypeOver(d.findChild<QPlainTextEdit *>(U("memCallERPProg")), U("PURI07")); });
    ASSERT_EQ(Stored(U("Select Body from EngineData Where EngineName='Kovamind'")),
              U(R"({"prompt":"Designer v2: %%Text%%","image":"%%Base64%%"})") + U("\n"));
    ASSERT_EQ(Stored(U("Select CallERPProg from ProductServiceData Where ID='OAP-000001'")), U("PURI07\n"));

    ojson request, bill, call;
    RecogniseVerifyPostAndCallBack(1, request, bill, call);
    EXPECT_EQ(request["engine"], "Kovamind");
    EXPECT_TRUE(JsonValueText(request["prompt"]).startsWith(U("Designer v2: 使用者提供的採購單憑證圖檔")))
        << request["prompt"].dump();
    EXPECT_EQ(call["ProgramID"], "PURI07");
    EXPECT_EQ(call["Condition"],
              "(PURTC.TC001=N'220') and (PURTC.TC002=N'" + JsonValueText(bill["TC002"]).toStdString() + "')");
}

} // namespace
