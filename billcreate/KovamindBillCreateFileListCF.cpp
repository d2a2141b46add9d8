// The bill window's file list: filling it, showing an entry, ticks, statuses, the entry menu and
// the clicks on a row's parts.
#include "billcreate/BillImageView.h"
#include "billcreate/BillWindowRules.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "core/DatabaseError.h"
#include "core/ProcessValues.h"
#include "core/TimerTaskEvent.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QToolButton>

namespace kovamind {

// Builds the entry menu and connects the list's context-menu and current-row signals. It
// dereferences lbFileList and its selection model, so both must exist before it runs.
void TfrmBillCreate::BuildFileListMenu()
{
    pmFileList = new QMenu(this);
    pmFileList->setObjectName(QStringLiteral("pmFileList"));
    // Adds one action for each status value from 11 to 15 inclusive, five in all, each with the
    // system icon of the same number. Each lambda captures its own status, so choosing an action
    // hands that status to miStatusClick for the shown entry.
    for (int value = 11; value <= 15; ++value) {
        const auto status = static_cast<TEntryStatus>(value);
        QAction *item = pmFileList->addAction(KMCommonSkinMaterialDataModule().imgSystemIcon.Icon(value),
                                              StatusCaption(status));
        item->setObjectName(QStringLiteral("miStatus%1").arg(value));
        connect(item, &QAction::triggered, this, [this, status] { miStatusClick(status); });
    }
    pmFileList->addSeparator();
    // Its name carries the "miStatus" prefix like the status actions, so the context-menu handler
    // enables or disables it together with them.
    QAction *remove = pmFileList->addAction(QStringLiteral("刪除此筆"));
    remove->setObjectName(QStringLiteral("miStatusDelete"));
    connect(remove, &QAction::triggered, this, &TfrmBillCreate::miStatusDeleteClick);
    pmFileList->addSeparator();
    // Its name lacks the "miStatus" prefix, so it stays enabled even when the pointer is over
    // empty space.
    pmFileList->addAction(QStringLiteral("離開"))->setObjectName(QStringLiteral("miFileListExit"));
    connect(lbFileList, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu acts on the entry shown, which the row pointed at has become; over empty space
        // it offers nothing but "離開", so no earlier row is changed or removed.
        const QModelIndex index = lbFileList->indexAt(pos);
        if (index.isValid())
            lbFileList->setCurrentIndex(index);
        // Enabling goes by object name: every action whose name starts with "miStatus" is switched
        // together. A new action given that prefix would join them.
        for (QAction *item : pmFileList->actions())
            if (item->objectName().startsWith(QStringLiteral("miStatus")))
                item->setEnabled(index.isValid());
        pmFileList->popup(lbFileList->viewport()->mapToGlobal(pos));
    });
    // Whatever makes a row current shows its entry: a click, the arrow keys, type-ahead, a drag.
    connect(lbFileList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // FRemovingRow mutes this handler while the model moves the current row during a
                // remove or replace. The row test skips a row that is already shown, such as the
                // setCurrentIndex inside ShowEntry, which sets FShownId first.
                if (!FRemovingRow && current.isValid() && current.row() != ShownRow())
                    lbFileListClickItem(current.row());
            });
}

// Replaces the whole list with one entry per path that MakeFileEntry accepts. A rejected path is
// dropped, and the next entry takes the count kept so far as its index, so indices stay
// contiguous. For example, three paths with the second rejected get indices 0 and 1.
void TfrmBillCreate::FillFileList(const QStringList &xFileList)
{
    // The setting is read once per fill and passed to every cache lookup. Here only pictures
    // consult the cache; documents do so per page in ApplySourcePages.
    const bool reuse = ProcessValues().EnableRecognition == QStringLiteral("1");
    const QString billType = cbBillDataList->currentText();
    QList<TFileEntry> entries;
    entries.reserve(xFileList.size());
    for (const QString &path : xFileList) {
        std::optional<TFileEntry> entry = MakeFileEntry(path, billType, static_cast<int>(entries.size()));
        if (!entry)
            continue;
        entry->Icon = FileIcon(path);
        if (SourceKindOf(path) != TSourceKind::Picture) {
            // A PDF or TIFF stands in the list until its pages, read on a worker, replace it.
            entry->PagesPending = true;
            entry->Message = kReadingPages;
        } else {
            QString answer;
            if (FRecognition.LookupRecognitionCache(reuse, entry->FileName, entry->FullPath, answer)) {
                entry->ResultText = answer;
                // A cached answer spares recognition: the entry starts out pending verification,
                // with that answer as its text.
                entry->Status = TEntryStatus::PendingVerification;
            }
        }
        entries.append(std::move(*entry));
    }
    FFileList->SetEntries(std::move(entries));
    // The pairs are taken from the model's entries after SetEntries. Each page result is later
    // matched back by id rather than by row, because rows may shift before the pages arrive.
    QList<QPair<quint64, QString>> documents;
    for (const TFileEntry &entry : FFileList->Entries())
        if (entry.PagesPending)
            documents.append({entry.Id, entry.FullPath});
    if (!documents.isEmpty())
        ReadDocumentPages(documents);
}

void TfrmBillCreate::ReadDocumentPages(const QList<QPair<quint64, QString>> &documents)
{
    // The worker fills this shared list and the finishing lambda reads it. Results are paired with
    // documents by position, and any document past the end of what was read is marked unreadable
    // with kPdfUnreadable.
    auto read = std::make_shared<QList<TSourcePages>>();
    // The QPointer lets the finishing lambda return without touching anything if the window was
    // destroyed while pages were being read.
    QPointer<TfrmBillCreate> self(this);
    StartAnonymousThread(
        [documents, read] {
            for (const auto &document : documents)
                read->append(ReadSourcePages(document.second));
        },
        this,
        [self, documents, read] {
            if (!self)
                return;
            for (qsizetype i = 0; i < documents.size(); ++i)
                self->ApplySourcePages(documents[i].first, i < read->size()
                                                               ? read->at(i)
                                                               : TSourcePages{false, {}, kPdfUnreadable});
        });
}

// Turns one pending document into one entry per page. If reading failed, the document instead
// becomes a Problem entry carrying the reader's message.
void TfrmBillCreate::ApplySourcePages(quint64 id, const TSourcePages &pages)
{
    const int row = FFileList->RowOf(id);
    if (row < 0) // removed from the list while its pages were read
        return;
    if (!pages.Success) {
        FFileList->SetPagesPending(row, false);
        FFileList->SetStatus(row, TEntryStatus::Problem);
        FFileList->SetMessage(row, pages.Message);
        // The verify button follows the shown entry only.
        if (row == ShownRow())
            SetVerifyButton(TEntryStatus::Problem);
        return;
    }
    const bool reuse = ProcessValues().EnableRecognition == QStringLiteral("1");
    const TFileEntry file = FFileList->Entry(row);
    QList<TFileEntry> entries;
    for (const TSourcePage &page : pages.Pages) {
        // Each page entry starts as a copy of the document's entry, so it keeps the path, icon and
        // other fields. It then takes its own title, page and index.
        TFileEntry entry = file;
        entry.FileName = page.Title;
        entry.Page = page.Page;
        entry.PagesPending = false;
        entry.Message.clear();
        // Pages take consecutive indices starting from the document's own. A document at index 4
        // with three pages gives indices 4, 5 and 6.
        entry.Index = file.Index + static_cast<int>(entries.size());
        QString answer;
        // For a page, the cache is keyed by the source file name together with the page number.
        if (FRecognition.LookupRecognitionCache(reuse, SourceFileName(file), page.Page, file.FullPath,
                                                answer)) {
            entry.ResultText = answer;
            entry.Status = TEntryStatus::PendingVerification;
        }
        entries.append(std::move(entry));
    }
    // This must be captured before Replace, because the document's id leaves the list and ShownRow
    // could no longer find it afterwards.
    const bool shown = ShownRow() == row;
    QList<quint64> ids;
    {
        // The current row moves off the replaced entry; its first page is shown below.
        const QScopedValueRollback<bool> removing(FRemovingRow, true);
        ids = FFileList->Replace(row, std::move(entries));
    }
    // When Replace returns no ids, nothing new is shown.
    if (shown && !ids.isEmpty())
        ShowEntry(FFileList->RowOf(ids.first()));
}

// Returns the view's current row, or -1. This can differ from ShownRow, which follows FShownId.
int TfrmBillCreate::SelectedRow() const
{
    const QModelIndex index = lbFileList->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// An id of 0 means nothing is shown. Otherwise the row is found by id, so it follows the entry as
// rows above it are removed or split.
int TfrmBillCreate::ShownRow() const
{
    return FShownId == 0 ? -1 : FFileList->RowOf(FShownId);
}

// This overload reports a load failure itself, prefixed with kLoadProblem.
void TfrmBillCreate::ShowEntry(int row)
{
    QString message;
    if (!ShowEntry(row, message))
        ShowMessage(kLoadProblem + message);
}

bool TfrmBillCreate::ShowEntry(int row, QString &xMessage)
{
    // An out-of-range row, including -1 from RowOf for a vanished entry, changes nothing and
    // reports success.
    if (row < 0 || row >= FFileList->Count())
        return true;
    // Shown first, so that the current row's change finds it shown and does not show it again.
    FShownId = FFileList->Entry(row).Id;
    lbFileList->setCurrentIndex(FFileList->index(row));
    const TFileEntry &entry = FFileList->Entry(row);
    ShowPicture(entry);
    const bool loaded = LoadGrids(entry, xMessage);
    SetVerifyButton(FFileList->Entry(row).Status);
    return loaded;
}

void TfrmBillCreate::lbFileListClickItem(int row)
{
    ShowEntry(row);
}

// Only entries whose pages are already read qualify. Each copy's Index is overwritten with its
// current row, so the run sees positions as they are now.
QList<TFileEntry> TfrmBillCreate::TickedEntries(TEntryStatus status) const
{
    QList<TFileEntry> entries;
    for (int row = 0; row < FFileList->Count(); ++row) {
        const TFileEntry &entry = FFileList->Entry(row);
        if (entry.Ticked && entry.Status == status && !entry.PagesPending) {
            entries.append(entry);
            entries.last().Index = row;
        }
    }
    return entries;
}

// Out-of-range rows are ignored. A failure to cache the answer only shows a hint: the entry still
// keeps its new status and text.
void TfrmBillCreate::ApplyRecognitionResult(int row, bool success, const QString &answer,
                                            const QString &message)
{
    if (row < 0 || row >= FFileList->Count())
        return;
    if (success) {
        FFileList->SetStatus(row, TEntryStatus::PendingVerification);
        FFileList->SetResultText(row, answer);
        const TFileEntry &entry = FFileList->Entry(row);
        try {
            FRecognition.StoreRecognitionResult(SourceFileName(entry), entry.Page, entry.FullPath, answer);
        } catch (const TDatabaseError &e) {
            ShowHintOnParent(this, QStringLiteral("辨識結果無法存入快取：") + e.Message());
        }
    } else {
        FFileList->SetStatus(row, TEntryStatus::Problem);
        FFileList->SetMessage(row, message);
    }
    // Several files are read at once: the button follows the shown entry only.
    if (row == ShownRow())
        SetVerifyButton(FFileList->Entry(row).Status);
}

// The one string goes into the second member on failure and into the third on success, with the
// other left empty. For example, (row, true, "R1") builds {true, "", "R1"}.
void TfrmBillCreate::ApplySubmitResult(int row, bool success, const QString &messageOrReference)
{
    ApplySubmitResult(row, TSubmitResult{success, success ? QString() : messageOrReference,
                                         success ? messageOrReference : QString()});
}

void TfrmBillCreate::ApplySubmitResult(int row, const TSubmitResult &result)
{
    if (row < 0 || row >= FFileList->Count())
        return;
    // Both the status and the message are derived from the result, by StatusAfterSubmit and
    // SubmitMessage.
    FFileList->SetStatus(row, StatusAfterSubmit(result));
    FFileList->SetMessage(row, SubmitMessage(result));
    if (row == ShownRow())
        SetVerifyButton(FFileList->Entry(row).Status);
}

void TfrmBillCreate::cbSelectedClick(int row)
{
    if (row >= 0 && row < FFileList->Count())
        FFileList->ToggleTicked(row);
}

void TfrmBillCreate::cbSelectAllClick()
{
    const bool ticked = cbSelectAll->isChecked();
    cbSelectAll->setText(SelectAllCaption(ticked));
    FFileList->SetAllTicked(!ticked);
}

void TfrmBillCreate::imgStatusIconDblClick(int row)
{
    if (row < 0 || row >= FFileList->Count())
        return;
    // LoweredStatus gives the next lower status. An entry whose status has no lower one is left as
    // it is.
    const std::optional<TEntryStatus> lowered = LoweredStatus(FFileList->Entry(row).Status);
    if (!lowered)
        return;
    // Before the shown entry becomes pending bill, its grids are written into its result text, so
    // that what the user sees is what gets submitted.
    if (*lowered == TEntryStatus::PendingBill && row == ShownRow())
        ConfirmShownGrids();
    FFileList->SetStatus(row, *lowered);
}

void TfrmBillCreate::lblMessageClick(int row)
{
    // The message is out of use while its ERP call-back runs: a second click would start another.
    if (FCallBackRunning || row < 0 || row >= FFileList->Count())
        return;
    const TFileEntry entry = FFileList->Entry(row);
    // MessageLabelAction decides from the status and the message whether the text is shown, passed
    // to the ERP call-back as a reference, or ignored.
    switch (MessageLabelAction(entry.Status, entry.Message)) {
    case TMessageAction::ShowMessage:
        ShowMessage(entry.Message);
        break;
    case TMessageAction::CallBack:
        StartERPCallBack(entry.Message);
        break;
    case TMessageAction::None:
        break;
    }
}

void TfrmBillCreate::btnVerifyStatusClick()
{
    // Acts on the shown entry; nothing happens when no entry is shown.
    const int row = ShownRow();
    if (row < 0)
        return;
    const bool pushed = btnVerifyStatus->isChecked();
    // The button's checked state after the click decides the new status. Pushing it also writes
    // the shown grids into the result text first.
    if (pushed)
        ConfirmShownGrids();
    FFileList->SetStatus(row, StatusAfterVerifyClick(pushed));
}

void TfrmBillCreate::miStatusClick(TEntryStatus status)
{
    // Acts on the shown row. The context menu has already made the row under the pointer current,
    // and therefore shown.
    const int row = ShownRow();
    if (row < 0)
        return;
    if (status == TEntryStatus::PendingBill)
        ConfirmShownGrids();
    FFileList->SetStatus(row, status);
}

void TfrmBillCreate::miStatusDeleteClick()
{
    const int row = ShownRow();
    if (row < 0)
        return;
    {
        // The list moves the current row off the removed one; the entry to show is chosen below.
        const QScopedValueRollback<bool> removing(FRemovingRow, true);
        FFileList->Remove(row);
    }
    // An emptied list clears everything that was shown and resets the verify button.
    if (FFileList->Count() == 0) {
        FShownId = 0;
        ++FPictureRequest; // a page still being drawn is not shown
        FPageWidth = 0;
        ivImageView->ClearPicture();
        ShowGridContent(EmptyGridContent(QString()));
        SetVerifyButton(TEntryStatus::PendingRecognition);
        return;
    }
    // Shows the entry that moved into the removed row, or the new last one when the last row went.
    // Removing row 4 of 5 leaves four rows, so qMin(4, 3) shows row 3.
    ShowEntry(qMin(row, FFileList->Count() - 1));
}

QIcon TfrmBillCreate::FileIcon(const QString &fullPath)
{
    // One icon per file type: asking the desktop once per type keeps a long list quick.
    const QFileInfo file(fullPath);
    // The cache is keyed by lower-case suffix, so "A.PDF" and "b.pdf" share one icon, and every
    // file without a suffix shares the empty-suffix entry.
    const QString suffix = file.suffix().toLower();
    const auto it = FIconsBySuffix.constFind(suffix);
    if (it != FIconsBySuffix.constEnd())
        return it.value();
    // This static provider is created on first use and shared by every call and every window.
    static const QFileIconProvider provider;
    QIcon icon = provider.icon(file);
    // The generic file icon stands in for a null icon, and that fallback is cached under the
    // suffix too.
    if (icon.isNull())
        icon = provider.icon(QFileIconProvider::File);
    FIconsBySuffix.insert(suffix, icon);
    return icon;
}

// Returns true to consume the event. Only left-button presses, releases and double-clicks over a
// row are examined; every other event goes on to the view.
bool TfrmBillCreate::FileListViewportEvent(QEvent *event)
{
    TListMouse kind;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        kind = TListMouse::Press;
        break;
    case QEvent::MouseButtonRelease:
        kind = TListMouse::Release;
        break;
    case QEvent::MouseButtonDblClick:
        kind = TListMouse::DoubleClick;
        break;
    default:
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = lbFileList->indexAt(at);
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    const int row = index.row();
    // The clickable areas are worked out by the delegate from the row's rectangle and the entry's
    // file name.
    const TFileListDelegate::TRowParts parts =
        FFileListDelegate->RowParts(lbFileList->visualRect(index), FFileList->Entry(row).FileName);
    TRowPart part = TRowPart::Elsewhere;
    // The tick and status areas are widened by 4 and 3 pixels on each side, and the tick is tested
    // first, so any overlap goes to the tick. The message area is not widened.
    if (parts.Tick.adjusted(-4, -4, 4, 4).contains(at))
        part = TRowPart::Tick;
    else if (parts.Status.adjusted(-3, -3, 3, 3).contains(at))
        part = TRowPart::Status;
    else if (parts.Message.contains(at))
        part = TRowPart::Message;
    // The action is chosen from the kind of event, the part that was hit, and whether the entry
    // has a message at all.
    switch (FileListMouseAction(kind, part, !FFileList->Entry(row).Message.isEmpty())) {
    case TListMouseAction::PassOn:
        return false;
    case TListMouseAction::Swallow:
        return true;
    case TListMouseAction::ToggleTick:
        cbSelectedClick(row);
        return true;
    case TListMouseAction::LowerStatus:
        imgStatusIconDblClick(row);
        return true;
    case TListMouseAction::MessageClick:
        lblMessageClick(row);
        // The message click is handled, yet the event still goes on to the view.
        return false;
    }
    return false;
}

} // namespace kovamind
