#pragma once

#include "billcreate/BillCreateRuns.h"
#include "billcreate/BillGridContent.h"
#include "billcreate/CellEditState.h"
#include "billcreate/CorrectionLearning.h"
#include "billcreate/DocumentPages.h"
#include "billcreate/FileEntry.h"
#include "billcreate/RecognitionCache.h"
#include "billcreate/Submission.h"
#include "core/LocalDatabase.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;

namespace kovamind {

class TBillGridModel;
class TBillImageView;
class TFileListDelegate;
class TFileListModel;

// The one-click bill window ("一鍵生單"): the picked files with their statuses, the selected file's
// picture, the recognised answer in a master and a detail grid that the user corrects (corrections
// are learned), and the buttons that recognise the ticked files and post them as bills.
class TfrmBillCreate final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBillCreate)
public:
    explicit TfrmBillCreate(TLocalDatabase &database, QWidget *parent = nullptr);
    ~TfrmBillCreate() override;

    // Opens the database, loads the cache, fills the list from the paths, loads the bill types and
    // the learned corrections. A failure is shown in a message box; what loaded stays usable.
    void Init(const QStringList &xFileList);

    // Loads an answer into the grids; false with the reason when the answer has no usable "master"
    // or "detail" (the grids then show what was read before). From a worker thread the call is
    // handed to the window's thread and waited for.
    bool SyncUpdateGridData(const QString &xJsonData, QString &xMessage);
    // Stores the grids as the shown entry's result text (kept as the user left it: no correction
    // is applied to it again); a problem entry waits for its bill again.
    void RebuildEntryJson();

    // --- entry points for the recognition and submission runs (UI thread) ---
    // A copy of the ticked entries in `status`, in list order (Index = their row when taken).
    QList<TFileEntry> TickedEntries(TEntryStatus status) const;
    // Selects the entry in `row` and shows its picture and grids; a result text the grids cannot
    // show is reported in the message box, or, in the second form, returned in `xMessage`.
    void ShowEntry(int row);
    bool ShowEntry(int row, QString &xMessage);
    // A recognition result of the entry in `row`: success stores the answer (status 12, cached),
    // failure sets status 15 with the message. The verify button follows.
    void ApplyRecognitionResult(int row, bool success, const QString &answer, const QString &message);
    // A submission result: status 14 with the bill reference, or 15 with the reason; the second
    // form leaves an entry whose call raised an error in 13, with the reason.
    void ApplySubmitResult(int row, bool success, const QString &messageOrReference);
    void ApplySubmitResult(int row, const TSubmitResult &result);

    // --- handlers ---
    void FormShow();
    void lbFileListClickItem(int row);
    void cbSelectedClick(int row);
    void cbSelectAllClick();
    void imgStatusIconDblClick(int row);
    void lblMessageClick(int row);
    void btnVerifyStatusClick();
    void sfbOpenFileClick();
    void cbBillDataListChange();
    void ckMoveToFinishAreaChange();
    void miStatusClick(TEntryStatus status);
    void miStatusDeleteClick();
    void miAddRecordClick();
    void miDeleteRecordClick();
    void sfigMasterDataStartEditingItem(int row, const QString &value);
    void sfigMasterDataStopEditingItem(int row, const QString &value);
    void sfigDetailDataStartEditingItem(int row, const QString &value);
    void sfigDetailDataStopEditingItem(int row, const QString &value);
    void sfnOCRClick();
    void sfbBillCreateClick();

    // controls
    QPushButton *sfnOCR = nullptr;
    QPushButton *sfbBillCreate = nullptr;
    QCheckBox *cbSelectAll = nullptr;
    QCheckBox *cbMergeBill = nullptr;
    QListView *lbFileList = nullptr;
    QPushButton *sfbOpenFile = nullptr;
    QLabel *sflBillType = nullptr;
    QComboBox *cbBillDataList = nullptr;
    QCheckBox *ckAutoCorrect = nullptr;
    QCheckBox *ckMoveToFinishArea = nullptr;
    QWidget *pnlImage = nullptr;
    TBillImageView *ivImageView = nullptr;
    QToolButton *btnVerifyStatus = nullptr;
    QTableView *sfigMasterData = nullptr;
    QTableView *sfigDetailData = nullptr;
    QSplitter *splMain = nullptr;
    QSplitter *splRight = nullptr;
    QSplitter *splGrids = nullptr;
    QMenu *pmFileList = nullptr;
    QMenu *pmDetailData = nullptr;

    TFileListModel *FileList() const { return FFileList; }
    TBillGridModel *MasterGrid() const { return FMasterGrid; }
    TBillGridModel *DetailGrid() const { return FDetailGrid; }
    const TCorrectionLearning &Learning() const { return FLearning; }
    const TRecognitionCache &Recognition() const { return FRecognition; }
    // The list's current row, and the row of the entry whose picture and grids are shown: the
    // two are kept one (whatever makes a row current shows its entry).
    int SelectedRow() const;
    int ShownRow() const;
    // An ERP call-back started from a message is still running (the messages are out of use).
    bool CallBackRunning() const { return FCallBackRunning; }
    // The viewer was resized and its page or picture is about to be drawn again for its width.
    bool PictureRedrawPending() const;
    // Set to stop the recognition or submission run between two files. Shared with the run's
    // worker, which may outlive the window: closing the window sets it too.
    const std::shared_ptr<std::atomic<bool>> FStop = std::make_shared<std::atomic<bool>>(false);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    QWidget *BuildLeftPanel();
    QWidget *BuildRightPanel();
    // The grids with their editors (grids file), and the two pop-up menus.
    QWidget *BuildGrids(QWidget *parent);
    void BuildDetailMenu();
    void BuildFileListMenu();
    // A mouse event on the file list's rows (ticks, status pictures, messages); true when taken.
    bool FileListViewportEvent(QEvent *event);
    void FillFileList(const QStringList &xFileList);
    void LoadBillTypes();
    // Shows the entry's picture: a picture file as it is, a page of a PDF or TIFF rendered at the
    // viewer's width on a worker (an answer for an entry no longer shown is dropped).
    // `redraw`: the same page again at a new width, the old drawing kept until the new one comes.
    void ShowPicture(const TFileEntry &entry, bool redraw = false);
    // The shown picture's scale is not the one the viewer's width now asks for (it was resized).
    bool PictureOffScale() const;
    // Reads the pages of the listed PDF and TIFF files on a worker; each file's entry is then
    // replaced by one entry per page, or fails with the reason it could not be read.
    void ReadDocumentPages(const QList<QPair<quint64, QString>> &documents);
    void ApplySourcePages(quint64 id, const TSourcePages &pages);
    bool LoadGrids(const TFileEntry &entry, QString &xMessage);
    // Loads an answer into the grids, with learned corrections when `corrected`.
    TGridLoad LoadAnswer(const QString &text, bool corrected, QString &xMessage);
    // Keeps the shown grids as the shown entry's result text when the user verifies it: what is
    // posted is what was verified.
    void ConfirmShownGrids();
    void ShowGridContent(const TBillGridContent &content);
    TBillGridContent GridContent() const;
    void SetVerifyButton(TEntryStatus status);
    void PlaceVerifyButton();
    void StopEditing(const QString &value);
    QString CorrectedValue(const QString &fieldKind, const QString &value) const;
    QIcon FileIcon(const QString &fullPath);
    void ShowMessage(const QString &message);
    // Recognition and submission runs start here; they take TickedEntries() and hand each result
    // back through ApplyRecognitionResult / ApplySubmitResult.
    void StartRecognition();
    void StartBillCreate();
    void StopOrStartRun(QPushButton *button, const QString &idleCaption, void (TfrmBillCreate::*start)());
    // The ERP call-back of a finished entry's bill reference.
    void StartERPCallBack(const QString &reference);
    // The end of a submission run: buttons back, and the finished files moved to "Backup" when asked.
    void BillCreateEnd();
    // Reads the grids as the submission posts them.
    TBillGrids GridsForSubmission() const;
    // Shows the entry `id` and reads its grids, or the reason they could not be loaded; skipped
    // when the entry is gone or no longer waits, ticked, for its bill.
    TGridsRead ShowAndReadGrids(quint64 id);

    TLocalDatabase &FDatabase;
    TCorrectionLearning FLearning;
    TRecognitionCache FRecognition;
    TCellEditState FEdit;
    TFileListModel *FFileList = nullptr;
    TFileListDelegate *FFileListDelegate = nullptr;
    TBillGridModel *FMasterGrid = nullptr;
    TBillGridModel *FDetailGrid = nullptr;
    QHash<QString, QIcon> FIconsBySuffix;
    bool FShown = false;
    quint64 FShownId = 0;          // the entry whose picture and grids are shown
    quint64 FPictureRequest = 0;   // the last page rendering asked for; older answers are dropped
    int FPageWidth = 0;            // the width the shown page was drawn for; 0 when no page is shown
    QTimer *FPageRedraw = nullptr; // a resized viewer redraws its page once the resizing pauses
    bool FShownLoaded = false;     // its answer is in the grids in full
    quint64 FEditEntryId = 0;      // the entry shown when the cell being edited was opened
    bool FRemovingRow = false;
    bool FCallBackRunning = false; // an ERP call-back is on its worker
    bool FRunning = false;         // a recognition or submission run is on its worker
};

} // namespace kovamind
