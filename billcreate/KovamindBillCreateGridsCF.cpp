// The bill window's two grids: building them, loading an answer into them, and what an edit of
// a cell does to the shown entry (its result text, its status, a learned correction).
#include "billcreate/BillGridModel.h"
#include "billcreate/BillWindowRules.h"
#include "billcreate/FileListModel.h"
#include "billcreate/GridEditDelegate.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "ui/GridKeyboard.h"
#include "ui/HintFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QThread>

namespace kovamind {

namespace {

// Makes a table view with the settings both grids share: single selection and fixed 28-pixel rows.
// Editing starts on a double click, the edit key, any typing, or a click on a selected cell.
// LeaveGridAtItsEnds is applied last.
QTableView *Grid(const QString &name, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setAlternatingRowColors(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setDefaultSectionSize(28);
    grid->verticalHeader()->setMinimumWidth(28);
    grid->setWordWrap(false);
    LeaveGridAtItsEnds(grid);
    return grid;
}

} // namespace

// FMasterGrid and FDetailGrid must exist first, because they become the models here. The master
// grid starts at 300 pixels, and the detail grid takes any extra width. Each grid has its own edit
// delegate, whose start and stop signals feed the edit tracker.
QWidget *TfrmBillCreate::BuildGrids(QWidget *parent)
{
    splGrids = new QSplitter(Qt::Horizontal, parent);
    splGrids->setObjectName(QStringLiteral("splGrids"));
    splGrids->setHandleWidth(1);
    splGrids->setChildrenCollapsible(false);
    sfigMasterData = Grid(QStringLiteral("sfigMasterData"), splGrids);
    sfigMasterData->setModel(FMasterGrid);
    sfigMasterData->verticalHeader()->hide(); // its two columns fill the 300 pixels
    sfigDetailData = Grid(QStringLiteral("sfigDetailData"), splGrids);
    sfigDetailData->setModel(FDetailGrid);
    sfigDetailData->setContextMenuPolicy(Qt::CustomContextMenu);
    splGrids->addWidget(sfigMasterData);
    splGrids->addWidget(sfigDetailData);
    splGrids->setStretchFactor(1, 1);
    splGrids->setSizes({300, 800});
    auto *masterEdit = new TGridEditDelegate(sfigMasterData);
    sfigMasterData->setItemDelegate(masterEdit);
    auto *detailEdit = new TGridEditDelegate(sfigDetailData);
    sfigDetailData->setItemDelegate(detailEdit);
    connect(masterEdit, &TGridEditDelegate::StartEditingItem, this,
            &TfrmBillCreate::sfigMasterDataStartEditingItem);
    connect(masterEdit, &TGridEditDelegate::StopEditingItem, this,
            &TfrmBillCreate::sfigMasterDataStopEditingItem);
    connect(detailEdit, &TGridEditDelegate::StartEditingItem, this,
            &TfrmBillCreate::sfigDetailDataStartEditingItem);
    connect(detailEdit, &TGridEditDelegate::StopEditingItem, this,
            &TfrmBillCreate::sfigDetailDataStopEditingItem);
    return splGrids;
}

// Only the detail grid has this menu, and deleting acts on its current cell.
void TfrmBillCreate::BuildDetailMenu()
{
    pmDetailData = new QMenu(this);
    pmDetailData->setObjectName(QStringLiteral("pmDetailData"));
    QAction *add = pmDetailData->addAction(QStringLiteral("新增一筆資料"));
    add->setObjectName(QStringLiteral("miAddRecord"));
    connect(add, &QAction::triggered, this, &TfrmBillCreate::miAddRecordClick);
    QAction *drop = pmDetailData->addAction(QStringLiteral("刪除選取資料"));
    drop->setObjectName(QStringLiteral("miDeleteRecord"));
    connect(drop, &QAction::triggered, this, &TfrmBillCreate::miDeleteRecordClick);
    pmDetailData->addSeparator();
    pmDetailData->addAction(QStringLiteral("離開"))->setObjectName(QStringLiteral("miDetailExit"));
    connect(sfigDetailData, &QTableView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = sfigDetailData->indexAt(pos);
        // Over a cell, that cell becomes current. Over empty space the current cell is left alone,
        // so delete removes the row that was current before.
        if (index.isValid())
            sfigDetailData->setCurrentIndex(index);
        pmDetailData->popup(sfigDetailData->viewport()->mapToGlobal(pos));
    });
}

bool TfrmBillCreate::LoadGrids(const TFileEntry &entry, QString &xMessage)
{
    // FShownLoaded is cleared first, so a failed or partial load never lets ConfirmShownGrids
    // overwrite the result text. An empty answer shows empty grids with the entry's detail
    // columns; this counts as success, but FShownLoaded stays false.
    FShownLoaded = false;
    if (entry.ResultText.isEmpty()) {
        ShowGridContent(EmptyGridContent(entry.DetailColumns));
        return true;
    }
    // Grids the user edited or verified come back as they were left: corrections learned since
    // then do not change them.
    const TGridLoad load = LoadAnswer(entry.ResultText, !entry.GridsConfirmed, xMessage);
    // Only a complete load marks the grids as loaded. An unchanged load still returns true.
    FShownLoaded = load == TGridLoad::Loaded;
    return load != TGridLoad::Failed;
}

bool TfrmBillCreate::SyncUpdateGridData(const QString &xJsonData, QString &xMessage)
{
    // Called from another thread, this blocks the caller until the user-interface thread has run
    // it. That blocking is what keeps the by-reference captures valid.
    if (QThread::currentThread() != thread()) {
        bool ok = false;
        QMetaObject::invokeMethod(
            this, [&] { ok = SyncUpdateGridData(xJsonData, xMessage); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    const TGridLoad load = LoadAnswer(xJsonData, true, xMessage);
    // An unchanged load keeps the previous FShownLoaded.
    if (load != TGridLoad::Unchanged)
        FShownLoaded = load == TGridLoad::Loaded;
    return load != TGridLoad::Failed;
}

// corrected decides whether values pass through CorrectedValue or stay as recognised. The grids
// are redrawn only when the load changed them.
TGridLoad TfrmBillCreate::LoadAnswer(const QString &text, bool corrected, QString &xMessage)
{
    TBillGridContent content;
    const TValueCorrector asRecognised = [](const QString &, const QString &value) { return value; };
    const TGridLoad load =
        LoadGridContent(text,
                        corrected ? TValueCorrector([this](const QString &kind, const QString &value) {
                            return CorrectedValue(kind, value);
                        })
                                  : asRecognised,
                        content, xMessage);
    if (load != TGridLoad::Unchanged)
        ShowGridContent(content);
    return load;
}

QString TfrmBillCreate::CorrectedValue(const QString &fieldKind, const QString &value) const
{
    // Learned corrections are looked up by the current bill type and the field kind, and the
    // auto-correct box's state is passed along.
    return FLearning.CorrectedValue(ckAutoCorrect->isChecked(), cbBillDataList->currentText(), fieldKind,
                                    value);
}

void TfrmBillCreate::ShowGridContent(const TBillGridContent &content)
{
    FMasterGrid->SetContent({QStringLiteral("欄位"), QStringLiteral("內容")}, content.MasterRows);
    // The widths 100 and 200 fill the master grid's 300 pixels. Every detail column is set to 140.
    sfigMasterData->setColumnWidth(0, 100);
    sfigMasterData->setColumnWidth(1, 200);
    FDetailGrid->SetContent(content.DetailColumns, content.DetailRows);
    for (int c = 0; c < content.DetailColumns.size(); ++c)
        sfigDetailData->setColumnWidth(c, 140);
}

TBillGridContent TfrmBillCreate::GridContent() const
{
    TBillGridContent content;
    content.MasterRows = FMasterGrid->Rows();
    content.DetailColumns = FDetailGrid->Captions();
    content.DetailRows = FDetailGrid->Rows();
    return content;
}

// Writes the grids back as the shown entry's result text, then lets StatusAfterEdit move its
// status, setting it only when it changes.
void TfrmBillCreate::RebuildEntryJson()
{
    const int row = ShownRow();
    if (row < 0)
        return;
    // The kovamind:: qualification is needed because inside this member, the unqualified name
    // would find the member itself.
    FFileList->SetResultText(row, kovamind::RebuildEntryJson(GridContent()), true);
    const TEntryStatus status = StatusAfterEdit(FFileList->Entry(row).Status);
    if (status != FFileList->Entry(row).Status)
        FFileList->SetStatus(row, status);
}

void TfrmBillCreate::ConfirmShownGrids()
{
    // Only grids that show the entry's answer in full: a text the grids could not load stays as it
    // is, and its submission then says why.
    const int row = ShownRow();
    if (row < 0 || !FShownLoaded || FFileList->Entry(row).ResultText.isEmpty())
        return;
    FFileList->SetResultText(row, kovamind::RebuildEntryJson(GridContent()), true);
}

void TfrmBillCreate::miAddRecordClick()
{
    // Unlike deletion, adding a row does not rebuild the result text.
    FDetailGrid->AppendEmptyRow();
}

void TfrmBillCreate::miDeleteRecordClick()
{
    const QModelIndex index = sfigDetailData->currentIndex();
    if (!index.isValid())
        return;
    FDetailGrid->RemoveRow(index.row());
    RebuildEntryJson();
}

void TfrmBillCreate::sfigMasterDataStartEditingItem(int row, const QString &value)
{
    Q_UNUSED(row);
    // Remembers which entry was shown when editing began. The tracker records the header kind and
    // the value as it was before the edit.
    FEditEntryId = FShownId;
    FEdit.StartEditing(TCorrectionLearning::HeaderKind(), value);
}

void TfrmBillCreate::sfigMasterDataStopEditingItem(int row, const QString &value)
{
    Q_UNUSED(row);
    StopEditing(value);
}

void TfrmBillCreate::sfigDetailDataStartEditingItem(int row, const QString &value)
{
    Q_UNUSED(row);
    // Same as for the master grid, but the tracker records the detail kind.
    FEditEntryId = FShownId;
    FEdit.StartEditing(TCorrectionLearning::DetailKind(), value);
}

void TfrmBillCreate::sfigDetailDataStopEditingItem(int row, const QString &value)
{
    Q_UNUSED(row);
    StopEditing(value);
}

void TfrmBillCreate::StopEditing(const QString &value)
{
    const TEditOutcome outcome = FEdit.StopEditing(value);
    // The grids belong to the entry shown when the edit began; once another is shown, the cell's
    // value is no longer in them.
    if (!outcome.Changed || FEditEntryId != FShownId)
        return;
    // The edit is kept in the result text even if learning it fails below.
    RebuildEntryJson();
    if (!outcome.Learn)
        return;
    QString message;
    // The after-edit value is passed before the before-edit value. A failure shows a hint, and the
    // edit itself stays.
    if (!FLearning.LearnCorrection(cbBillDataList->currentText(), FEdit.FieldName(), FEdit.AfterEditData(),
                                   FEdit.BeforeEditData(), message))
        ShowHintOnParent(this, QStringLiteral("校正資料無法儲存，這次的修改不會自動套用：") + message);
}

} // namespace kovamind
