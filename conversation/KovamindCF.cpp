/*
 * Builds the assistant window: a fixed-width left column with the user's counters and the
 * assistant list, a header, a stack of message pages and an input row. Stack index 0 holds the
 * enable page and indexes 1 to kConversationPages hold the conversation pages, so a page number is
 * also a stack index. Pages are filled lazily: currentChanged calls EnsureEnablePage for index 0
 * and PageContent for the others, and AddContactMessage also calls PageContent. An incoming
 * message becomes a bubble that ProcessTalkMsgContentFrame stacks on its page, after a time
 * separator where one is needed. Per-page state lives in arrays indexed by page number (sbClient,
 * sbcClient, FLastSendTime), and the event filter serves the input field, the e-mail field and
 * every page viewport.
 */
#include "conversation/KovamindCF.h"

#include "conversation/AssistantListView.h"
#include "conversation/BubbleActionsWiring.h"
#include "conversation/HistoryView.h"
#include "conversation/ImageListPlayer.h"
#include "conversation/KeptFrame.h"
#include "conversation/KovamindData.h"
#include "conversation/MessageItem.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgPageContent.h"
#include "conversation/TalkMsgTimeFrame.h"
#include "conversation/WindowStyle.h"
#include "core/TimerTaskEvent.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusRing.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"
#include "ui/ScrollBarStyle.h"
#include "ui/ScrollKeys.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kovamind {
namespace {

// Makes an auto-raised icon button with a 22-pixel icon and a pointing cursor; its "class"
// property of "flat" is what the style sheet can select on. Callers enlarge the icon afterwards
// where they need to, as the user icon (44) and the header icon (36) do.
QToolButton *FlatButton(QWidget *parent, const QString &objectName, const QString &tip,
                        const QPixmap &picture)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setProperty("class", QStringLiteral("flat"));
    b->setToolTip(tip);
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    return b;
}

// Pads to two decimal figures with leading zeros, so 7 gives "07" and 12 gives "12"; the per-page
// object names such as tsKM07 and sbClient07 are built from it. A three-figure number is not cut.
QString TwoFigures(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The three Build methods create the widgets that the later connects use (btnSendMsg,
// sfbSubcription), so those connects must come after them. FormCreate runs last, once the widgets,
// timers, shared values, bubble actions and history all exist.
TfrmKovamind::TfrmKovamind(QWidget *parent, TStartLoad startLoad) : QWidget(parent), FStartLoad(startLoad)
{
    setObjectName(QStringLiteral("frmKovamind"));
    setWindowTitle(QStringLiteral("Kovamind"));
    PlaceWindowOnScreen(this, QSize(1120, 760), QSize(820, 560));
    // The style sheet goes on the panels that use it, never on the window: every widget under a
    // style sheet is polished by it and keeps its own resolved palette and rule caches, which in a
    // long conversation page (many bubbles that draw themselves) cost several kilobytes each.

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The column is 300 pixels wide and carries the style sheet for everything under it, the
    // assistant list and its popup menu included.
    sfpKovamindList = new QWidget(this);
    sfpKovamindList->setObjectName(QStringLiteral("sfpKovamindList"));
    sfpKovamindList->setAttribute(Qt::WA_StyledBackground);
    sfpKovamindList->setFixedWidth(300);
    sfpKovamindList->setStyleSheet(KovamindWindowStyleSheet());
    BuildLeftColumn(sfpKovamindList);
    root->addWidget(sfpKovamindList);

    auto *talkArea = new QWidget(this);
    auto *talkLayout = new QVBoxLayout(talkArea);
    talkLayout->setContentsMargins(0, 0, 0, 0);
    talkLayout->setSpacing(0);
    QWidget *header = BuildHeader(talkArea);
    header->setStyleSheet(KovamindWindowStyleSheet());
    talkLayout->addWidget(header);

    // The first widget added becomes index 0 (the enable page), and the loop below adds pages 1 to
    // kConversationPages in order.
    sfpcTalkMsgArea = new QStackedWidget(talkArea);
    sfpcTalkMsgArea->setObjectName(QStringLiteral("sfpcTalkMsgArea"));
    // The enable page is filled when it is first shown: a signed-in start never needs it.
    auto *enablePage = new QWidget(sfpcTalkMsgArea);
    enablePage->setObjectName(QStringLiteral("tsKM00"));
    enablePage->setStyleSheet(KovamindWindowStyleSheet() +
                              QStringLiteral("#tsKM00 { background: #f3f5f7; }"));
    sfpcTalkMsgArea->addWidget(enablePage);
    // A conversation page gets its scroll box when it is first used, so starting the window does
    // not build 27 of them.
    for (int n = 1; n <= kConversationPages; ++n) {
        // Each page gets only an empty vertical layout here; PageContent later adds its scroll box
        // to it through page->layout(), so that layout must exist before then.
        auto *page = new QWidget(sfpcTalkMsgArea);
        page->setObjectName(QStringLiteral("tsKM") + TwoFigures(n));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        sfpcTalkMsgArea->addWidget(page);
    }
    // An index outside 1 to kConversationPages makes PageContent return null and build nothing.
    connect(sfpcTalkMsgArea, &QStackedWidget::currentChanged, this, [this](int n) {
        if (n == 0)
            EnsureEnablePage();
        else
            PageContent(n);
    });
    talkLayout->addWidget(sfpcTalkMsgArea, 1);
    QWidget *input = BuildInputPanel(talkArea);
    input->setStyleSheet(KovamindWindowStyleSheet());
    talkLayout->addWidget(input);
    root->addWidget(talkArea, 1);

    // Ticks once a second while the thinking indicator is shown; ShowThinking starts and stops it,
    // and each tick advances the seconds label.
    timeThinking = new QTimer(this);
    timeThinking->setInterval(1000);
    connect(timeThinking, &QTimer::timeout, this, &TfrmKovamind::timeThinkingTimer);

    TimerTaskEventThinking = new TTimerTaskEvent(this);
    TimerTaskEventWaiting = new TTimerTaskEvent(this);
    // The bubble actions are built over these shared values. FBubbleActions is then given to each
    // new bubble and to every remade one through the context that MakeKeptFrame receives.
    FSharedValues = std::make_shared<TSharedValues>();
    FBubbleActions = RealBubbleActions(FSharedValues);
    FHistory = new THistoryView(this);

    connect(btnSendMsg, &QPushButton::clicked, this, &TfrmKovamind::btnSendMsgClick);
    connect(sfbSubcription, &QPushButton::clicked, this, &TfrmKovamind::sfbSubcriptionClick);

    // Registers this window as the main form; the destructor clears the registration only while it
    // still points to this window, so a later window that has registered itself keeps its place.
    SetMainForm(this);
    FormCreate();
}

TfrmKovamind::~TfrmKovamind()
{
    if (MainForm() == this)
        SetMainForm(nullptr);
}

// Lays out the user row (icon and two counters) over the assistant list, which takes all the
// remaining height, and wires the list's selection and context menu.
void TfrmKovamind::BuildLeftColumn(QWidget *parent)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sfpUserInfoArea = new QWidget(parent);
    sfpUserInfoArea->setObjectName(QStringLiteral("sfpUserInfoArea"));
    sfpUserInfoArea->setAttribute(Qt::WA_StyledBackground);
    auto *user = new QHBoxLayout(sfpUserInfoArea);
    user->setContentsMargins(16, 14, 16, 14);
    user->setSpacing(14);
    sffiSlefIcon = FlatButton(sfpUserInfoArea, QStringLiteral("sffiSlefIcon"), QStringLiteral("個人資料"),
                              KMCommonSkinMaterialDataModule().imgKovamindIconList.Picture(1));
    sffiSlefIcon->setIconSize(QSize(44, 44));
    connect(sffiSlefIcon, &QToolButton::clicked, this, &TfrmKovamind::sffiSlefIconClick);
    user->addWidget(sffiSlefIcon);
    // Builds a caption over a number that starts at "0" and stores the number label through the
    // reference parameter, so sflQuestionInfo and sflSubcriptCount are set as a side effect of
    // building each box.
    auto stat = [this](const QString &caption, QLabel *&number, const QString &name) {
        auto *box = new QWidget(sfpUserInfoArea);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *label = new QLabel(caption, box);
        label->setProperty("class", QStringLiteral("statCaption"));
        number = new QLabel(QStringLiteral("0"), box);
        number->setObjectName(name);
        number->setProperty("class", QStringLiteral("statNumber"));
        v->addWidget(label);
        v->addWidget(number);
        return box;
    };
    user->addWidget(stat(QStringLiteral("本次問答量"), sflQuestionInfo, QStringLiteral("sflQuestionInfo")));
    user->addWidget(stat(QStringLiteral("訂閱數"), sflSubcriptCount, QStringLiteral("sflSubcriptCount")));
    user->addStretch(1);
    layout->addWidget(sfpUserInfoArea);

    lbAppList = new QListWidget(parent);
    lbAppList->setObjectName(QStringLiteral("lbAppList"));
    auto *itemDelegate = new TAssistantItemDelegate(lbAppList);
    lbAppList->setItemDelegate(itemDelegate);
    itemDelegate->FollowKeyboardFocus(lbAppList);
    lbAppList->setMouseTracking(true);
    // With uniform sizes the view takes one item's size for all of them, so every item must be
    // filled to the same height.
    lbAppList->setUniformItemSizes(true);
    lbAppList->verticalScrollBar()->setStyleSheet(SlimScrollBarStyleSheet());
    lbAppList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lbAppList, 1);
    connect(lbAppList, &QListWidget::itemClicked, this, &TfrmKovamind::SelectAssistant);
    // Moving through the list with the keyboard selects as a click does.
    connect(lbAppList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        // Clearing the list reports a null current item, which must not select anything. A click
        // fires both this signal and itemClicked, so SelectAssistant can run twice for one click.
        if (current)
            SelectAssistant(current);
    });

    // Under the column, the menu is drawn under the same style sheet as the list it belongs to.
    PopupMenu1 = new QMenu(parent);
    QAction *openOneApp = PopupMenu1->addAction(QStringLiteral("開啟設定"));
    openOneApp->setObjectName(QStringLiteral("miOpenOneApp"));
    connect(openOneApp, &QAction::triggered, this, &TfrmKovamind::miOpenOneAppClick);
    PopupMenu1->addAction(QStringLiteral("離開"))->setObjectName(QStringLiteral("miClose"));
    connect(lbAppList, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu acts on the item under the mouse.
        if (QListWidgetItem *item = lbAppList->itemAt(pos)) {
            // Making the item current before the menu opens lets the menu's actions work on the
            // current item; this also fires currentItemChanged, which selects the assistant.
            lbAppList->setCurrentItem(item);
            PopupMenu1->popup(lbAppList->viewport()->mapToGlobal(pos));
        }
    });
}

// Builds the 64-pixel header: the assistant icon, which shows or hides the left column, the name,
// the thinking indicator, the subscription and enable pills, and the skill library button, which
// stays last.
QWidget *TfrmKovamind::BuildHeader(QWidget *parent)
{
    sfpTalkAreaHeader = new QWidget(parent);
    sfpTalkAreaHeader->setObjectName(QStringLiteral("sfpTalkAreaHeader"));
    sfpTalkAreaHeader->setAttribute(Qt::WA_StyledBackground);
    sfpTalkAreaHeader->setFixedHeight(64);
    auto *h = new QHBoxLayout(sfpTalkAreaHeader);
    h->setContentsMargins(14, 8, 14, 8);
    h->setSpacing(10);
    imgTalkIcon = FlatButton(sfpTalkAreaHeader, QStringLiteral("imgTalkIcon"), QString(),
                             KMCommonSkinMaterialDataModule().imgKovamindIconList.Picture(0));
    imgTalkIcon->setIconSize(QSize(36, 36));
    connect(imgTalkIcon, &QToolButton::clicked, this,
            [this] { sfpKovamindList->setVisible(!sfpKovamindList->isVisible()); });
    h->addWidget(imgTalkIcon);
    // An assistant's name comes from the catalogue: plain text, shortened where it does not fit.
    // No assistant is named until one is chosen (the form's design text is a hidden skill's name).
    lblTalkName = new TElidedLabel(QString(), sfpTalkAreaHeader);
    lblTalkName->setObjectName(QStringLiteral("lblTalkName"));
    h->addWidget(lblTalkName);

    // Holds the animation and the seconds counter; ShowThinking shows or hides the whole group.
    sfpThinking = new QWidget(sfpTalkAreaHeader);
    sfpThinking->setObjectName(QStringLiteral("sfpThinking"));
    auto *t = new QHBoxLayout(sfpThinking);
    t->setContentsMargins(8, 0, 0, 0);
    ilpThinking = new TImageListPlayer(sfpThinking);
    ilpThinking->setObjectName(QStringLiteral("ilpThinking"));
    sflCountTime = new QLabel(QStringLiteral("0 Sec"), sfpThinking);
    sflCountTime->setObjectName(QStringLiteral("sflCountTime"));
    t->addWidget(ilpThinking);
    t->addWidget(sflCountTime);
    h->addWidget(sfpThinking);
    h->addStretch(1);

    sfpSubcription = new QWidget(sfpTalkAreaHeader);
    sfpSubcription->setObjectName(QStringLiteral("sfpSubcription"));
    auto *s = new QHBoxLayout(sfpSubcription);
    s->setContentsMargins(0, 0, 0, 0);
    sfbSubcription = new QPushButton(QStringLiteral("訂"), sfpSubcription);
    sfbSubcription->setObjectName(QStringLiteral("sfbSubcription"));
    sfbSubcription->setProperty("class", QStringLiteral("pill"));
    sfbSubcription->setFocusPolicy(Qt::TabFocus);
    sfbSubcription->setToolTip(QStringLiteral("技能市集"));
    s->addWidget(sfbSubcription);
    h->addWidget(sfpSubcription);
    // Stays hidden until an assistant is chosen; SelectAssistant shows it.
    sfpSubcription->setVisible(false);

    auto *openAuth = new QWidget(sfpTalkAreaHeader);
    openAuth->setObjectName(QStringLiteral("sfpOpenAuth"));
    auto *o = new QHBoxLayout(openAuth);
    o->setContentsMargins(0, 0, 0, 0);
    sfbOpenAuth = new QPushButton(QStringLiteral("通"), openAuth);
    sfbOpenAuth->setObjectName(QStringLiteral("sfbOpenAuth"));
    sfbOpenAuth->setProperty("class", QStringLiteral("pill"));
    sfbOpenAuth->setFocusPolicy(Qt::TabFocus);
    sfbOpenAuth->setToolTip(QStringLiteral("啟用AI助理"));
    o->addWidget(sfbOpenAuth);
    h->addWidget(openAuth);
    connect(sfbOpenAuth, &QPushButton::clicked, this, [this] {
        // Must run before anything else here: pcAuthPage and the register labels are null until
        // the enable page has been built. Switching the stack to 0 would build it through
        // currentChanged, but only when the index actually changes.
        EnsureEnablePage();
        sfpcTalkMsgArea->setCurrentIndex(0);
        // Opens the second tab (the subscriber sign-in form), puts six spaces in place of the
        // second greeting so the label keeps its line height, and hides the first greeting.
        pcAuthPage->setCurrentIndex(1);
        sflRegisterLabel02->setText(QString(6, QLatin1Char(' ')));
        sflRegisterLabel01->setVisible(false);
    });

    imgAddUser = FlatButton(sfpTalkAreaHeader, QStringLiteral("imgAddUser"), QStringLiteral("技能庫"),
                            KMCommonSkinMaterialDataModule().imgSystemIcon.Picture(3));
    h->addWidget(imgAddUser);
    connect(imgAddUser, &QToolButton::clicked, this, &TfrmKovamind::imgAddUserClick);
    return sfpTalkAreaHeader;
}

// Builds the enable page once; a non-null pcAuthPage marks it as built. It has two tabs, each with
// its own button, and the sign-in fields of the second tab stay disabled until its check box is
// ticked.
void TfrmKovamind::EnsureEnablePage()
{
    if (pcAuthPage)
        return;
    QWidget *page = sfpcTalkMsgArea->widget(0);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 30, 40, 30);
    auto *area = new QWidget(page);
    area->setObjectName(QStringLiteral("sfpEnableRegisterArea"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setMaximumWidth(620);
    auto *v = new QVBoxLayout(area);
    v->setContentsMargins(32, 28, 32, 28);
    v->setSpacing(10);
    sflRegisterLabel01 = new QLabel(QStringLiteral("您好，歡迎進入AI助理的世代"), area);
    sflRegisterLabel01->setObjectName(QStringLiteral("sflRegisterLabel01"));
    sflRegisterLabel02 = new QLabel(QStringLiteral("首先必須啟用這項服務，請擇一啟用："), area);
    sflRegisterLabel02->setObjectName(QStringLiteral("sflRegisterLabel02"));
    v->addWidget(sflRegisterLabel01);
    v->addWidget(sflRegisterLabel02);
    for (QLabel *label : {sflRegisterLabel01, sflRegisterLabel02})
        label->setTextFormat(Qt::PlainText);

    pcAuthPage = new QTabWidget(area);
    pcAuthPage->setObjectName(QStringLiteral("pcAuthPage"));
    auto wrapLabel = [](const QString &text, QWidget *p, const QString &name) {
        auto *l = new QLabel(text, p);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #5f6b76;"));
        return l;
    };

    // Made without a parent; addTab reparents it into the tab widget, as it does for the second
    // tab below.
    auto *experience = new QWidget;
    experience->setObjectName(QStringLiteral("tsExperience"));
    auto *ev = new QVBoxLayout(experience);
    ev->setContentsMargins(18, 18, 18, 18);
    ev->addWidget(wrapLabel(QStringLiteral("適用Tavrel內部員工或特定會員"), experience,
                            QStringLiteral("sflExperienceDesc01")));
    btnTavrelMember = new QPushButton(QStringLiteral("啟用體驗區"), experience);
    btnTavrelMember->setObjectName(QStringLiteral("btnTavrelMember"));
    btnTavrelMember->setProperty("class", QStringLiteral("primary"));
    btnTavrelMember->setFocusPolicy(Qt::TabFocus);
    ev->addWidget(btnTavrelMember, 0, Qt::AlignLeft);
    ev->addWidget(wrapLabel(
        QStringLiteral(
            "體驗區為一個雲端共享區域，提供給特定人員進行預覽版體驗，啟用時需要輸入Tavrel個人的 E-Mail "
            "帳號與密碼，啟用過程也必須在Tavrel公司內部網路下進行"),
        experience, QStringLiteral("sflExperienceDesc02")));
    ev->addStretch(1);
    pcAuthPage->addTab(experience, QStringLiteral("啟用體驗區"));

    auto *assistant = new QWidget;
    assistant->setObjectName(QStringLiteral("tsAIAssistant"));
    auto *av = new QVBoxLayout(assistant);
    av->setContentsMargins(18, 18, 18, 18);
    av->setSpacing(8);
    av->addWidget(wrapLabel(QStringLiteral("適用於已訂閱Filora服務的會員"), assistant,
                            QStringLiteral("sflFiloraDesc01")));
    ckFilora = new QCheckBox(QStringLiteral("我已訂閱知識助理"), assistant);
    ckFilora->setObjectName(QStringLiteral("ckFilora"));
    ckFilora->setProperty("tag", 0);
    av->addWidget(ckFilora);
    sflEMail = new QLabel(QStringLiteral("E-Mail"), assistant);
    sflEMail->setObjectName(QStringLiteral("sflEMail"));
    edEMail = new QLineEdit(assistant);
    edEMail->setObjectName(QStringLiteral("edEMail"));
    edEMail->setPlaceholderText(QStringLiteral("user@example.com"));
    // The event filter turns Enter in this field into a move to the password field rather than a
    // sign-in.
    edEMail->installEventFilter(this);
    sflPassword = new QLabel(QStringLiteral("Password"), assistant);
    sflPassword->setObjectName(QStringLiteral("sflPassword"));
    for (QLabel *label : {sflEMail, sflPassword})
        label->setTextFormat(Qt::PlainText);
    edPassword = new QLineEdit(assistant);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setClearButtonEnabled(true);
    // A trailing action in the field switches the echo mode between Password and Normal on each
    // click, showing or hiding the typed password.
    QAction *show = edPassword->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                          QLineEdit::TrailingPosition);
    show->setToolTip(QStringLiteral("顯示密碼"));
    connect(show, &QAction::triggered, this, [this] {
        edPassword->setEchoMode(edPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
    });
    av->addWidget(sflEMail);
    av->addWidget(edEMail);
    av->addWidget(sflPassword);
    av->addWidget(edPassword);
    btnEnableService = new QPushButton(QStringLiteral("啟用"), assistant);
    btnEnableService->setObjectName(QStringLiteral("btnEnableService"));
    btnEnableService->setProperty("class", QStringLiteral("primary"));
    btnEnableService->setFocusPolicy(Qt::TabFocus);
    // Enter in the password field signs in, as the button does (nothing while it is disabled).
    connect(edPassword, &QLineEdit::returnPressed, btnEnableService, &QPushButton::click);
    av->addWidget(btnEnableService, 0, Qt::AlignLeft);
    av->addWidget(wrapLabel(
        QStringLiteral(
            "我已開通Filora訂閱服務，並且取得訂閱的E-Mail帳號與密碼，可填入上面帳號與密碼欄位進行認證"),
        assistant, QStringLiteral("sflFiloraDesc02")));
    av->addStretch(1);
    pcAuthPage->addTab(assistant, QStringLiteral("啟用AI助理"));
    v->addWidget(pcAuthPage, 1);

    // The five sign-in widgets follow the check box. The explicit call with false sets their
    // starting state, since toggled fires only on a change and the box starts unchecked.
    auto enableForm = [this](bool on) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{sflEMail, sflPassword, edEMail, edPassword, btnEnableService})
            w->setEnabled(on);
    };
    connect(ckFilora, &QCheckBox::toggled, this, enableForm);
    enableForm(false);

    // The form is at most 620 pixels wide and centred; the outer margins keep it off the page
    // edges.
    outer->addWidget(area, 1, Qt::AlignHCenter);
    connect(btnEnableService, &QPushButton::clicked, this, &TfrmKovamind::btnEnableServiceClick);
    connect(btnTavrelMember, &QPushButton::clicked, this, &TfrmKovamind::btnTavrelMemberClick);
}

// Builds the input row: two action buttons on the left, the growing editor and the send button,
// with the buttons held to the bottom edge as the editor grows.
QWidget *TfrmKovamind::BuildInputPanel(QWidget *parent)
{
    pnlChatInput = new QWidget(parent);
    pnlChatInput->setObjectName(QStringLiteral("pnlChatInput"));
    pnlChatInput->setAttribute(Qt::WA_StyledBackground);
    auto *h = new QHBoxLayout(pnlChatInput);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    imgBillCreate = FlatButton(pnlChatInput, QStringLiteral("imgBillCreate"), QStringLiteral("一鍵生單"),
                               KMCommonSkinMaterialDataModule().imgSystemIcon.Picture(4));
    imgDesigner = FlatButton(pnlChatInput, QStringLiteral("imgDesigner"), QStringLiteral("設計器"),
                             KMCommonSkinMaterialDataModule().imgSystemIcon.Picture(5));
    connect(imgBillCreate, &QToolButton::clicked, this, &TfrmKovamind::imgBillCreateClick);
    h->addWidget(imgBillCreate, 0, Qt::AlignBottom);
    h->addWidget(imgDesigner, 0, Qt::AlignBottom);
    connect(imgDesigner, &QToolButton::clicked, this, &TfrmKovamind::imgDesignerClick);
    memMsgInput = new QPlainTextEdit(pnlChatInput);
    memMsgInput->setObjectName(QStringLiteral("memMsgInput"));
    memMsgInput->setPlaceholderText(QStringLiteral("   輸入訊息"));
    // Tab moves the focus instead of typing a tab character, so the keyboard can reach the send
    // button.
    memMsgInput->setTabChangesFocus(true);
    // The event filter makes Enter send and Shift or Alt with Enter start a new line.
    memMsgInput->installEventFilter(this);
    h->addWidget(memMsgInput, 1);
    btnSendMsg = new QPushButton(QStringLiteral("發送"), pnlChatInput);
    btnSendMsg->setObjectName(QStringLiteral("btnSendMsg"));
    btnSendMsg->setMinimumHeight(34);
    btnSendMsg->setCursor(Qt::PointingHandCursor);
    btnSendMsg->setFocusPolicy(Qt::TabFocus);
    h->addWidget(btnSendMsg, 0, Qt::AlignBottom);
    // Each edit re-checks whether there is anything to send and resizes the panel to fit its
    // lines.
    connect(memMsgInput, &QPlainTextEdit::textChanged, this, &TfrmKovamind::memMsgInputChangeTracking);
    return pnlChatInput;
}

// Returns the content of conversation page n, building its scroll box on the first call. It
// returns null for any n outside 1 to kConversationPages, so page 0 never gets a scroll box.
TTalkMsgPageContent *TfrmKovamind::PageContent(int n)
{
    if (n < 1 || n > kConversationPages)
        return nullptr;
    if (!sbClient[size_t(n)]) {
        QWidget *page = sfpcTalkMsgArea->widget(n);
        auto *scroll = new QScrollArea(page);
        scroll->setObjectName(QStringLiteral("sbClient") + TwoFigures(n));
        // Not resizable: the content's width is kept equal to the viewport's by the event filter,
        // and its height is set by the content itself as frames are stacked.
        scroll->setWidgetResizable(false);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The page background by palette, not by style sheet: the bubbles in it stay unstyled. It
        // goes on the viewport, so the scroll bar keeps the colours of the rest of the window.
        QPalette back = scroll->viewport()->palette();
        back.setColor(QPalette::Window, QColor(0xf3, 0xf5, 0xf7));
        scroll->viewport()->setPalette(back);
        scroll->viewport()->setAutoFillBackground(true);
        // The bar's own rules only (the bubbles stay unstyled): a handle that shows where the page is.
        scroll->verticalScrollBar()->setStyleSheet(SlimScrollBarStyleSheet());
        auto *content = new TTalkMsgPageContent;
        content->setObjectName(QStringLiteral("sbcClient") + TwoFigures(n));
        content->setAutoFillBackground(true);
        // Starts at least 320 pixels wide; the viewport's first resize then sets the real width.
        content->resize(std::max(320, sfpcTalkMsgArea->width()), 0);
        scroll->setWidget(content);
        // Bubbles far from the view are kept in compact form and made again when scrolled back.
        content->SetFrameKeeping(
            {&KeepFrame, [this, n](const QByteArray &kept, QWidget *parent) {
                 return MakeKeptFrame(kept, parent, {FBubbleActions, AssistantPicture(n), SelfPicture()});
             }});
        // A bubble follows the page's width (the window resized or maximised): its lines wrap anew.
        content->SetFrameFitting([](QWidget *frame, int width) {
            // Only message bubbles are relaid out; other frames, such as time separators, keep
            // their layout.
            if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(frame))
                bubble->Relayout(width);
        });
        // Lets the event filter see the viewport's resizes and keep the content as wide as the
        // viewport.
        scroll->viewport()->installEventFilter(this);
        // The page takes the keyboard (its keys scroll it): a keyboard user sees when it has it.
        // In the Tab order it stands where it stands on the screen, between the header and the
        // message row (made when first shown, it would otherwise come last).
        AddHomeEndKeys(scroll); // before the ring: the ring also sees the keys these take
        // The home and end keys must be added before the ring, because the ring also sees the keys
        // that these take.
        RingKeyboardFocus(scroll);
        QWidget::setTabOrder(imgAddUser, scroll);
        page->layout()->addWidget(scroll);
        scroll->show();
        // A non-null entry marks a page as built; PageFrames and the event filter test these
        // entries before they use them.
        sbClient[size_t(n)] = scroll;
        sbcClient[size_t(n)] = content;
    }
    return sbcClient[size_t(n)];
}

// A hidden child made on first use that carries the window style sheet, so dialogs parented to it
// are styled while the window itself has no style sheet.
QWidget *TfrmKovamind::DialogParent()
{
    if (!FDialogHost) {
        FDialogHost = new QWidget(this);
        FDialogHost->setObjectName(QStringLiteral("DialogHost"));
        FDialogHost->hide();
        FDialogHost->setStyleSheet(KovamindWindowStyleSheet());
    }
    return FDialogHost;
}

int TfrmKovamind::ActivePageIndex() const
{
    return sfpcTalkMsgArea->currentIndex();
}

// Gives the frames of a built page, or an empty static list for a page number out of range or a
// page not yet built. PageContent never fills entry 0.
const std::vector<QWidget *> &TfrmKovamind::PageFrames(int n) const
{
    static const std::vector<QWidget *> none;
    return n >= 0 && n <= kConversationPages && sbcClient[size_t(n)] ? sbcClient[size_t(n)]->Frames() : none;
}

// Stacks a frame on a page, first adding a time separator where NeedsTimeSeparator asks for one.
// An id out of range means the active page; if that page is 0, PageContent gives null and the
// frame is not stacked.
void TfrmKovamind::ProcessTalkMsgContentFrame(QWidget *xTalkMsgContentFrame, int xTalkWindowID)
{
    int n = xTalkWindowID;
    if (n < 0 || n > kConversationPages)
        n = ActivePageIndex();
    TTalkMsgPageContent *content = PageContent(n);
    if (!content || !xTalkMsgContentFrame)
        return;
    auto *bubble = qobject_cast<TFrameTalkMsgContent *>(xTalkMsgContentFrame);
    // A bubble is dated by its message's send time, and any other frame by the present moment.
    const QDateTime sendTime =
        bubble ? FromSendTime(bubble->FMessageItem->SendTime) : QDateTime::currentDateTime();
    // A page with no frames, or with no valid last time, is reported as the start of a run, so its
    // first message gets a separator before it.
    if (NeedsTimeSeparator(content->Count() == 0 || !FLastSendTime[size_t(n)].isValid(),
                           FLastSendTime[size_t(n)], sendTime)) {
        auto *separator = new TFrameTalkMsgTime(content->AppendParent());
        separator->SetTime(sendTime);
        content->Append(separator);
    }
    content->Append(xTalkMsgContentFrame);
    // Recorded after the append, so the next message is compared with this one.
    FLastSendTime[size_t(n)] = sendTime;
    QScrollBar *bar = sbClient[size_t(n)]->verticalScrollBar();
    // Scrolling to the end is left to the event loop, so the bar's maximum already counts the
    // appended frame once the layout has run.
    QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
}

QPixmap TfrmKovamind::SelfPicture() const
{
    // The user's picture at 64 by 64, taken from the icon button at the moment of the call.
    return sffiSlefIcon->icon().pixmap(64, 64);
}

// Finds the first list item whose RoleTag equals the page number and takes its icon at 64 by 64.
// If no item matches, the current header icon is used.
QPixmap TfrmKovamind::AssistantPicture(int page) const
{
    for (int i = 0; i < lbAppList->count(); ++i) {
        QListWidgetItem *item = lbAppList->item(i);
        if (item->data(RoleTag).toInt() == page)
            return item->icon().pixmap(64, 64);
    }
    return imgTalkIcon->icon().pixmap(64, 64);
}

// Makes a bubble for an incoming message, loads it at the page's width, stacks it through
// ProcessTalkMsgContentFrame and hands it to the history, then returns it.
QWidget *TfrmKovamind::AddContactMessage(int xTalkWindowID, int xSenderUserID, const QString &xMsgId,
                                         const QString &xContent, const QString &xFontString,
                                         const QString &xSuperObjects, const QString &xSourceFile,
                                         const QDateTime &xSendTime)
{
    int n = xTalkWindowID;
    if (n < 0 || n > kConversationPages)
        n = ActivePageIndex();
    // The page is marked as opened in the history before the bubble is built and kept.
    FHistory->PageOpened(n);
    // Page 0 has no content of its own: the bubble is made as wide as page 1's.
    TTalkMsgPageContent *const own = PageContent(n);
    const bool ownPage = own != nullptr;
    TTalkMsgPageContent *content = ownPage ? own : PageContent(1);
    // Hidden pages have not been laid out yet: every page is as wide as the page area.
    const int width =
        std::max(320, sfpcTalkMsgArea->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (content->width() != width)
        content->resize(width, content->height());
    // Made where it will be stacked, so stacking it does not move it to another parent.
    auto *bubble = new TFrameTalkMsgContent(ownPage ? content->AppendParent() : content);
    bubble->hide();
    bubble->resize(width, bubble->height());
    bubble->SetBubbleActions(FBubbleActions);
    // Adds one to the unread badge unless n is the page being shown.
    SetUnReadMessageCount(n);
    const QPixmap assistant = AssistantPicture(n);
    // The header icon takes this page's assistant picture; when AssistantPicture has fallen back
    // to the header icon, this sets the same icon again.
    if (!assistant.isNull())
        imgTalkIcon->setIcon(QIcon(assistant));
    // Loaded with the content width set just above, so the bubble lays out at the width the page
    // has.
    bubble->LoadContactMessage(n, xSenderUserID, FEMail, xMsgId, xContent, xSourceFile, xFontString,
                               xSuperObjects, xSendTime, content->width(), assistant, SelfPicture());
    ProcessTalkMsgContentFrame(bubble, n);
    FHistory->Keep(n, bubble, xSourceFile);
    return bubble;
}

// Sizes the input panel to the number of rows the text takes once wrapped, not the number of its
// lines.
void TfrmKovamind::SyncHeight()
{
    const QStringList lines = memMsgInput->toPlainText().split(QLatin1Char('\n'));
    const QFontMetricsF fm(memMsgInput->font());
    const qreal width = std::max<qreal>(40.0, memMsgInput->viewport()->width() - 8);
    // Each line counts as its wrapped height divided by the line spacing: a line that wraps onto
    // three rows counts 3, and an empty line still counts 1.
    const int visual = CountVisualLines(lines, [&](const QString &line) {
        const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, line);
        return r.height() / fm.lineSpacing();
    });
    const QMargins m = pnlChatInput->layout()->contentsMargins();
    // The height comes from InputPanelHeight with the row's top and bottom margins, which are 10
    // each as the panel is built.
    pnlChatInput->setFixedHeight(InputPanelHeight(visual, m.top(), m.bottom()));
    // One or two lines fit their height; a scroll bar only once the panel stops growing.
    memMsgInput->setVerticalScrollBarPolicy(visual >= 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TfrmKovamind::memMsgInputChangeTracking()
{
    // Text made only of spaces or new lines does not enable the send button.
    const bool any = !memMsgInput->toPlainText().trimmed().isEmpty();
    btnSendMsg->setEnabled(any);
    SyncHeight();
}

// Handles Enter in the input and e-mail fields and keeps each built page's content as wide as its
// viewport; every other event passes on to the base class.
bool TfrmKovamind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == memMsgInput && enter) {
            // Shift or Alt with Enter inserts the new line itself and swallows the key, so the
            // editor does not also act on it.
            if (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
                memMsgInput->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            // Plain Enter clicks send, which does nothing while the button is disabled; the key is
            // swallowed either way so no new line is typed.
            btnSendMsg->click();
            return true;
        }
        if (watched == edEMail && enter) {
            edPassword->setFocus();
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        // Finds the page whose viewport was resized and sets its content to the viewport's width,
        // keeping the content's height.
        for (int n = 1; n <= kConversationPages; ++n) {
            if (sbClient[size_t(n)] && watched == sbClient[size_t(n)]->viewport())
                sbcClient[size_t(n)]->resize(sbClient[size_t(n)]->viewport()->width(),
                                             sbcClient[size_t(n)]->height());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmKovamind::BuildAssistantList()
{
    // Rebuilds the assistant list from the catalogue, with knowledge entries given a different
    // icon from skills, then selects the first entry and refreshes the counter, the failure note
    // and the bill icons.
    const QList<TAssistantEntry> entries = CurrentAssistantEntries(FTalkWindowMapping);
    const TImageList &icons = KMCommonSkinMaterialDataModule().imgKovamindIconList;
    const QIcon skillIcon(icons.Picture(2));
    const QIcon knowledgeIcon(icons.Picture(4));
    // Painting is held off while the list is cleared and refilled, and turned back on once every
    // item is in.
    lbAppList->setUpdatesEnabled(false);
    lbAppList->clear();
    for (const TAssistantEntry &entry : entries) {
        auto *item = new QListWidgetItem(lbAppList);
        FillAssistantItem(item, entry, entry.knowledge ? knowledgeIcon : skillIcon);
    }
    lbAppList->setUpdatesEnabled(true);
    if (lbAppList->count() > 0) {
        lbAppList->scrollToTop();
        // Setting the current row fires currentItemChanged, which selects the assistant as the
        // explicit call after it also does.
        lbAppList->setCurrentRow(0);
        SelectAssistant(lbAppList->item(0));
    }
    sflSubcriptCount->setText(QString::number(lbAppList->count()));
    // A failure note is cleared only when the list has entries; an empty list leaves any note as
    // it is.
    if (lbAppList->count() > 0)
        ShowListFailure(QString());
    UpdateBillIcons();
}

// Copies the item's icon, name and data roles to the header, clears its unread badge and shows the
// page its RoleTag names, which builds that page through currentChanged. A RoleTag of 0 shows the
// enable page.
void TfrmKovamind::SelectAssistant(QListWidgetItem *item)
{
    if (!item)
        return;
    imgTalkIcon->setIcon(item->icon());
    lblTalkName->setText(item->text());
    lblTalkName->setProperty("tag", item->data(RoleTag));
    lblTalkName->setProperty("tagFloat", item->data(RoleTag1));
    lblTalkName->setToolTip(QString());
    lblTalkName->setProperty("hint", item->data(RoleHeaderHint));
    sfpSubcription->setVisible(true);
    item->setData(RoleBadge, QString());
    sfpcTalkMsgArea->setCurrentIndex(item->data(RoleTag).toInt());
    FHistory->PageOpened(item->data(RoleTag).toInt());
    UpdateBillIcons();
}

void TfrmKovamind::SetUnReadMessageCount(int n)
{
    // The page being shown gets no badge; otherwise only the first item whose tag matches is
    // counted.
    if (n == ActivePageIndex())
        return;
    for (int i = 0; i < lbAppList->count(); ++i) {
        QListWidgetItem *item = lbAppList->item(i);
        if (item->data(RoleTag).toInt() == n) {
            item->setData(RoleBadge, IncrementBadge(item->data(RoleBadge).toString()));
            return;
        }
    }
}

// Starting resets the count to zero, but the label keeps its old text until the first tick a
// second later.
void TfrmKovamind::ShowThinking(bool on)
{
    sfpThinking->setVisible(on);
    if (on) {
        FThinkingSeconds = 0;
        timeThinking->start();
    } else {
        timeThinking->stop();
    }
}

void TfrmKovamind::timeThinkingTimer()
{
    ++FThinkingSeconds;
    sflCountTime->setText(QString::number(FThinkingSeconds) + QStringLiteral(" Sec"));
}

// Adds one to the session's question count and shows it in the user row.
void TfrmKovamind::CountAnsweredQuestion()
{
    ++FUsedQuestion;
    sflQuestionInfo->setText(QString::number(FUsedQuestion));
}

// Enables or disables the input row, the header, the user row and the left column; the message
// pages themselves stay enabled.
void TfrmKovamind::EnableChatPanels(bool on)
{
    pnlChatInput->setEnabled(on);
    sfpTalkAreaHeader->setEnabled(on);
    sfpUserInfoArea->setEnabled(on);
    sfpKovamindList->setEnabled(on);
}

// Both bill buttons show only for assistant names that ShowsBillIcons accepts; this runs after
// each selection and after the list is rebuilt.
void TfrmKovamind::UpdateBillIcons()
{
    const bool show = ShowsBillIcons(lblTalkName->text());
    imgBillCreate->setVisible(show);
    imgDesigner->setVisible(show);
}

void TfrmKovamind::closeEvent(QCloseEvent *event)
{
    // Accepts every close, so the window always closes when asked to.
    event->accept();
}

} // namespace kovamind
