// The bill window's two worker runs, recognition and submission, and the ERP call-back: what the
// worker needs is copied on the user-interface thread, and every result comes back to it.
#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillCreateRuns.h"
#include "billcreate/BillGridModel.h"
#include "billcreate/BillTypeTemplates.h"
#include "billcreate/BillWindowRules.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/SourceBackup.h"
#include "core/ProcessValues.h"
#include "core/TimerTaskEvent.h"
#include "services/ERPAccess.h"
#include "ui/HintFrame.h"
#include "ui/WaitingFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QPushButton>

namespace kovamind {

namespace {

// The copies a worker run takes of the ticked entries.
QList<TRunEntry> RunEntries(const QList<TFileEntry> &entries)
{
    QList<TRunEntry> runs;
    for (const TFileEntry &e : entries)
        runs.append({e.Id, e.FileName, e.FullPath, e.ResultText, e.GridsConfirmed, e.Page});
    return runs;
}

bool Running(const QPushButton *button)
{
    return button->property("tag").toInt() == 1;
}

void SetRunning(QPushButton *button, bool running, const QString &idleCaption)
{
    button->setText(running ? QStringLiteral("中斷") : idleCaption);
    button->setProperty("tag", running ? 1 : 0);
}

} // namespace

void TfrmBillCreate::sfnOCRClick()
{
    StopOrStartRun(sfnOCR, QStringLiteral("辨識"), &TfrmBillCreate::StartRecognition);
}

void TfrmBillCreate::sfbBillCreateClick()
{
    StopOrStartRun(sfbBillCreate, QStringLiteral("生單"), &TfrmBillCreate::StartBillCreate);
}

// A run's button stops its run while it runs ("中斷"); otherwise it starts one when the bill type
// is ready.
void TfrmBillCreate::StopOrStartRun(QPushButton *button, const QString &idleCaption,
                                    void (TfrmBillCreate::*start)())
{
    if (Running(button)) {
        FStop->store(true);
        SetRunning(button, false, idleCaption);
        return;
    }
    const QString refusal = BillTypeNotReadyMessage(OneBillCreateInfo());
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    (this->*start)();
}

void TfrmBillCreate::StartRecognition()
{
    if (FRunning) // a stopped run is still finishing its file
        return;
    // Everything the worker needs is copied here, on the user-interface thread.
    const QList<TRunEntry> entries = RunEntries(TickedEntries(TEntryStatus::PendingRecognition));
    if (entries.isEmpty()) {
        ShowMessage(kNothingToRecognise);
        return;
    }
    FRunning = true;
    FStop->store(false);
    SetRunning(sfnOCR, true, QStringLiteral("辨識"));
    // The overlay covers the window but the two run buttons: "中斷" stays within reach.
    ShowWaitingOverlay(this, QStringLiteral("辨識中..."), 600000, {sfnOCR, sfbBillCreate});
    const TEngineTemplate engine = EngineTemplateOf(OneBillCreateInfo());
    const TProcessValues values = ProcessValues();
    const TFiloraService filora = TFiloraService::FromDefaults();
    const int concurrency = RecognitionConcurrency();
    QPointer<TfrmBillCreate> self(this);
    StartAnonymousThread(
        [self, entries, concurrency, engine, values, filora, stop = FStop] {
            RunRecognition(
                entries, concurrency, *stop, engine, values, filora,
                [self, stop](const TRunEntry &e) {
                    bool waiting = false;
                    RunOnUIThread([&] {
                        // "中斷" pressed while this worker was handing back: nothing new is sent.
                        if (!self || stop->load())
                            return;
                        // Deleted, unticked or given another status since the run started: skipped.
                        const int row = self->FFileList->RowOf(e.Id);
                        waiting = row >= 0 && self->FFileList->Entry(row).Ticked &&
                                  self->FFileList->Entry(row).Status == TEntryStatus::PendingRecognition;
                        if (waiting)
                            self->ShowEntry(row);
                    });
                    return waiting;
                },
                // Each answer is applied as it arrives, whatever the order the files started in.
                [self](const TRunEntry &e, const TRecognitionResult &r) {
                    RunOnUIThread([&] {
                        if (!self)
                            return;
                        // An entry deleted while its file was with the engine takes no answer.
                        const int row = self->FFileList->RowOf(e.Id);
                        if (row < 0)
                            return;
                        self->ApplyRecognitionResult(row, r.success, r.answer, r.message);
                        QString message;
                        if (r.success && self->ShownRow() == row &&
                            !self->SyncUpdateGridData(r.answer, message))
                            self->ShowMessage(kLoadProblem + message);
                    });
                });
        },
        this,
        [self] {
            if (!self)
                return;
            HideWaitingOverlay();
            SetRunning(self->sfnOCR, false, QStringLiteral("辨識"));
            self->FRunning = false;
        });
}

TBillGrids TfrmBillCreate::GridsForSubmission() const
{
    TBillGrids grids;
    for (const QStringList &row : FMasterGrid->Rows())
        grids.master.append({row.value(0), row.value(1)});
    grids.detailColumns = FDetailGrid->Captions();
    grids.detailRows = FDetailGrid->Rows();
    return grids;
}

TGridsRead TfrmBillCreate::ShowAndReadGrids(quint64 id)
{
    TGridsRead read;
    const int row = FFileList->RowOf(id);
    if (row < 0 || !FFileList->Entry(row).Ticked ||
        FFileList->Entry(row).Status != TEntryStatus::PendingBill) {
        read.Skipped = true;
        return read;
    }
    QString message;
    if (!ShowEntry(row, message)) {
        read.Error = kLoadProblem + message;
        return read;
    }
    // An entry set to 13 without an answer, or with one that is no bill, posts nothing.
    read.Error = UnusableAnswerReason(FFileList->Entry(row).ResultText);
    if (read.Error.isEmpty())
        read.Grids = GridsForSubmission();
    return read;
}

void TfrmBillCreate::StartBillCreate()
{
    if (FRunning)
        return;
    const QList<TRunEntry> entries = RunEntries(TickedEntries(TEntryStatus::PendingBill));
    if (entries.isEmpty()) {
        ShowMessage(kNothingToSubmit);
        return;
    }
    const QString leftOut =
        UnverifiedLeftOutHint(int(TickedEntries(TEntryStatus::PendingVerification).size()));
    if (!leftOut.isEmpty())
        ShowHintOnParent(this, leftOut);
    FRunning = true;
    FStop->store(false);
    SetRunning(sfbBillCreate, true, QStringLiteral("生單"));
    ShowWaitingOverlay(this, QStringLiteral("生單中..."), 600000, {sfnOCR, sfbBillCreate});
    const bool merge = cbMergeBill->isChecked();
    const TProductTemplate product = ProductTemplateOf(OneBillCreateInfo());
    const TProcessValues values = ProcessValues();
    QPointer<TfrmBillCreate> self(this);

    TBillCreateHandBacks hand;
    // The grids are read on the user-interface thread, as the user left them.
    hand.showAndRead = [self](const TRunEntry &e) {
        TGridsRead read;
        read.WindowGone = true;
        RunOnUIThread([&] {
            if (self)
                read = self->ShowAndReadGrids(e.Id);
        });
        return read;
    };
    hand.addMerged = [self](const QString &merged, bool confirmed, quint64 &id) {
        TGridsRead read;
        read.WindowGone = true;
        RunOnUIThread([&] {
            if (!self)
                return;
            TFileEntry entry;
            entry.FileName = MergedEntryTitle(QDateTime::currentDateTime());
            entry.BillTypeName = self->cbBillDataList->currentText();
            entry.DetailColumns = BillTemplateColumns(entry.BillTypeName);
            entry.ResultText = merged;
            entry.GridsConfirmed = confirmed;
            entry.Status = TEntryStatus::PendingBill;
            const int selected = self->SelectedRow();
            if (selected >= 0)
                entry.Icon = self->FFileList->Entry(selected).Icon;
            entry.Index = self->FFileList->Count();
            id = self->FFileList->Append(entry);
            QString message;
            if (self->ShowEntry(self->FFileList->RowOf(id), message))
                read.Grids = self->GridsForSubmission();
            else
                read.Error = kLoadProblem + message;
            read.WindowGone = false;
        });
        return read;
    };
    hand.finished = [self](const QList<quint64> &ids, const TSubmitResult &r) {
        RunOnUIThread([&] {
            if (!self)
                return;
            for (quint64 id : ids)
                self->ApplySubmitResult(self->FFileList->RowOf(id), r);
        });
    };
    hand.select = [self](quint64 id) {
        RunOnUIThread([&] {
            if (self)
                self->ShowEntry(self->FFileList->RowOf(id));
        });
    };
    StartAnonymousThread([entries, merge, product, values, hand,
                          stop = FStop] { RunBillCreate(entries, merge, *stop, product, values, hand); },
                         this,
                         [self] {
                             if (self)
                                 self->BillCreateEnd();
                         });
}

void TfrmBillCreate::BillCreateEnd()
{
    HideWaitingOverlay();
    SetRunning(sfbBillCreate, false, QStringLiteral("生單"));
    FRunning = false;
    if (!ckMoveToFinishArea->isChecked())
        return;
    ShowWaitingOverlay(this, QStringLiteral("刪除已生單資料..."), 60000);
    QList<TFinishedFile> files;
    for (const TFileEntry &e : FFileList->Entries())
        files.append({e.FileName, e.FullPath, e.Status == TEntryStatus::Completed});
    // A file whose pages are entries of their own moves once, when every page is finished.
    MoveFinishedSourcesToBackup(files);
    HideWaitingOverlay();
    const int row = SelectedRow();
    if (row >= 0)
        ShowPicture(FFileList->Entry(row)); // now found in "Backup"
}

void TfrmBillCreate::StartERPCallBack(const QString &reference)
{
    // The ERP's launcher is an outside component: called on a worker, its answer shown here. Each
    // call holds its own launcher, created and released on its own thread, and the message stays
    // out of use until the call has ended.
    const TOneBillCreateInfo &info = OneBillCreateInfo();
    const TProcessValues values = ProcessValues();
    const qint64 handle = static_cast<qint64>(winId());
    const QString type = info.ProductCallERPType, program = info.ProductCallERPProg,
                  parameters = info.ProductCallERPParam;
    auto outcome = std::make_shared<std::pair<bool, QString>>(true, QString());
    FCallBackRunning = true;
    FFileListDelegate->SetMessagesEnabled(false);
    lbFileList->viewport()->update();
    QPointer<TfrmBillCreate> self(this);
    StartAnonymousThread(
        [=] {
            TERPComponentHolder launcher;
            QString message;
            outcome->first =
                CallERPProgram(launcher, values, handle, type, program, message, reference, parameters);
            outcome->second = message;
        },
        this,
        [self, outcome] {
            if (!self)
                return;
            self->FCallBackRunning = false;
            self->FFileListDelegate->SetMessagesEnabled(true);
            self->lbFileList->viewport()->update();
            if (!outcome->first)
                self->ShowMessage(outcome->second);
        });
}

} // namespace kovamind
