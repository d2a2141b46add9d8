#pragma once

#include "conversation/AssistantList.h"
#include "conversation/TalkMsgPageContent.h"
#include "services/AnswerServices.h"
#include "services/SignInFlow.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kovamind {

class TFrameMessageBox;
class TImageListPlayer;
class THistoryView;
class TSharedValues;
class TTimerTaskEvent;
struct TBubbleActions;
struct TTimerTask;

// The main window: the assistant list on the left, one conversation page per assistant on the
// right with its header, thinking indicator and message input; the enable page while nobody is
// signed in.
class TfrmKovamind final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmKovamind)
public:
    // When the stored account's data starts loading: as the window is made, or when StartLoading is
    // called (a start that builds the window before it knows that it will show it).
    enum class TStartLoad { AtOnce, WhenAsked };
    explicit TfrmKovamind(QWidget *parent = nullptr, TStartLoad startLoad = TStartLoad::AtOnce);
    ~TfrmKovamind() override;
    // Starts loading the stored account's data of a window made with TStartLoad::WhenAsked; does
    // nothing when there is no stored account or the load has started already.
    void StartLoading();

    // Conversation pages.
    QWidget *AddContactMessage(int xTalkWindowID, int xSenderUserID, const QString &xMsgId,
                               const QString &xContent, const QString &xFontString,
                               const QString &xSuperObjects, const QString &xSourceFile,
                               const QDateTime &xSendTime);
    void ProcessTalkMsgContentFrame(QWidget *xTalkMsgContentFrame, int xTalkWindowID);
    void SyncHeight();

    // The assistant list.
    void BuildAssistantList();
    void SelectAssistant(QListWidgetItem *AItem);
    void SetUnReadMessageCount(int xTalkWindowID);
    void ShowThinking(bool AOn);
    void CountAnsweredQuestion();
    void EnableChatPanels(bool AOn);
    int ActivePageIndex() const;
    void ApplyUserInfo();
    void RunEnablingTask();
    void ShowSignInPrompt(int kind);

    // Handlers.
    void btnSendMsgClick();
    void btnEnableServiceClick();
    void btnTavrelMemberClick();
    void sfbSubcriptionClick();
    void imgAddUserClick();
    void miOpenOneAppClick();
    void sffiSlefIconClick();
    void imgDesignerClick();
    // Picks document pictures and opens the one-click bill window with them.
    void imgBillCreateClick();

    // Read by tests and by the flows.
    QListWidget *AssistantList() const { return lbAppList; }
    QPlainTextEdit *MessageInput() const { return memMsgInput; }
    QPushButton *SendButton() const { return btnSendMsg; }
    // The page's content widget, made on first use; null for page 0 and out-of-range numbers.
    TTalkMsgPageContent *PageContent(int n);
    int FrameCount(int n) const { return int(PageFrames(n).size()); }
    QWidget *Frame(int n, int i) const { return PageFrames(n)[size_t(i)]; }
    QLabel *TalkNameLabel() const { return lblTalkName; }
    QToolButton *UserPicture() const { return sffiSlefIcon; }
    QToolButton *SkillLibraryButton() const { return imgAddUser; }
    QToolButton *DesignerButton() const { return imgDesigner; }
    // Kept conversations and their search.
    THistoryView *History() const { return FHistory; }
    // The parent of the dialogs the window opens: a hidden child of the window that carries the
    // window's style sheet, so a dialog looks as it would under the window's rules while the
    // conversation pages stay outside them. Made on first use.
    QWidget *DialogParent();

Q_SIGNALS:
    // The stored account's data loaded at start has been applied and the assistant list built.
    // `loadMs` is the worker's time for the service calls (silent sign-in and the loads).
    void StartLoadEnded(qint64 loadMs);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class THistoryView;
    // The frames stacked in page `n`, in display order; empty for a page not made yet.
    const std::vector<QWidget *> &PageFrames(int n) const;
    void BuildLeftColumn(QWidget *parent);
    QWidget *BuildHeader(QWidget *parent);
    void EnsureEnablePage();
    QWidget *BuildInputPanel(QWidget *parent);
    void UpdateBillIcons();
    void FormCreate();
    void StartLoadingAtStart();
    // Shows why the assistant list is empty, with a way to load it again; empty text hides it.
    void ShowListFailure(const QString &text);
    void ShowAppVersion();
    void SignInPromptResult(TFrameMessageBox *box);
    void AfterSignIn(int kind, const QString &email, const QString &token, const QString &password);
    void RunSignInTask(int kind, const QString &email, const QString &password);
    void SignInEnded(int kind, bool success, TSignInField focus, bool reopenPrompt);
    // Shows the hints, one per line and each once; returns the text shown (empty for none).
    QString ShowHints(const QStringList &hints);
    void RefreshSharedValues();
    // What the worker made of an answer for showing.
    struct TShownAnswerRun {
        TShownAnswer answer;
        QString rightsHint;
        bool failed = false; // the service failed: shown, not recorded, not rateable
    };
    void TimerTaskEventThinkingExecuteEnd(TTimerTask &task, const TShownAnswerRun &run);
    QPixmap AssistantPicture(int page) const;
    // The user's own picture as the head of the user's messages.
    QPixmap SelfPicture() const;
    void memMsgInputChangeTracking();
    void timeThinkingTimer();
    // True when the list items no longer match the live lists (ids, indices or subscriptions).
    bool AssistantListStale();

    // Left column
    QWidget *sfpKovamindList = nullptr;
    QWidget *sfpUserInfoArea = nullptr;
    QToolButton *sffiSlefIcon = nullptr;
    QLabel *sflQuestionInfo = nullptr;
    QLabel *sflSubcriptCount = nullptr;
    QListWidget *lbAppList = nullptr;
    // Above the list while a load left it empty: the reasons and "重新載入". Made on first use.
    QWidget *sfpListFailure = nullptr;
    QLabel *sflListFailure = nullptr;
    QPushButton *sfbReload = nullptr;
    QMenu *PopupMenu1 = nullptr;
    // Header
    QWidget *sfpTalkAreaHeader = nullptr;
    QToolButton *imgTalkIcon = nullptr;
    QLabel *lblTalkName = nullptr;
    QWidget *sfpThinking = nullptr;
    TImageListPlayer *ilpThinking = nullptr;
    QLabel *sflCountTime = nullptr;
    QToolButton *imgAddUser = nullptr;
    QWidget *sfpSubcription = nullptr;
    QPushButton *sfbSubcription = nullptr;
    QPushButton *sfbOpenAuth = nullptr;
    // Input
    QWidget *pnlChatInput = nullptr;
    QPlainTextEdit *memMsgInput = nullptr;
    QPushButton *btnSendMsg = nullptr;
    QToolButton *imgBillCreate = nullptr;
    QToolButton *imgDesigner = nullptr;
    QWidget *FDialogHost = nullptr;
    // Pages
    QStackedWidget *sfpcTalkMsgArea = nullptr;
    std::array<QScrollArea *, kConversationPages + 1> sbClient{};
    // The pages' contents; they own the frames stacked in them (Qt parent tree).
    std::array<TTalkMsgPageContent *, kConversationPages + 1> sbcClient{};
    // Enable page
    QLabel *sflRegisterLabel01 = nullptr;
    QLabel *sflRegisterLabel02 = nullptr;
    QTabWidget *pcAuthPage = nullptr;
    QPushButton *btnTavrelMember = nullptr;
    QCheckBox *ckFilora = nullptr;
    QLabel *sflEMail = nullptr;
    QLabel *sflPassword = nullptr;
    QLineEdit *edEMail = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btnEnableService = nullptr;
    QTimer *timeThinking = nullptr;
    TTimerTaskEvent *TimerTaskEventThinking = nullptr;
    TTimerTaskEvent *TimerTaskEventWaiting = nullptr;
    std::shared_ptr<TSharedValues> FSharedValues;
    std::shared_ptr<const TBubbleActions> FBubbleActions;
    THistoryView *FHistory = nullptr;

    int FThinkingSeconds = 0;
    int FUsedQuestion = 0;
    bool FServiceEnabled = false;
    // What storing the sign-in had to say: the enabling's hint, which follows at once and would
    // replace it, repeats it.
    QStringList FSignInHints;
    TStartLoad FStartLoad = TStartLoad::AtOnce;
    bool FStartLoadPending = false; // a stored account waits for StartLoading
    QString FEMail;
    QString FInputEMail;
    QString FQuestion;
    QString FIP;
    TTalkWindowMapping FTalkWindowMapping;
    std::array<QDateTime, kConversationPages + 1> FLastSendTime;
};

} // namespace kovamind
