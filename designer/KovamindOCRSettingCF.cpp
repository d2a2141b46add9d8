/*
 * Edits three kinds of stored entries: bill types, recognition engines and product services. For
 * each kind, the cached rows in F*Entries, the list widget items and, where present, the selector
 * items are kept in the same order. The entry on screen is tracked by identifier (FShown*ID), so
 * its row is found again after copies and deletes. WatchEdits sets a per-kind edited flag unless
 * FFilling is set while fields are being filled. Moving away from an edited entry, or closing,
 * asks first through overlay boxes whose callbacks check a QPointer. Database calls run through
 * Guarded, and caches change only after a call succeeded.
 */
#include "designer/KovamindOCRSettingCF.h"
#include "core/PlainToolTip.h"

#include "core/DatabaseError.h"
#include "core/Defaults.h"
#include "core/LocalStatements.h"
#include "designer/EntryItemDelegate.h"
#include "designer/OCRSettingData.h"
#include "designer/OCRSettingRules.h"
#include "ui/MessageBoxFrame.h"
#include "ui/WindowPlacement.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <exception>
#include <initializer_list>

namespace kovamind {
namespace {

using namespace designertext;

// The site's word in front of the date in the prompt's unlock code.
QString UnlockWord()
{
    return DefaultSetting(QStringLiteral("PromptUnlockWord"));
}

// A TDatabaseError gives its own Message(); any other std::exception gives what() read as UTF-8.
QString ErrorText(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const TDatabaseError *>(&error))
        return db->Message();
    return QString::fromUtf8(error.what());
}

// Runs `work`; a database or other error goes to `onError` with its message.
template <typename Work, typename OnError> bool Guarded(Work work, OnError onError)
{
    // Returns true only when `work` finished without throwing. Otherwise onError gets one message
    // and the result is false; callers update their caches only on true.
    try {
        work();
        return true;
    } catch (const std::exception &error) {
        onError(ErrorText(error));
    } catch (...) {
        onError(QStringLiteral("未預期的錯誤"));
    }
    return false;
}

// The identifier goes into EntryIDRole for TEntryItemDelegate's second line, and the tooltip shows
// name and identifier on two lines.
QListWidgetItem *EntryItem(const QString &name, const QString &id)
{
    auto *item = new QListWidgetItem(name);
    item->setData(TEntryItemDelegate::EntryIDRole, id);
    item->setToolTip(PlainToolTip(name + QLatin1Char('\n') + id));
    return item;
}

// Shows the bill type's own choice: the item whose text equals `text`. A name no longer listed
// (its engine or service was deleted) leaves the selector blank: showing another item would claim
// a setting the bill type does not have, while the bill window finds none for it.
void ChooseExactly(QComboBox *selector, const QString &text)
{
    selector->setCurrentIndex(selector->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Stored values pass through MemoText for display; Memo below reads a field back through MemoValue
// when saving.
void SetMemo(QPlainTextEdit *memo, const QString &stored)
{
    memo->setPlainText(MemoText(stored));
}

QString Memo(const QPlainTextEdit *memo)
{
    return MemoValue(memo->toPlainText());
}

// The row of the entry whose identifier is `id`; -1 for none (or an empty identifier).
template <typename TRow> int RowWithID(const QList<TRow> &rows, QString TRow::*field, const QString &id)
{
    // The empty-identifier test sits in the loop condition, so an empty id yields -1 without
    // scanning. With duplicate ids the first row wins: ids {"A","B","B"} and id "B" give 1.
    for (int i = 0; !id.isEmpty() && i < rows.size(); ++i)
        if (rows[i].*field == id)
            return i;
    return -1;
}

// The default for ShowMessageDialog: a modal box that blocks in exec(), titled after the parent
// window, with plain-text formatting so the message is never read as rich text.
void ShowPlainDialog(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, parent ? parent->windowTitle() : QStringLiteral("設計器"), text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(Ok());
    box.exec();
}

} // namespace

// FormCreate must build the widgets before WatchEdits connects their signals. ShowMessageDialog
// starts as ShowPlainDialog, and save results go through it.
TfrmOCRSetting::TfrmOCRSetting(TLocalDatabase &db, QWidget *parent) : QDialog(parent), FDatabase(db)
{
    ShowMessageDialog = ShowPlainDialog;
    FormCreate();
    WatchEdits();
    PlaceWindowOnScreen(this, size());
}

TfrmOCRSetting::~TfrmOCRSetting() = default;

// Engines and services are loaded before bills. LoadBills ends by showing the first bill, whose
// selectors are chosen by name and need those items present. If a load throws, the later loads are
// skipped and one notice shows the error.
void TfrmOCRSetting::Init()
{
    pcDesigner->setCurrentWidget(tsBillDesigner);
    pcPrompt->setCurrentWidget(tsPromptLock);
    btnBillDesigner->setChecked(true);
    btnPromptVisible->setChecked(false);
    QString message;
    if (!FDatabase.CheckDBConnection(message)) {
        ShowNotice(LoadFailed() + message);
        return;
    }
    Guarded(
        [this] {
            LoadEngines();
            LoadProductServices();
            LoadBills();
        },
        [this](const QString &error) { ShowNotice(LoadFailed() + error); });
}

void TfrmOCRSetting::LoadEngines()
{
    sfcEngine->clear();
    sflbEngineList->clear();
    FEngineEntries.clear();
    const QList<TEngineDataRow> rows = LoadEngineEntries(FDatabase);
    for (const TEngineDataRow &row : rows) {
        sfcEngine->addItem(row.EngineName);
        sflbEngineList->addItem(EntryItem(row.EngineName, row.EngineID));
        FEngineEntries.append(row);
    }
    // Leaves the engine selector on its first item whenever there is one.
    if (sfcEngine->count() > 0 && sfcEngine->currentIndex() < 0)
        sfcEngine->setCurrentIndex(0);
    SelectFirst(sflbEngineList);
}

void TfrmOCRSetting::LoadProductServices()
{
    sfcProductService->clear();
    sflbProductServiceList->clear();
    FProductServiceEntries.clear();
    const QList<TProductServiceDataRow> rows = LoadProductServiceEntries(FDatabase);
    for (const TProductServiceDataRow &row : rows) {
        sfcProductService->addItem(row.Name);
        sflbProductServiceList->addItem(EntryItem(row.Name, row.ID));
        FProductServiceEntries.append(row);
    }
    if (sfcProductService->count() > 0 && sfcProductService->currentIndex() < 0)
        sfcProductService->setCurrentIndex(0);
    SelectFirst(sflbProductServiceList);
}

void TfrmOCRSetting::LoadBills()
{
    lbBillList->clear();
    FBillEntries.clear();
    const QList<TBillDataRow> rows = LoadBillEntries(FDatabase);
    for (const TBillDataRow &row : rows) {
        lbBillList->addItem(EntryItem(row.BillName, row.BillID));
        FBillEntries.append(row);
    }
    SelectFirst(lbBillList);
}

// Shows row 0 by calling the matching Show method directly. Any list other than the bill and
// engine lists is taken as the service list. An empty list changes nothing, so the fields keep
// what they showed.
void TfrmOCRSetting::SelectFirst(QListWidget *list)
{
    if (list->count() == 0)
        return;
    list->scrollToTop();
    list->setCurrentRow(0);
    if (list == lbBillList)
        ShowBillEntry(0);
    else if (list == sflbEngineList)
        ShowEngineEntry(0);
    else
        ShowProductServiceEntry(0);
}

void TfrmOCRSetting::btnBillDesignerClick(QPushButton *sender)
{
    if (sender == btnProductDesigner)
        pcDesigner->setCurrentWidget(tsProductDesigner);
    else if (sender == btnEngineDesigner)
        pcDesigner->setCurrentWidget(tsEngineDesigner);
    else
        pcDesigner->setCurrentWidget(tsBillDesigner);
    sender->setChecked(true);
}

void TfrmOCRSetting::lbBillListClickItem(int row)
{
    // The shown row is looked up by identifier, so it stays correct after rows were added or
    // removed.
    MoveToEntry(lbBillList, row, ShownBillRow(), &FBillEdited, &TfrmOCRSetting::ShowBillEntry);
}

void TfrmOCRSetting::sflbEngineListClickItem(int row)
{
    MoveToEntry(sflbEngineList, row, ShownEngineRow(), &FEngineEdited, &TfrmOCRSetting::ShowEngineEntry);
}

void TfrmOCRSetting::sflbProductServiceListClickItem(int row)
{
    MoveToEntry(sflbProductServiceList, row, ShownProductServiceRow(), &FProductServiceEdited,
                &TfrmOCRSetting::ShowProductServiceEntry);
}

// Decides in this order: a question already open, no edits or nothing shown, the same row, then
// ask. Example: bill row 2 edited and row 5 clicked. The list is put back on 2 with signals
// blocked so no new click fires, and the question opens. Ok clears the flag, selects 5 and shows
// it; Cancel leaves row 2 and its edits.
void TfrmOCRSetting::MoveToEntry(QListWidget *list, int row, int shownRow, bool *edited,
                                 void (TfrmOCRSetting::*show)(int))
{
    const auto stayOn = [list](int current) {
        const QSignalBlocker block(list);
        list->setCurrentRow(current);
    };
    // While the question is open the list stays where it was (a click's release comes after
    // the press that asked).
    if (FMoveQuestion && FMoveQuestion->IsOpen()) {
        stayOn(shownRow);
        return;
    }
    if (!*edited || shownRow < 0) {
        (this->*show)(row);
        return;
    }
    if (row == shownRow)
        return;
    stayOn(shownRow);
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskDiscardEntry(), [self, list, row, edited, show, stayOn] {
        // The list can shrink while the question is open, so the row is checked again. `edited`
        // points into this dialog and is used only after `self` proved it alive.
        if (!self || row < 0 || row >= list->count())
            return;
        *edited = false;
        stayOn(row);
        (self->*show)(row);
    });
    // What CurrentMessageBox() returns right after asking is kept, so the next click can see
    // through IsOpen() that the question is still open.
    FMoveQuestion = CurrentMessageBox();
}

void TfrmOCRSetting::ShowBillEntry(int row)
{
    // Out-of-range rows are ignored; callers may pass -1 when the shown bill was deleted.
    if (row < 0 || row >= FBillEntries.size())
        return;
    const TBillDataRow &entry = FBillEntries[row];
    // QPlainTextEdit::textChanged fires for setPlainText too. FFilling suppresses edit marking for
    // this scope and then returns to its previous value.
    const QScopedValueRollback<bool> filling(FFilling, true);
    FShownBillID = entry.BillID;
    FBillEdited = false;
    edPromptID->setText(entry.PromptID);
    SetMemo(memPromptWord, entry.PromptWord);
    // A name no longer in the selector leaves it blank, which the save check then refuses.
    ChooseExactly(sfcProductService, entry.UseServiceName);
    ChooseExactly(sfcEngine, entry.UseEngineName);
    lblBillDescription->setText(entry.Description);
    SetMemo(memMasterNeedFields, entry.MasterNeedFields);
    SetMemo(memDetailNeedFields, entry.DetailNeedFields);
}

void TfrmOCRSetting::ShowEngineEntry(int row)
{
    if (row < 0 || row >= FEngineEntries.size())
        return;
    const TEngineDataRow &entry = FEngineEntries[row];
    const QScopedValueRollback<bool> filling(FFilling, true);
    FShownEngineID = entry.EngineID;
    FEngineEdited = false;
    lblEngineDescription->setText(entry.Description);
    SetMemo(memEngineHeader, entry.Header);
    SetMemo(memEngineURL, entry.URL);
    SetMemo(memEngineBody, entry.Body);
    edEngineAppKey->setText(entry.AppKey);
}

void TfrmOCRSetting::ShowProductServiceEntry(int row)
{
    if (row < 0 || row >= FProductServiceEntries.size())
        return;
    const TProductServiceDataRow &entry = FProductServiceEntries[row];
    const QScopedValueRollback<bool> filling(FFilling, true);
    FShownProductServiceID = entry.ID;
    FProductServiceEdited = false;
    lblProductDescription->setText(entry.Description);
    SetMemo(memProductHeader, entry.Header);
    SetMemo(memProductURL, entry.URL);
    SetMemo(memProductBody, entry.Body);
    edProductAppKey->setText(entry.AppKey);
    edServiceName->setText(entry.ServiceName);
    SetMemo(memProductMaster, entry.MasterData);
    SetMemo(memProductDetail, entry.DetailData);
    // Checking a button in code does not emit the group's idClicked, so filling does not mark the
    // service as edited.
    btnCallERPType[CallERPTypeButton(entry.CallERPType)]->setChecked(true);
    SetMemo(memCallERPProg, entry.CallERPProg);
    SetMemo(memCallERPParam, entry.CallERPParam);
}

int TfrmOCRSetting::ShownBillRow() const
{
    return RowWithID(FBillEntries, &TBillDataRow::BillID, FShownBillID);
}

int TfrmOCRSetting::ShownEngineRow() const
{
    return RowWithID(FEngineEntries, &TEngineDataRow::EngineID, FShownEngineID);
}

int TfrmOCRSetting::ShownProductServiceRow() const
{
    return RowWithID(FProductServiceEntries, &TProductServiceDataRow::ID, FShownProductServiceID);
}

// ---- saving ----

void TfrmOCRSetting::sfbSaveBillDataClick()
{
    const int row = ShownBillRow();
    // After the shown bill was deleted the row is -1 and saving does nothing.
    if (row < 0 || row >= FBillEntries.size())
        return;
    // An engine or a service no longer listed shows blank and must be chosen again.
    const QString blank =
        FirstBlankCaption({{lblPromptID->text(), edPromptID->text()},
                           {lblPromptWord->text(), memPromptWord->toPlainText()},
                           {QStringLiteral("      使用辨識引擎"), sfcEngine->currentText()},
                           {QStringLiteral("      使用產品服務"), sfcProductService->currentText()}});
    // A non-empty result from FirstBlankCaption names a blank required field and stops the save
    // before anything is written.
    if (!blank.isEmpty()) {
        ShowNotice(BlankMessage(blank));
        return;
    }
    // The cached row is copied, changed and written. The cache and the edited flag change only
    // after the write succeeded, so after a failed save leaving the entry still asks.
    TBillDataRow entry = FBillEntries[row];
    entry.PromptID = edPromptID->text();
    entry.PromptWord = Memo(memPromptWord);
    entry.MasterNeedFields = Memo(memMasterNeedFields);
    entry.DetailNeedFields = Memo(memDetailNeedFields);
    entry.UseServiceName = sfcProductService->currentText();
    entry.UseEngineName = sfcEngine->currentText();
    if (Guarded([&] { UpdateBillData(FDatabase, entry); },
                [this](const QString &error) { ShowSaveResult(SaveFailed() + error); })) {
        FBillEntries[row] = entry;
        FBillEdited = false;
        ShowSaveResult(Saved());
    }
}

void TfrmOCRSetting::btnSaveEngineDataClick()
{
    // The URL is checked before the row, so a blank URL is reported even when no engine is
    // selected.
    if (memEngineURL->toPlainText().trimmed().isEmpty()) {
        ShowNotice(BlankMessage(lblEngineURL->text()));
        return;
    }
    const int row = ShownEngineRow();
    if (row < 0) {
        ShowSaveResult(SaveFailed() + QStringLiteral("沒有選取的辨識引擎"));
        return;
    }
    TEngineDataRow entry = FEngineEntries[row];
    entry.URL = Memo(memEngineURL);
    entry.AppKey = edEngineAppKey->text();
    entry.Header = Memo(memEngineHeader);
    entry.Body = Memo(memEngineBody);
    if (Guarded([&] { SaveEngineEntry(FDatabase, entry); },
                [this](const QString &error) { ShowSaveResult(SaveFailed() + error); })) {
        FEngineEntries[row] = entry;
        FEngineEdited = false;
        ShowSaveResult(Saved());
    }
}

void TfrmOCRSetting::btnSaveProductServiceDataClick()
{
    const QString blank =
        FirstBlankCaption({{lblProductURL->text(), memProductURL->toPlainText()},
                           {QStringLiteral("      呼叫服務的 Header 內容"), memProductHeader->toPlainText()},
                           {QStringLiteral("      呼叫服務的 Body 內容"), memProductBody->toPlainText()}});
    if (!blank.isEmpty()) {
        ShowNotice(BlankMessage(blank));
        return;
    }
    const int row = ShownProductServiceRow();
    if (row < 0) {
        ShowSaveResult(SaveFailed() + QStringLiteral("沒有選取的產品服務"));
        return;
    }
    TProductServiceDataRow entry = FProductServiceEntries[row];
    entry.URL = Memo(memProductURL);
    entry.AppKey = edProductAppKey->text();
    entry.ServiceName = edServiceName->text();
    entry.Header = Memo(memProductHeader);
    entry.Body = Memo(memProductBody);
    entry.MasterData = Memo(memProductMaster);
    entry.DetailData = Memo(memProductDetail);
    entry.CallERPType = CallERPTypeValue(CallERPTypeGroup->checkedId());
    entry.CallERPProg = Memo(memCallERPProg);
    entry.CallERPParam = Memo(memCallERPParam);
    if (Guarded([&] { SaveProductServiceEntry(FDatabase, entry); },
                [this](const QString &error) { ShowSaveResult(SaveFailed() + error); })) {
        FProductServiceEntries[row] = entry;
        FProductServiceEdited = false;
        ShowSaveResult(Saved());
    }
}

void TfrmOCRSetting::btnEngineHeaderEditClick(QToolButton *sender)
{
    QWidget *panel = sender ? sender->parentWidget() : nullptr;
    const int normal = NormalHeight(panel);
    if (normal <= 0)
        return;
    // Toggles between ExpandedHeight and the panel's normal height: a panel lower than
    // ExpandedHeight grows to it, otherwise it returns to normal. A non-positive normal height
    // leaves the panel alone.
    panel->setFixedHeight(panel->height() < ExpandedHeight ? ExpandedHeight : normal);
}

// ---- copying and deleting ----

void TfrmOCRSetting::imgCopyOneBillClick()
{
    const int row = ShownBillRow();
    if (row < 0)
        return;
    // The row is copied by value, so the callback uses the values at click time even if the list
    // changes while the box is open.
    const TBillDataRow source = FBillEntries[row];
    QPointer<TfrmOCRSetting> self(this);
    AskInput(QStringLiteral("請輸入生單類型名稱"), QStringLiteral("類型名稱"),
             CopyNameProposal(source.BillName), false, [self, source](TFrameMessageBox *box) {
                 const QString name = box->edtInput1->text().trimmed();
                 // Cancel, a closed dialog or a blank trimmed name drops the copy silently.
                 if (self && box->ModalResult == Ok() && !name.isEmpty())
                     self->CopyBill(source, name);
             });
}

void TfrmOCRSetting::imgCopyOneProductServiceClick()
{
    const int row = ShownProductServiceRow();
    if (row < 0)
        return;
    const TProductServiceDataRow source = FProductServiceEntries[row];
    QPointer<TfrmOCRSetting> self(this);
    AskInput(QStringLiteral("請輸入產品服務類型名稱"), QStringLiteral("類型名稱"),
             CopyNameProposal(source.Name), false, [self, source](TFrameMessageBox *box) {
                 const QString name = box->edtInput1->text().trimmed();
                 if (self && box->ModalResult == Ok() && !name.isEmpty())
                     self->CopyProductService(source, name);
             });
}

void TfrmOCRSetting::CopyBill(const TBillDataRow &source, const QString &name)
{
    TBillDataRow copy;
    // The database returns the new row. Only after success is it appended to the cache and the
    // list at the same index; it is not selected.
    if (!Guarded([&] { copy = CopyBillEntry(FDatabase, source, name); },
                 [this](const QString &error) { ShowNotice(CopyFailed() + error); }))
        return;
    FBillEntries.append(copy);
    lbBillList->addItem(EntryItem(copy.BillName, copy.BillID));
    ShowNotice(Copied());
}

void TfrmOCRSetting::CopyProductService(const TProductServiceDataRow &source, const QString &name)
{
    TProductServiceDataRow copy;
    if (!Guarded([&] { copy = CopyProductServiceEntry(FDatabase, source, name); },
                 [this](const QString &error) { ShowNotice(CopyFailed() + error); }))
        return;
    FProductServiceEntries.append(copy);
    sflbProductServiceList->addItem(EntryItem(copy.Name, copy.ID));
    // A service copy also joins the selector, so bill types can choose it at once.
    sfcProductService->addItem(copy.Name);
    ShowNotice(Copied());
}

void TfrmOCRSetting::imgDeleteOneBillClick()
{
    const int row = ShownBillRow();
    if (row < 0)
        return;
    // The identifier, not the row, is kept, and the row is searched again on confirmation, since
    // rows may shift while the question is open. If the entry is gone by then, nothing happens.
    const QString id = FBillEntries[row].BillID;
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskDelete(), [self, id] {
        if (!self)
            return;
        for (int i = 0; i < self->FBillEntries.size(); ++i)
            if (self->FBillEntries[i].BillID == id)
                return self->DeleteBill(i);
    });
}

void TfrmOCRSetting::imgDeleteOneProductServiceClick()
{
    const int row = ShownProductServiceRow();
    if (row < 0)
        return;
    const QString id = FProductServiceEntries[row].ID;
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskDelete(), [self, id] {
        if (!self)
            return;
        for (int i = 0; i < self->FProductServiceEntries.size(); ++i)
            if (self->FProductServiceEntries[i].ID == id)
                return self->DeleteProductService(i);
    });
}

void TfrmOCRSetting::DeleteBill(int row)
{
    // The database delete comes first; cache and list are touched only on success, so the two stay
    // in step.
    if (!Guarded([&] { DeleteBillData(FDatabase, FBillEntries[row].BillID); },
                 [this](const QString &error) { ShowNotice(DeleteFailed() + error); }))
        return;
    // SelectFirst below shows another bill when any remain. Only with the list emptied does the
    // cleared identifier leave the old fields on screen.
    if (FBillEntries[row].BillID == FShownBillID) {
        FShownBillID.clear(); // its fields stay in view, but there is nothing left to save them to
        FBillEdited = false;
    }
    FBillEntries.removeAt(row);
    delete lbBillList->takeItem(row);
    SelectFirst(lbBillList);
    ShowNotice(Deleted());
}

void TfrmOCRSetting::DeleteProductService(int row)
{
    // The name is taken before removal, for removing the entry from the selector.
    const QString name = FProductServiceEntries[row].Name;
    if (!Guarded([&] { DeleteProductServiceData(FDatabase, FProductServiceEntries[row].ID); },
                 [this](const QString &error) { ShowNotice(DeleteFailed() + error); }))
        return;
    if (FProductServiceEntries[row].ID == FShownProductServiceID) {
        FShownProductServiceID.clear();
        FProductServiceEdited = false;
    }
    FProductServiceEntries.removeAt(row);
    delete sflbProductServiceList->takeItem(row);
    SelectFirst(sflbProductServiceList);
    const int index = sfcProductService->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        sfcProductService->removeItem(index);
    // Redisplays the current bill so its service selector goes blank if it used the deleted name.
    // Refilling also clears the bill's edited flag and replaces its unsaved field text.
    ShowBillEntry(ShownBillRow());
    ShowNotice(Deleted());
}

// ---- resetting corrections and clearing the cache ----

void TfrmOCRSetting::sfbResetLearnDataClick()
{
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskReset(), [self] {
        if (!self)
            return;
        // The notice tells what happened: success only once the rows are gone.
        if (Guarded([self] { DeleteAllLearnData(self->FDatabase); },
                    [self](const QString &error) { self->ShowNotice(ResetFailed() + error); }))
            self->ShowNotice(ResetDone());
    });
}

void TfrmOCRSetting::sfbClearRecognitionDataClick()
{
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskClear(), [self] {
        if (!self)
            return;
        if (Guarded([self] { DeleteAllRecognitionData(self->FDatabase); },
                    [self](const QString &error) { self->ShowNotice(ClearFailed() + error); }))
            self->ShowNotice(ClearDone());
    });
}

// ---- the prompt lock ----

void TfrmOCRSetting::btnPromptVisibleClick()
{
    // Unchecking locks at once without asking. Checking stays in effect while the code is asked
    // for, and UnlockPromptResult undoes it on cancel or a wrong code.
    if (!btnPromptVisible->isChecked()) {
        pcPrompt->setCurrentWidget(tsPromptLock);
        return;
    }
    QPointer<TfrmOCRSetting> self(this);
    AskInput(QStringLiteral("請輸入解鎖密碼"), QStringLiteral("密碼"), QString(), true,
             [self](TFrameMessageBox *box) {
                 if (self)
                     self->UnlockPromptResult(box);
             });
}

void TfrmOCRSetting::UnlockPromptResult(TFrameMessageBox *box)
{
    if (box->ModalResult != Ok()) {
        btnPromptVisible->setChecked(false);
        return;
    }
    // The entered text is checked against the site's unlock word and today's date.
    if (UnlockAccepted(box->edtInput1->text(), UnlockWord(), Today())) {
        pcPrompt->setCurrentWidget(tsPromptVisible);
        return;
    }
    btnPromptVisible->setChecked(false);
    ShowNotice(WrongUnlockCode());
}

// ---- closing with unsaved edits, the wheel over the selectors ----

void TfrmOCRSetting::reject()
{
    // The question is already open: Escape again keeps the window and the question.
    if (FDiscardQuestion && FDiscardQuestion->IsOpen())
        return;
    // Handles Escape and close. With nothing unsaved the dialog closes directly.
    if (!HasUnsavedEdits()) {
        QDialog::reject();
        return;
    }
    QPointer<TfrmOCRSetting> self(this);
    AskConfirmation(AskDiscard(), [self] {
        if (!self)
            return;
        // The flags are cleared and the base reject is called by its qualified name, which
        // bypasses this override, so no second question appears.
        self->FBillEdited = self->FEngineEdited = self->FProductServiceEdited = false;
        self->QDialog::reject();
    });
    FDiscardQuestion = CurrentMessageBox();
}

bool TfrmOCRSetting::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel never changes a bill type's engine or service: it scrolls the page instead.
    if (event->type() == QEvent::Wheel && (watched == sfcEngine || watched == sfcProductService)) {
        // The wheel event goes to the page's scroll bar, and true stops the selector from seeing
        // it.
        QCoreApplication::sendEvent(sbBillFields->verticalScrollBar(), event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOCRSetting::WatchEdits()
{
    // Each field kind uses a signal that its user edits emit. QLineEdit::textEdited and
    // QComboBox::activated fire only on user action, while QPlainTextEdit::textChanged also fires
    // on setPlainText, which is why `mark` tests FFilling.
    const auto watch = [this](QWidget *field, bool *edited) {
        const auto mark = [this, edited] {
            if (!FFilling)
                *edited = true;
        };
        if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            connect(memo, &QPlainTextEdit::textChanged, this, mark);
        else if (auto *edit = qobject_cast<QLineEdit *>(field))
            connect(edit, &QLineEdit::textEdited, this, mark);
        else if (auto *combo = qobject_cast<QComboBox *>(field))
            connect(combo, &QComboBox::activated, this, mark);
    };
    for (QWidget *field :
         std::initializer_list<QWidget *>{edPromptID, memPromptWord, sfcEngine, sfcProductService,
                                          memMasterNeedFields, memDetailNeedFields})
        watch(field, &FBillEdited);
    for (QWidget *field :
         std::initializer_list<QWidget *>{memEngineHeader, memEngineURL, memEngineBody, edEngineAppKey})
        watch(field, &FEngineEdited);
    for (QWidget *field : std::initializer_list<QWidget *>{memProductHeader, memProductURL, memProductBody,
                                                           edProductAppKey, edServiceName, memProductMaster,
                                                           memProductDetail, memCallERPProg, memCallERPParam})
        watch(field, &FProductServiceEdited);
    // idClicked comes only from user clicks, so no FFilling check is needed here.
    connect(CallERPTypeGroup, &QButtonGroup::idClicked, this, [this] { FProductServiceEdited = true; });
}

// ---- dialogs ----

void TfrmOCRSetting::ShowNotice(const QString &text)
{
    ShowMessageBoxOverlay(pcDesigner, text, QString(), TMsgDlgType::mtInformation, {Ok()}, nullptr);
}

void TfrmOCRSetting::AskConfirmation(const QString &question, std::function<void()> onOk)
{
    // onOk runs only when a box came back with Ok; Cancel does nothing.
    ShowMessageBoxOverlay(pcDesigner, question, QString(), TMsgDlgType::mtConfirmation, {Ok(), Cancel()},
                          [onOk = std::move(onOk)](TFrameMessageBox *box) {
                              if (box && box->ModalResult == Ok())
                                  onOk();
                          });
}

void TfrmOCRSetting::AskInput(const QString &prompt, const QString &caption, const QString &text,
                              bool password, std::function<void(TFrameMessageBox *box)> onResult)
{
    ShowMessageBoxOverlay(
        pcDesigner, QString(), QString(), TMsgDlgType::mtCustom, {Ok(), Cancel()},
        [onResult = std::move(onResult)](TFrameMessageBox *box) {
            if (box)
                onResult(box);
        },
        nullptr, prompt, {}, nullptr, 1);
    // The overlay is configured after it is shown. Validator, mask and hints are reset so any text
    // is accepted. In password mode the echo is hidden. btnDec1 and btnInc1 are hidden, and the
    // proposal is selected so typing replaces it.
    TFrameMessageBox *box = CurrentMessageBox();
    if (!box)
        return;
    box->pnlInput1->SetCaption(caption);
    box->edtInput1->setText(text);
    box->edtInput1->setPlaceholderText(prompt);
    box->edtInput1->setValidator(nullptr);
    box->edtInput1->setInputMask(QString());
    box->edtInput1->setInputMethodHints(Qt::ImhNone);
    box->edtInput1->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    for (QToolButton *b : {box->btnDec1, box->btnInc1})
        b->setVisible(false);
    box->edtInput1->setFocus();
    box->edtInput1->selectAll();
}

void TfrmOCRSetting::ShowSaveResult(const QString &text)
{
    // Save results use this hook instead of the overlay; with no hook set, nothing is shown.
    if (ShowMessageDialog)
        ShowMessageDialog(this, text);
}

} // namespace kovamind
