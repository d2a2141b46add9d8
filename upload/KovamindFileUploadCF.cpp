/*
 * A modal picker gathers documents from two sources and hands the checked ones to an upload
 * runner. On the computer tab, the root chosen in the drive selector seeds a folder tree. Each
 * level of that tree is listed the first time it is opened, and choosing a node lists that
 * folder's supported files. Local checks are kept by path in FCheckedFiles, so they survive moving
 * between folders. On the ERP tab, a catalogue read off the UI thread fills the companies,
 * programs and attachments once; later choices only hide or show items. FFilling is raised around
 * programmatic changes so the guarded signal handlers return at once, and each "上傳" button's
 * caption counts its checked items.
 */
#include "upload/KovamindFileUploadCF.h"

#include "core/ProcessValues.h"
#include "ui/HintFrame.h"
#include "ui/PlainToolTip.h"
#include "ui/TickKeys.h"
#include "ui/WaitingFrame.h"
#include "ui/WindowPlacement.h"
#include "upload/FileTypePictures.h"
#include "upload/KovamindAttachFileUploadCF.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>
#include <thread>

namespace kovamind {
namespace {

// Item data roles for the folder tree: the folder path a node stands for, and whether its
// subfolders have been listed. Both sit above kDetailRole (UserRole + 1), so the three roles never
// collide.
constexpr int kPathRole = Qt::UserRole + 2;
constexpr int kLoadedRole = Qt::UserRole + 3;

// Labels here show plain text, so a name with markup-like characters appears as typed rather than
// being rendered.
QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Runs `work` on a thread of its own while this thread keeps its event loop going (the window
// stays painted); returns when the work is done.
void RunAwayFromUIThread(const std::function<void()> &work)
{
    QEventLoop loop;
    // The worker captures work and loop by reference; both stay valid because this function does
    // not return before join.
    std::thread worker([&work, &loop] {
        try {
            // An exception from work is dropped here, so the loop is always told to quit; the
            // caller then sees whatever state work left behind.
            work();
        } catch (...) {
        }
        // As a queued call, the quit is delivered on this thread once exec is running, even when
        // work ends before exec starts, so the loop cannot miss it.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // User input is held back while waiting, so no click or key reaches the dialog's handlers
    // mid-load; painting and timers still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

// Caption for a tree node: the last path component, or the whole path when there is none. Example:
// "/data/reports" gives "reports"; "/" has an empty dirName, so "/" itself is shown.
QString FolderCaption(const QString &path)
{
    const QString name = QDir(path).dirName();
    return name.isEmpty() ? path : name;
}

} // namespace

// Builds both tabs and wires every signal; nothing is loaded until Init runs.
TfrmFileUpload::TfrmFileUpload(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("選擇檔案上傳"));
    setObjectName(QStringLiteral("frmFileUpload"));
    PlaceWindowOnScreen(this, QSize(940, 600));

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(12, 12, 12, 12);
    tcFileSource = new QTabWidget(this);
    top->addWidget(tcFileSource);

    // The computer's files.
    tsLocalFile = new QWidget(tcFileSource);
    auto *local = new QVBoxLayout(tsLocalFile);
    auto *driveRow = new QHBoxLayout;
    driveRow->addWidget(PlainLabel(QStringLiteral("位置："), tsLocalFile));
    cbDriverList = new QComboBox(tsLocalFile);
    cbDriverList->setObjectName(QStringLiteral("cbDriverList"));
    cbDriverList->setMinimumWidth(260);
    driveRow->addWidget(cbDriverList);
    driveRow->addStretch(1);
    local->addLayout(driveRow);
    auto *localSplit = new QSplitter(Qt::Horizontal, tsLocalFile);
    tvDirectory = new QTreeWidget(localSplit);
    tvDirectory->setObjectName(QStringLiteral("tvDirectory"));
    tvDirectory->setHeaderHidden(true);
    lbExplorerFile = new QTreeWidget(localSplit);
    lbExplorerFile->setObjectName(QStringLiteral("lbExplorerFile"));
    lbExplorerFile->setHeaderLabels(
        {QStringLiteral("檔案名稱"), QStringLiteral("修改時間"), QStringLiteral("大小")});
    lbExplorerFile->setRootIsDecorated(false);
    lbExplorerFile->setIconSize(QSize(24, 24));
    lbExplorerFile->setTextElideMode(Qt::ElideMiddle); // a shortened name keeps its extension
    lbExplorerFile->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lbExplorerFile->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lbExplorerFile->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    TickSelectedWithSpace(lbExplorerFile);
    localSplit->addWidget(tvDirectory);
    localSplit->addWidget(lbExplorerFile);
    // Stretch factors 2 and 5 share extra width between tree and file list as the dialog is
    // resized; setSizes gives the starting split.
    localSplit->setStretchFactor(0, 2);
    localSplit->setStretchFactor(1, 5);
    localSplit->setSizes({260, 640});
    local->addWidget(localSplit, 1);
    auto *localBottom = new QHBoxLayout;
    sflFileSupport = PlainLabel(SupportedFileTypesText(), tsLocalFile);
    sflFileSupport->setStyleSheet(QStringLiteral("color: gray;"));
    sfbExplorerFileUpload = new QPushButton(QStringLiteral("上傳"), tsLocalFile);
    sfbExplorerFileUpload->setObjectName(QStringLiteral("sfbExplorerFileUpload"));
    sfbExplorerFileUpload->setMinimumWidth(110);
    localBottom->addWidget(sflFileSupport, 1);
    localBottom->addWidget(sfbExplorerFileUpload);
    local->addLayout(localBottom);
    tcFileSource->addTab(tsLocalFile, QStringLiteral("電腦中的檔案"));

    // The ERP's attachments.
    tsERPFile = new QWidget(tcFileSource);
    auto *erp = new QVBoxLayout(tsERPFile);
    auto *erpTop = new QHBoxLayout;
    erpTop->addWidget(PlainLabel(QStringLiteral("公司："), tsERPFile));
    cbCompanyList = new QComboBox(tsERPFile);
    cbCompanyList->setObjectName(QStringLiteral("cbCompanyList"));
    cbCompanyList->setMinimumWidth(220);
    erpTop->addWidget(cbCompanyList);
    erpTop->addSpacing(16);
    edtFilter = new QLineEdit(tsERPFile);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("請輸入檔案名稱或日期進行篩選"));
    edtFilter->setClearButtonEnabled(true);
    erpTop->addWidget(edtFilter, 1);
    erp->addLayout(erpTop);
    auto *erpSplit = new QSplitter(Qt::Horizontal, tsERPFile);
    lbProgList = new QListWidget(erpSplit);
    lbProgList->setObjectName(QStringLiteral("lbProgList"));
    lbProgList->setIconSize(QSize(28, 28));
    lbProgList->setSpacing(2);
    lbProgList->setWordWrap(true);
    lbProgList->setTextElideMode(Qt::ElideNone);
    lbFileList = new QTreeWidget(erpSplit);
    lbFileList->setObjectName(QStringLiteral("lbFileList"));
    lbFileList->setHeaderLabels(
        {QStringLiteral("檔案名稱"), QStringLiteral("加入日期"), QStringLiteral("來源")});
    lbFileList->setRootIsDecorated(false);
    lbFileList->setIconSize(QSize(24, 24));
    lbFileList->setTextElideMode(Qt::ElideMiddle);
    lbFileList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lbFileList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lbFileList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    TickSelectedWithSpace(lbFileList);
    erpSplit->addWidget(lbProgList);
    erpSplit->addWidget(lbFileList);
    erpSplit->setStretchFactor(0, 2);
    erpSplit->setStretchFactor(1, 5);
    erpSplit->setSizes({260, 640});
    erp->addWidget(erpSplit, 1);
    auto *erpBottom = new QHBoxLayout;
    sflMarkDescription = PlainLabel(SupportedFileTypesText(), tsERPFile);
    sflMarkDescription->setStyleSheet(QStringLiteral("color: gray;"));
    sfbShowFileSelected = new QPushButton(QStringLiteral("已挑選"), tsERPFile);
    sfbShowFileSelected->setObjectName(QStringLiteral("sfbShowFileSelected"));
    btnUploadFile = new QPushButton(QStringLiteral("上傳"), tsERPFile);
    btnUploadFile->setObjectName(QStringLiteral("btnUploadFile"));
    btnUploadFile->setMinimumWidth(110);
    erpBottom->addWidget(sflMarkDescription, 1);
    erpBottom->addWidget(sfbShowFileSelected);
    erpBottom->addWidget(btnUploadFile);
    erp->addLayout(erpBottom);
    tcFileSource->addTab(tsERPFile, QStringLiteral("ERP文件管理附件"));

    // Every handler wired below, except tvDirectoryExpanded, edtFilterChangeTracking and the
    // button slots, returns at once while FFilling is set, so clearing and refilling widgets does
    // not run them.
    connect(cbDriverList, &QComboBox::currentIndexChanged, this, [this] { cbDriverListChange(); });
    connect(tvDirectory, &QTreeWidget::currentItemChanged, this, [this] { tvDirectoryChange(); });
    connect(tvDirectory, &QTreeWidget::itemExpanded, this, &TfrmFileUpload::tvDirectoryExpanded);
    // itemChanged fires for any change to an item, the check box included; the handler reads the
    // check state afresh each time.
    connect(lbExplorerFile, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { sfcbExplorerFileUploadClick(item); });
    connect(sfbExplorerFileUpload, &QPushButton::clicked, this, &TfrmFileUpload::sfbExplorerFileUploadClick);
    connect(cbCompanyList, &QComboBox::currentIndexChanged, this, [this] { cbCompanyListChange(); });
    connect(lbProgList, &QListWidget::currentRowChanged, this, [this] { lbProgListClickItem(); });
    connect(edtFilter, &QLineEdit::textChanged, this, &TfrmFileUpload::edtFilterChangeTracking);
    connect(lbFileList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { cbSelectedClick(item); });
    connect(sfbShowFileSelected, &QPushButton::clicked, this, &TfrmFileUpload::sfbShowFileSelectedClick);
    connect(btnUploadFile, &QPushButton::clicked, this, &TfrmFileUpload::btnUploadFileClick);
}

TfrmFileUpload::~TfrmFileUpload() = default;

// Copies the upload context into the FAPPStore fields, which RunUpload passes to each runner; it
// must be called before an upload button is used.
void TfrmFileUpload::SetContext(const TFileUploadContext &c)
{
    FAPPStoreFileUploadURL = c.FileUploadURL;
    FAPPStoreToken = c.Token;
    FAPPStoreTavMiddlewareAuthApp = c.TavMiddlewareAuthApp;
    FAPPStoreAppID = c.AppID;
    FAPPStoreBaseNo = c.BaseNo;
    FAPPStoreClassificationNo = c.ClassificationNo;
    FAPPStoreClassificationName = c.ClassificationName;
    FAPPStoreTavKaiApiKey = c.TavKaiApiKey;
}

bool TfrmFileUpload::Init()
{
    bool result = true;
    // Local picks from an earlier Init are forgotten here; the drive tree is rebuilt further down.
    FShownFiles.clear();
    FCheckedFiles.clear();
    lbExplorerFile->clear();
    const TProcessValues &values = ProcessValues();
    if (values.ERPInstalled && !values.ERPUserID.isEmpty()) {
        // FFilling is held while clearing so the selectors' change signals do not run the filters
        // against half-emptied lists.
        FFilling = true;
        cbCompanyList->clear();
        lbProgList->clear();
        lbFileList->clear();
        FCompanyData.clear();
        FFilling = false;
        // LoadERPLists leaves the first company current, so FilterProgramList can hide other
        // companies' programs straight away.
        LoadERPLists();
        FilterProgramList();
        if (lbProgList->count() > 0) {
            // Makes the first program still shown the current one, which runs lbProgListClickItem
            // through currentRowChanged. With none shown, no program is current, and
            // FilterAttachmentList below leaves the attachment list as loaded.
            for (int i = 0; i < lbProgList->count(); ++i) {
                if (!lbProgList->item(i)->isHidden()) {
                    lbProgList->setCurrentRow(i);
                    break;
                }
            }
        }
        FilterAttachmentList();
        tcFileSource->setTabVisible(tcFileSource->indexOf(tsERPFile), true);
        tcFileSource->setCurrentWidget(tsERPFile);
        // The ERP path succeeds only when at least one company was read; OpenFileUpload then
        // declines to show the dialog.
        result = cbCompanyList->count() > 0;
    } else {
        tcFileSource->setTabVisible(tcFileSource->indexOf(tsERPFile), false);
        tcFileSource->setCurrentWidget(tsLocalFile);
    }
    FFilling = true;
    cbDriverList->clear();
    // Each root is stored both as text and as item data; cbDriverListChange reads the data.
    for (const QString &root : BrowsableRoots())
        cbDriverList->addItem(QFileIconProvider().icon(QFileIconProvider::Drive), root, root);
    FFilling = false;
    if (cbDriverList->count() > 0) {
        // Adding the first item under FFilling already made index 0 current, so setCurrentIndex(0)
        // emits nothing and the handler is called directly.
        cbDriverList->setCurrentIndex(0);
        cbDriverListChange();
    }
    UpdateUploadCaptions();
    return result;
}

void TfrmFileUpload::LoadERPLists()
{
    // The waiting overlay goes on the opener, and only when there is one; the failure hint below
    // falls back to this dialog.
    QWidget *overlayParent = parentWidget();
    if (overlayParent)
        ShowWaitingOverlay(overlayParent, QStringLiteral("讀取ERP附件中..."), 120000);
    TERPCatalogue catalogue;
    // The catalogue is read into a local and copied into FCatalogue only after the worker has
    // joined, so the member is never written from another thread.
    RunAwayFromUIThread([&catalogue] { catalogue = LoadERPCatalogue(); });
    if (overlayParent)
        HideWaitingOverlay();
    FCatalogue = catalogue;
    // After a failed query the hint is shown, and the lists are still filled from whatever the
    // catalogue holds.
    if (FCatalogue.queryFailed)
        ShowHintOnParent(overlayParent ? overlayParent : this, FCatalogue.problem, 100);

    FFilling = true;
    // Each program item shows two lines (name, then id), so its height is two font lines plus 12
    // pixels; a width of 0 leaves the width to the list.
    const QSize programSize(0, 2 * lbProgList->fontMetrics().height() + 12);
    const QIcon programIcon = FileTypeIcon(kPictureProgram);
    for (qsizetype i = 0; i < FCatalogue.programs.size(); ++i) {
        const TERPProgram &p = FCatalogue.programs[i];
        auto *item = new QListWidgetItem(programIcon, p.programName + QStringLiteral("\n") + p.programId);
        // kDetailRole keeps the index into FCatalogue.programs; the filters and SelectedProgramId
        // read the program back through it.
        item->setData(kDetailRole, int(i));
        item->setSizeHint(programSize);
        item->setToolTip(PlainToolTip(p.programId + QStringLiteral(" · ") + p.companyId));
        lbProgList->addItem(item);
    }
    // The combo is filled in FCompanyData order, so a combo row is also an index into
    // FCompanyData.
    FCompanyData = FCatalogue.companies;
    for (const TERPCompany &c : std::as_const(FCompanyData))
        cbCompanyList->addItem(c.companyName);
    // The items are made complete before they join the list, and join it at once: an item in a
    // list reports every change, and a list of thousands would hear each one.
    QList<QTreeWidgetItem *> items;
    items.reserve(FCatalogue.attachments.size());
    for (qsizetype i = 0; i < FCatalogue.attachments.size(); ++i) {
        const TERPAttachment &a = FCatalogue.attachments[i];
        auto *item = new QTreeWidgetItem(QStringList{a.fileName, a.addDate, SourceRecordText(a.keyValues)});
        item->setIcon(0, FileTypeIcon(a.picture));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The attachment's index in FCatalogue.attachments; SetAttachmentsShown and CheckedERPList
        // index the catalogue with it.
        item->setData(0, kDetailRole, int(i));
        item->setToolTip(0, PlainToolTip(a.fileName + QStringLiteral("\n") + a.programName +
                                         QStringLiteral("（") + a.programId + QStringLiteral("）\n") +
                                         a.documentId + QStringLiteral(" / ") + a.revision));
        items.append(item);
    }
    lbFileList->addTopLevelItems(items);
    // Set while FFilling is still raised, so cbCompanyListChange does not run; Init does the
    // filtering itself.
    if (cbCompanyList->count() > 0)
        cbCompanyList->setCurrentIndex(0);
    FFilling = false;
}

QString TfrmFileUpload::SelectedCompanyId() const
{
    // Returns an empty id when nothing is chosen (row -1) or the row is past the end of
    // FCompanyData.
    const int row = cbCompanyList->currentIndex();
    return row >= 0 && row < FCompanyData.size() ? FCompanyData[row].companyId : QString();
}

QString TfrmFileUpload::SelectedProgramId() const
{
    const QListWidgetItem *item = lbProgList->currentItem();
    // A missing, hidden or unselected current item counts as no program. After
    // sfbShowFileSelectedClick clears the selection, this is what keeps FilterAttachmentList from
    // undoing the checked-only view.
    if (!item || item->isHidden() || !item->isSelected())
        return {};
    // QList::value gives a default program for an out-of-range index instead of failing.
    return FCatalogue.programs.value(item->data(kDetailRole).toInt()).programId;
}

void TfrmFileUpload::FilterProgramList()
{
    // With no company chosen, the program list keeps its current visibility.
    if (cbCompanyList->currentIndex() < 0)
        return;
    const QString company = SelectedCompanyId();
    for (int i = 0; i < lbProgList->count(); ++i) {
        QListWidgetItem *item = lbProgList->item(i);
        // ProgramVisible decides for each program against the chosen company. Items are only
        // hidden, never removed, so kDetailRole indices stay valid.
        item->setHidden(!ProgramVisible(FCatalogue.programs.value(item->data(kDetailRole).toInt()), company));
    }
}

void TfrmFileUpload::FilterAttachmentList()
{
    // Without a company or a current program nothing is filtered, and the attachments keep their
    // present visibility.
    if (cbCompanyList->count() == 0)
        return;
    const QString program = SelectedProgramId();
    if (program.isEmpty())
        return;
    const QString company = SelectedCompanyId();
    const QString filter = edtFilter->text();
    // Company, program and filter text are read once and shared by the predicate for every item.
    SetAttachmentsShown([&](const TERPAttachment &a, const QTreeWidgetItem *) {
        return AttachmentVisible(a, company, program, filter);
    });
}

void TfrmFileUpload::cbCompanyListChange()
{
    if (FFilling)
        return;
    FilterProgramList();
    // The first program of the company, so its attachments show at once.
    lbProgList->setCurrentRow(-1);
    for (int i = 0; i < lbProgList->count(); ++i) {
        if (!lbProgList->item(i)->isHidden()) {
            lbProgList->setCurrentRow(i);
            break;
        }
    }
    // Filters once more directly; when no program is current this returns without changing
    // anything.
    FilterAttachmentList();
}

void TfrmFileUpload::lbProgListClickItem()
{
    if (FFilling)
        return;
    FilterAttachmentList();
}

void TfrmFileUpload::edtFilterChangeTracking()
{
    // Runs on every keystroke, with no FFilling check, and has an effect only while a program is
    // current.
    FilterAttachmentList();
}

void TfrmFileUpload::SetAttachmentsShown(
    const std::function<bool(const TERPAttachment &, const QTreeWidgetItem *)> &shown)
{
    // Only the items whose state changes are touched, with the view's updates held until the end.
    lbFileList->setUpdatesEnabled(false);
    for (int i = 0; i < lbFileList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lbFileList->topLevelItem(i);
        // The predicate sees both the catalogue entry (through kDetailRole) and the item itself,
        // so it can judge by data or by check state.
        const bool hide = !shown(FCatalogue.attachments[item->data(0, kDetailRole).toInt()], item);
        if (item->isHidden() != hide)
            item->setHidden(hide);
    }
    lbFileList->setUpdatesEnabled(true);
    // Scrolling to the top keeps the first shown item in view after the visible set changes.
    lbFileList->scrollToTop();
}

void TfrmFileUpload::cbSelectedClick(QTreeWidgetItem *)
{
    if (FFilling)
        return;
    // The ERP caption is recounted by walking every attachment item, since the check states are
    // the only record of which attachments are chosen.
    UpdateUploadCaptions();
}

void TfrmFileUpload::sfbShowFileSelectedClick()
{
    // Clearing both the selection and the current row empties SelectedProgramId, so filter edits
    // leave this view alone until a program is chosen again.
    lbProgList->clearSelection();
    lbProgList->setCurrentRow(-1);
    // Shows every checked attachment, whatever company or program it belongs to.
    SetAttachmentsShown([](const TERPAttachment &, const QTreeWidgetItem *item) {
        return item->checkState(0) == Qt::Checked;
    });
}

TUploadList TfrmFileUpload::CheckedERPList() const
{
    QList<TERPAttachment> checked;
    // Checked attachments are collected in list order; ERPUploadList turns them into upload
    // entries.
    for (int i = 0; i < lbFileList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lbFileList->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            checked.append(FCatalogue.attachments[item->data(0, kDetailRole).toInt()]);
    }
    return ERPUploadList(checked);
}

TUploadList TfrmFileUpload::CheckedLocalList() const
{
    // Local choices come from FCheckedFiles rather than the visible list. Files checked in folders
    // no longer shown are therefore included, in the order they were checked.
    return LocalUploadList(FCheckedFiles);
}

void TfrmFileUpload::UpdateUploadCaptions()
{
    // Example: three checked items give "上傳（3）"; none gives plain "上傳".
    const auto caption = [](qsizetype n) {
        return n > 0 ? QStringLiteral("上傳（%1）").arg(n) : QStringLiteral("上傳");
    };
    sfbExplorerFileUpload->setText(caption(FCheckedFiles.size()));
    btnUploadFile->setText(caption(CheckedERPList().size()));
}

void TfrmFileUpload::btnUploadFileClick()
{
    // An empty list shows a hint and opens no runner.
    const TUploadList list = CheckedERPList();
    if (list.isEmpty()) {
        ShowHintOnParent(this, QStringLiteral("請先選擇要上傳附件"), 100);
        return;
    }
    RunUpload(list, true);
}

// Computer side -----------------------------------------------------------------------------

void TfrmFileUpload::cbDriverListChange()
{
    if (FFilling)
        return;
    // FFilling during the clear stops tvDirectory's currentItemChanged from running
    // tvDirectoryChange on items being deleted.
    FFilling = true;
    tvDirectory->clear();
    FFilling = false;
    const QString root = cbDriverList->currentData().toString();
    // A combo item without data yields an empty tree.
    if (root.isEmpty())
        return;
    auto *node = new QTreeWidgetItem(tvDirectory, {root});
    node->setIcon(0, QFileIconProvider().icon(QFileIconProvider::Drive));
    node->setData(0, kPathRole, root);
    // Subfolders load before expanding; setExpanded then triggers tvDirectoryExpanded, which finds
    // the node already loaded.
    AddSubFolders(node);
    node->setExpanded(true);
}

void TfrmFileUpload::AddSubFolders(QTreeWidgetItem *node)
{
    // kLoadedRole makes the listing happen once per node; a node is read again only when its item
    // is rebuilt, as when the drive changes.
    if (node->data(0, kLoadedRole).toBool())
        return;
    node->setData(0, kLoadedRole, true);
    // Any children already present are deleted before listing.
    qDeleteAll(node->takeChildren());
    const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    for (const QString &folder : ListSubFolders(node->data(0, kPathRole).toString())) {
        auto *child = new QTreeWidgetItem(node, {FolderCaption(folder)});
        child->setIcon(0, folderIcon);
        child->setData(0, kPathRole, folder);
        child->setToolTip(0, PlainToolTip(folder));
        // An expander until the folder is opened; its subfolders load then.
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // A folder found empty loses the expander its parent gave it before it was read.
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TfrmFileUpload::tvDirectoryExpanded(QTreeWidgetItem *item)
{
    // Expanding a node lists its subfolders on demand.
    AddSubFolders(item);
}

void TfrmFileUpload::tvDirectoryChange()
{
    if (FFilling)
        return;
    QTreeWidgetItem *node = tvDirectory->currentItem();
    if (!node)
        return;
    // Choosing a node loads and expands it as well as listing its files.
    AddSubFolders(node);
    node->setExpanded(true);
    // The root is a real folder here (the home folder, a mounted stick): its own files are listed
    // too, or a document at the top of a stick could not be chosen at all.
    ShowFolder(node->data(0, kPathRole).toString());
}

void TfrmFileUpload::ShowFolder(const QString &folder)
{
    // FFilling keeps setCheckState below from calling sfcbExplorerFileUploadClick as each item is
    // built.
    FFilling = true;
    lbExplorerFile->clear();
    // FShownFiles is replaced, so the kDetailRole indices on these items refer only to this
    // folder's list.
    FShownFiles = ListSupportedFiles(folder);
    const QLocale locale;
    for (qsizetype i = 0; i < FShownFiles.size(); ++i) {
        const TLocalFile &f = FShownFiles[i];
        auto *item = new QTreeWidgetItem(
            lbExplorerFile,
            {f.fileName, locale.toString(f.modified, QLocale::ShortFormat), SizeText(f.size)});
        item->setIcon(0, FileTypeIcon(f.picture));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool checked = false;
        // A file stays checked across folders by matching its path against FCheckedFiles; each
        // item scans the whole checked list.
        for (const TLocalFile &c : std::as_const(FCheckedFiles))
            checked = checked || c.path == f.path;
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kDetailRole, int(i));
        item->setToolTip(0, PlainToolTip(f.path));
    }
    FFilling = false;
}

void TfrmFileUpload::sfcbExplorerFileUploadClick(QTreeWidgetItem *item)
{
    // The checked list changes only on user edits, never while ShowFolder is building the list.
    if (FFilling || !item)
        return;
    const TLocalFile &f = FShownFiles[item->data(0, kDetailRole).toInt()];
    // Removing by path and then appending when checked keeps one entry per path. Unchecking drops
    // the entry, and checking again moves it to the end.
    FCheckedFiles.removeIf([&f](const TLocalFile &c) { return c.path == f.path; });
    if (item->checkState(0) == Qt::Checked)
        FCheckedFiles.append(f);
    UpdateUploadCaptions();
}

void TfrmFileUpload::sfbExplorerFileUploadClick()
{
    const TUploadList list = CheckedLocalList();
    if (list.isEmpty()) {
        ShowHintOnParent(this, QStringLiteral("請先選擇要上傳附件"), 100);
        return;
    }
    RunUpload(list, false);
}

void TfrmFileUpload::RunUpload(const TUploadList &list, bool erp)
{
    // The runner is parented to this dialog and owned by the unique_ptr; reset deletes it before
    // this dialog is brought forward again.
    auto runner = std::make_unique<TfrmAttachFileUpload>(this);
    runner->FCallStyle = QStringLiteral("2");
    runner->FFileUploadURL = FAPPStoreFileUploadURL;
    runner->FToken = FAPPStoreToken;
    runner->FTavMiddlewareAuthApp = FAPPStoreTavMiddlewareAuthApp;
    runner->FAppID = FAPPStoreAppID;
    runner->FBaseNo = FAPPStoreBaseNo;
    runner->FClassificationNo = FAPPStoreClassificationNo;
    runner->FClassificationName = FAPPStoreClassificationName;
    runner->FTavKaiApiKey = FAPPStoreTavKaiApiKey;
    runner->FIsERPAttachFile = erp;
    runner->FERPUserID = ProcessValues().ERPUserID;
    // Only an Init result of 1 shows the runner; with any other result it is deleted unshown.
    if (runner->Init(list) == 1) {
        Q_EMIT RunnerOpened(runner.get());
        runner->exec();
    }
    runner.reset();
    // Returns focus to the picker after the modal runner closes.
    activateWindow();
    raise();
}

bool OpenFileUpload(QWidget *opener, const TFileUploadContext &context)
{
    // The picker belongs to this call and is deleted when the call returns, whether or not it was
    // shown.
    auto picker = std::make_unique<TfrmFileUpload>(opener);
    picker->SetContext(context);
    // Init fails only on the ERP path, when no company was read.
    if (!picker->Init()) {
        // One hint, with the reason when the ERP could not be read (a second would replace it).
        if (opener)
            ShowHintOnParent(
                opener,
                CombinedHint({QStringLiteral("目前找不到可上傳的附件資料"), picker->Catalogue().problem}),
                100);
        return false;
    }
    picker->exec();
    return true;
}

} // namespace kovamind
