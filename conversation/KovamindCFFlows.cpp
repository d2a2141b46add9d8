// The main window's flows: start, sign-in, the enabling task, asking and answering.
#include "conversation/AssistantListView.h"
#include "conversation/BubbleActionsWiring.h"
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgRules.h"
#include "core/Defaults.h"
#include "core/FileVersion.h"
#include "core/Settings.h"
#include "core/TimerTaskEvent.h"
#include "services/AnswerServices.h"
#include "services/ERPAccess.h"
#include "services/ERPAttachmentRights.h"
#include "services/KnowledgeService.h"
#include "ui/DesktopOpen.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"
#include "ui/ServicePicture.h"
#include "ui/WaitingFrame.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace kovamind {
namespace {

// The marker that SignInEnded appends to the sign-in checkbox's text after a successful form
// sign-in.
const QString kVerified = QStringLiteral(" <已驗證>");

// The rights check of ERP attachment references, with the ERP layer of this machine. Any thread
// but the UI thread: it works on its own component and a copy of the process values.
TERPRightsResult CheckRightsWithERP(const QString &sources, const TProcessValues &values)
{
    // Only the ERP user id of the copied values reaches the check.
    return CheckERPAttachmentRightsOnMachine(sources, values.ERPUserID);
}

} // namespace

void TfrmKovamind::RefreshSharedValues()
{
    // Copies a snapshot of the process values into the shared values object. The flows below call
    // it after each step that changes the process values or applies loaded data.
    FSharedValues->Refresh(ProcessValues());
}

QString TfrmKovamind::ShowHints(const QStringList &hints)
{
    // CombinedHint merges the list into one text, so one hint is shown rather than several that
    // would replace each other.
    const QString hint = CombinedHint(hints);
    // An empty combined text shows nothing, but the empty string is still returned, so callers can
    // tell that no hint was shown.
    if (!hint.isEmpty())
        ShowHintOnMainForm(this, hint, 100);
    return hint;
}

void TfrmKovamind::FormCreate()
{
    // Held by reference: the ERP detection below writes into the process-wide values before
    // RefreshSharedValues copies them.
    TProcessValues &values = ProcessValues();
    FUsedQuestion = 0;
    FEMail = values.EMail;
    FInputEMail.clear();
    FIP = values.IPAddress;
    const TERPInstallation erp = DetectERPInstallation();
    values.ERPInstalled = erp.ERPInstalled;
    values.ERPClientPath = erp.ERPServerPath;
    RefreshSharedValues();
    ShowAppVersion();

    // With no stored e-mail nobody is signed in. The enable page (page 0) is shown on its second
    // tab, and the chat panels stay disabled until an enabling succeeds.
    if (FEMail.isEmpty()) {
        EnsureEnablePage();
        sfpcTalkMsgArea->setCurrentIndex(0);
        pcAuthPage->setCurrentIndex(1);
        EnableChatPanels(false);
    } else {
        sfpcTalkMsgArea->setCurrentIndex(1);
        // Signed in: what the user types first goes into the question.
        memMsgInput->setFocus();
        // Under TStartLoad::WhenAsked the load is only marked pending; StartLoading runs it later,
        // once.
        if (FStartLoad == TStartLoad::AtOnce)
            StartLoadingAtStart();
        else
            FStartLoadPending = true;
    }
    // These steps run on both paths: the bill icons and the thinking indicator are reset, and the
    // question count shows zero.
    UpdateBillIcons();
    ShowThinking(false);
    sflQuestionInfo->setText(QString::number(FUsedQuestion));
    memMsgInputChangeTracking();
}

void TfrmKovamind::StartLoading()
{
    // FStartLoadPending is set only by FormCreate (WhenAsked, with a stored account) and is
    // cleared here. A second call, or a call on an AtOnce window, therefore does nothing.
    if (!FStartLoadPending)
        return;
    FStartLoadPending = false;
    StartLoadingAtStart();
}

void TfrmKovamind::StartLoadingAtStart()
{
    // The stored account's data loads on the worker, so the window is drawn and answers at once.
    struct TStartLoad {
        TReSignInResult resignIn;
        TBaseData data;
        qint64 loadMs = 0;
    };
    auto load = std::make_shared<TStartLoad>();
    // Everything the worker needs is copied here (values, e-mail, the previous knowledge base
    // list, services), so the worker reads neither the window nor the process-wide values.
    const TProcessValues values = ProcessValues();
    const QString email = FEMail;
    const QList<TFiloraBaseInfo> previous = KnowledgeData().FiloraBaseList;
    const TSignInServices services = RealSignInServices();
    TimerTaskEventWaiting->OnExecute = [load, values, email, previous, services](TTimerTask &) {
        QElapsedTimer clock;
        clock.start();
        TProcessValues current = values;
        // A silent sign-in with the stored token and password. When it renews the token, the
        // worker's own copy uses the new token for LoadBaseData, and the end handler then stores
        // it for the process.
        load->resignIn =
            ReSignInAtStart(values.RegType, values.Token, email, values.StoredPassword, services);
        if (load->resignIn.renewed)
            current.Token = load->resignIn.token;
        load->data = LoadBaseData(current, email, previous);
        // Covers both the sign-in and the load; StartLoadEnded reports this number.
        load->loadMs = clock.elapsed();
    };
    // Runs on the UI thread after the worker finishes; it holds `this` as a raw pointer.
    TimerTaskEventWaiting->OnExecuteEnd = [this, load](TTimerTask &task) {
        HideWaitingOverlay();
        // The renewed token is written to the process values and stored before anything below
        // reads it.
        if (load->resignIn.renewed) {
            ProcessValues().Token = load->resignIn.token;
            StoreRenewedToken(load->resignIn.token);
        }
        // Hints go in this order: the sign-in hint, then the worker's error text if the task
        // failed, then the load's own hints. ShowHints merges them into one.
        QStringList hints{load->resignIn.hint};
        if (task.TaskFailed)
            hints.append(task.TaskErrorText);
        const QString shown = ShowHints(hints + load->data.hints);
        // The data is applied even when the task failed, so the list is built from whatever the
        // load left in it, possibly nothing.
        ApplyBaseData(load->data);
        RefreshSharedValues();
        ApplyUserInfo();
        BuildAssistantList();
        // The hint fades after a few seconds; an empty list keeps saying why.
        ShowListFailure(AssistantListFailureText(load->data, shown, lbAppList->count()));
        Q_EMIT StartLoadEnded(load->loadMs);
    };
    // The calls start first; the overlay is built while they are under way (its end handler runs
    // on this thread, after this function).
    TimerTaskEventWaiting->StartTask(0, QStringLiteral("Start"));
    ShowWaitingOverlay(this, QStringLiteral("載入助理中"), 0);
}

void TfrmKovamind::ShowListFailure(const QString &text)
{
    // Empty text only hides the panel; the panel stays built for the next failure.
    if (text.isEmpty()) {
        if (sfpListFailure)
            sfpListFailure->hide();
        return;
    }
    // Built once, on the first failure, as a child of the list's parent.
    if (!sfpListFailure) {
        sfpListFailure = new QWidget(lbAppList->parentWidget());
        sfpListFailure->setObjectName(QStringLiteral("sfpListFailure"));
        sfpListFailure->setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(sfpListFailure);
        column->setContentsMargins(20, 24, 20, 24);
        column->setSpacing(12);
        sflListFailure = new QLabel(sfpListFailure);
        sflListFailure->setObjectName(QStringLiteral("sflListFailure"));
        // Plain text, so the reasons show literally and are never read as markup.
        sflListFailure->setTextFormat(Qt::PlainText);
        sflListFailure->setWordWrap(true);
        sfbReload = new QPushButton(QStringLiteral("重新載入"), sfpListFailure);
        sfbReload->setObjectName(QStringLiteral("sfbReload"));
        sfbReload->setProperty("class", QStringLiteral("primary"));
        sfbReload->setCursor(Qt::PointingHandCursor);
        column->addWidget(sflListFailure);
        column->addWidget(sfbReload, 0, Qt::AlignLeft);
        // Reload hides the panel, moves focus to the list and runs the same start load again, with
        // its overlay and hints.
        connect(sfbReload, &QPushButton::clicked, this, [this] {
            ShowListFailure(QString());
            lbAppList->setFocus();
            StartLoadingAtStart();
        });
        // Above the (empty) list, under the user's area.
        auto *layout = qobject_cast<QBoxLayout *>(lbAppList->parentWidget()->layout());
        // Without a box layout on the list's parent, the panel is made but not placed in any
        // layout.
        if (layout)
            layout->insertWidget(layout->indexOf(lbAppList), sfpListFailure);
    }
    sflListFailure->setText(text);
    sfpListFailure->show();
}

void TfrmKovamind::ShowAppVersion()
{
    // Read from the running program's own image: no file is read.
    const QString version = GetProgramVersion();
    // An empty version leaves the title unchanged. Otherwise a hyphen and the version are appended
    // to the current title.
    if (!version.isEmpty())
        setWindowTitle(windowTitle() + QLatin1Char('-') + version);
}

void TfrmKovamind::ApplyUserInfo()
{
    const TUserInfo &user = PlatformData().UserInfo;
    // An empty e-mail in the platform user record means there is no user info to show; the picture
    // and the count are left as they are.
    if (user.EMail.isEmpty())
        return;
    // The used-question count restarts at zero with each user info that is applied.
    FUsedQuestion = 0;
    sflQuestionInfo->setText(QString::number(FUsedQuestion));
    // Decoded off the UI thread at the size it is shown.
    // Messages already shown (kept ones restored at start among them) take the picture too.
    ShowServicePicture(user.Icon, QSize(88, 88), sffiSlefIcon, [this](const QPixmap &shown) {
        sffiSlefIcon->setIcon(QIcon(shown));
        const QPixmap head = SelfPicture();
        for (int n = 1; n <= kConversationPages; ++n)
            for (QWidget *frame : PageFrames(n))
                if (auto *message = qobject_cast<TFrameTalkMsgContent *>(frame))
                    message->ShowSelfHead(head);
    });
}

void TfrmKovamind::RunEnablingTask()
{
    // The overlay is up before the worker starts; both end paths hide it first.
    ShowWaitingOverlay(this, QStringLiteral("啟用相關服務中"), 0);
    auto data = std::make_shared<TBaseData>();
    const TProcessValues values = ProcessValues();
    const QString email = FEMail;
    const QList<TFiloraBaseInfo> previous = KnowledgeData().FiloraBaseList;
    TimerTaskEventWaiting->OnExecute = [data, values, email, previous](TTimerTask &) {
        *data = LoadBaseData(values, email, previous);
    };
    TimerTaskEventWaiting->OnExecuteEnd = [this, data](TTimerTask &task) {
        HideWaitingOverlay();
        // The sign-in hints are taken and cleared in one step, so they are repeated with this
        // enabling's outcome only, never again.
        const QStringList signInHints = std::exchange(FSignInHints, {});
        // Enabling succeeds only when the worker did not fail and the load returned no hints. Any
        // hint makes it a failure, and none of the loaded data is applied.
        FServiceEnabled = !task.TaskFailed && data->hints.isEmpty();
        if (!FServiceEnabled) {
            // One hint (a second would replace the first): the failure, then its reasons.
            QStringList hints{QStringLiteral("服務啟用失敗")};
            if (task.TaskFailed)
                hints.append(task.TaskErrorText);
            ShowHints(hints + data->hints + signInHints);
            return;
        }
        ApplyBaseData(*data);
        RefreshSharedValues();
        ApplyUserInfo();
        BuildAssistantList();
        ShowHints(QStringList{QStringLiteral("服務啟用完成")} + signInHints);
        // The first item's RoleTag holds its page number; with an empty list, page 1 is shown.
        sfpcTalkMsgArea->setCurrentIndex(lbAppList->count() > 0 ? lbAppList->item(0)->data(RoleTag).toInt()
                                                                : 1);
        EnableChatPanels(true);
        memMsgInput->setFocus();
    };
    TimerTaskEventWaiting->StartTask(0, QStringLiteral("Enabling"));
}

void TfrmKovamind::RunSignInTask(int kind, const QString &email, const QString &password)
{
    // The sign-in and the calls that follow it (user record, knowledge base set-up) run on the
    // worker with copies; the window waits behind the overlay and applies the outcome.
    struct TSignInRun {
        TSignInOutcome outcome;
        TUserInfo user;
        TPlatformResult userResult;
    };
    auto run = std::make_shared<TSignInRun>();
    const TSignInServices services = RealSignInServices();
    const TProcessValues values = ProcessValues();
    // For the form kind the e-mail is trimmed for storing and for the user record, while
    // FormSignIn itself gets the text as typed.
    const QString signInEMail = kind == kSignInForm ? email.trimmed() : email;
    ShowWaitingOverlay(this, QStringLiteral("啟用相關服務中"), 0);
    TimerTaskEventWaiting->OnExecute = [run, services, values, kind, email, password,
                                        signInEMail](TTimerTask &) {
        // kSignInForm uses the enable page's form; every other kind goes through the prompt.
        run->outcome = kind == kSignInForm ? FormSignIn(email, password, services)
                                           : PromptSignIn(kind, email, password, services);
        // A failed sign-in skips the user record and the knowledge base set-up; the end handler
        // reports it from the outcome.
        if (!run->outcome.success)
            return;
        // A copy carrying the new account's e-mail, token and kind, used only by the calls below.
        // The process values change later, in AfterSignIn on the UI thread.
        TProcessValues signedIn = values;
        signedIn.EMail = signInEMail;
        signedIn.Token = run->outcome.token;
        signedIn.RegType = kind;
        run->userResult = GetUserInfo(signedIn, signInEMail, run->user);
        // Directory sign-ins skip the knowledge base set-up.
        if (kind != kSignInDirectory)
            SetUpKnowledgeBase(signedIn);
    };
    TimerTaskEventWaiting->OnExecuteEnd = [this, run, kind, password, signInEMail](TTimerTask &task) {
        HideWaitingOverlay();
        // A failed task ends the sign-in as unsuccessful, with no focus change and no reopened
        // prompt.
        if (task.TaskFailed) {
            ShowHintOnMainForm(this, task.TaskErrorText, 100);
            SignInEnded(kind, false, TSignInField::None, false);
            return;
        }
        const TSignInOutcome &outcome = run->outcome;
        // A dialog text shows as a modal warning before the hints.
        if (!outcome.dialogText.isEmpty())
            QMessageBox::warning(this, windowTitle(), outcome.dialogText);
        ShowHints(outcome.hints);
        if (!outcome.success) {
            SignInEnded(kind, false, outcome.focus, outcome.reopenPrompt);
            return;
        }
        // AfterSignIn stores the account and updates the process values. This must come before
        // RunEnablingTask, which loads with the new token and e-mail.
        AfterSignIn(kind, signInEMail, outcome.token, password);
        PlatformData().UserInfo = run->user;
        // A failed user-record call leaves the sign-in in force; it only shows a hint with the
        // service's message.
        if (run->userResult.success)
            ApplyUserInfo();
        else
            ShowHintOnMainForm(this,
                               QStringLiteral("取不到使用者資料，請檢查網路是否通暢或是參考訊息(") +
                                   run->userResult.message + QStringLiteral(")"),
                               100);
        SignInEnded(kind, true, TSignInField::None, false);
        // The enabling follows at once; its end handler repeats FSignInHints with its own result.
        RunEnablingTask();
    };
    TimerTaskEventWaiting->StartTask(0, QStringLiteral("SignIn"));
}

void TfrmKovamind::SignInEnded(int kind, bool success, TSignInField focus, bool reopenPrompt)
{
    // For the form, the enable button follows the checkbox again. The checkbox text and its "tag"
    // property record verification; tag 1 makes btnEnableServiceClick skip the sign-in next time.
    if (kind == kSignInForm) {
        btnEnableService->setEnabled(ckFilora->isChecked());
        // The marker is removed before it is appended again, so repeated successes never stack it
        // and a failure drops it.
        ckFilora->setText(ckFilora->text().remove(kVerified) + (success ? kVerified : QString()));
        ckFilora->setProperty("tag", success ? 1 : 0);
        if (focus == TSignInField::EMail)
            edEMail->setFocus();
        else if (focus == TSignInField::Password)
            edPassword->setFocus();
    } else if (reopenPrompt) {
        ShowSignInPrompt(kind);
    }
}

void TfrmKovamind::AfterSignIn(int kind, const QString &email, const QString &token, const QString &password)
{
    QString error;
    StoreSignIn(email, token, password, kind, &error);
    // Hints from an earlier sign-in are dropped; only this store's error is kept for the enabling
    // to repeat.
    FSignInHints.clear();
    if (!error.isEmpty()) { // not stored, or stored without the password
        ShowHintOnMainForm(this, error, 100);
        FSignInHints.append(error);
    }
    TProcessValues &values = ProcessValues();
    FEMail = email;
    values.EMail = email;
    values.Token = token;
    values.RegType = kind;
    // The password goes into the process values only for the question-prompt kind.
    if (kind == kSignInQAPrompt)
        values.StoredPassword = password;
    RefreshSharedValues();
}

void TfrmKovamind::btnEnableServiceClick()
{
    // A checked but unverified checkbox (tag 0) means the form must sign in first. The button
    // stays disabled until SignInEnded sets it again. In every other case the enabling runs with
    // the current account.
    if (ckFilora->isChecked() && ckFilora->property("tag").toInt() == 0) {
        btnEnableService->setEnabled(false);
        // Kept so a later prompt shows this account again.
        FInputEMail = edEMail->text();
        RunSignInTask(kSignInForm, edEMail->text(), edPassword->text());
        return;
    }
    RunEnablingTask();
}

void TfrmKovamind::btnTavrelMemberClick()
{
    ShowSignInPrompt(kSignInDirectory);
}

void TfrmKovamind::ShowSignInPrompt(int kind)
{
    // Captions, placeholders and the first row's text come from SignInPromptLayout, given the last
    // typed e-mail.
    const TSignInPromptLayout layout = SignInPromptLayout(kind, FInputEMail);
    // The result callback may run after the window is gone; the QPointer makes it do nothing then.
    QPointer<TfrmKovamind> self(this);
    ShowMessageBoxOverlay(
        this, layout.title, layout.secondMessage, TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")},
        [self](TFrameMessageBox *box) {
            if (self)
                self->SignInPromptResult(box);
        },
        nullptr, QString(), {}, nullptr, 2);
    // The box just shown is fetched to fill its rows. If there is none, the rows keep their
    // defaults.
    TFrameMessageBox *box = CurrentMessageBox();
    if (!box)
        return;
    // The kind rides on the first row's Tag, so SignInPromptResult knows which sign-in to run.
    box->pnlInput1->Tag = kind;
    box->pnlInput1->SetCaption(layout.row1Caption);
    box->edtInput1->setText(layout.row1Text);
    // The account typed before comes back selected: typing replaces it, Enter keeps it.
    box->edtInput1->selectAll();
    box->edtInput1->setPlaceholderText(layout.row1Placeholder);
    box->edtInput1->setEchoMode(QLineEdit::Normal);
    box->pnlInput2->SetCaption(layout.row2Caption);
    box->edtInput2->clear();
    box->edtInput2->setPlaceholderText(layout.row2Placeholder);
    box->edtInput2->setEchoMode(QLineEdit::Password);
    // The step buttons beside both rows are hidden, leaving them as plain text entries.
    for (QToolButton *b : {box->btnDec1, box->btnInc1, box->btnDec2, box->btnInc2})
        b->setVisible(false);
}

void TfrmKovamind::SignInPromptResult(TFrameMessageBox *box)
{
    // A null box, or any button but the confirm one, ends here and runs nothing.
    if (!box || box->ModalResult != QStringLiteral("確定"))
        return;
    const int kind = box->pnlInput1->Tag;
    const QString email = box->edtInput1->text().trimmed();
    // Both fields are trimmed, the password included.
    const QString password = box->edtInput2->text().trimmed();
    FInputEMail = email;
    RunSignInTask(kind, email, password);
}

void TfrmKovamind::sfbSubcriptionClick()
{
    // The marketplace base comes from the settings, with a built-in default; the search path is
    // appended to it.
    const QUrl url(
        DefaultSetting(QStringLiteral("MarketplaceURL"), QStringLiteral("https://market.kovamind.example")) +
        QStringLiteral("/search/good?type=app"));
    // Only http and https addresses are opened; a setting with any other scheme opens nothing.
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        OpenWithDesktop(this, url);
}

void TfrmKovamind::btnSendMsgClick()
{
    // The checks run in order: signed in, list not empty, an assistant selected, question not
    // blank. Each one stops the send; only a blank question stops it without a hint.
    if (FEMail.isEmpty()) {
        ShowSignInPrompt(kSignInQAPrompt);
        return;
    }
    if (lbAppList->count() == 0) {
        ShowHintOnMainForm(this, QStringLiteral("請先點選右上角技能庫按鈕，加入技能才可以做詢問喔"), 100);
        return;
    }
    QListWidgetItem *selected = lbAppList->currentItem();
    if (!selected) {
        ShowHintOnMainForm(this, QStringLiteral("請先點選要訊問的對象"), 100);
        return;
    }
    const QString question = memMsgInput->toPlainText();
    // The question is sent as typed; only the emptiness test trims it.
    if (question.trimmed().isEmpty())
        return;
    // A question sent while the enable page is in front goes to the selected assistant's page,
    // which comes to the front to show it.
    if (ActivePageIndex() == 0)
        SelectAssistant(selected);
    // Read after SelectAssistant, so the page is the assistant's page, not 0.
    const int page = ActivePageIndex();
    FQuestion = question;
    // The assistant asked last moves to the top; its page stays. The move itself selects nothing.
    const int row = lbAppList->row(selected);
    // Row 0 needs no move. The blocker keeps takeItem, insertItem and setCurrentItem from emitting
    // the list's signals, so no selection handler runs.
    if (row > 0) {
        const QSignalBlocker quiet(lbAppList);
        QListWidgetItem *moved = lbAppList->takeItem(row);
        lbAppList->insertItem(0, moved);
        lbAppList->setCurrentItem(moved);
    }
    // Sender 0 marks the user's own message, shown at once in the input's font.
    AddContactMessage(page, 0, QStringLiteral("1"), question, memMsgInput->font().toString(), QString(),
                      QString(), QDateTime::currentDateTime());
    memMsgInput->clear();
    // The next question is typed where this one was, however it was sent.
    memMsgInput->setFocus();
    sflQuestionInfo->setText(QString::number(FUsedQuestion));

    // The task works on its own copy of the assistant's record, taken now.
    TAnswerServiceConfig config;
    // The answer config is looked up from the talk name label's "hint" and "tagFloat" properties.
    // When the lookup fails, the worker asks no service.
    const bool known = AssistantAnswerConfig(lblTalkName->property("hint").toString(),
                                             lblTalkName->property("tagFloat").toInt(), config);
    ShowThinking(true);
    // The answer, and the ERP rights check of its attachment references, come from the worker.
    auto shown = std::make_shared<TShownAnswerRun>();
    const QString erpUserID = ProcessValues().ERPUserID;
    const TProcessValues values = ProcessValues();
    // Runs on the worker. StartTask gets the page and the question: the worker reads the question
    // as task.TaskName, and the end handler adds the answer to page task.TaskID.
    TimerTaskEventThinking->OnExecute = [known, config, shown, erpUserID, values](TTimerTask &task) {
        // TaskTag ends up holding whole seconds, 0 when no service was asked. For example, 2500 ms
        // gives 2, because the division truncates.
        task.TaskTag = 0;
        if (known) {
            QElapsedTimer clock;
            clock.start();
            const TThinkingResult result = ThinkAnswer(config, task.TaskName);
            task.TaskDesc = result.answer;
            task.TaskOtherInfo = result.sources;
            task.TaskTag = int(clock.elapsed() / 1000);
            shown->failed = result.failed;
        }
        // Builds the shown answer from the text and its sources. The rights callback records its
        // hint in the shared run, for the UI thread to show.
        shown->answer = PrepareShownAnswer(task.TaskDesc, task.TaskOtherInfo, erpUserID,
                                           [shown, values](const QString &sources) {
                                               const TERPRightsResult r = CheckRightsWithERP(sources, values);
                                               shown->rightsHint = r.hint;
                                               return r.allowed;
                                           });
    };
    TimerTaskEventThinking->OnExecuteEnd = [this, shown](TTimerTask &task) {
        TimerTaskEventThinkingExecuteEnd(task, *shown);
    };
    TimerTaskEventThinking->StartTask(page, FQuestion);
}

void TfrmKovamind::TimerTaskEventThinkingExecuteEnd(TTimerTask &task, const TShownAnswerRun &run)
{
    // The indicator stops first; a rights hint, if any, shows over the parent.
    ShowThinking(false);
    if (!run.rightsHint.isEmpty())
        ShowHintOnParent(this, run.rightsHint, 100);
    const TShownAnswer &shown = run.answer;
    const QDateTime now = QDateTime::currentDateTime();
    // Local time to the millisecond in the yyyyMMddHHmmsszzz pattern, 17 digits.
    const QString messageId = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // A failure text has no message id: there is nothing to rate, and it is not recorded.
    AddContactMessage(task.TaskID, 1, run.failed ? QString() : messageId, shown.answer,
                      memMsgInput->font().toString(), shown.richText, shown.sources, now);
    // Failed answers are counted too.
    CountAnsweredQuestion();
    if (run.failed)
        return;
    // The exchange is recorded in the background: showing the answer never waits for it.
    const TProcessValues values = ProcessValues();
    const QString question = task.TaskName;
    const QString answer = shown.answer;
    const int seconds = task.TaskTag;
    auto recorded = std::make_shared<TPlatformResult>();
    QPointer<TfrmKovamind> self(this);
    StartAnonymousThread(
        [values, question, answer, seconds, messageId, recorded] {
            *recorded = RecordConversation(values, question, answer, seconds, messageId);
        },
        this,
        [self, recorded] {
            // Only a failed record is reported, as a hint carrying the service's message.
            if (self && !recorded->success)
                ShowHintOnMainForm(
                    self, QStringLiteral("無法紀錄對話資料(") + recorded->message + QStringLiteral(")"), 100);
        });
}

} // namespace kovamind
