/*
 * Keeps the signed-in account's conversations, restores them into the conversation pages, and runs
 * the history search panel. A THistoryWriter does writes, searches and clearing off the UI thread,
 * while a lazily opened THistoryStore reads pages. A TPageState per page ties together the first
 * restore, loading older rows when the view reaches the top, and revealing a search hit. Rows and
 * hits whose sources need ERP attachment rights are checked on an anonymous thread before they are
 * placed or listed. The constructor wraps the window's bubble actions, so a rating the server
 * accepts is also stored and shown on matching bubbles.
 */
#include "conversation/HistoryView.h"

#include "conversation/WindowStyle.h"

#include "conversation/AssistantList.h"
#include "conversation/AssistantListView.h"
#include "conversation/HistoryHitText.h"
#include "conversation/KeptFrame.h"
#include "conversation/KovamindCF.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgPageContent.h"
#include "conversation/TalkMsgTimeFrame.h"
#include "core/HistoryWriter.h"
#include "core/Log.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "core/TimerTaskEvent.h"
#include "services/KeptHistoryRights.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <utility>

namespace kovamind {
namespace {

// Each bubble carries its row key under this property, so BubbleByKey can find it, including in a
// released frame's kept properties.
const char *const kKeyProperty = "historyKey";

const char *kPanelStyle = R"(
#sfpHistorySearch { background: white; border-bottom: 1px solid #e3e7eb; }
#sflHistoryStatus { color: #7b838b; }
QListWidget#lbHistoryHits { border: 1px solid #e3e7eb; border-radius: 6px; background: #fbfcfd; }
QListWidget#lbHistoryHits::item { border-bottom: 1px solid #eef1f4; }
QListWidget#lbHistoryHits::item:selected { background: #e8f4ff; }
)";

// Shows the rating an answer was given on its like or dislike button.
void ShowRating(TFrameTalkMsgContent *bubble, const QString &rating)
{
    // An empty rating means none was given, and the buttons are left as they are.
    if (rating.isEmpty())
        return;
    for (TFeedbackButton *button : bubble->findChildren<TFeedbackButton *>()) {
        // Rating "1" checks the Like button and unchecks the others; any other rating unchecks
        // Like and checks the rest.
        const bool chosen =
            (rating == QStringLiteral("1")) == (button->objectName() == QStringLiteral("Like"));
        button->setCheckable(true);
        button->setChecked(chosen);
        button->update();
    }
}

} // namespace

THistoryView::THistoryView(TfrmKovamind *window, const QString &path)
    : QObject(window), FWindow(window), FShared(std::make_shared<TShared>())
{
    // Keeping is on unless the setting is exactly "0", so a missing setting keeps history.
    FShared->enabled =
        ReadSetting(QStringLiteral("Setting"), QStringLiteral("KeepHistory")) != QStringLiteral("0");
    // The file is opened on the writer's thread and, for pages, when a page is first restored:
    // starting the window never waits for it.
    FWriter = std::make_shared<THistoryWriter>(path.isEmpty() ? THistoryStore::DefaultPath() : path);

    // A rating the server took is kept with its answer and shown on the bubble.
    const std::shared_ptr<const TBubbleActions> inner = window->FBubbleActions;
    // A copy of the window's actions, or an empty set. Only UpdateConversation is replaced below;
    // the ERP calls are passed on unchanged.
    auto actions = std::make_shared<TBubbleActions>(inner ? *inner : TBubbleActions());
    // Without an inner rating call there is nothing to wrap, and the copy stands as it is.
    if (inner && inner->UpdateConversation) {
        std::shared_ptr<TShared> shared = FShared;
        QPointer<THistoryView> self(this);
        actions->UpdateConversation = [inner, shared, self](const QString &email, const QString &msgId,
                                                            const QString &feedback, QString &message) {
            // Runs on the worker thread. Its result and message are returned to the bubble
            // unchanged.
            const bool sent = inner->UpdateConversation(email, msgId, feedback, message);
            // Stored only when the server took the rating, keeping is on and an account was named.
            if (sent && shared->enabled && !email.isEmpty()) {
                // Kept under the owner of this start, which the UI thread knows.
                QMetaObject::invokeMethod(
                    qApp,
                    [self, email, msgId, feedback] {
                        if (!self)
                            return;
                        THistoryOwner owner = self->Owner();
                        // The ERP user and company come from this start; the account is the one
                        // the rating was sent with.
                        owner.Account = email;
                        self->FWriter->SetRating(owner, msgId, feedback);
                        self->MarkRated(msgId, feedback);
                    },
                    Qt::QueuedConnection);
            }
            return sent;
        };
    }
    // Bubbles made afterwards through MakeBubble get this wrapped set.
    window->FBubbleActions = actions;

    // The search panel is built when it is first asked for: a start never shows it.
    auto *find = new QShortcut(QKeySequence::Find, window);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &THistoryView::ShowSearch);
}

THistoryView::~THistoryView() = default;

QWidget *THistoryView::SearchPanel()
{
    // The accessors build the panel first, so a caller always gets the widgets.
    BuildPanel();
    return FPanel;
}

QLineEdit *THistoryView::SearchField()
{
    BuildPanel();
    return FField;
}

QListWidget *THistoryView::HitList()
{
    BuildPanel();
    return FHits;
}

void THistoryView::BuildPanel()
{
    // Built once; each later call returns at once.
    if (FPanel)
        return;
    FPanel = new QWidget(FWindow);
    FPanel->setObjectName(QStringLiteral("sfpHistorySearch"));
    FPanel->setAttribute(Qt::WA_StyledBackground);
    // The window's rules (its line edits) first, the panel's own after them.
    FPanel->setStyleSheet(KovamindWindowStyleSheet() + QString::fromUtf8(kPanelStyle));
    auto *v = new QVBoxLayout(FPanel);
    v->setContentsMargins(14, 8, 14, 8);
    v->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    FField = new QLineEdit(FPanel);
    FField->setObjectName(QStringLiteral("edHistorySearch"));
    FField->setPlaceholderText(QStringLiteral("搜尋對話紀錄"));
    FField->setClearButtonEnabled(true);
    top->addWidget(FField, 1);
    FKeep = new QCheckBox(QStringLiteral("保留對話紀錄"), FPanel);
    FKeep->setObjectName(QStringLiteral("ckKeepHistory"));
    // The check box starts from the current keeping state, read from the setting.
    FKeep->setChecked(Enabled());
    top->addWidget(FKeep);
    FClear = new QPushButton(QStringLiteral("清除對話紀錄"), FPanel);
    FClear->setObjectName(QStringLiteral("btnClearHistory"));
    top->addWidget(FClear);
    auto *close = new QToolButton(FPanel);
    close->setObjectName(QStringLiteral("btnCloseHistorySearch"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("關閉搜尋"));
    close->setAutoRaise(true);
    top->addWidget(close);
    v->addLayout(top);
    FStatus = new QLabel(FPanel);
    FStatus->setObjectName(QStringLiteral("sflHistoryStatus"));
    // Plain text, so an error from the store shows as typed.
    FStatus->setTextFormat(Qt::PlainText);
    FStatus->hide();
    v->addWidget(FStatus);
    FHits = new QListWidget(FPanel);
    FHits->setObjectName(QStringLiteral("lbHistoryHits"));
    // No horizontal bar: items are sized with width 0 and follow the list's width.
    FHits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FHits->hide();
    v->addWidget(FHits);
    FPanel->hide();

    // Under the header, above the pages.
    if (auto *layout = qobject_cast<QBoxLayout *>(FWindow->sfpcTalkMsgArea->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(FWindow->sfpcTalkMsgArea), FPanel);

    // Each keystroke restarts the 120 ms timer, so one search runs when typing pauses.
    FTyping = new QTimer(this);
    FTyping->setSingleShot(true);
    FTyping->setInterval(120);
    connect(FTyping, &QTimer::timeout, this, [this] { Search(FField->text()); });
    connect(FField, &QLineEdit::textChanged, this, [this] { FTyping->start(); });
    connect(FField, &QLineEdit::returnPressed, this, [this] {
        // Return opens the first hit listed, if any.
        if (!FShownHits.isEmpty())
            OpenHit(FShownHits.first());
    });
    connect(FHits, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = FHits->row(item);
        // The row index also indexes FShownHits, because ShowHits fills both in the same order.
        if (row >= 0 && row < FShownHits.size())
            OpenHit(FShownHits[row]);
    });
    // The filters move the focus between the field and the list with the arrow keys.
    FField->installEventFilter(this);
    FHits->installEventFilter(this);
    connect(FKeep, &QCheckBox::toggled, this, &THistoryView::SetEnabled);
    connect(FClear, &QPushButton::clicked, this, &THistoryView::ConfirmClear);
    connect(close, &QToolButton::clicked, this, &THistoryView::HideSearch);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), FPanel);
    // Escape works while the focus is anywhere inside the panel.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &THistoryView::HideSearch);
}

bool THistoryView::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the field or the list are handled here.
    if (event->type() != QEvent::KeyPress || (watched != FField && watched != FHits))
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Down or PageDown in the field moves to the first hit, but only while hits are shown.
    if (watched == FField && (key == Qt::Key_Down || key == Qt::Key_PageDown) && FHits->isVisible() &&
        FHits->count() > 0) {
        FHits->setFocus();
        FHits->setCurrentRow(0);
        return true;
    }
    // Up on the first row, or with no row current, returns to the field.
    if (watched == FHits && key == Qt::Key_Up && FHits->currentRow() <= 0) {
        FField->setFocus();
        return true;
    }
    if (watched == FHits && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const int row = FHits->currentRow();
        if (row >= 0 && row < FShownHits.size())
            OpenHit(FShownHits[row]);
        // Enter is consumed even without a valid row, so the list does not act on it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString THistoryView::Account() const
{
    return FWindow->FEMail;
}

THistoryOwner THistoryView::Owner() const
{
    const TProcessValues &values = ProcessValues();
    // The account's email plus the ERP user and company as the process values hold them at the
    // moment of the call.
    return {Account(), values.ERPUserID, values.CompanyID};
}

THistoryStore *THistoryView::Reader()
{
    // The store is opened on first need. If opening fails, the failure is logged once and the
    // store object stays, so every later call returns null without trying again.
    if (!FReader) {
        FReader = std::make_unique<THistoryStore>(FWriter->Path());
        QString error;
        if (!FReader->Open(&error))
            WriteLog(QStringLiteral("History"),
                     QStringLiteral("[901]open ") + FWriter->Path() + QStringLiteral(": ") + error,
                     QStringLiteral("D"));
    }
    return FReader->IsOpen() ? FReader.get() : nullptr;
}

QStringList THistoryView::AssistantIDs(int n) const
{
    // Collects every assistant that shares the page, since several can share page 27; the page
    // shows the history of all of them.
    QStringList ids;
    QListWidget *list = FWindow->lbAppList;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (item->data(RoleTag).toInt() == n)
            ids << item->data(RoleDetail5).toString();
    }
    return ids;
}

void THistoryView::SetEnabled(bool on)
{
    // The flag is read by the worker-thread rating wrapper through the shared state.
    FShared->enabled = on;
    WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("KeepHistory"),
                       on ? QStringLiteral("1") : QStringLiteral("0"));
    // Before the panel exists, only the flag and the setting change.
    if (!FPanel)
        return;
    // The guard stops the loop: setChecked emits toggled, which calls this again with the box
    // already matching.
    if (FKeep->isChecked() != on)
        FKeep->setChecked(on);
    FField->setEnabled(on);
    // Turning keeping off empties the hit list.
    if (!on)
        ShowHits(QString(), {});
}

TFrameTalkMsgContent *THistoryView::MakeBubble(int n, const THistoryRow &row)
{
    QWidget *content = FWindow->PageContent(n);
    // The message area's width less a scroll bar, at least 320. For example, an area of 600 with a
    // 17-pixel bar gives 583.
    const int width = std::max(320, FWindow->sfpcTalkMsgArea->width() -
                                        FWindow->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The page content gets that width first, so the bubble lays out at the width it will be shown
    // at.
    if (content->width() != width)
        content->resize(width, content->height());
    auto *bubble = new TFrameTalkMsgContent(content);
    // Hidden until the page places it.
    bubble->hide();
    bubble->resize(width, bubble->height());
    bubble->SetBubbleActions(FWindow->FBubbleActions);
    bubble->LoadContactMessage(n, row.Sender, row.Account, row.MsgId, row.Text, row.Sources,
                               FWindow->memMsgInput->font().toString(), row.SuperObjects, row.SendTime,
                               content->width(), FWindow->AssistantPicture(n), FWindow->SelfPicture());
    bubble->setProperty(kKeyProperty, row.Key);
    ShowRating(bubble, row.Rating);
    return bubble;
}

void THistoryView::PageOpened(int n)
{
    // Only real pages 1 to kConversationPages, with keeping on and an account signed in.
    if (n < 1 || n > kConversationPages || !Enabled() || Account().isEmpty())
        return;
    TPageState &state = FPages[n];
    if (state.restored)
        return;
    const QStringList ids = AssistantIDs(n);
    // A page without assistants is not marked, so a later open can restore it once assistants are
    // listed.
    if (ids.isEmpty())
        return;
    // Marked before reading, so a store that fails to open is not tried again for this page.
    state.restored = true;
    THistoryStore *reader = Reader();
    if (!reader)
        return;
    const QList<THistoryRow> rows = reader->Page(Owner(), ids, 0, kBatch);
    // A full batch means older rows may remain. If none do, the next LoadOlder reads nothing and
    // clears the flag.
    state.more = rows.size() == kBatch;
    // Rows come oldest first: the first row's Id bounds the next read of older rows.
    state.oldestId = rows.isEmpty() ? 0 : rows.first().Id;
    Restore(n, rows);
    WatchScroll(n);
}

void THistoryView::Restore(int n, const QList<THistoryRow> &rows, std::function<void()> placed)
{
    // Read here on the UI thread and copied into the worker.
    const QString erpUserID = ProcessValues().ERPUserID;
    // Without an ERP user no component is asked: the answers are hidden at once.
    if (!KeptRowsNeedRights(rows) || erpUserID.isEmpty()) {
        Place(n, GateKeptRows(rows, erpUserID, {}).rows);
        if (placed)
            placed();
        return;
    }
    // While gating, LoadOlder and OpenHit do not read further rows for this page.
    FPages[n].gating = true;
    // The worker fills the shared result, and the completion callback reads it on this object's
    // thread.
    auto gated = std::make_shared<TKeptRows>();
    QPointer<THistoryView> self(this);
    StartAnonymousThread(
        [rows, erpUserID, gated] {
            *gated = GateKeptRows(rows, erpUserID, [&erpUserID](const QString &sources) {
                // Called on the worker thread for each sources text that needs a rights check.
                return CheckERPAttachmentRightsOnMachine(sources, erpUserID);
            });
        },
        this,
        [self, n, gated, placed] {
            if (!self)
                return;
            TPageState &state = self->FPages[n];
            state.gating = false;
            // Taken and cleared here. OpenHit sets it when a hit was opened while this page's rows
            // were being checked.
            const QString revealKey = std::exchange(state.revealKey, QString());
            if (!gated->hint.isEmpty())
                ShowHintOnMainForm(self->FWindow, gated->hint, 100);
            self->Place(n, gated->rows);
            if (placed)
                placed();
            if (TFrameTalkMsgContent *chosen =
                    revealKey.isEmpty() ? nullptr : self->BubbleByKey(n, revealKey))
                self->Reveal(n, chosen);
        });
}

void THistoryView::Place(int n, const QList<THistoryRow> &rows)
{
    // A page with frames gets the older rows before them. An empty page is filled in order through
    // the window's own path.
    if (FWindow->FrameCount(n) > 0) {
        Prepend(n, rows);
    } else {
        for (const THistoryRow &row : rows)
            FWindow->ProcessTalkMsgContentFrame(MakeBubble(n, row), n);
    }
}

void THistoryView::WatchScroll(int n)
{
    QScrollArea *scroll = FWindow->sbClient[size_t(n)];
    TPageState &state = FPages[n];
    // A page's scroll bar is connected only once.
    if (!scroll || state.watched)
        return;
    state.watched = true;
    // While followEnd is set, each change of range moves the bar to its end.
    state.followEnd = true;
    QScrollBar *bar = scroll->verticalScrollBar();
    // The page is laid out after it is filled: it opens at its newest bubble all the same.
    connect(bar, &QScrollBar::rangeChanged, this, [this, n, bar](int, int max) {
        if (FPages.value(n).followEnd)
            bar->setValue(max);
    });
    // Any user scroll action stops the following.
    connect(bar, &QScrollBar::actionTriggered, this, [this, n] { FPages[n].followEnd = false; });
    connect(bar, &QScrollBar::valueChanged, this, [this, n, bar](int value) {
        const TPageState page = FPages.value(n);
        // At the top, with something to scroll, more rows kept and the user in control, older rows
        // are loaded. The load is deferred to the next event-loop turn, outside the bar's signal.
        if (value == bar->minimum() && bar->maximum() > bar->minimum() && page.more && !page.followEnd)
            QTimer::singleShot(0, this, [this, n] { LoadOlder(n); });
    });
}

bool THistoryView::LoadOlder(int n)
{
    // Only pages that PageOpened has restored.
    if (n < 1 || n > kConversationPages || !FPages.contains(n))
        return false;
    TPageState &state = FPages[n];
    // No read while nothing more is kept or the page's rows are still being checked.
    THistoryStore *reader = state.more && !state.gating ? Reader() : nullptr;
    if (!reader)
        return false;
    const QList<THistoryRow> rows = reader->Page(Owner(), AssistantIDs(n), state.oldestId, kBatch);
    state.more = rows.size() == kBatch;
    if (rows.isEmpty())
        return false;
    state.oldestId = rows.first().Id;
    Restore(n, rows);
    return true;
}

void THistoryView::Prepend(int n, const QList<THistoryRow> &rows)
{
    if (rows.isEmpty())
        return;
    TTalkMsgPageContent *content = FWindow->PageContent(n);
    const std::vector<QWidget *> &list = content->Frames();
    std::vector<QWidget *> added;
    QDateTime last;
    for (const THistoryRow &row : rows) {
        // Every added block starts with a separator, and another follows whenever more than a
        // whole minute passes between bubbles.
        if (added.empty() || NeedsTimeSeparator(false, last, row.SendTime)) {
            auto *separator = new TFrameTalkMsgTime(content);
            separator->SetTime(row.SendTime);
            added.push_back(separator);
        }
        added.push_back(MakeBubble(n, row));
        last = row.SendTime;
    }
    // The separator that opened the page goes when the older bubbles join its first bubble.
    bool dropFirst = false;
    // The page's first separator is dropped when the last older bubble is within a minute of the
    // first existing one. For example, 10:00:20 and 10:00:50 need no separator between them.
    if (list.size() >= 2 && qobject_cast<TFrameTalkMsgTime *>(list[0])) {
        if (auto *first = qobject_cast<TFrameTalkMsgContent *>(list[1]);
            first && !NeedsTimeSeparator(false, last, FromSendTime(first->FMessageItem->SendTime)))
            dropFirst = true;
    }
    // The shift is the height added above. Adding it to the bar's value keeps the same bubbles in
    // view.
    const int shift = content->Prepend(added, dropFirst);
    // Following the end is stopped, so rangeChanged does not jump to the bottom.
    FPages[n].followEnd = false;
    // The view stays on what the user was reading.
    if (QScrollArea *scroll = FWindow->sbClient[size_t(n)]) {
        QScrollBar *bar = scroll->verticalScrollBar();
        // The maximum is set now rather than after the layout, so the new value is not clamped to
        // the old range.
        bar->setMaximum(std::max(0, content->height() - scroll->viewport()->height()));
        bar->setValue(bar->value() + shift);
    }
}

void THistoryView::Keep(int n, TFrameTalkMsgContent *bubble, const QString &sources)
{
    if (!bubble || !Enabled() || Account().isEmpty())
        return;
    // The assistant of the page: the selected one when several share it.
    QListWidget *list = FWindow->lbAppList;
    QListWidgetItem *owner = nullptr;
    // The current item is preferred when it belongs to this page; otherwise the first item on the
    // page is used.
    if (QListWidgetItem *current = list->currentItem(); current && current->data(RoleTag).toInt() == n)
        owner = current;
    for (int i = 0; !owner && i < list->count(); ++i)
        if (list->item(i)->data(RoleTag).toInt() == n)
            owner = list->item(i);
    if (!owner)
        return;
    const TMessageItem &item = *bubble->FMessageItem;
    THistoryRow row;
    // A fresh key for each kept bubble. The same key is put on the bubble, so a later search hit
    // can find it.
    row.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const THistoryOwner keeper = Owner();
    row.Account = keeper.Account;
    row.ERPUserID = keeper.ERPUserID;
    row.CompanyID = keeper.CompanyID;
    row.AssistantID = owner->data(RoleDetail5).toString();
    row.AssistantName = owner->text();
    // Kind "1" is a catalogue skill and is stored as 1; everything else is stored as 0.
    row.PageKind = owner->data(RoleKind).toString() == QStringLiteral("1") ? 1 : 0;
    row.MsgId = item.MsgId;
    row.SendTime = FromSendTime(item.SendTime);
    row.Sender = item.Sender_UserId;
    row.Text = item.Content;
    row.SuperObjects = item.SuperObjects;
    row.Sources = sources;
    bubble->setProperty(kKeyProperty, row.Key);
    FWriter->Add(row);
}

TFrameTalkMsgContent *THistoryView::BubbleByKey(int n, const QString &key) const
{
    if (n < 0 || n > kConversationPages)
        return nullptr;
    for (QWidget *w : FWindow->PageFrames(n))
        if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(w);
            bubble && bubble->property(kKeyProperty).toString() == key)
            return bubble;
    // A bubble released far from the view is made again.
    if (TTalkMsgPageContent *content = FWindow->sbcClient[size_t(n)])
        for (int i = 0; i < content->Count(); ++i)
            if (!content->Frame(i) && KeptFrameProperty(content->Kept(i), kKeyProperty) == key)
                return qobject_cast<TFrameTalkMsgContent *>(content->MakeLive(i));
    return nullptr;
}

void THistoryView::MarkRated(const QString &msgId, const QString &rating)
{
    // Looks at every page, including 0, and only at answers (sender not 0) carrying that message
    // id.
    for (int n = 0; n <= kConversationPages; ++n)
        for (QWidget *w : FWindow->PageFrames(n))
            if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(w);
                bubble && bubble->FMessageItem->Sender_UserId != 0 && bubble->FMessageItem->MsgId == msgId)
                ShowRating(bubble, rating);
}

TFrameTalkMsgContent *THistoryView::OpenHit(const THistoryHit &hit)
{
    QListWidget *list = FWindow->lbAppList;
    QListWidgetItem *item = nullptr;
    // The first item with the hit's assistant id.
    for (int i = 0; !item && i < list->count(); ++i)
        if (list->item(i)->data(RoleDetail5).toString() == hit.Row.AssistantID)
            item = list->item(i);
    if (!item) {
        ShowHintOnMainForm(FWindow, QStringLiteral("這個助理已不在您的助理清單中"), 100);
        return nullptr;
    }
    list->setCurrentItem(item);
    // Selecting the assistant brings up its page before the bubble is looked for.
    FWindow->SelectAssistant(item);
    const int n = item->data(RoleTag).toInt();
    TFrameTalkMsgContent *bubble = BubbleByKey(n, hit.Row.Key);
    TPageState &state = FPages[n];
    // The hit is older than anything the page has loaded, and more rows remain: load everything
    // from the hit up to the oldest loaded row.
    if (!bubble && state.more && !state.gating && hit.Row.Id < state.oldestId) {
        if (THistoryStore *reader = Reader()) {
            const THistoryOwner owner = Owner();
            QList<THistoryRow> rows = reader->From(owner, AssistantIDs(n), hit.Row.Id);
            // From also returns rows already on the page (Id at or above oldestId); those are
            // removed.
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const THistoryRow &r) { return r.Id >= state.oldestId; }),
                       rows.end());
            if (!rows.isEmpty()) {
                state.oldestId = rows.first().Id;
                // A one-row probe decides whether rows older than the new bound remain.
                state.more = !reader->Page(owner, AssistantIDs(n), state.oldestId, 1).isEmpty();
                // Rows that wait for the rights check are shown, and the hit revealed, later.
                const QString key = hit.Row.Key;
                Restore(n, rows, [this, n, key] {
                    if (TFrameTalkMsgContent *placed = BubbleByKey(n, key))
                        Reveal(n, placed);
                });
                // Non-null only when the rows were placed synchronously. While they are being
                // checked, the callback above reveals the hit later.
                return BubbleByKey(n, key);
            }
        }
    }
    if (bubble)
        Reveal(n, bubble);
    else if (state.gating)
        state.revealKey = hit.Row.Key; // the page's kept rows are still being checked
    return bubble;
}

void THistoryView::Reveal(int n, TFrameTalkMsgContent *bubble)
{
    // Following the end is stopped, so the page does not jump back to its newest bubble.
    FPages[n].followEnd = false;
    // After the page's own scroll to its end, which is queued when bubbles are stacked.
    QPointer<TFrameTalkMsgContent> target(bubble);
    QPointer<QScrollArea> scroll(FWindow->sbClient[size_t(n)]);
    auto reveal = [target, scroll] {
        if (target && scroll)
            scroll->ensureWidgetVisible(target, 0, 40);
    };
    // Revealed now and once more after the queued scroll to the end. The QPointers skip a bubble
    // or page that has gone by then.
    reveal();
    QTimer::singleShot(0, this, reveal);
}

void THistoryView::ShowSearch()
{
    BuildPanel();
    const bool signedIn = !Account().isEmpty();
    // Searching needs a signed-in account and keeping on; clearing needs only the account.
    FField->setEnabled(signedIn && Enabled());
    FClear->setEnabled(signedIn);
    FPanel->show();
    FField->setFocus();
    FField->selectAll();
}

void THistoryView::HideSearch()
{
    if (FPanel)
        FPanel->hide();
    FWindow->memMsgInput->setFocus();
}

void THistoryView::Search(const QString &text)
{
    // Remembered so that replies for older text, arriving late, are dropped.
    FPendingText = text;
    if (text.trimmed().isEmpty() || !Enabled() || Account().isEmpty()) {
        ShowHits(text, {});
        return;
    }
    QPointer<THistoryView> self(this);
    // One hit more than the list holds tells whether there are more than it shows.
    FWriter->Search(Owner(), text, kHitLimit + 1, this,
                    [self, text](const QList<THistoryHit> &hits, const QString &error) {
                        if (!self || self->FPendingText != text)
                            return;
                        if (error.isEmpty())
                            self->GateHits(text, hits.mid(0, kHitLimit), hits.size() > kHitLimit);
                        else
                            self->ShowHits(text, {}, SearchFailedText(error));
                    });
}

void THistoryView::GateHits(const QString &text, const QList<THistoryHit> &hits, bool more)
{
    const QString erpUserID = ProcessValues().ERPUserID;
    // The same gating rule as for pages: no checker is needed without rights to check or without
    // an ERP user.
    if (!KeptHitsNeedRights(hits) || erpUserID.isEmpty()) {
        ShowHits(text, GateKeptHits(hits, erpUserID, {}).hits, QString(), more);
        return;
    }
    auto gated = std::make_shared<TKeptHits>();
    QPointer<THistoryView> self(this);
    StartAnonymousThread(
        [hits, erpUserID, gated] {
            *gated = GateKeptHits(hits, erpUserID, [&erpUserID](const QString &sources) {
                return CheckERPAttachmentRightsOnMachine(sources, erpUserID);
            });
        },
        this,
        [self, text, gated, more] {
            // Results for text that has since changed are dropped.
            if (!self || self->FPendingText != text)
                return;
            if (!gated->hint.isEmpty())
                ShowHintOnMainForm(self->FWindow, gated->hint, 100);
            self->ShowHits(text, gated->hits, QString(), more);
        });
}

void THistoryView::ShowHits(const QString &text, const QList<THistoryHit> &hits, const QString &failure,
                            bool more)
{
    FShownHits = hits;
    BuildPanel();
    FHits->clear();
    QListWidget *list = FWindow->lbAppList;
    for (const THistoryHit &hit : hits) {
        QString name = hit.Row.AssistantName;
        // The name in the current assistant list replaces the stored one. With several matches,
        // the last one wins.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(RoleDetail5).toString() == hit.Row.AssistantID)
                name = list->item(i)->text();
        auto *item = new QListWidgetItem(FHits);
        auto *label = new QLabel;
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // The label lets mouse events through, so clicks select the list item.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setContentsMargins(8, 4, 8, 4);
        label->setText(HistoryHitMarkup(hit, name));
        item->setSizeHint(QSize(0, label->sizeHint().height() + 4));
        FHits->setItemWidget(item, label);
    }
    const bool asked = !text.trimmed().isEmpty();
    // As tall as its hits, up to a few of them.
    int height = 2 * FHits->frameWidth();
    for (int i = 0; i < FHits->count(); ++i)
        height += FHits->item(i)->sizeHint().height();
    FHits->setFixedHeight(std::min(height, 260));
    FHits->setVisible(!hits.isEmpty());
    // The status is hidden when nothing was asked.
    FStatus->setVisible(asked);
    // A failure text takes the place of the count.
    FStatus->setText(!failure.isEmpty() ? failure : SearchFoundText(hits.size(), more));
    Q_EMIT HitsShown();
}

void THistoryView::ConfirmClear()
{
    // The owner is taken now, so the clear applies to this account even if the sign-in changes
    // before the answer.
    const THistoryOwner owner = Owner();
    if (owner.Account.isEmpty())
        return;
    QPointer<THistoryView> self(this);
    ShowMessageBoxOverlay(FWindow, QStringLiteral("確定要清除這個帳號的全部對話紀錄嗎？"),
                          QStringLiteral("清除後無法復原，畫面上這次的對話不受影響"),
                          TMsgDlgType::mtConfirmation, {QStringLiteral("確定"), QStringLiteral("取消")},
                          [self, owner](TFrameMessageBox *box) {
                              // Only the first button's answer clears; closing the box or the
                              // other button does nothing.
                              if (!self || !box || box->ModalResult != QStringLiteral("確定"))
                                  return;
                              self->FWriter->Clear(owner, self, [self](bool ok, const QString &error) {
                                  if (!self)
                                      return;
                                  // After clearing, no page reads older rows. Bubbles already on
                                  // screen stay.
                                  for (TPageState &state : self->FPages)
                                      state.more = false;
                                  if (self->FField)
                                      self->FField->clear();
                                  self->ShowHits(QString(), {});
                                  ShowHintOnMainForm(self->FWindow, ClearHistoryHint(ok, error), 100);
                                  Q_EMIT self->Cleared(ok);
                              });
                          });
}

void THistoryView::Flush()
{
    // Hands the writer's pending work to THistoryWriter::Flush.
    FWriter->Flush();
}

} // namespace kovamind
