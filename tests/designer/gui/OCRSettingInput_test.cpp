// The designer under a user's keyboard and mouse: the entry shown is always the list's current one
// however it became current, 存檔 writes that entry only, the wheel never changes a bill type's
// engine or service, Escape does not drop unsaved edits without asking, and a key is never
// stored unscrambled.
#include "core/Crypto.h"
#include "core/Defaults.h"
#include "designer/KovamindOCRSettingCF.h"
#include "tests/designer/DesignerDatabase.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace kovamind;

namespace {

const QString kOk = QStringLiteral("確定");
const QString kCancel = QStringLiteral("取消");

class DesignerInput : public DesignerDatabaseTest {
protected:
    void Open()
    {
        form_ = std::make_unique<TfrmOCRSetting>(*db_);
        form_->ShowMessageDialog = [this](QWidget *, const QString &text) { dialogs_.append(text); };
        form_->Today = [] { return QDate(2026, 3, 5); };
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        form_->Init();
    }
    void TearDown() override
    {
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->HideMessageBox();
        form_.reset();
        DesignerDatabaseTest::TearDown();
    }
    static TFrameMessageBox *OpenBox()
    {
        TFrameMessageBox *box = CurrentMessageBox();
        return box && box->IsOpen() ? box : nullptr;
    }
    static void Press(const QString &caption)
    {
        TFrameMessageBox *box = OpenBox();
        ASSERT_NE(box, nullptr);
        QPushButton *button = box->btnButton1->text() == caption ? box->btnButton1 : box->btnButton2;
        ASSERT_EQ(button->text(), caption);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static QPoint RowCentre(QListWidget *list, int row)
    {
        return list->visualItemRect(list->item(row)).center();
    }
    // A mouse click on a list row, as the user does it.
    static void ClickRow(QListWidget *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, row));
    }
    static void Key(QWidget *widget, Qt::Key key) { QTest::keyClick(widget, key); }
    // Shows the first bill type and types "X" at the end of its prompt id, unsaved.
    void EditFirstBillType()
    {
        ClickRow(form_->lbBillList, 0);
        form_->edPromptID->setFocus();
        QTest::keyClick(form_->edPromptID, Qt::Key_End);
        QTest::keyClicks(form_->edPromptID, QStringLiteral("X"));
    }
    // Types text that has no key of its own on the test's keyboard (Chinese), character by character.
    static void TypeText(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &release);
        }
    }

    std::unique_ptr<TfrmOCRSetting> form_;
    QStringList dialogs_;
};

TEST_F(DesignerInput, ArrowKeysShowTheNextBillTypeAndSavingWritesOnlyThatOne)
{
    Open();
    const QString first = One(QStringLiteral("Select * from BillData Where BillID='B001'"));
    ClickRow(form_->lbBillList, 0);
    ASSERT_EQ(form_->edPromptID->text(), QStringLiteral("A01"));
    Key(form_->lbBillList, Qt::Key_Down);
    ASSERT_EQ(form_->lbBillList->currentRow(), 1);
    // 採購單 is shown: its own prompt id, engine and service.
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A02"));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("Gemini"));
    EXPECT_EQ(form_->sfcProductService->currentText(), QStringLiteral("採購單轉訂單服務"));
    EXPECT_TRUE(form_->memMasterNeedFields->toPlainText() == QStringLiteral("TC004"));

    Click(form_->sfbSaveBillData);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    EXPECT_EQ(One(QStringLiteral("Select PromptID, UseEngineName, UseServiceName, MasterNeedFields from "
                                 "BillData Where BillID='B002'")),
              QStringLiteral("A02|Gemini|採購單轉訂單服務|TC004\n"));
    EXPECT_EQ(One(QStringLiteral("Select * from BillData Where BillID='B001'")), first);

    // Up and Home move back; the field edited on the shown entry is saved to it alone.
    Key(form_->lbBillList, Qt::Key_Up);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A01"));
    Key(form_->lbBillList, Qt::Key_End);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A04"));
    form_->edPromptID->selectAll();
    QTest::keyClicks(form_->edPromptID, QStringLiteral("A44"));
    // From the field under the buttons, Shift+Tab reaches 存檔 (the row's last, as it reads) and
    // Enter presses it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    Click(form_->memMasterNeedFields);
    QTest::keyClick(form_->memMasterNeedFields, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form_->sfbSaveBillData);
    QTest::keyClick(form_->sfbSaveBillData, Qt::Key_Return);
    EXPECT_EQ(One(QStringLiteral("Select PromptID from BillData Where BillID='B004'")),
              QStringLiteral("A44"));
    QTest::keyClick(form_->sfbSaveBillData, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form_->sfbClearRecognitionData);
    QTest::keyClick(form_->sfbClearRecognitionData, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form_->sfbResetLearnData);
    EXPECT_EQ(One(QStringLiteral("Select * from BillData Where BillID='B001'")), first);
}

TEST_F(DesignerInput, TypingANameOrDraggingOverTheListShowsTheEntryItStopsOn)
{
    Open();
    ClickRow(form_->lbBillList, 0);
    // Type-ahead: the first letters of 委外採購單.
    TypeText(form_->lbBillList, QStringLiteral("委"));
    ASSERT_EQ(form_->lbBillList->currentRow(), 3);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A04"));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("Filora"));

    // Pressed on 訂單, dragged down to 請購單 and released there.
    QListWidget *list = form_->lbBillList;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    for (int row : {1, 2}) {
        QMouseEvent move(QEvent::MouseMove, RowCentre(list, row),
                         list->viewport()->mapToGlobal(RowCentre(list, row)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    }
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
    ASSERT_EQ(list->currentRow(), 2);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A03"));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("OpenAI"));
}

TEST_F(DesignerInput, OnTheEnginePageNoKeyIsLostToAnotherEngine)
{
    Open();
    Click(form_->btnEngineDesigner);
    const QString stored =
        One(QStringLiteral("Select URL, AppKey, Header, Body from EngineData Where EngineID='E001'"));
    ClickRow(form_->sflbEngineList, 0);
    Key(form_->sflbEngineList, Qt::Key_Down);
    ASSERT_EQ(form_->sflbEngineList->currentRow(), 1);
    EXPECT_TRUE(form_->memEngineURL->toPlainText().contains(QStringLiteral("/engine/gemini/")));
    const QString geminiKey = form_->edEngineAppKey->text();
    Click(form_->btnSaveEngineData);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    const QString saved = One(QStringLiteral("Select URL, AppKey from EngineData Where EngineID='E002'"));
    EXPECT_TRUE(saved.contains(QStringLiteral("/engine/gemini/"))) << saved.toStdString();
    EXPECT_EQ(DecryptValue(QString(), saved.section(QLatin1Char('|'), 1)), geminiKey);
    EXPECT_EQ(One(QStringLiteral("Select URL, AppKey, Header, Body from EngineData Where EngineID='E001'")),
              stored);

    // The product-service page likewise.
    Click(form_->btnProductDesigner);
    ClickRow(form_->sflbProductServiceList, 0);
    Key(form_->sflbProductServiceList, Qt::Key_Down);
    EXPECT_EQ(form_->memProductDetail->toPlainText().contains(QStringLiteral("TD012")), false);
    form_->edServiceName->selectAll();
    QTest::keyClicks(form_->edServiceName, QStringLiteral("kovamind.cop.order.create2"));
    Click(form_->btnSaveProductServiceData);
    EXPECT_EQ(One(QStringLiteral("Select ServiceName from ProductServiceData Where ID='OAP-000002'")),
              QStringLiteral("kovamind.cop.order.create2"));
    EXPECT_EQ(One(QStringLiteral("Select ServiceName from ProductServiceData Where ID='OAP-000001'")),
              QStringLiteral("kovamind.cop.order.create"));
}

TEST_F(DesignerInput, TheWheelOverTheSelectorsScrollsThePageWithoutChangingThem)
{
    Open();
    ClickRow(form_->lbBillList, 0);
    for (QComboBox *combo : {form_->sfcEngine, form_->sfcProductService}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        form_->sbBillFields->verticalScrollBar()->setValue(0);
        const int before = combo->currentIndex();
        combo->setFocus();
        for (const int delta : {-120, 120, -120}) {
            QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        }
        EXPECT_EQ(combo->currentIndex(), before);
        EXPECT_GT(form_->sbBillFields->verticalScrollBar()->value(), 0) << "the page scrolls instead";
    }
    Click(form_->sfbSaveBillData);
    EXPECT_EQ(One(QStringLiteral("Select UseEngineName, UseServiceName from BillData Where BillID='B001'")),
              QStringLiteral("Kovamind|訂單建立服務"));
}

TEST_F(DesignerInput, EscapeWithUnsavedEditsAsksBeforeClosing)
{
    Open();
    // Nothing edited: Escape closes at once.
    Key(form_->lbBillList, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(OpenBox(), nullptr);

    Open();
    Click(form_->btnEngineDesigner);
    form_->memEngineURL->setFocus();
    QTest::keyClick(form_->memEngineURL, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form_->memEngineURL, QStringLiteral("/v2"));
    Key(form_->memEngineURL, Qt::Key_Escape);
    ASSERT_TRUE(form_->isVisible());
    ASSERT_NE(OpenBox(), nullptr);
    EXPECT_EQ(OpenBox()->lblCaption->text(), QStringLiteral("資料尚未儲存，是否放棄修改並關閉視窗?"));
    // Escape again while the question is open keeps both.
    Key(form_->memEngineURL, Qt::Key_Escape);
    EXPECT_TRUE(form_->isVisible());
    Press(kCancel);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(form_->memEngineURL->toPlainText().endsWith(QStringLiteral("/v2")));

    // Saved, nothing is left to lose: Escape closes.
    Click(form_->btnSaveEngineData);
    Key(form_->memEngineURL, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());

    // Edited again and confirmed: the window closes without storing the edit.
    Open();
    Click(form_->btnProductDesigner);
    QTest::keyClicks(form_->edServiceName, QStringLiteral("-x"));
    Key(form_->edServiceName, Qt::Key_Escape);
    ASSERT_TRUE(form_->isVisible());
    Press(kOk);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(One(QStringLiteral("Select ServiceName from ProductServiceData Where ID='OAP-000001'")),
              QStringLiteral("kovamind.cop.order.create"));
}

// Moving to another entry does not drop the edits of the entry shown without asking: the list
// stays on it until the user gives the edits up.
TEST_F(DesignerInput, LeavingAnEditedEntryAsksFirst)
{
    Open();
    const QString first = One(QStringLiteral("Select * from BillData Where BillID='B001'"));
    EditFirstBillType();

    // A click on another entry: the question, and the list stays on the edited entry.
    ClickRow(form_->lbBillList, 1);
    ASSERT_NE(OpenBox(), nullptr);
    EXPECT_EQ(OpenBox()->lblCaption->text(), QStringLiteral("資料尚未儲存，是否放棄修改?"));
    EXPECT_EQ(form_->lbBillList->currentRow(), 0);
    Press(kCancel);
    EXPECT_EQ(form_->lbBillList->currentRow(), 0);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A01X"));

    // A click on the entry shown keeps its edits, and asks nothing.
    ClickRow(form_->lbBillList, 0);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A01X"));

    // The arrow key asks too; given up, the next entry is shown and nothing was stored.
    Key(form_->lbBillList, Qt::Key_Down);
    ASSERT_NE(OpenBox(), nullptr);
    EXPECT_EQ(form_->lbBillList->currentRow(), 0);
    Press(kOk);
    EXPECT_EQ(form_->lbBillList->currentRow(), 1);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A02"));
    EXPECT_EQ(One(QStringLiteral("Select * from BillData Where BillID='B001'")), first);

    // Nothing edited: the arrow keys move without a question. Saved edits need none either.
    Key(form_->lbBillList, Qt::Key_Down);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A03"));
    Click(form_->btnEngineDesigner);
    QTest::keyClicks(form_->edEngineAppKey, QStringLiteral("k"));
    Click(form_->btnSaveEngineData);
    ASSERT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    Key(form_->sflbEngineList, Qt::Key_Down);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(form_->sflbEngineList->currentRow(), 1);
}

// A box answered from the keyboard gives the focus back to the control that had it, so the next
// keys go on from there: here Escape asks before closing, and Enter confirms.
TEST_F(DesignerInput, AfterABoxTheKeyboardGoesOnFromWhereItWas)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    // Keys as the user's keyboard sends them: to the focused control, else to the window.
    const auto press = [this](Qt::Key key) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : form_.get(), key);
        QApplication::processEvents();
    };
    EditFirstBillType();
    ClickRow(form_->lbBillList, 1);
    ASSERT_NE(OpenBox(), nullptr);
    QApplication::processEvents();
    press(Qt::Key_Escape);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form_->lbBillList);

    press(Qt::Key_Escape);
    ASSERT_NE(OpenBox(), nullptr);
    EXPECT_EQ(OpenBox()->lblCaption->text(), QStringLiteral("資料尚未儲存，是否放棄修改並關閉視窗?"));
    press(Qt::Key_Return);
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(DesignerInput, AnUnlockWordConfiguredInLowerCaseOpensThePrompt)
{
    SetDefaultsForTests({{QStringLiteral("ScramblerKeyWord"), QStringLiteral("KovamindScrambleWord1")},
                         {QStringLiteral("PromptUnlockWord"), QStringLiteral("km")}});
    Open();
    Click(form_->btnPromptVisible);
    ASSERT_NE(OpenBox(), nullptr);
    QTest::keyClicks(OpenBox()->edtInput1, QStringLiteral("km20260305"));
    Press(kOk);
    EXPECT_EQ(form_->pcPrompt->currentWidget(), form_->tsPromptVisible);
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(DesignerInput, WithoutAScramblerWordAKeyIsRefusedAndNothingIsStored)
{
    SetDefaultsForTests({{QStringLiteral("PromptUnlockWord"), QStringLiteral("KM")}});
    Open();
    const QString stored = One(QStringLiteral("Select * from EngineData Where EngineID='E001'"));
    Click(form_->btnEngineDesigner);
    ClickRow(form_->sflbEngineList, 0);
    form_->edEngineAppKey->clear();
    QTest::keyClicks(form_->edEngineAppKey, QStringLiteral("plain-key"));
    Click(form_->btnSaveEngineData);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料儲存有問題：未設定加密字詞，App Key 無法加密儲存")});
    EXPECT_EQ(One(QStringLiteral("Select * from EngineData Where EngineID='E001'")), stored);

    // An empty key needs no scrambling and is saved.
    dialogs_.clear();
    form_->edEngineAppKey->clear();
    Click(form_->btnSaveEngineData);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    EXPECT_EQ(One(QStringLiteral("Select AppKey from EngineData Where EngineID='E001'")), QString());
}

} // namespace
// Tab goes from field to field and button to button in reading order: it once stopped in the first
// field for good, handing the focus to the prompt's page control, whose tabs are hidden.
TEST_F(DesignerInput, TabGoesThroughEveryFieldAndButtonOfABillType)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    Click(form_->edPromptID);
    QStringList reached;
    for (int i = 0; i < 11; ++i) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(
        reached.join(QLatin1Char(',')),
        QStringLiteral("btnPromptVisible,memPromptLock,sfcEngine,sfcProductService,sfbResetLearnData,"
                       "sfbClearRecognitionData,sfbSaveBillData,memMasterNeedFields,memDetailNeedFields,"
                       "btnBillDesigner,imgCopyOneBill"));
}
