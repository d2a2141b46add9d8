/*
 * Drives the whole designer window over a fresh copy of the seeded database: it clicks buttons,
 * list rows and message boxes, then reads the tables back to check what was stored. The
 * DesignerWindow fixture opens a TfrmOCRSetting on db_, records save results through the
 * ShowMessageDialog hook and fixes Today, so the unlock code is the same on every run. Other boxes
 * are TFrameMessageBox frames found through CurrentMessageBox and MessageBoxList and answered by
 * their button captions. Tests that change the schema or rows with Exec do so before Open, so the
 * window starts from the changed data.
 */
#include "core/Crypto.h"
#include "core/LocalStatements.h"
#include "designer/EntryItemDelegate.h"
#include "designer/KovamindOCRSettingCF.h"
#include "designer/OCRSettingRules.h"
#include "sandbox/SandboxKeys.h"
#include "tests/designer/DesignerDatabase.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace kovamind;

namespace {

const QString kOk = QStringLiteral("確定");
const QString kCancel = QStringLiteral("取消");

// The designer over a fresh copy of the seeded database; the save results are recorded instead
// of shown in a modal dialog.
class DesignerWindow : public DesignerDatabaseTest {
protected:
    // Builds a new window over db_, replacing any earlier one, so tests that loop over cases start
    // each case from a freshly loaded form. With init false, Init is left to the test, which can
    // then check the state before Init and what Init resets.
    void Open(bool init = true)
    {
        form_ = std::make_unique<TfrmOCRSetting>(*db_);
        // Save results land in dialogs_ instead of a modal dialog, which would block the test.
        // SaveResultsComeInAPlainModalDialog leaves this hook unset on purpose.
        form_->ShowMessageDialog = [this](QWidget *, const QString &text) { dialogs_.append(text); };
        // With the day fixed, today's unlock code is the word followed by 20260305.
        form_->Today = [] { return QDate(2026, 3, 5); };
        form_->show();
        if (init)
            form_->Init();
    }
    void TearDown() override
    {
        // The form is destroyed first because it was built on *db_, which the base TearDown
        // releases.
        form_.reset();
        DesignerDatabaseTest::TearDown();
    }

    // The message box open over the window, if any.
    static TFrameMessageBox *OpenBox()
    {
        // CurrentMessageBox can return a box that was already answered, so a box counts only while
        // IsOpen is true.
        TFrameMessageBox *box = CurrentMessageBox();
        return box && box->IsOpen() ? box : nullptr;
    }
    // Main messages of every box open now, oldest first.
    static QStringList OpenMessages()
    {
        QStringList texts;
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                texts.append(box->lblCaption->text());
        return texts;
    }
    static void CloseAll()
    {
        // Answers every open box with its first button, which the tests press as the confirming
        // caption. This clears notices left by a case before the next one runs.
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->btnButton1->click();
    }
    // Presses the button of the open box whose caption is `caption`.
    static void Press(const QString &caption)
    {
        TFrameMessageBox *box = OpenBox();
        ASSERT_NE(box, nullptr);
        // A box with a single button keeps btnButton2 hidden, so a hidden second button never
        // matches. A caption that no visible button carries fails the test instead of clicking
        // nothing.
        if (box->btnButton1->text() == caption)
            box->btnButton1->click();
        else if (box->btnButton2->isVisible() && box->btnButton2->text() == caption)
            box->btnButton2->click();
        else
            FAIL() << "no button " << caption.toStdString();
    }
    void ClickEntry(QListWidget *list, int row)
    {
        // The row is made current directly, and a real click on its centre follows, so both the
        // current-row change and the mouse press reach the window's handlers. The row must exist.
        list->setCurrentRow(row);
        QListWidgetItem *item = list->item(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    QString Tables()
    {
        // Every row of the three designer tables as one string. Comparing it before and after an
        // action shows that nothing was written.
        return Rows(QStringLiteral("Select * from BillData")).join(QLatin1Char('\n')) +
               Rows(QStringLiteral("Select * from EngineData")).join(QLatin1Char('\n')) +
               Rows(QStringLiteral("Select * from ProductServiceData")).join(QLatin1Char('\n'));
    }

    std::unique_ptr<TfrmOCRSetting> form_;
    QStringList dialogs_;
};

TEST_F(DesignerWindow, OpensOnTheLockedBillTypePageWithEveryListLoaded)
{
    // Init is held back so the prompt text the form shows before any entry is loaded can be
    // checked.
    Open(false);
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("設計器"));
    EXPECT_EQ(form_->size(), QSize(761, 600));
    EXPECT_EQ(form_->memPromptWord->toPlainText().split(QLatin1Char('\n')).size(), 2);
    EXPECT_TRUE(form_->memPromptWord->toPlainText().startsWith(QStringLiteral("使用者提供的採購單憑證圖檔")));
    EXPECT_TRUE(form_->memPromptWord->toPlainText().endsWith(
        QStringLiteral("回覆內容只要Json資料即可，不用前後說明資料")));
    // The engine page and the unlocked prompt are chosen before Init, so the checks that follow
    // prove that Init returns to the bill page with the prompt locked.
    form_->btnEngineDesigner->click();
    form_->btnPromptVisible->setChecked(true);
    form_->Init();

    EXPECT_EQ(form_->pcDesigner->currentWidget(), form_->tsBillDesigner);
    EXPECT_EQ(form_->pcPrompt->currentWidget(), form_->tsPromptLock);
    EXPECT_TRUE(form_->btnBillDesigner->isChecked());
    EXPECT_FALSE(form_->btnEngineDesigner->isChecked());
    EXPECT_FALSE(form_->btnPromptVisible->isChecked());
    EXPECT_EQ(form_->memPromptLock->toPlainText(), QStringLiteral("內容已鎖定，可點擊眼睛圖示進行解鎖"));
    EXPECT_FALSE(form_->pcDesigner->tabBar()->isVisible());
    EXPECT_EQ(form_->pcDesigner->tabText(1), QStringLiteral("串接產品"));
    EXPECT_EQ(form_->btnProductDesigner->text().trimmed(), QStringLiteral("產品服務"));

    // Each row as its visible text and the identifier stored under EntryIDRole, so both order and
    // ids are checked.
    const auto entries = [](QListWidget *list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text() + QLatin1Char('/') +
                         list->item(i)->data(TEntryItemDelegate::EntryIDRole).toString());
        return texts;
    };
    EXPECT_EQ(entries(form_->lbBillList),
              (QStringList{QStringLiteral("訂單/B001"), QStringLiteral("採購單/B002"),
                           QStringLiteral("請購單/B003"), QStringLiteral("委外採購單/B004")}));
    EXPECT_EQ(entries(form_->sflbEngineList),
              (QStringList{QStringLiteral("Kovamind/E001"), QStringLiteral("Gemini/E002"),
                           QStringLiteral("Filora/E003"), QStringLiteral("OpenAI/E004")}));
    EXPECT_EQ(entries(form_->sflbProductServiceList),
              (QStringList{QStringLiteral("訂單建立服務/OAP-000001"),
                           QStringLiteral("採購單轉訂單服務/OAP-000002")}));
    EXPECT_EQ(form_->sfcEngine->count(), 4);
    EXPECT_EQ(form_->sfcProductService->count(), 2);

    // The first entry of each list is shown.
    EXPECT_EQ(form_->lbBillList->currentRow(), 0);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A01"));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("Kovamind"));
    EXPECT_EQ(form_->sfcProductService->currentText(), QStringLiteral("訂單建立服務"));
    EXPECT_EQ(form_->memMasterNeedFields->toPlainText(), QStringLiteral("TC003,TC004"));
    // The engine key shown equals the sandbox key, so the stored scrambled value is unscrambled on
    // load and then masked by the password echo mode.
    EXPECT_EQ(form_->edEngineAppKey->text(), QString::fromLatin1(sandbox::kKovamindEngineKey));
    EXPECT_EQ(form_->edEngineAppKey->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form_->memEngineHeader->toPlainText(),
              QStringLiteral("Content-Type=application/json\nkova-api-key=%%EngineAppKey%%"));
    EXPECT_EQ(form_->edProductAppKey->text(), QString::fromLatin1(sandbox::kOAPAppKey));
    EXPECT_EQ(form_->edServiceName->text(), QStringLiteral("kovamind.cop.order.create"));
    EXPECT_TRUE(form_->btnCallERPType[0]->isChecked());
    EXPECT_EQ(form_->memCallERPProg->toPlainText(), QStringLiteral("COPI06"));
    EXPECT_EQ(OpenBox(), nullptr);

    // Captions and hints as the user sees them.
    EXPECT_EQ(form_->lblBillListHeader->text(), QStringLiteral("      生單類型"));
    EXPECT_EQ(form_->lblEngineListHeader->text(), QStringLiteral("      引擎類型"));
    EXPECT_EQ(form_->lblProductListHeader->text(), QStringLiteral("      服務類型"));
    EXPECT_EQ(form_->imgCopyOneBill->toolTip(), QStringLiteral("複製選取的類型"));
    EXPECT_EQ(form_->imgDeleteOneProductService->toolTip(), QStringLiteral("刪除選取的類型"));
    EXPECT_EQ(form_->lblPromptWord->text(), QStringLiteral("      提示詞"));
}

TEST_F(DesignerWindow, ShowsWhyTheListsCouldNotBeLoaded)
{
    // The database is pointed at a file inside a folder that does not exist before the window
    // opens, so loading fails and the message must name that path.
    db_ = std::make_unique<TLocalDatabase>(dir_.path() + QStringLiteral("/missing/Kovamind.db"));
    Open();
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("資料載入有問題：找不到本機資料庫檔案：") +
                                          dir_.path() + QStringLiteral("/missing/Kovamind.db")});
    EXPECT_EQ(form_->lbBillList->count(), 0);
    EXPECT_EQ(form_->sfcEngine->count(), 0);
    CloseAll();
}

TEST_F(DesignerWindow, AFailingLoadIsShownInsteadOfEscaping)
{
    // With the product service table gone, loading stops at the first failing query and reports it
    // in a single box.
    Exec(QStringLiteral("Drop table ProductServiceData"));
    Open();
    const QStringList messages = OpenMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("資料載入有問題：no such table: ProductServiceData")))
        << messages[0].toStdString();
    // Engines came first and stay loaded.
    EXPECT_EQ(form_->sflbEngineList->count(), 4);
    // The bill list is not filled after the failure, while the engines loaded before it remain.
    EXPECT_EQ(form_->lbBillList->count(), 0);
    CloseAll();
}

TEST_F(DesignerWindow, PageButtonsChooseTheirPage)
{
    Open();
    const struct {
        // Member pointers let one loop click each page button and check that only it stays checked
        // and its page is shown.
        QPushButton *TfrmOCRSetting::*button;
        QWidget *TfrmOCRSetting::*page;
    } cases[] = {{&TfrmOCRSetting::btnProductDesigner, &TfrmOCRSetting::tsProductDesigner},
                 {&TfrmOCRSetting::btnEngineDesigner, &TfrmOCRSetting::tsEngineDesigner},
                 {&TfrmOCRSetting::btnBillDesigner, &TfrmOCRSetting::tsBillDesigner}};
    for (const auto &c : cases) {
        (form_.get()->*c.button)->click();
        EXPECT_EQ(form_->pcDesigner->currentWidget(), form_.get()->*c.page);
        for (QPushButton *b : {form_->btnBillDesigner, form_->btnProductDesigner, form_->btnEngineDesigner})
            EXPECT_EQ(b->isChecked(), b == form_.get()->*c.button) << b->objectName().toStdString();
    }
}

TEST_F(DesignerWindow, ABlankRequiredFieldIsNamedAndNothingIsStored)
{
    const struct {
        const char *name;
        std::function<void(TfrmOCRSetting &)> arrange;
        std::function<void(TfrmOCRSetting &)> save;
        QString message;
    } cases[] = {
        {"prompt id", [](TfrmOCRSetting &f) { f.edPromptID->setText(QStringLiteral("   ")); },
         [](TfrmOCRSetting &f) { f.sfbSaveBillData->click(); }, QStringLiteral("分類編號不可空白")},
        {"prompt",
         [](TfrmOCRSetting &f) {
             f.edPromptID->clear();
             f.memPromptWord->setPlainText(QStringLiteral(" \n "));
         },
         [](TfrmOCRSetting &f) { f.sfbSaveBillData->click(); }, QStringLiteral("分類編號不可空白")},
        {"prompt after id", [](TfrmOCRSetting &f) { f.memPromptWord->setPlainText(QStringLiteral(" \n ")); },
         [](TfrmOCRSetting &f) { f.sfbSaveBillData->click(); }, QStringLiteral("      提示詞不可空白")},
        {"engine url", [](TfrmOCRSetting &f) { f.memEngineURL->setPlainText(QStringLiteral("\t")); },
         [](TfrmOCRSetting &f) { f.btnSaveEngineData->click(); },
         QStringLiteral("      服務URL內容不可空白")},
        {"product header",
         [](TfrmOCRSetting &f) {
             f.memProductHeader->clear();
             f.memProductURL->setPlainText(QStringLiteral("https://erp.example/oap"));
             f.memProductBody->setPlainText(QStringLiteral("{}"));
         },
         [](TfrmOCRSetting &f) { f.btnSaveProductServiceData->click(); },
         QStringLiteral("      呼叫服務的 Header 內容不可空白")},
        {"product url before header",
         [](TfrmOCRSetting &f) {
             f.memProductHeader->clear();
             f.memProductURL->clear();
         },
         [](TfrmOCRSetting &f) { f.btnSaveProductServiceData->click(); },
         QStringLiteral("      服務URL內容不可空白")},
        {"product body", [](TfrmOCRSetting &f) { f.memProductBody->setPlainText(QStringLiteral("  ")); },
         [](TfrmOCRSetting &f) { f.btnSaveProductServiceData->click(); },
         QStringLiteral("      呼叫服務的 Body 內容不可空白")},
    };
    // Taken once before the loop; each case opens a new window over the same database and must
    // leave it exactly as it was.
    const QString before = Tables();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        c.arrange(*form_);
        c.save(*form_);
        EXPECT_EQ(OpenMessages(), QStringList{c.message});
        ASSERT_NE(OpenBox(), nullptr);
        EXPECT_EQ(OpenBox()->lblType->text(), QStringLiteral("提示"));
        EXPECT_FALSE(OpenBox()->btnButton2->isVisible());
        Press(kOk);
        // A refused save must not reach the success hook either.
        EXPECT_TRUE(dialogs_.isEmpty()) << dialogs_.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Tables(), before);
    }
}

TEST_F(DesignerWindow, SavingABillTypeStoresItsFieldsInLineForm)
{
    Open();
    ClickEntry(form_->lbBillList, 1);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A02"));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("Gemini"));
    // The padded id is stored exactly as typed; only the blank check trims it.
    form_->edPromptID->setText(QStringLiteral(" A09 "));
    form_->memPromptWord->setPlainText(QStringLiteral("第一行\n第二行"));
    form_->memMasterNeedFields->setPlainText(QStringLiteral("TC004,TC012"));
    form_->memDetailNeedFields->clear();
    form_->sfcEngine->setCurrentText(QStringLiteral("OpenAI"));
    form_->sfcProductService->setCurrentText(QStringLiteral("訂單建立服務"));
    form_->sfbSaveBillData->click();

    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    // One joins a row's columns with '|'. The prompt and master fields gain their final line
    // break, the emptied detail field stays empty, and both selectors are stored by their text.
    EXPECT_EQ(
        One(QStringLiteral("Select PromptID, PromptWord, MasterNeedFields, DetailNeedFields, UseServiceName, "
                           "UseEngineName from BillData Where BillID='B002'")),
        QStringLiteral(" A09 |第一行\n第二行\n|TC004,TC012\n||訂單建立服務|OpenAI"));
    // The entry keeps the saved values: showing another one and back shows them.
    ClickEntry(form_->lbBillList, 0);
    ClickEntry(form_->lbBillList, 1);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral(" A09 "));
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("OpenAI"));
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(DesignerWindow, SavedKeysAreStoredScrambledAndAnEmptyKeyStaysEmpty)
{
    Open();
    const QString word = QStringLiteral("KovamindScrambleWord1");
    ClickEntry(form_->sflbEngineList, 1);
    form_->edEngineAppKey->setText(QStringLiteral("gemini-new-key"));
    form_->memEngineBody->setPlainText(QStringLiteral("{\"a\":1}"));
    form_->btnSaveEngineData->click();
    // The key is stored as EncryptValue of the scrambler word; the body is stored in line form
    // with a final break.
    EXPECT_EQ(One(QStringLiteral("Select AppKey, Body from EngineData Where EngineID='E002'")),
              EncryptValue(word, QStringLiteral("gemini-new-key")) + QStringLiteral("|{\"a\":1}\n"));
    form_->edEngineAppKey->clear();
    form_->btnSaveEngineData->click();
    // The cleared key is stored as an empty text value, not NULL and not scrambled.
    EXPECT_EQ(
        One(QStringLiteral("Select AppKey || '|' || typeof(AppKey) from EngineData Where EngineID='E002'")),
        QStringLiteral("|text"));

    ClickEntry(form_->sflbProductServiceList, 1);
    form_->edProductAppKey->setText(QStringLiteral("oap-new"));
    form_->edServiceName->setText(QStringLiteral("kovamind.cop.order.create2"));
    // The third call-back button stores its index, "2", in CallERPType.
    form_->btnCallERPType[2]->click();
    form_->btnSaveProductServiceData->click();
    EXPECT_EQ(One(QStringLiteral(
                  "Select AppKey, ServiceName, CallERPType from ProductServiceData Where ID='OAP-000002'")),
              EncryptValue(word, QStringLiteral("oap-new")) +
                  QStringLiteral("|kovamind.cop.order.create2|2"));
    EXPECT_EQ(dialogs_, (QStringList{QStringLiteral("資料已儲存"), QStringLiteral("資料已儲存"),
                                     QStringLiteral("資料已儲存")}));
}

TEST_F(DesignerWindow, AFailedSaveIsReportedAndTheEntryKeepsItsValues)
{
    // The trigger aborts every update of EngineData with its own text, which the failure message
    // must carry.
    Exec(QStringLiteral("Create Trigger NoSave Before Update On EngineData Begin Select Raise(Abort, "
                        "'引擎資料被鎖定'); End"));
    Open();
    form_->memEngineURL->setPlainText(QStringLiteral("https://changed.example"));
    form_->btnSaveEngineData->click();
    ASSERT_EQ(dialogs_.size(), 1);
    EXPECT_TRUE(dialogs_[0].startsWith(QStringLiteral("資料儲存有問題：引擎資料被鎖定")))
        << dialogs_[0].toStdString();
    // After the failed save, the window's copy of the first engine still holds the stored URL, not
    // the typed one, so moving away and back shows what the database holds.
    EXPECT_EQ(form_->EngineEntries()[0].URL,
              One(QStringLiteral("Select URL from EngineData Where EngineID='E001'")));
}

TEST_F(DesignerWindow, CopyingABillTypeTakesTheNumberAfterTheHighest)
{
    // An extra B009 makes the highest number 9, above the copied B003, so the copy must take B010.
    Exec(QStringLiteral(
        "Insert into BillData (BillID, BillName, PromptID, PromptWord) Values ('B009', '九', 'A9', 'p')"));
    const QString sourceBefore = One(QStringLiteral("Select * from BillData Where BillID='B003'"));
    Open();
    ClickEntry(form_->lbBillList, 2);
    form_->imgCopyOneBill->click();

    TFrameMessageBox *box = OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->lblType->text(), QStringLiteral("請輸入生單類型名稱"));
    EXPECT_EQ(box->pnlInput1->Caption(), QStringLiteral("類型名稱"));
    // The name is proposed as CopyNameProposal of the source's name.
    EXPECT_EQ(box->edtInput1->text(), QStringLiteral("請購單(請修改)"));
    EXPECT_EQ(box->edtInput1->placeholderText(), QStringLiteral("請輸入生單類型名稱"));
    EXPECT_EQ(box->edtInput1->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(box->btnDec1->isVisible());
    EXPECT_FALSE(box->btnInc1->isVisible());
    EXPECT_FALSE(box->lblCaption->isVisible());
    box->edtInput1->setText(QStringLiteral("請購單二"));
    Press(kOk);

    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("資料已複製")});
    Press(kOk);
    EXPECT_EQ(One(QStringLiteral("Select BillName, PromptWord from BillData Where BillID='B010'")),
              One(QStringLiteral("Select '請購單二', PromptWord from BillData Where BillID='B003'")));
    EXPECT_EQ(One(QStringLiteral("Select * from BillData Where BillID='B003'")), sourceBefore);
    // Four seeded entries, the inserted B009 and the copy make six. The copy is appended last and
    // keeps the source's PromptID, while the source stays selected.
    ASSERT_EQ(form_->lbBillList->count(), 6);
    EXPECT_EQ(form_->lbBillList->item(5)->text(), QStringLiteral("請購單二"));
    EXPECT_EQ(form_->lbBillList->item(5)->data(TEntryItemDelegate::EntryIDRole).toString(),
              QStringLiteral("B010"));
    EXPECT_EQ(form_->BillEntries()[5].PromptID, QStringLiteral("A03"));
    EXPECT_EQ(form_->lbBillList->currentRow(), 2);
}

// The name asked for a copy is typed and confirmed with Enter, as in any one-line prompt: the box
// has a single input, and Enter there used to wait for a second one that is not shown.
TEST_F(DesignerWindow, ACopysNameIsConfirmedWithEnter)
{
    Open();
    ClickEntry(form_->lbBillList, 0);
    QTest::mouseClick(form_->imgCopyOneBill, Qt::LeftButton);
    TFrameMessageBox *box = OpenBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->edtInput1->hasFocus(); }, 2000));
    // Ctrl+A selects the proposed name so the typed text replaces it; Enter in the only input then
    // confirms the box.
    QTest::keyClick(box->edtInput1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->edtInput1, QStringLiteral("PO2"));
    QTest::keyClick(box->edtInput1, Qt::Key_Return);

    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("資料已複製")});
    Press(kOk);
    ASSERT_EQ(form_->lbBillList->count(), 5);
    EXPECT_EQ(form_->lbBillList->item(4)->text(), QStringLiteral("PO2"));
    EXPECT_EQ(One(QStringLiteral("Select count(*) from BillData Where BillName='PO2'")), QStringLiteral("1"));
}

TEST_F(DesignerWindow, ACancelledOrEmptyCopyChangesNothing)
{
    const struct {
        const char *input;
        QString button;
    } cases[] = {{"新名稱", kCancel}, {"", kOk}, {"   ", kOk}};
    const QString before = Tables();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        Open();
        form_->imgCopyOneProductService->click();
        ASSERT_NE(OpenBox(), nullptr);
        EXPECT_EQ(OpenBox()->lblType->text(), QStringLiteral("請輸入產品服務類型名稱"));
        OpenBox()->edtInput1->setText(QString::fromUtf8(c.input));
        Press(c.button);
        EXPECT_EQ(OpenBox(), nullptr);
        EXPECT_EQ(Tables(), before);
        EXPECT_EQ(form_->sflbProductServiceList->count(), 2);
        EXPECT_EQ(form_->sfcProductService->count(), 2);
    }
}

TEST_F(DesignerWindow, ACopiedProductServiceJoinsTheSelectorAndLeavesItWhenDeleted)
{
    Open();
    // The first Press confirms the name and the second closes the notice that follows; the copy
    // takes the next identifier, OAP-000003.
    form_->imgCopyOneProductService->click();
    OpenBox()->edtInput1->setText(QStringLiteral("訂單建立服務B"));
    Press(kOk);
    Press(kOk);
    EXPECT_EQ(form_->sfcProductService->itemText(2), QStringLiteral("訂單建立服務B"));
    EXPECT_EQ(One(QStringLiteral("Select Name from ProductServiceData Where ID='OAP-000003'")),
              QStringLiteral("訂單建立服務B"));

    ClickEntry(form_->sflbProductServiceList, 2);
    form_->imgDeleteOneProductService->click();
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("是否刪除選取的資料?")});
    EXPECT_EQ(OpenBox()->btnButton2->text(), kCancel);
    Press(kOk);
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("資料已刪除")});
    Press(kOk);
    EXPECT_EQ(One(QStringLiteral("Select count(*) from ProductServiceData Where ID='OAP-000003'")),
              QStringLiteral("0"));
    EXPECT_EQ(form_->sfcProductService->findText(QStringLiteral("訂單建立服務B")), -1);
    // After the delete, the selection falls back to the first entry and its fields are shown.
    EXPECT_EQ(form_->sflbProductServiceList->currentRow(), 0);
    EXPECT_EQ(form_->edServiceName->text(), QStringLiteral("kovamind.cop.order.create"));
}

// A bill type whose product service was deleted shows no service rather than another one (the
// bill window finds none for it); choosing one and saving sets it again.
TEST_F(DesignerWindow, ABillTypeWhoseServiceWasDeletedShowsNoneUntilOneIsChosen)
{
    Open();
    // Deleting the first service, the one that B001 uses, leaves B001 pointing at a name that is
    // no longer listed.
    ASSERT_EQ(form_->sfcProductService->currentText(), QStringLiteral("訂單建立服務"));
    QTest::mouseClick(form_->btnProductDesigner, Qt::LeftButton);
    ClickEntry(form_->sflbProductServiceList, 0);
    ASSERT_EQ(form_->sflbProductServiceList->item(0)->text(), QStringLiteral("訂單建立服務"));
    QTest::mouseClick(form_->imgDeleteOneProductService, Qt::LeftButton);
    Press(kOk);
    Press(kOk); // 資料已刪除
    QTest::mouseClick(form_->btnBillDesigner, Qt::LeftButton);
    ClickEntry(form_->lbBillList, 0);
    // The service selector shows no choice instead of another service, while the stored name stays
    // in the table until a save.
    EXPECT_EQ(form_->sfcProductService->currentIndex(), -1);
    EXPECT_EQ(form_->sfcProductService->currentText(), QString());
    EXPECT_EQ(form_->sfcEngine->currentText(), QStringLiteral("Kovamind"));
    EXPECT_EQ(One(QStringLiteral("Select UseServiceName from BillData Where BillID='B001'")),
              QStringLiteral("訂單建立服務"));

    // Choosing a service and saving replaces the stale name with the chosen one.
    form_->sfcProductService->setCurrentIndex(0);
    const QString chosen = form_->sfcProductService->currentText();
    ASSERT_FALSE(chosen.isEmpty());
    QTest::mouseClick(form_->sfbSaveBillData, Qt::LeftButton);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    EXPECT_EQ(One(QStringLiteral("Select UseServiceName from BillData Where BillID='B001'")), chosen);
}

TEST_F(DesignerWindow, DeletingTheLastEntryEmptiesTheListAndKeepsTheFields)
{
    // Only B002 is left, so deleting it empties the list.
    Exec(QStringLiteral("Delete from BillData Where BillID<>'B002'"));
    Open();
    form_->imgDeleteOneBill->click();
    Press(kCancel);
    EXPECT_EQ(One(QStringLiteral("Select count(*) from BillData")), QStringLiteral("1"));

    form_->imgDeleteOneBill->click();
    Press(kOk);
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("資料已刪除")});
    Press(kOk);
    EXPECT_EQ(One(QStringLiteral("Select count(*) from BillData")), QStringLiteral("0"));
    EXPECT_EQ(form_->lbBillList->count(), 0);
    // The fields keep the deleted entry's values; only the list is cleared.
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A02"));
    // Without a selected entry saving, copying and deleting do nothing.
    form_->sfbSaveBillData->click();
    form_->imgCopyOneBill->click();
    form_->imgDeleteOneBill->click();
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_TRUE(dialogs_.isEmpty());
}

// A bill type naming an engine and a service that are not listed shows neither (another entry's
// choice would be shown, and saved, as its own), and is not saved until both are chosen.
TEST_F(DesignerWindow, ABillTypeNamingAnUnknownEngineShowsNoneAndIsNotSavedWithoutOne)
{
    // Names that no engine or service row carries, so neither selector can match them.
    Exec(QStringLiteral(
        "Update BillData set UseEngineName='舊引擎', UseServiceName='舊服務' Where BillID='B001'"));
    Open();
    // Moving to another entry and back shows that the unmatched names clear the selectors instead
    // of keeping the previous entry's choice.
    ClickEntry(form_->lbBillList, 1);
    ClickEntry(form_->lbBillList, 0);
    EXPECT_EQ(form_->edPromptID->text(), QStringLiteral("A01"));
    EXPECT_EQ(form_->sfcEngine->currentIndex(), -1);
    EXPECT_EQ(form_->sfcProductService->currentIndex(), -1);
    EXPECT_EQ(form_->sfcEngine->placeholderText(), QStringLiteral("請選擇辨識引擎"));
    const QString stored =
        QStringLiteral("Select UseEngineName, UseServiceName from BillData Where BillID='B001'");
    // The engine is checked before the service, and each blank choice is reported alone, with
    // nothing stored until both are set.
    QTest::mouseClick(form_->sfbSaveBillData, Qt::LeftButton);
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("      使用辨識引擎不可空白")});
    Press(kOk);
    form_->sfcEngine->setCurrentIndex(form_->sfcEngine->findText(QStringLiteral("Gemini")));
    QTest::mouseClick(form_->sfbSaveBillData, Qt::LeftButton);
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("      使用產品服務不可空白")});
    Press(kOk);
    EXPECT_EQ(One(stored), QStringLiteral("舊引擎|舊服務"));
    EXPECT_TRUE(dialogs_.isEmpty());

    form_->sfcProductService->setCurrentIndex(
        form_->sfcProductService->findText(QStringLiteral("採購單轉訂單服務")));
    QTest::mouseClick(form_->sfbSaveBillData, Qt::LeftButton);
    EXPECT_EQ(dialogs_, QStringList{QStringLiteral("資料已儲存")});
    EXPECT_EQ(One(stored), QStringLiteral("Gemini|採購單轉訂單服務"));
}

TEST_F(DesignerWindow, CallBackKindsShowTheirButtonAndUnknownKindsSaveAsBRSK)
{
    const struct {
        const char *stored;
        int button;
        const char *saved;
    } cases[] = {{"7", 0, "0"}, {"3", 3, "3"}, {"4", 4, "4"}, {"", 0, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Exec(QStringLiteral("Update ProductServiceData set CallERPType='%1' Where ID='OAP-000001'")
                 .arg(QString::fromUtf8(c.stored)));
        Open();
        EXPECT_TRUE(form_->btnCallERPType[c.button]->isChecked());
        EXPECT_EQ(form_->CallERPTypeGroup->checkedId(), c.button);
        form_->btnSaveProductServiceData->click();
        EXPECT_EQ(One(QStringLiteral("Select CallERPType from ProductServiceData Where ID='OAP-000001'")),
                  QString::fromUtf8(c.saved));
    }
}

// The designer's message boxes under the keyboard: Enter confirms the unlock word and closes the
// notice that follows, Escape cancels the prompt; neither key closes the designer under them, as
// Escape used to (with the edits it held).
TEST_F(DesignerWindow, TheKeysAnswerItsBoxesAndLeaveTheDesignerOpen)
{
    Open();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    // Keys go to the focused widget, as they do from a real keyboard, and the test fails if
    // nothing has focus.
    const auto type = [](Qt::Key key) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    };
    // True while the focus is on the open box or inside it, so the next key answers the box and
    // not the designer.
    const auto boxHasFocus = [] {
        QWidget *focused = QApplication::focusWidget();
        return OpenBox() && focused && (focused == OpenBox() || OpenBox()->isAncestorOf(focused));
    };

    QTest::mouseClick(form_->btnPromptVisible, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() && OpenBox()->edtInput1->hasFocus(); }, 2000));
    // A wrong code followed by Enter raises the notice; Escape then closes the notice alone.
    QTest::keyClicks(OpenBox()->edtInput1, QStringLiteral("KM1"));
    type(Qt::Key_Return);
    EXPECT_EQ(OpenMessages(), QStringList{QStringLiteral("解鎖密碼不正確，請重新輸入")});
    ASSERT_TRUE(QTest::qWaitFor(boxHasFocus, 2000));
    type(Qt::Key_Escape);
    EXPECT_EQ(OpenMessages(), QStringList());
    EXPECT_TRUE(form_->isVisible());

    QTest::mouseClick(form_->btnPromptVisible, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() && OpenBox()->edtInput1->hasFocus(); }, 2000));
    QTest::keyClicks(OpenBox()->edtInput1, QStringLiteral("KM20260305"));
    // Escape cancels even a correct code: the prompt stays locked.
    type(Qt::Key_Escape); // cancelled: still locked
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->pcPrompt->currentWidget(), form_->tsPromptLock);

    QTest::mouseClick(form_->btnPromptVisible, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() && OpenBox()->edtInput1->hasFocus(); }, 2000));
    // A wrong code confirmed with Enter; a second Enter answers the notice that follows.
    QTest::keyClicks(OpenBox()->edtInput1, QStringLiteral("x"));
    type(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(boxHasFocus, 2000));
    type(Qt::Key_Return); // the notice's "確定"
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(DesignerWindow, ThePromptUnlocksOnlyWithTodaysCode)
{
    const struct {
        const char *name;
        const char *code;
        QString button;
        bool unlocked;
        QStringList notice;
    } cases[] = {
        {"upper case", "KM20260305", kOk, true, {}},
        {"lower case", "km20260305", kOk, true, {}},
        {"yesterday", "KM20260304", kOk, false, {QStringLiteral("解鎖密碼不正確，請重新輸入")}},
        {"empty", "", kOk, false, {QStringLiteral("解鎖密碼不正確，請重新輸入")}},
        {"cancel", "KM20260305", kCancel, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        form_->btnPromptVisible->click();
        // The eye button is checked as soon as it is clicked, and it stays checked only if the
        // code is accepted.
        EXPECT_TRUE(form_->btnPromptVisible->isChecked());
        TFrameMessageBox *box = OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->lblType->text(), QStringLiteral("請輸入解鎖密碼"));
        EXPECT_EQ(box->pnlInput1->Caption(), QStringLiteral("密碼"));
        EXPECT_EQ(box->edtInput1->text(), QString());
        EXPECT_EQ(box->edtInput1->echoMode(), QLineEdit::Password);
        box->edtInput1->setText(QString::fromUtf8(c.code));
        Press(c.button);
        EXPECT_EQ(form_->pcPrompt->currentWidget(),
                  c.unlocked ? form_->tsPromptVisible : form_->tsPromptLock);
        EXPECT_EQ(form_->btnPromptVisible->isChecked(), c.unlocked);
        EXPECT_EQ(OpenMessages(), c.notice);
        CloseAll();
        if (c.unlocked) {
            // Showing another bill type does not lock again; the eye button locks.
            ClickEntry(form_->lbBillList, 1);
            EXPECT_EQ(form_->pcPrompt->currentWidget(), form_->tsPromptVisible);
            form_->btnPromptVisible->click();
            EXPECT_EQ(form_->pcPrompt->currentWidget(), form_->tsPromptLock);
            EXPECT_EQ(OpenBox(), nullptr);
        }
    }
}

TEST_F(DesignerWindow, ResetAndClearReportSuccessOnlyAfterTheRowsAreGone)
{
    const struct {
        const char *name;
        QPushButton *TfrmOCRSetting::*button;
        QString table, question, done, failed;
    } cases[] = {
        {"reset", &TfrmOCRSetting::sfbResetLearnData, QStringLiteral("LearnData"),
         QStringLiteral("是否重置所有校正資料?"), QStringLiteral("校正資料已重置"),
         QStringLiteral("校正資料重置有問題：")},
        {"clear", &TfrmOCRSetting::sfbClearRecognitionData, QStringLiteral("RecognitionData"),
         QStringLiteral("是否清除所有辨識快取資料?"), QStringLiteral("辨識資料已清除"),
         QStringLiteral("辨識資料清除有問題：")},
    };
    // One row in each table, so each action has a row to remove.
    Exec(QStringLiteral("Insert into LearnData Values ('訂單', 'Header', '台北', '臺北', 1, 2)"));
    Exec(QStringLiteral("Insert into RecognitionData Values ('a.png', 't', '/a.png', '20260305', '', '{}')"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString count = QStringLiteral("Select count(*) from ") + c.table;
        // The trigger aborts every delete, so the first confirmed attempt must fail with the
        // trigger's text and leave the row in place.
        Exec(QStringLiteral(
                 "Create Trigger Keep%1 Before Delete On %1 Begin Select Raise(Abort, '資料表被鎖定'); End")
                 .arg(c.table));
        Open();
        (form_.get()->*c.button)->click();
        EXPECT_EQ(OpenMessages(), QStringList{c.question});
        // A cancel in the question box must leave no box open and delete nothing.
        Press(kCancel);
        EXPECT_EQ(OpenBox(), nullptr);

        (form_.get()->*c.button)->click();
        Press(kOk);
        const QStringList messages = OpenMessages();
        ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages[0].startsWith(c.failed + QStringLiteral("資料表被鎖定")))
            << messages[0].toStdString();
        CloseAll();
        EXPECT_EQ(One(count), QStringLiteral("1"));

        // With the trigger dropped, the same action succeeds, and the done notice appears only
        // once the row count is 0.
        Exec(QStringLiteral("Drop Trigger Keep") + c.table);
        (form_.get()->*c.button)->click();
        Press(kOk);
        EXPECT_EQ(OpenMessages(), QStringList{c.done});
        CloseAll();
        EXPECT_EQ(One(count), QStringLiteral("0"));
    }
}

TEST_F(DesignerWindow, ExpandButtonsToggleTheirPanelBetween600AndItsNormalHeight)
{
    Open();
    const struct {
        QToolButton *TfrmOCRSetting::*button;
        QWidget *TfrmOCRSetting::*panel;
        int normal;
    } cases[] = {
        {&TfrmOCRSetting::btnEngineHeaderEdit, &TfrmOCRSetting::pnlEngineHeader, 111},
        {&TfrmOCRSetting::btnEngineBodyEdit, &TfrmOCRSetting::pnlEngineBody, 135},
        {&TfrmOCRSetting::btnProductHeaderEdit, &TfrmOCRSetting::pnlProductHeader, 115},
        {&TfrmOCRSetting::btnProductBodyEdit, &TfrmOCRSetting::pnlProductBody, 115},
        {&TfrmOCRSetting::btnProductMasterEdit, &TfrmOCRSetting::pnlProductMaster, 115},
        {&TfrmOCRSetting::btnProductDetailEdit, &TfrmOCRSetting::pnlProductDetail, 115},
    };
    for (const auto &c : cases) {
        QWidget *panel = form_.get()->*c.panel;
        SCOPED_TRACE(panel->objectName().toStdString());
        // Each panel starts at its normal height; the first click sets it to 600 and the second
        // restores it.
        EXPECT_EQ(panel->height(), c.normal);
        (form_.get()->*c.button)->click();
        EXPECT_EQ(panel->height(), 600);
        (form_.get()->*c.button)->click();
        EXPECT_EQ(panel->height(), c.normal);
    }
}

TEST_F(DesignerWindow, WhatIsSavedIsWhatTheBillWindowReadsAtItsNextOpening)
{
    Open();
    ClickEntry(form_->lbBillList, 0);
    form_->memPromptWord->setPlainText(QStringLiteral("請辨識這張訂單"));
    form_->sfcEngine->setCurrentText(QStringLiteral("OpenAI"));
    form_->sfbSaveBillData->click();
    ClickEntry(form_->sflbEngineList, 3);
    form_->edEngineAppKey->setText(QStringLiteral("openai-key-2"));
    form_->btnSaveEngineData->click();
    // The window is destroyed before the file is reopened through path_, so only what reached the
    // database is read.
    form_.reset();

    TLocalDatabase reopened(path_);
    const auto bill = SelectBillTypeJoin(reopened, QStringLiteral("訂單"));
    ASSERT_TRUE(bill.has_value());
    // The prompt comes back in line form with its final break, and the URL keeps its final break
    // too.
    EXPECT_EQ(bill->Bill.PromptWord, QStringLiteral("請辨識這張訂單\n"));
    EXPECT_EQ(bill->EngineName, QStringLiteral("OpenAI"));
    EXPECT_EQ(DecryptValue(QString(), bill->EngineAppKey), QStringLiteral("openai-key-2"));
    EXPECT_TRUE(bill->EngineURL.endsWith(QStringLiteral("/engine/openai/v1/chat/completions\n")))
        << bill->EngineURL.toStdString();
}

TEST_F(DesignerWindow, SaveResultsComeInAPlainModalDialog)
{
    // ShowMessageDialog is left unset so the window's own modal QMessageBox appears.
    form_ = std::make_unique<TfrmOCRSetting>(*db_);
    form_->show();
    form_->Init();
    // A prompt id with markup; the save must still succeed and its notice must be shown as plain
    // text.
    form_->edPromptID->setText(QStringLiteral("<b>A01</b>"));
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // A zero-delay timer runs inside the dialog's event loop, reads the active modal box's text
    // and format, and accepts it so the click returns.
    QTimer::singleShot(0, form_.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        format = box->textFormat();
        box->accept();
    });
    form_->sfbSaveBillData->click();
    EXPECT_EQ(shown, QStringLiteral("資料已儲存"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(DesignerWindow, Screenshots)
{
    const QString folder = qEnvironmentVariable("KOVAMIND_SCREENSHOT_DIR");
    // Runs only when the variable names a folder, where the pages and the copy prompt are saved as
    // pictures.
    if (folder.isEmpty())
        GTEST_SKIP() << "set KOVAMIND_SCREENSHOT_DIR to keep pictures of the three pages";
    QDir().mkpath(folder);
    Open();
    form_->btnPromptVisible->click();
    // The prompt is unlocked first so the pictures show its text.
    OpenBox()->edtInput1->setText(QStringLiteral("KM20260305"));
    Press(kOk);
    for (QPushButton *button :
         {form_->btnBillDesigner, form_->btnProductDesigner, form_->btnEngineDesigner}) {
        button->click();
        QApplication::processEvents();
        EXPECT_TRUE(
            form_->grab().save(folder + QLatin1Char('/') + button->objectName() + QStringLiteral(".png")));
    }
    form_->btnBillDesigner->click();
    form_->imgCopyOneBill->click();
    QApplication::processEvents();
    EXPECT_TRUE(form_->grab().save(folder + QStringLiteral("/copyPrompt.png")));
    CloseAll();
}

} // namespace
