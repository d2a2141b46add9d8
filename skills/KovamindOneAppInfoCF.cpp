/*
 * Builds and runs the details window of one skill. A header holds the icon, name, short
 * description, an upload picture and an Info/Manage switch, above a stacked widget with a
 * description page and a management page. Init fills everything from OneAppView and must be called
 * after construction. Saving and changing the icon first change the store entry and the labels
 * locally, then send copies of the data through the one shared timer task. The FBusy counter,
 * raised by BeginCall and lowered by EndCall, blocks a second call and blocks closing until the
 * platform answers. Dialogs, pickers and opening addresses go through Hooks.
 */
#include "skills/KovamindOneAppInfoCF.h"
#include "core/PlainToolTip.h"
#include "ui/ServicePicture.h"

#include "core/TimerTaskEvent.h"
#include "skills/KovamindAppStore.h"
#include "skills/PictureFile.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/ScrollKeys.h"
#include "ui/WaitingFrame.h"
#include "ui/WindowPlacement.h"
#include "upload/KovamindFileUploadCF.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kovamind {
namespace {

// The button's side in pixels; the icon inside is 6 smaller, 85 pixels, which is also the size
// pictures are scaled to.
constexpr int kIconSize = 91;
// Milliseconds handed to the waiting overlay, so 60000 lets a call show its overlay for up to one
// minute.
constexpr int kCallTimeOut = 60000;

// Plain text format makes names and descriptions from the store show literally, even when they
// contain markup.
QLabel *PlainLabel(const QString &text, QWidget *parent, const QString &name = QString())
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// StrongFocus keeps the wheel from giving focus to a combo; the event filter installed in
// BuildManagerPage keeps the wheel from changing its value.
QComboBox *Combo(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    combo->setFocusPolicy(Qt::StrongFocus);
    return combo;
}

} // namespace

// The header and both pages must exist before the connects, which take their buttons. FormCreate
// runs last so that it can hide and select widgets that are already built.
TfrmOneAppInfo::TfrmOneAppInfo(TSkillsData &data, QWidget *parent) : QDialog(parent), FData(data)
{
    setObjectName(QStringLiteral("frmOneAppInfo"));
    setWindowTitle(QStringLiteral("內容描述"));
    setFixedSize(400, 480);
    // This runs after setFixedSize, so placement uses the final 400 by 480 size.
    PlaceWindowOnScreen(this, size());
    setStyleSheet(SkillWindowStyleSheet());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    BuildHeader(header);
    root->addWidget(header);
    pcAppInfo = new QStackedWidget(this);
    pcAppInfo->setObjectName(QStringLiteral("pcAppInfo"));
    root->addWidget(pcAppInfo, 1);
    BuildDescriptionPage();
    BuildManagerPage();
    // One task serves both the save and the icon upload. Each call replaces OnExecute and
    // OnExecuteEnd, and the FBusy checks keep a second call from replacing them while one is
    // pending.
    FTask = new TTimerTaskEvent(this);

    connect(btnSubscribe, &QPushButton::clicked, this, &TfrmOneAppInfo::btnSubscribeClick);
    connect(sfbSaveData, &QPushButton::clicked, this, &TfrmOneAppInfo::sfbSaveDataClick);
    connect(sffiAppIcon, &QToolButton::clicked, this, &TfrmOneAppInfo::sffiAppIconClick);
    connect(imgFileUpload, &QToolButton::clicked, this, &TfrmOneAppInfo::imgFileUploadClick);
    // Both segment buttons go to one slot, which reads only btnManager's checked state. The
    // exclusive group makes that state enough to tell which page to show.
    connect(btnInfo, &QPushButton::clicked, this, &TfrmOneAppInfo::btnManagerClick);
    connect(btnManager, &QPushButton::clicked, this, &TfrmOneAppInfo::btnManagerClick);
    connect(btnMoreDescription, &QPushButton::clicked, this, &TfrmOneAppInfo::btnMoreDescriptionClick);
    FormCreate();
}

TfrmOneAppInfo::~TfrmOneAppInfo() = default;

void TfrmOneAppInfo::BuildHeader(QWidget *header)
{
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(14);
    sffiAppIcon = new QToolButton(header);
    sffiAppIcon->setObjectName(QStringLiteral("sffiAppIcon"));
    sffiAppIcon->setProperty("class", QStringLiteral("flat"));
    sffiAppIcon->setFixedSize(kIconSize, kIconSize);
    sffiAppIcon->setIconSize(QSize(kIconSize - 6, kIconSize - 6));
    // A picture from the shared icon list stands in until Init shows the skill's own picture.
    SetPicture(KMCommonSkinMaterialDataModule().imgKovamindIconList.Picture(4));
    h->addWidget(sffiAppIcon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    sflAppName = PlainLabel(QStringLiteral("技能名稱"), header, QStringLiteral("sflAppName"));
    sflAppName->setWordWrap(true);
    sflAppShorDescription =
        PlainLabel(QStringLiteral("簡短說明"), header, QStringLiteral("sflAppShorDescription"));
    sflAppShorDescription->setWordWrap(true);
    texts->addWidget(sflAppName);
    texts->addWidget(sflAppShorDescription);
    texts->addStretch(1);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(8);
    imgFileUpload = new QToolButton(header);
    imgFileUpload->setObjectName(QStringLiteral("imgFileUpload"));
    imgFileUpload->setProperty("class", QStringLiteral("flat"));
    imgFileUpload->setToolTip(QStringLiteral("檔案上傳"));
    imgFileUpload->setIcon(QIcon(QStringLiteral(":/skills/pictures/upload.svg")));
    imgFileUpload->setIconSize(QSize(22, 22));
    imgFileUpload->setCursor(Qt::PointingHandCursor);
    tools->addWidget(imgFileUpload);
    tools->addStretch(1);

    sfpViewChange = new QWidget(header);
    sfpViewChange->setObjectName(QStringLiteral("sfpViewChange"));
    auto *switchLayout = new QHBoxLayout(sfpViewChange);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(0);
    btnInfo = new QPushButton(QStringLiteral("資訊"), sfpViewChange);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnManager = new QPushButton(QStringLiteral("管理"), sfpViewChange);
    btnManager->setObjectName(QStringLiteral("btnManager"));
    // The group is exclusive, so clicking the checked button leaves it checked and exactly one of
    // the two is always checked.
    FViewGroup = new QButtonGroup(this);
    for (QPushButton *b : {btnInfo, btnManager}) {
        b->setCheckable(true);
        b->setProperty("class", QStringLiteral("segment"));
        b->setCursor(Qt::PointingHandCursor);
        FViewGroup->addButton(b);
        switchLayout->addWidget(b);
    }
    // Rounding only the outer corners makes the two buttons look like one segmented control.
    btnInfo->setStyleSheet(QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;"));
    btnManager->setStyleSheet(
        QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;"));
    FViewGroup->setExclusive(true);
    btnInfo->setChecked(true);
    tools->addWidget(sfpViewChange);
    texts->addLayout(tools);
    h->addLayout(texts, 1);
}

void TfrmOneAppInfo::BuildDescriptionPage()
{
    tsDescription = new QWidget(pcAppInfo);
    tsDescription->setObjectName(QStringLiteral("tsDescription"));
    auto *v = new QVBoxLayout(tsDescription);
    v->setContentsMargins(18, 16, 18, 14);
    v->setSpacing(12);
    auto *scroll = new QScrollArea(tsDescription);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label is created without a parent because setWidget hands its ownership to the scroll
    // area.
    sflFullDescription =
        PlainLabel(QStringLiteral("完整說明"), nullptr, QStringLiteral("sflFullDescription"));
    sflFullDescription->setWordWrap(true);
    sflFullDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sflFullDescription->setStyleSheet(
        QStringLiteral("color: #3b444c; font-size: 11pt; background: transparent;"));
    scroll->setWidget(sflFullDescription);
    // With the viewport not painting its own background, the transparent label shows the page
    // background.
    scroll->viewport()->setAutoFillBackground(false);
    AddHomeEndKeys(scroll);
    v->addWidget(scroll, 1);

    btnSubscribe = new QPushButton(QStringLiteral("訂閱/取消訂閱"), tsDescription);
    btnSubscribe->setObjectName(QStringLiteral("btnSubscribe"));
    btnSubscribe->setProperty("class", QStringLiteral("primary"));
    btnSubscribe->setCursor(Qt::PointingHandCursor);
    btnSubscribe->setMinimumHeight(36);
    v->addWidget(btnSubscribe);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    sflLastUpdateTime =
        PlainLabel(QStringLiteral("更新時間\r\n"), tsDescription, QStringLiteral("sflLastUpdateTime"));
    sflVersion = PlainLabel(QStringLiteral("版本\r\n"), tsDescription, QStringLiteral("sflVersion"));
    for (QLabel *l : {sflLastUpdateTime, sflVersion})
        l->setProperty("class", QStringLiteral("meta"));
    // The version label gets no click signal of its own; eventFilter turns its double-click into
    // sflVersionDblClick.
    sflVersion->installEventFilter(this);
    bottom->addWidget(sflLastUpdateTime);
    bottom->addWidget(sflVersion);
    bottom->addStretch(1);
    btnMoreDescription = new QPushButton(QStringLiteral("更多說明"), tsDescription);
    btnMoreDescription->setObjectName(QStringLiteral("btnMoreDescription"));
    btnMoreDescription->setProperty("class", QStringLiteral("secondary"));
    btnMoreDescription->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(btnMoreDescription);
    v->addLayout(bottom);
    pcAppInfo->addWidget(tsDescription);
}

void TfrmOneAppInfo::BuildManagerPage()
{
    tsManager = new QScrollArea(pcAppInfo);
    tsManager->setObjectName(QStringLiteral("tsManager"));
    tsManager->setWidgetResizable(true);
    tsManager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Parentless for the same reason as the description label: tsManager takes it over in
    // setWidget.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sbManagerContent"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(18, 12, 18, 16);
    v->setSpacing(4);
    // Each call adds spacing, a caption and the control, so the order of the calls below is the
    // order on the page.
    auto row = [&](const QString &caption, QWidget *control) {
        auto *label = PlainLabel(caption, content);
        label->setProperty("class", QStringLiteral("caption"));
        v->addSpacing(6);
        v->addWidget(label);
        v->addWidget(control);
    };
    auto edit = [&](const QString &name) {
        auto *e = new QLineEdit(content);
        e->setObjectName(name);
        return e;
    };
    edShortDescription = edit(QStringLiteral("edShortDescription"));
    row(QStringLiteral("簡短說明"), edShortDescription);
    memFullDescriptionDetail = new QPlainTextEdit(content);
    memFullDescriptionDetail->setObjectName(QStringLiteral("memFullDescriptionDetail"));
    memFullDescriptionDetail->setFixedHeight(90);
    row(QStringLiteral("完整說明"), memFullDescriptionDetail);
    // The combo index is stored as the AppType text, through IndexFromText and QString::number.
    // Reordering these items changes the meaning of values already stored.
    cbAppType = Combo(content, QStringLiteral("cbAppType"),
                      {QStringLiteral("一般通用知識"), QStringLiteral("企業通用知識(固定)"),
                       QStringLiteral("企業私有知識(可訓練)"), QStringLiteral("尚未發行")});
    row(QStringLiteral("應用類型"), cbAppType);
    // The index is stored as the ApiUseType text, so the seven items keep their positions 0 to 6.
    cbApiType =
        Combo(content, QStringLiteral("cbApiType"),
              {QStringLiteral("不呼叫服務"), QStringLiteral("呼叫Filora服務(Get方式)"),
               QStringLiteral("呼叫Filora服務(Post方式)"), QStringLiteral("呼叫地端專屬服務(Get方式)"),
               QStringLiteral("呼叫地端專屬服務(Post方式)"), QStringLiteral("呼叫雲端共用服務(Get方式)"),
               QStringLiteral("呼叫雲端共用服務(Post方式)")});
    row(QStringLiteral("API呼叫方式"), cbApiType);
    edFiloraURL = edit(QStringLiteral("edFiloraURL"));
    row(QStringLiteral("Filora服務位置"), edFiloraURL);
    edToken = edit(QStringLiteral("edToken"));
    row(QStringLiteral("Token"), edToken);
    edTavMiddlewareAuthApp = edit(QStringLiteral("edTavMiddlewareAuthApp"));
    row(QStringLiteral("TavMiddlewareAuthApp"), edTavMiddlewareAuthApp);
    // These four positions map to the stored values 1, 2, 3 and 5 through RootDirectoryIndex and
    // RootDirectoryValue, so adding or moving an item means changing both functions.
    cbRootDirectory = Combo(content, QStringLiteral("cbRootDirectory"),
                            {QStringLiteral("1.企業區 "), QStringLiteral("2.個人區"),
                             QStringLiteral("3.ChatAll"), QStringLiteral("5.知識庫")});
    row(QStringLiteral("RootDirectory"), cbRootDirectory);
    edOneDirectory = edit(QStringLiteral("edOneDirectory"));
    row(QStringLiteral("OneDirectory"), edOneDirectory);
    edTwoDirectory = edit(QStringLiteral("edTwoDirectory"));
    row(QStringLiteral("TwoDirectory"), edTwoDirectory);
    edThreeDirectory = edit(QStringLiteral("edThreeDirectory"));
    row(QStringLiteral("ThreeDirectory"), edThreeDirectory);
    edFileNo = edit(QStringLiteral("edFileNo"));
    row(QStringLiteral("FileNo"), edFileNo);
    edAppURL = edit(QStringLiteral("edAppURL"));
    row(QStringLiteral("雲/地端服務位置"), edAppURL);
    // The index is stored directly in Enterprise: 0 for the first item and 1 for the second.
    cbEnterprise =
        Combo(content, QStringLiteral("cbEnterprise"), {QStringLiteral("不要"), QStringLiteral("要")});
    row(QStringLiteral("參考知識庫"), cbEnterprise);
    edEntryID = edit(QStringLiteral("edEntryID"));
    row(QStringLiteral("指定知識庫"), edEntryID);
    edHelpURL = edit(QStringLiteral("edHelpURL"));
    row(QStringLiteral("說明檔位置"), edHelpURL);
    edManagerURL = edit(QStringLiteral("edManagerURL"));
    row(QStringLiteral("後台管理位置"), edManagerURL);
    v->addSpacing(14);
    sfbSaveData = new QPushButton(QStringLiteral("儲存"), content);
    sfbSaveData->setObjectName(QStringLiteral("sfbSaveData"));
    sfbSaveData->setProperty("class", QStringLiteral("primary"));
    sfbSaveData->setCursor(Qt::PointingHandCursor);
    sfbSaveData->setMinimumHeight(36);
    // Enter in a field of the management view saves, as in any form.
    sfbSaveData->setDefault(true);
    v->addWidget(sfbSaveData);
    tsManager->setWidget(content);
    pcAppInfo->addWidget(tsManager);
    // The wheel never changes a combo box: it scrolls the page instead.
    for (QComboBox *combo : {cbAppType, cbApiType, cbRootDirectory, cbEnterprise})
        combo->installEventFilter(this);
}

// Sets the state before Init: the description page is current, and the view switch and upload
// picture stay hidden until OneAppView says otherwise.
void TfrmOneAppInfo::FormCreate()
{
    pcAppInfo->setCurrentWidget(tsDescription);
    sfpViewChange->setVisible(false);
    imgFileUpload->setVisible(false);
    tsManager->verticalScrollBar()->setValue(0);
}

// A null pixmap is ignored, so a picture that cannot be decoded keeps the one already shown.
// Scaling to icon size times the pixel ratio keeps it sharp; at ratio 2 the 85-pixel icon gets a
// 170 by 170 picture.
void TfrmOneAppInfo::SetPicture(const QPixmap &picture)
{
    if (picture.isNull())
        return;
    sffiAppIcon->setIcon(QIcon(picture.scaled(sffiAppIcon->iconSize() * devicePixelRatio(),
                                              Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The tooltip shows the whole value when the field is too narrow. Cursor position 0 keeps the
// start of a long address in view instead of its end.
void TfrmOneAppInfo::SetEdit(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setToolTip(PlainToolTip(text));
    edit->setCursorPosition(0);
}

// The id and store type are kept for the later subscribe and save calls. Visibility and the
// subscribe button are set even for an unknown id. Everything after the found check runs only for
// a known skill, and the management combos only for a cloud assistant.
void TfrmOneAppInfo::Init(const QString &xID, const QString &xAppStoreType, const QString &xSubcribed)
{
    FAPPID = xID;
    FAppStoreType = xAppStoreType;
    const TOneAppView v = OneAppView(FData, xID, xAppStoreType, xSubcribed);
    sfpViewChange->setVisible(v.showViewSwitch);
    imgFileUpload->setVisible(v.showUpload);
    btnSubscribe->setText(v.subscribeCaption);
    // The tag property carries the subscription state that btnSubscribeClick sends on the next
    // click.
    btnSubscribe->setProperty("tag", v.subscribeTag);
    if (!v.found)
        return;
    sffiAppIcon->setToolTip(PlainToolTip(v.iconTip));
    // The icon upload sends this property as the skill id.
    sffiAppIcon->setProperty("skillId", v.iconTip);
    sflAppName->setText(v.name);
    sflAppShorDescription->setText(v.shortDescription);
    edShortDescription->setText(v.shortDescription);
    sflFullDescription->setText(v.fullDescription);
    memFullDescriptionDetail->setPlainText(v.fullDescription);
    btnMoreDescription->setToolTip(PlainToolTip(v.helpURL));
    // btnMoreDescriptionClick reads the address from this property rather than from edHelpURL.
    btnMoreDescription->setProperty("helpURL", v.helpURL);
    btnMoreDescription->setEnabled(!v.helpURL.trimmed().isEmpty());
    // The skill's own picture replaces the default once it is decoded off the UI thread.
    SetPicture(KMCommonSkinMaterialDataModule().imgKovamindIconList.Picture(4));
    ShowServicePicture(v.iconBase64, sffiAppIcon->iconSize() * devicePixelRatio(), sffiAppIcon,
                       [this](const QPixmap &picture) { SetPicture(picture); });
    SetEdit(edToken, v.token);
    SetEdit(edTavMiddlewareAuthApp, v.authApp);
    SetEdit(edFiloraURL, v.url);
    SetEdit(edAppURL, v.appURL);
    sflVersion->setText(v.version);
    sflLastUpdateTime->setText(v.lastUpdateTime);
    // A classification stops here, so its management fields keep their design defaults.
    if (!v.cloud)
        return;
    cbAppType->setCurrentIndex(v.appTypeIndex);
    cbApiType->setCurrentIndex(v.apiTypeIndex);
    SetEdit(edHelpURL, v.helpURL);
    SetEdit(edManagerURL, v.managerURL);
    cbRootDirectory->setCurrentIndex(v.rootDirectoryIndex);
    edOneDirectory->setText(v.oneDirectory);
    edTwoDirectory->setText(v.twoDirectory);
    edThreeDirectory->setText(v.threeDirectory);
    edFileNo->setText(v.fileNo);
    cbEnterprise->setCurrentIndex(v.enterpriseIndex);
    edEntryID->setText(v.entryID);
}

// The current tag is sent, and the caption and tag are taken from the returned state, so each
// click toggles from the latest state. An unknown skill leaves the button unchanged.
void TfrmOneAppInfo::btnSubscribeClick()
{
    const TSubscriptionChange change =
        ToggleSubscription(FData, FAPPID, FAppStoreType, btnSubscribe->property("tag").toInt());
    if (!change.found)
        return;
    btnSubscribe->setText(SubscribeCaption(change.state));
    btnSubscribe->setProperty("tag", change.state);
}

// currentIndex is -1 for a combo without a selection, which ApplyOneAppEdits treats as keeping the
// stored value.
TOneAppEdits TfrmOneAppInfo::CurrentEdits() const
{
    TOneAppEdits e;
    e.shortDescription = edShortDescription->text();
    e.fullDescription = memFullDescriptionDetail->toPlainText();
    e.appTypeIndex = cbAppType->currentIndex();
    e.apiTypeIndex = cbApiType->currentIndex();
    e.token = edToken->text();
    e.authApp = edTavMiddlewareAuthApp->text();
    e.url = edFiloraURL->text();
    e.appURL = edAppURL->text();
    e.helpURL = edHelpURL->text();
    e.managerURL = edManagerURL->text();
    e.rootDirectoryIndex = cbRootDirectory->currentIndex();
    e.oneDirectory = edOneDirectory->text();
    e.twoDirectory = edTwoDirectory->text();
    e.threeDirectory = edThreeDirectory->text();
    e.fileNo = edFileNo->text();
    e.enterpriseIndex = cbEnterprise->currentIndex();
    e.entryID = edEntryID->text();
    return e;
}

// Every call raises the counter. The save and icon buttons stay disabled until the matching
// EndCall brings it back to zero.
void TfrmOneAppInfo::BeginCall(const QString &hint)
{
    ++FBusy;
    sfbSaveData->setEnabled(false);
    sffiAppIcon->setEnabled(false);
    ShowWaitingOverlay(this, hint, kCallTimeOut);
}

// The overlay is hidden on every end. Clamping at zero keeps an extra EndCall from leaving a
// negative count that would block re-enabling after the next call.
void TfrmOneAppInfo::EndCall()
{
    HideWaitingOverlay();
    if (--FBusy <= 0) {
        FBusy = 0;
        sfbSaveData->setEnabled(true);
        sffiAppIcon->setEnabled(true);
    }
}

// Does nothing when the entry is missing, when there are no process values, or while a call is
// pending. The edits reach the local entry and the labels before the platform answers, so they
// stay even when the save fails.
void TfrmOneAppInfo::sfbSaveDataClick()
{
    TAppStore *app = FindAppStore(FData, FAPPID);
    if (!app || !FData.Values || FBusy > 0)
        return;
    ApplyOneAppEdits(*app, CurrentEdits(), QDateTime::currentDateTime());
    // The assistant list shows the short description: it is built again when the window closes.
    FData.AssistantListChanged = true;
    sflAppShorDescription->setText(app->ShortDescription);
    sflFullDescription->setText(app->FullDescription);
    sflLastUpdateTime->setText(LastUpdateLabelText(app->LastUpdateTime));
    btnMoreDescription->setToolTip(PlainToolTip(app->HelpURL));
    btnMoreDescription->setProperty("helpURL", app->HelpURL);
    btnMoreDescription->setEnabled(!app->HelpURL.trimmed().isEmpty());

    // The entry, the process values and the result holder are copied into the lambdas. The execute
    // step therefore never reads FData or the widgets, and the end step reads the result the
    // execute step wrote.
    const TAppStore sent = *app;
    const TProcessValues values = *FData.Values;
    auto result = std::make_shared<TPlatformResult>();
    BeginCall(QStringLiteral("資料更新中..."));
    FTask->OnExecute = [sent, values, result](TTimerTask &) { *result = UpdateOneAppData(values, sent); };
    FTask->OnExecuteEnd = [this, result](TTimerTask &task) {
        EndCall();
        TPlatformResult r = *result;
        // A failed task's error text overrides the result's own error, so SaveOutcome reports it
        // in its error case.
        if (task.TaskFailed)
            r.error = task.TaskErrorText;
        Hooks.ShowSaveOutcome(this, SaveOutcome(r));
    };
    FTask->StartTask(0, QStringLiteral("UpdateOneAppData"));
}

// Works only on the management page of a window whose view switch is shown, and only while no call
// is pending. A cancelled picker or an unreadable file leaves the picture and the entry untouched.
void TfrmOneAppInfo::sffiAppIconClick()
{
    if (!btnManager->isChecked() || !sfpViewChange->isVisible() || FBusy > 0 || !FData.Values)
        return;
    TAppStore *app = FindAppStore(FData, FAPPID);
    if (!app)
        return;
    const QString path = Hooks.PickPictureFile(this);
    if (path.isEmpty())
        return;
    const TPictureFile picture = ReadPictureFile(path);
    // The hint from ReadPictureFile explains the refusal, and nothing is changed.
    if (!picture.ok) {
        ShowHintOnParent(this, picture.hint, 100);
        return;
    }
    // The picture changes here at once, whatever the server says.
    QPixmap shown;
    shown.loadFromData(picture.bytes);
    ForgetServicePicture(sffiAppIcon);
    SetPicture(shown);
    app->Icon = picture.base64;
    FData.AssistantListChanged = true; // the assistant list shows the picture too

    // The id comes from the property Init set when the skill was found.
    const QString id = sffiAppIcon->property("skillId").toString();
    const TProcessValues values = *FData.Values;
    auto result = std::make_shared<TPlatformResult>();
    BeginCall(QStringLiteral("圖片上傳中..."));
    FTask->OnExecute = [id, values, result, data = picture.base64](TTimerTask &) {
        *result = UpdateIconData(values, id, QString(), data);
    };
    FTask->OnExecuteEnd = [this, result](TTimerTask &task) {
        EndCall();
        // Success shows nothing. A refusal only shows a hint, and the new picture and the changed
        // entry stay in place.
        if (task.TaskFailed || !result->success)
            ShowHintOnParent(this, PictureRefusedHint(task.TaskFailed, task.TaskErrorText, *result), 100);
    };
    FTask->StartTask(0, QStringLiteral("UpdateIconData"));
}

// The context takes the service address, token and authorisation value as they stand in the edits,
// including changes that have not been saved.
bool TfrmOneAppInfo::OpenFileUpload()
{
    // The picker uploads into this classification with the service values shown on this page; it
    // shows "目前找不到可上傳的附件資料" itself when there is nothing to pick from.
    const TFileUploadContext context{
        edAppURL->text(), edToken->text(),         edTavMiddlewareAuthApp->text(), FOneAPPAppID,
        FOneAPPBaseNo,    FOneAPPClassificationNo, FOneAPPClassificationName,      FOneAPPTavKaiApiKey};
    return kovamind::OpenFileUpload(this, context);
}

// The picture stays disabled while the upload window is open, so a second click cannot start
// another one.
void TfrmOneAppInfo::imgFileUploadClick()
{
    imgFileUpload->setEnabled(false);
    OpenFileUpload();
    imgFileUpload->setEnabled(true);
}

void TfrmOneAppInfo::btnManagerClick()
{
    // The cast gives both operands of the conditional the same type, because the two pages have
    // different widget classes.
    pcAppInfo->setCurrentWidget(btnManager->isChecked() ? static_cast<QWidget *>(tsManager) : tsDescription);
}

// An empty address does nothing. An address that is not http or https with a host shows a hint
// instead of opening.
void TfrmOneAppInfo::btnMoreDescriptionClick()
{
    const QString address = btnMoreDescription->property("helpURL").toString().trimmed();
    if (address.isEmpty())
        return;
    if (!IsWebAddress(address)) {
        ShowHintOnParent(this, QStringLiteral("說明檔位置不是網頁位址，無法開啟"), 100);
        return;
    }
    Hooks.OpenUrl(QUrl(address));
}

// Changes ERPUserID in the shared process values, so it affects every later call that copies those
// values, not only this window.
void TfrmOneAppInfo::sflVersionDblClick()
{
    const QString account = TestERPUserID();
    if (account.isEmpty() || !FData.Values)
        return;
    FData.Values->ERPUserID = account;
    ShowHintOnParent(this, QStringLiteral("已切換為測試用ERP帳號 ") + account, 100);
}

bool TfrmOneAppInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true after forwarding keeps the combo from changing its value; the page scrolls
    // instead.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(watched)) {
        QCoreApplication::sendEvent(tsManager->verticalScrollBar(), event);
        return true;
    }
    if (watched == sflVersion && event->type() == QEvent::MouseButtonDblClick) {
        sflVersionDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Ignoring the close while FBusy is above zero keeps the window alive until OnExecuteEnd has run
// in it.
void TfrmOneAppInfo::closeEvent(QCloseEvent *event)
{
    if (FBusy > 0) {
        // The save's answer comes back to this window: it stays until then, and says so.
        ShowHintOnParent(this, BusyCloseHint(), 100);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches reject without a close event, so the busy check is repeated here.
void TfrmOneAppInfo::reject()
{
    if (FBusy > 0) {
        ShowHintOnParent(this, BusyCloseHint(), 100);
        return;
    }
    QDialog::reject();
}

} // namespace kovamind
