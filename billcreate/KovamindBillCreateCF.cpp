// The bill window: its controls and layout, opening with the picked files, the bill types and
// the settings the window keeps. The file list, the grids and the runs are handled beside it.
#include "billcreate/KovamindBillCreateCF.h"

#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillGridModel.h"
#include "billcreate/BillImageView.h"
#include "billcreate/BillWindowRules.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "core/DatabaseError.h"
#include "core/LocalStatements.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "core/TimerTaskEvent.h"
#include "ui/DesktopOpen.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MessageBoxFrame.h"
#include "ui/WaitingFrame.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kovamind {

namespace {

// The verify button's picture: a white check mark on a round badge.
QIcon VerifyIcon()
{
    // The picture is 40×40 device pixels; the pixel ratio of 2 set below makes it 20×20 logical,
    // the icon size the verify button is given, so the mark stays sharp on dense screens. Only the
    // mark is drawn here; the round badge is the button's own stylesheet background.
    QPixmap picture(40, 40);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(10, 21), QPointF(17, 28), QPointF(30, 13)}));
    // Painting is ended before the pixel ratio is set and the pixmap is turned into an icon.
    painter.end();
    picture.setDevicePixelRatio(2.0);
    return QIcon(picture);
}

// Shared setup for the panel buttons: the object name is what the dialog's stylesheet rules
// (#sfnOCR, #sfbOpenFile and so on) match, so a button with a different name loses its look.
QPushButton *ToolButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    return button;
}

} // namespace

// The learning and recognition helpers work on the same database reference as the window; the
// controls are all built here, while data is loaded only later by Init.
TfrmBillCreate::TfrmBillCreate(TLocalDatabase &database, QWidget *parent)
    : QDialog(parent), FDatabase(database), FLearning(database), FRecognition(database)
{
    FormCreate();
}

TfrmBillCreate::~TfrmBillCreate()
{
    // A run still on its worker ends before its next file; its hand-backs find the window gone,
    // and its end never comes here, so the overlay it showed is given back now (the overlay counts
    // its showings, and one never hidden would keep it over the next window's runs).
    FStop->store(true);
    if (FRunning)
        HideWaitingOverlay();
}

void TfrmBillCreate::FormCreate()
{
    // The name must stay "frmBillCreate": the stylesheet below selects the dialog's background by
    // it.
    setObjectName(QStringLiteral("frmBillCreate"));
    setWindowTitle(QStringLiteral("一鍵生單"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    // The window is first placed at 1400×900 and then maximised.
    PlaceWindowOnScreen(this, QSize(1400, 900));
    setWindowState(windowState() | Qt::WindowMaximized);

    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setFont(skin.Font(14));
    // Every rule is keyed by an object name set in the Build functions, so renaming a control
    // there silently drops its styling.
    setStyleSheet(QStringLiteral(
        "QDialog#frmBillCreate{background:#EDF0F3;}"
        "QWidget#pnlLeft,QWidget#pnlRight{background:#FFFFFF;}"
        "QWidget#pnlToolBar,QWidget#pnlLeftTools{background:#FFFFFF;border-bottom:1px solid #E3E6EA;}"
        "QPushButton#sfnOCR,QPushButton#sfbBillCreate{background:#0199FF;color:white;border:none;"
        "border-radius:4px;padding:4px 18px;font-weight:bold;}"
        "QPushButton#sfnOCR:hover,QPushButton#sfbBillCreate:hover{background:#1AA3FF;}"
        "QPushButton#sfnOCR:pressed,QPushButton#sfbBillCreate:pressed{background:#0080D6;}"
        "QPushButton#sfbOpenFile{background:white;border:1px solid #D3D3D3;border-radius:4px;padding:4px "
        "14px;}"
        "QPushButton#sfbOpenFile:hover{border-color:#0199FF;background:#F5FAFF;}"
        "QWidget#pnlImage{background:#2B2F36;}"
        "QToolButton#btnVerifyStatus{background:rgba(110,119,129,200);color:white;border:none;"
        "border-radius:18px;padding:4px 14px 4px 8px;font-weight:bold;}"
        "QToolButton#btnVerifyStatus:checked{background:#1A7F37;}"
        "QTableView{border:none;gridline-color:#E3E6EA;selection-background-color:#CCE9FF;"
        "selection-color:#1F2329;alternate-background-color:#F7F9FB;}"
        "QHeaderView::section{background:#F3F5F7;border:none;border-right:1px solid #E3E6EA;"
        "border-bottom:1px solid #E3E6EA;padding:4px 6px;font-weight:bold;color:#1F2329;}"
        "QListView#lbFileList{border:none;background:white;}"
        "QSplitter::handle{background:#E3E6EA;}"));

    // The models exist before the panels are built, because the panels attach their views to them.
    FFileList = new TFileListModel(this);
    FMasterGrid = new TBillGridModel(this);
    FDetailGrid = new TBillGridModel(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setHandleWidth(1);
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(BuildLeftPanel());
    splMain->addWidget(BuildRightPanel());
    // Only the right panel stretches, so extra width goes to the picture and grids; 300/1100 is
    // just the starting split.
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({300, 1100});
    layout->addWidget(splMain);
    BuildFileListMenu();
    BuildDetailMenu();
    // The resize filter restarts this single-shot timer on each resize step, so only the last
    // step, 150 ms after resizing pauses, leads to a redraw.
    FPageRedraw = new QTimer(this);
    FPageRedraw->setSingleShot(true);
    FPageRedraw->setInterval(150);
    connect(FPageRedraw, &QTimer::timeout, this, [this] {
        const int row = ShownRow();
        const int width = ivImageView->viewport()->width();
        if (row < 0)
            return;
        // A worker-drawn page is redrawn only when its target width changed: drawn for 970 at a
        // 1000-pixel viewport, a 1002-pixel viewport asks for round(971.94) = 972, so it is drawn
        // again. A plain picture (FPageWidth 0) is redrawn only when its scale no longer fits.
        if (FPageWidth > 0 && FPageWidth != qMax(1, qRound(width * 0.97))) {
            ShowPicture(FFileList->Entry(row), true);
        } else if (PictureOffScale()) {
            // A picture is scaled to the new width as well, the view kept at the same part of it.
            QScrollBar *bar = ivImageView->verticalScrollBar();
            // Keeps the scroll position as a fraction: value 300 of a maximum of 600 gives 0.5,
            // which becomes 400 once the rescaled picture's maximum is 800. A maximum of 0 gives
            // the top.
            const double part = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
            ShowPicture(FFileList->Entry(row), true);
            bar->setValue(qRound(part * bar->maximum()));
        }
    });
    // Before any entry is shown, the grids are empty and the verify button is in the state for
    // status PendingRecognition.
    ShowGridContent(EmptyGridContent(QString()));
    SetVerifyButton(TEntryStatus::PendingRecognition);
}

QWidget *TfrmBillCreate::BuildLeftPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlLeft"));
    // Needed for a plain QWidget to paint the background its stylesheet rule gives it.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(220);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *tools = new QWidget(panel);
    tools->setObjectName(QStringLiteral("pnlLeftTools"));
    tools->setAttribute(Qt::WA_StyledBackground);
    auto *tv = new QVBoxLayout(tools);
    tv->setContentsMargins(10, 10, 10, 8);
    tv->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    sfnOCR = ToolButton(QStringLiteral("sfnOCR"), QStringLiteral("辨識"), tools);
    sfbBillCreate = ToolButton(QStringLiteral("sfbBillCreate"), QStringLiteral("生單"), tools);
    // Equal stretch factors make the two buttons share the row's width evenly.
    buttons->addWidget(sfnOCR, 1);
    buttons->addWidget(sfbBillCreate, 1);
    tv->addLayout(buttons);
    auto *boxes = new QHBoxLayout;
    cbSelectAll = new QCheckBox(SelectAllCaption(false), tools);
    cbSelectAll->setObjectName(QStringLiteral("cbSelectAll"));
    cbMergeBill = new QCheckBox(QStringLiteral("合併生單"), tools);
    cbMergeBill->setObjectName(QStringLiteral("cbMergeBill"));
    boxes->addWidget(cbSelectAll);
    boxes->addStretch(1);
    boxes->addWidget(cbMergeBill);
    tv->addLayout(boxes);
    v->addWidget(tools);

    lbFileList = new QListView(panel);
    lbFileList->setObjectName(QStringLiteral("lbFileList"));
    lbFileList->setModel(FFileList);
    FFileListDelegate = new TFileListDelegate(lbFileList);
    lbFileList->setItemDelegate(FFileListDelegate);
    // All rows have one height, so the view need not measure each row.
    lbFileList->setUniformItemSizes(true);
    lbFileList->setMouseTracking(true);
    lbFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two filters: the viewport gets the mouse events on rows (handled by FileListViewportEvent),
    // and the list itself gets key presses (Space).
    lbFileList->viewport()->installEventFilter(this);
    lbFileList->installEventFilter(this);
    v->addWidget(lbFileList, 1);

    connect(sfnOCR, &QPushButton::clicked, this, &TfrmBillCreate::sfnOCRClick);
    connect(sfbBillCreate, &QPushButton::clicked, this, &TfrmBillCreate::sfbBillCreateClick);
    // clicked, unlike toggled, is emitted only for a user's click, not for setChecked calls made
    // by the code.
    connect(cbSelectAll, &QCheckBox::clicked, this, &TfrmBillCreate::cbSelectAllClick);
    return panel;
}

QWidget *TfrmBillCreate::BuildRightPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRight"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *toolBar = new QWidget(panel);
    toolBar->setObjectName(QStringLiteral("pnlToolBar"));
    toolBar->setAttribute(Qt::WA_StyledBackground);
    auto *h = new QHBoxLayout(toolBar);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(10);
    sfbOpenFile = ToolButton(QStringLiteral("sfbOpenFile"), QStringLiteral("開啟檔案"), toolBar);
    sflBillType = new QLabel(QStringLiteral("預計生成單據"), toolBar);
    sflBillType->setObjectName(QStringLiteral("sflBillType"));
    cbBillDataList = new QComboBox(toolBar);
    cbBillDataList->setObjectName(QStringLiteral("cbBillDataList"));
    cbBillDataList->setPlaceholderText(QStringLiteral("請選擇單據"));
    cbBillDataList->setMinimumWidth(180);
    cbBillDataList->setMinimumHeight(30);
    // A provisional single item, selected before the index signal is connected below, so no
    // setting is written while the window is built; LoadBillTypes replaces it.
    cbBillDataList->addItem(QStringLiteral("訂單"));
    cbBillDataList->setCurrentIndex(0);
    ckAutoCorrect = new QCheckBox(QStringLiteral("自動校正辨識資料"), toolBar);
    ckAutoCorrect->setObjectName(QStringLiteral("ckAutoCorrect"));
    // Ticked by default; unlike the move box, its state is not read from or written to the
    // settings here.
    ckAutoCorrect->setChecked(true);
    // The caption depends on the ticked state; LoadBillTypes and ckMoveToFinishAreaChange keep the
    // two in step.
    ckMoveToFinishArea = new QCheckBox(MoveBoxCaption(false), toolBar);
    ckMoveToFinishArea->setObjectName(QStringLiteral("ckMoveToFinishArea"));
    h->addWidget(sfbOpenFile);
    h->addSpacing(10);
    h->addWidget(sflBillType);
    h->addWidget(cbBillDataList);
    h->addSpacing(10);
    h->addWidget(ckAutoCorrect);
    h->addWidget(ckMoveToFinishArea);
    h->addStretch(1);
    v->addWidget(toolBar);

    splRight = new QSplitter(Qt::Vertical, panel);
    splRight->setObjectName(QStringLiteral("splRight"));
    splRight->setHandleWidth(1);
    splRight->setChildrenCollapsible(false);

    pnlImage = new QWidget(splRight);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setAttribute(Qt::WA_StyledBackground);
    auto *iv = new QVBoxLayout(pnlImage);
    iv->setContentsMargins(0, 0, 0, 0);
    ivImageView = new TBillImageView(pnlImage);
    ivImageView->setObjectName(QStringLiteral("ivImageView"));
    // Slim scroll bars in the panel's colours: the platform's light ones look broken on the dark
    // panel.
    ivImageView->setStyleSheet(QStringLiteral(
        "QScrollArea#ivImageView,QScrollArea#ivImageView>QWidget>QWidget{background:#2B2F36;}"
        "QScrollBar:vertical{background:#2B2F36;width:12px;margin:0;border:none;}"
        "QScrollBar:horizontal{background:#2B2F36;height:12px;margin:0;border:none;}"
        "QScrollBar::handle{background:#6E7781;border-radius:4px;}"
        "QScrollBar::handle:hover{background:#8C959F;}"
        "QScrollBar::handle:vertical{min-height:40px;margin:2px 3px;}"
        "QScrollBar::handle:horizontal{min-width:40px;margin:3px 2px;}"
        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
        "QScrollBar::add-page,QScrollBar::sub-page{background:none;}"));
    iv->addWidget(ivImageView);
    // The button is a child of the image panel but not part of its layout; PlaceVerifyButton
    // positions it by hand, which is why the panel's Resize events are filtered below.
    btnVerifyStatus = new QToolButton(pnlImage);
    btnVerifyStatus->setObjectName(QStringLiteral("btnVerifyStatus"));
    btnVerifyStatus->setCheckable(true);
    btnVerifyStatus->setText(QStringLiteral("已校驗"));
    btnVerifyStatus->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnVerifyStatus->setIcon(VerifyIcon());
    btnVerifyStatus->setIconSize(QSize(20, 20));
    btnVerifyStatus->setFixedHeight(36);
    btnVerifyStatus->setCursor(Qt::PointingHandCursor);
    pnlImage->installEventFilter(this);
    splRight->addWidget(pnlImage);

    // The grids take the space the picture leaves; the real split is set on first show, once the
    // height is known.
    splRight->addWidget(BuildGrids(splRight));
    splRight->setStretchFactor(1, 1);
    v->addWidget(splRight, 1);

    connect(sfbOpenFile, &QPushButton::clicked, this, &TfrmBillCreate::sfbOpenFileClick);
    connect(cbBillDataList, &QComboBox::currentIndexChanged, this, &TfrmBillCreate::cbBillDataListChange);
    // toggled also fires on programmatic changes, so code that sets the box without saving blocks
    // its signals.
    connect(ckMoveToFinishArea, &QCheckBox::toggled, this, &TfrmBillCreate::ckMoveToFinishAreaChange);
    connect(btnVerifyStatus, &QToolButton::clicked, this, &TfrmBillCreate::btnVerifyStatusClick);
    return panel;
}

void TfrmBillCreate::Init(const QStringList &xFileList)
{
    QString message;
    // Without a connection nothing is loaded, not even the picked files.
    if (!FDatabase.CheckDBConnection(message)) {
        ShowMessage(kLoadProblem + message);
        return;
    }
    // Each step stands on its own: a failing table does not keep the picked files out of the list.
    QString problem;
    // Only TDatabaseError is caught, and only the first message is kept; the later steps still
    // run.
    auto step = [&problem](const auto &run) {
        try {
            run();
        } catch (const TDatabaseError &e) {
            if (problem.isEmpty())
                problem = e.Message();
        }
    };
    step([this] { FRecognition.LoadRecognitionCache(); });
    FillFileList(xFileList);
    step([this] { LoadBillTypes(); });
    step([this] { FLearning.LoadLearnData(); });
    // One message box at most, naming the first failure.
    if (!problem.isEmpty())
        ShowMessage(kLoadProblem + problem);
}

void TfrmBillCreate::LoadBillTypes()
{
    // Should this throw, the combo box keeps its old items and the move box is not restored.
    const QList<TBillDataRow> rows = SelectBillData(FDatabase);
    QStringList names;
    {
        // Blocked so the clearing and adding do not call cbBillDataListChange, which would save a
        // half-filled list's choice.
        const QSignalBlocker block(cbBillDataList);
        cbBillDataList->clear();
        for (const TBillDataRow &row : rows) {
            cbBillDataList->addItem(row.BillName);
            names.append(row.BillName);
        }
        // No choice (the placeholder shows) until the saved one is applied.
        cbBillDataList->setCurrentIndex(-1);
    }
    if (cbBillDataList->count() > 0) {
        const int index = ChosenBillTypeIndex(
            ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateName")),
            ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateType")), names);
        {
            const QSignalBlocker block(cbBillDataList);
            cbBillDataList->setCurrentIndex(index);
        }
        cbBillDataListChange();
    }
    // Only the exact text "1" ticks the box; a missing or other value leaves it unticked.
    const bool move =
        ReadSetting(QStringLiteral("Setting"), QStringLiteral("BillMoveType")) == QStringLiteral("1");
    // Blocked so restoring the box does not write the setting back; the caption is therefore set
    // by hand.
    const QSignalBlocker block(ckMoveToFinishArea);
    ckMoveToFinishArea->setChecked(move);
    ckMoveToFinishArea->setText(MoveBoxCaption(move));
}

void TfrmBillCreate::cbBillDataListChange()
{
    // Both the index and the name are saved on each change; with no choice this writes "-1" and an
    // empty name.
    WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateType"),
                 QString::number(cbBillDataList->currentIndex()));
    WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillCreateName"), cbBillDataList->currentText());
    std::optional<TBillTypeJoinRow> row;
    try {
        // On a database error the message is shown and ApplyBillTypeJoin is still called, with an
        // empty optional.
        row = SelectBillTypeJoin(FDatabase, cbBillDataList->currentText());
    } catch (const TDatabaseError &e) {
        ShowMessage(kLoadProblem + e.Message());
    }
    ApplyBillTypeJoin(row, OneBillCreateInfo(), ProcessValues());
}

void TfrmBillCreate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent comes on each showing; the split and FormShow run only on the first. Height 900
    // gives 600 for the picture and 300 for the grids; height 150 gives 100 and qMax(120, 50) =
    // 120.
    if (!FShown) {
        FShown = true;
        // The picture takes two thirds of the window's height, the grids the rest.
        const int pictureHeight = qRound(height() * 2.0 / 3.0);
        splRight->setSizes({pictureHeight, qMax(120, height() - pictureHeight)});
        FormShow();
    }
}

void TfrmBillCreate::FormShow()
{
    // The first entry is shown only when nothing was selected before the window first appeared.
    if (FFileList->Count() > 0 && SelectedRow() < 0) {
        lbFileList->scrollToTop();
        ShowEntry(0);
    }
}

bool TfrmBillCreate::PictureRedrawPending() const
{
    // Null-checked because the timer is created partway through FormCreate.
    return FPageRedraw && FPageRedraw->isActive();
}

bool TfrmBillCreate::PictureOffScale() const
{
    // A page drawn on a worker is shown at scale 1; only a picture the viewer scales counts.
    if (FPageWidth > 0 || !ivImageView->HasPicture())
        return false;
    // True when the scale ViewerScale derives from the current viewport width and picture width
    // differs from the one shown.
    const double scale = ivImageView->Scale();
    return ViewerScale(ivImageView->viewport()->width(), ivImageView->PictureSize().width(), scale) != scale;
}

void TfrmBillCreate::ShowPicture(const TFileEntry &entry, bool redraw)
{
    // Each call invalidates any page rendering still on a worker: its hand-back compares this
    // number and drops a stale result.
    ++FPictureRequest;
    // Reset here and set again only when a page goes to the worker, so a picture file, a missing
    // source or an empty path leaves 0, which the redraw timer and PictureOffScale read.
    FPageWidth = 0;
    const QString picture = PictureFilePath(entry.FullPath);
    if (!picture.isEmpty()) {
        if (!ivImageView->LoadPicture(picture))
            ivImageView->ShowNote(kPictureUnreadable);
        return;
    }
    // On a redraw the old drawing stays until the new one arrives; otherwise it is cleared so the
    // previous entry's page does not linger.
    if (!redraw)
        ivImageView->ClearPicture();
    const QString path = ExistingSourcePath(entry.FullPath);
    if (path.isEmpty()) {
        // An entry with no path just shows nothing; a path whose source is gone shows a note.
        if (entry.FullPath.isEmpty())
            ivImageView->ClearPicture();
        else
            ivImageView->ShowNote(kSourceMissing);
        return;
    }
    // Any other file (a PDF or TIFF page, a picture of another kind) is drawn on a worker at the
    // viewer's width; the pixmap is made here. One that cannot be drawn says why.
    const QSize size(qMax(1, qRound(ivImageView->viewport()->width() * 0.97)), 0);
    FPageWidth = size.width();
    const int page = entry.Page;
    const quint64 request = FPictureRequest;
    struct TRendered {
        QImage image;
        QString message;
    };
    // Shared between the worker, which fills it, and the hand-back on the window's thread, which
    // reads it.
    auto rendered = std::make_shared<TRendered>();
    // Becomes null if the window is destroyed before the hand-back runs.
    QPointer<TfrmBillCreate> self(this);
    StartAnonymousThread(
        [path, page, size, rendered] {
            rendered->image = RenderPageImage(path, page, size, &rendered->message);
        },
        this,
        [self, request, rendered] {
            // Dropped when the window is gone or a newer ShowPicture call has been made since.
            if (!self || self->FPictureRequest != request)
                return;
            if (rendered->image.isNull())
                self->ivImageView->ShowNote(rendered->message);
            else
                self->ivImageView->ShowImage(rendered->image);
        });
}

void TfrmBillCreate::SetVerifyButton(TEntryStatus status)
{
    const TVerifyButtonState state = VerifyButtonFor(status);
    btnVerifyStatus->setVisible(state.Visible);
    btnVerifyStatus->setChecked(state.Pushed);
    PlaceVerifyButton();
}

void TfrmBillCreate::PlaceVerifyButton()
{
    // Sized to its text and icon first, because the right-aligned x depends on its width: a
    // 1000-wide panel and a 110-wide button give x = 866, 16 from the top; raise keeps it above
    // the image view.
    btnVerifyStatus->adjustSize();
    btnVerifyStatus->move(pnlImage->width() - btnVerifyStatus->width() - 24, 16);
    btnVerifyStatus->raise();
}

void TfrmBillCreate::sfbOpenFileClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString path = FFileList->Entry(row).FullPath;
    // QFileInfo::isFile is false for a missing path or a directory, so only existing regular files
    // are opened.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        OpenWithDesktop(this, QUrl::fromLocalFile(path));
}

void TfrmBillCreate::ckMoveToFinishAreaChange()
{
    const bool ticked = ckMoveToFinishArea->isChecked();
    ckMoveToFinishArea->setText(MoveBoxCaption(ticked));
    WriteSetting(QStringLiteral("Setting"), QStringLiteral("BillMoveType"), MoveTypeSetting(ticked));
}

void TfrmBillCreate::ShowMessage(const QString &message)
{
    // One button and no callback: the message is only acknowledged.
    ShowMessageBoxOverlay(this, message, QString(), TMsgDlgType::mtInformation, {QStringLiteral("確定")},
                          nullptr);
}

bool TfrmBillCreate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlImage && event->type() == QEvent::Resize) {
        PlaceVerifyButton();
        // start() on a running timer restarts it, so repeated resizes push the redraw back.
        if (FPageWidth > 0 || PictureOffScale())
            FPageRedraw->start();
    }
    // Returning true keeps the list view itself from handling a viewport event the row handler
    // took.
    if (watched == lbFileList->viewport() && FileListViewportEvent(event))
        return true;
    if (watched == lbFileList && event->type() == QEvent::KeyPress) {
        // Space ticks or unticks the current entry, as a click on its box does (held down, once).
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = lbFileList->currentIndex();
        // Only a plain Space counts; Shift+Space and other keys reach the view. An auto-repeat is
        // still swallowed, so held Space does not reach the view either.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && current.isValid()) {
            if (!key->isAutoRepeat())
                cbSelectedClick(current.row());
            return true;
        }
    }
    // Everything not taken above goes on to the normal handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace kovamind
