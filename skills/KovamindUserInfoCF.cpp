/*
 * Builds the profile dialog, fills it from the shared user record in Init, and sends changes to
 * the platform server through a reused timer task. Saving and changing the picture both go through
 * BeginCall and EndCall, whose counter FBusy disables the buttons, shows a waiting overlay and
 * blocks closing until the task's end handler runs. The shared record is changed before each send,
 * so the edits stay in FData even when the server refuses them. Init must run after construction;
 * the save and picture handlers return early without a user record or process values.
 */
#include "skills/KovamindUserInfoCF.h"
#include "ui/ServicePicture.h"

#include "core/TimerTaskEvent.h"
#include "skills/PictureFile.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/WaitingFrame.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

namespace kovamind {
namespace {

// Given to the waiting overlay as its time-out by BeginCall, the only place this window shows one.
constexpr int kCallTimeOut = 60000;

QLabel *PlainLabel(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so a value from the record, such as the e-mail, is shown literally and never
    // read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

} // namespace

TfrmUserInfo::TfrmUserInfo(TSkillsData &data, QWidget *parent) : QDialog(parent), FData(data)
{
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QStringLiteral("個人資料"));
    setFixedSize(300, 429);
    // Placement uses the size set just above, so setFixedSize has to come first.
    PlaceWindowOnScreen(this, size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setStyleSheet(SkillWindowStyleSheet());
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 14);
    v->setSpacing(8);

    sffiSelfIcon = new QToolButton(this);
    sffiSelfIcon->setObjectName(QStringLiteral("sffiSelfIcon"));
    sffiSelfIcon->setProperty("class", QStringLiteral("flat"));
    sffiSelfIcon->setFixedSize(84, 100);
    sffiSelfIcon->setIconSize(QSize(80, 80));
    sffiSelfIcon->setToolTip(QStringLiteral("更換圖片"));
    sffiSelfIcon->setCursor(Qt::PointingHandCursor);
    // A stock picture from the skin's icon list stays until Init's request for the user's own
    // picture delivers one.
    SetPicture(KMCommonSkinMaterialDataModule().imgKovamindIconList.Picture(1));
    v->addWidget(sffiSelfIcon, 0, Qt::AlignHCenter);

    auto *title = new QHBoxLayout;
    auto *caption = PlainLabel(QStringLiteral("個人資料"), this, QStringLiteral("sflTitle"));
    title->addWidget(caption);
    title->addStretch(1);
    sfbSaveData = new QPushButton(QStringLiteral("儲存"), this);
    sfbSaveData->setObjectName(QStringLiteral("sfbSaveData"));
    sfbSaveData->setProperty("class", QStringLiteral("primary"));
    sfbSaveData->setCursor(Qt::PointingHandCursor);
    // Enter in a field saves, as in any form (no other button is pressed by Enter in a field).
    sfbSaveData->setDefault(true);
    title->addWidget(sfbSaveData);
    v->addLayout(title);

    sflEMail = PlainLabel(QString(), this, QStringLiteral("sflEMail"));
    sflEMail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(sflEMail);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setPlaceholderText(QStringLiteral("姓名"));
    v->addWidget(edName);
    auto *password = new QHBoxLayout;
    password->setSpacing(6);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setPlaceholderText(QStringLiteral("密碼 (保持空白表不改密碼)"));
    password->addWidget(edPassword, 1);
    btnPasswordShow = new QPushButton(QStringLiteral("顯示"), this);
    btnPasswordShow->setObjectName(QStringLiteral("btnPasswordShow"));
    btnPasswordShow->setCheckable(true);
    btnPasswordShow->setProperty("class", QStringLiteral("segment"));
    btnPasswordShow->setStyleSheet(QStringLiteral("border-radius: 6px;"));
    btnPasswordShow->setToolTip(QStringLiteral("顯示密碼"));
    password->addWidget(btnPasswordShow);
    v->addLayout(password);
    edPhone = new QLineEdit(this);
    edPhone->setObjectName(QStringLiteral("edPhone"));
    edPhone->setPlaceholderText(QStringLiteral("電話"));
    v->addWidget(edPhone);

    v->addSpacing(6);
    auto *other = PlainLabel(QStringLiteral("其它資料"), this, QStringLiteral("sflOtherTitle"));
    other->setProperty("class", QStringLiteral("section"));
    v->addWidget(other);
    sfcbSuperUser = new QCheckBox(QStringLiteral("管理者"), this);
    sfcbSuperUser->setObjectName(QStringLiteral("sfcbSuperUser"));
    // Display only: clicks and keys do not change it.
    sfcbSuperUser->setAttribute(Qt::WA_TransparentForMouseEvents);
    sfcbSuperUser->setFocusPolicy(Qt::NoFocus);
    v->addWidget(sfcbSuperUser);
    // The machine identity (a 36-character id, "=", the processor's 16 characters) is wider than
    // the window and has long runs without a place to break: it is broken anywhere, shown whole,
    // and selected and copied exactly as it is, for support.
    lblMacAddress = new QPlainTextEdit(this);
    lblMacAddress->setObjectName(QStringLiteral("lblMacAddress"));
    lblMacAddress->setReadOnly(true);
    lblMacAddress->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblMacAddress->setFrameShape(QFrame::NoFrame);
    lblMacAddress->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lblMacAddress->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblMacAddress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblMacAddress->document()->setDocumentMargin(0);
    lblMacAddress->setStyleSheet(
        QStringLiteral("QPlainTextEdit{border:none;background:transparent;padding:0;color:#7b838b;}"));
    // Exactly three text lines plus 4 pixels: both scroll bars are off, so the wrapped identity
    // has to fit in this height as it is.
    lblMacAddress->setFixedHeight(3 * lblMacAddress->fontMetrics().lineSpacing() + 4);
    v->addWidget(lblMacAddress);
    v->addStretch(1);

    // One task object serves both calls: its OnExecute and OnExecuteEnd are replaced before each
    // StartTask, and the FBusy checks keep a second call from starting while one runs.
    FTask = new TTimerTaskEvent(this);
    connect(sfbSaveData, &QPushButton::clicked, this, &TfrmUserInfo::sfbSaveDataClick);
    connect(sffiSelfIcon, &QToolButton::clicked, this, &TfrmUserInfo::sffiSelfIconClick);
    // Connected to toggled, so the echo mode follows the checked state whichever way that state
    // changes.
    connect(btnPasswordShow, &QPushButton::toggled, this, &TfrmUserInfo::btnPasswordShowClick);
}

TfrmUserInfo::~TfrmUserInfo() = default;

void TfrmUserInfo::SetPicture(const QPixmap &picture)
{
    // A null pixmap, such as a failed decode, keeps the current icon instead of blanking the
    // button.
    if (picture.isNull())
        return;
    sffiSelfIcon->setIcon(QIcon(KMCommonSkinMaterialDataModule().imgRoundHeadMaterial.RoundPicture(
        picture, sffiSelfIcon->iconSize())));
}

void TfrmUserInfo::Init()
{
    // With no record object at all, the fields keep their empty state and every button stays
    // enabled.
    if (!FData.UserInfo)
        return;
    const TUserInfo &user = *FData.UserInfo;
    // Without the user's record (the start could not get it) there is nothing to show, and saving
    // would send empty values for the account: the window says why and changes nothing.
    const bool haveRecord = !user.EMail.isEmpty();
    sflEMail->setText(haveRecord ? user.EMail
                                 : QStringLiteral("取不到使用者資料，請檢查網路是否通暢後重新啟動程式"));
    // The picture button is disabled too, since a picture sent without a record would go out with
    // an empty e-mail.
    for (QWidget *part : std::initializer_list<QWidget *>{edName, edPassword, btnPasswordShow, edPhone,
                                                          sfbSaveData, sffiSelfIcon})
        part->setEnabled(haveRecord);
    // Without process values the identity box is left empty.
    lblMacAddress->setPlainText(FData.Values ? FData.Values->MachineIdentity : QString());
    edName->setText(user.Name);
    // Never prefilled: an empty field means keep the stored password, so a digest is only sent
    // after the user types a new one.
    edPassword->clear();
    edPhone->setText(user.Phone);
    // Only the value 1 ticks the box; any other value leaves it clear.
    sfcbSuperUser->setChecked(user.SuperUser == 1);
    // Asks for the picture at physical pixels, e.g. an 80×80 icon at a ratio of 2 asks for
    // 160×160; the picture arrives through the callback, which hands it to SetPicture.
    ShowServicePicture(user.Icon, sffiSelfIcon->iconSize() * devicePixelRatio(), sffiSelfIcon,
                       [this](const QPixmap &picture) { SetPicture(picture); });
}

void TfrmUserInfo::btnPasswordShowClick()
{
    edPassword->setEchoMode(btnPasswordShow->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmUserInfo::BeginCall(const QString &hint)
{
    // A counter rather than a flag, so every BeginCall needs its own EndCall before the buttons
    // come back.
    ++FBusy;
    sfbSaveData->setEnabled(false);
    sffiSelfIcon->setEnabled(false);
    ShowWaitingOverlay(this, hint, kCallTimeOut);
}

void TfrmUserInfo::EndCall()
{
    HideWaitingOverlay();
    // Clamped at zero so an unmatched EndCall cannot push the count negative; the buttons return
    // only when the last running call has ended.
    if (--FBusy <= 0) {
        FBusy = 0;
        sfbSaveData->setEnabled(true);
        sffiSelfIcon->setEnabled(true);
    }
}

void TfrmUserInfo::sfbSaveDataClick()
{
    // A running call refuses a second save; without a record or process values there is nothing to
    // send.
    if (!FData.UserInfo || !FData.Values || FBusy > 0)
        return;
    QString digest;
    QString error;
    // A password with a character outside ASCII is refused before the record changes, and focus
    // returns to the field so it can be retyped.
    if (!ProfilePasswordDigest(edPassword->text(), digest, error)) {
        ShowHintOnParent(this, error, 100);
        edPassword->setFocus();
        return;
    }
    // The shared record takes the edits before the send and keeps them even when the server
    // refuses.
    ApplyProfileEdits(*FData.UserInfo, edName->text(), digest, edPhone->text());
    // Copies for the task: OnExecute captures these and the result holder, never this or FData, so
    // it reads nothing the window owns.
    const TUserInfo sent = *FData.UserInfo;
    const TProcessValues values = *FData.Values;
    // Shared by both handlers: OnExecute fills it, and OnExecuteEnd reads it once the task has
    // finished.
    auto result = std::make_shared<TPlatformResult>();
    // Marked busy before StartTask, so the window is already locked when the task begins and
    // cannot be closed before the end handler's EndCall.
    BeginCall(QStringLiteral("資料更新中..."));
    FTask->OnExecute = [sent, values, result](TTimerTask &) { *result = UpdateUserInfoData(values, sent); };
    FTask->OnExecuteEnd = [this, result](TTimerTask &task) {
        EndCall();
        TPlatformResult r = *result;
        // A failed task replaces the server's error with the task's own error text, so the outcome
        // shows why the call itself failed.
        if (task.TaskFailed)
            r.error = task.TaskErrorText;
        Hooks.ShowSaveOutcome(this, SaveOutcome(r));
    };
    FTask->StartTask(0, QStringLiteral("UpdateUserInfoData"));
}

void TfrmUserInfo::sffiSelfIconClick()
{
    if (!FData.UserInfo || !FData.Values || FBusy > 0)
        return;
    const QString path = Hooks.PickPictureFile(this);
    if (path.isEmpty())
        return;
    const TPictureFile picture = ReadPictureFile(path);
    if (!picture.ok) {
        ShowHintOnParent(this, picture.hint, 100);
        return;
    }
    // The picture changes here at once, whatever the server says.
    QPixmap shown;
    // These bytes already passed the test decode in ReadPictureFile, so the picture shown is the
    // one being sent.
    shown.loadFromData(picture.bytes);
    ForgetServicePicture(sffiSelfIcon);
    SetPicture(shown);
    // The record keeps the MIME Base64 text, the same text the task sends.
    FData.UserInfo->Icon = picture.base64;

    const QString email = FData.UserInfo->EMail;
    const TProcessValues values = *FData.Values;
    auto result = std::make_shared<TPlatformResult>();
    BeginCall(QStringLiteral("圖片上傳中..."));
    FTask->OnExecute = [email, values, result, data = picture.base64](TTimerTask &) {
        *result = UpdateIconData(values, QString(), email, data);
    };
    FTask->OnExecuteEnd = [this, result](TTimerTask &task) {
        EndCall();
        // Only a failure or a refusal is reported; on success nothing is shown, since the new
        // picture is already on the button.
        if (task.TaskFailed || !result->success)
            ShowHintOnParent(this, PictureRefusedHint(task.TaskFailed, task.TaskErrorText, *result), 100);
    };
    FTask->StartTask(0, QStringLiteral("UpdateIconData"));
}

void TfrmUserInfo::closeEvent(QCloseEvent *event)
{
    if (FBusy > 0) {
        // The save's answer comes back to this window: it stays until then, and says so.
        ShowHintOnParent(this, BusyCloseHint(), 100);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape ends here as well as the close button; while a call runs, the dialog stays open with the
// same hint as closeEvent.
void TfrmUserInfo::reject()
{
    if (FBusy > 0) {
        ShowHintOnParent(this, BusyCloseHint(), 100);
        return;
    }
    QDialog::reject();
}

} // namespace kovamind
