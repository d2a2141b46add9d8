#pragma once

#include "core/HistoryStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QWidget;

namespace kovamind {

class TFrameTalkMsgContent;
class THistoryWriter;
class TfrmKovamind;

// Conversations kept across starts, for the main window: restores a page's recent bubbles when it
// is first opened (older ones as the user scrolls up), keeps every new bubble and every rating
// that reached the server, and runs the search panel (Ctrl+F) with the history switch and
// "清除對話紀錄".
class THistoryView final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THistoryView)
public:
    // Bubbles restored at once and per scroll to the top.
    static constexpr int kBatch = 30;
    static constexpr int kHitLimit = 50;

    // `path`: the history file; empty for the one in the user's data folder.
    explicit THistoryView(TfrmKovamind *window, const QString &path = QString());
    ~THistoryView() override;

    // Setting `KeepHistory` of section Setting: "0" turns keeping and restoring off.
    bool Enabled() const { return FShared->enabled; }
    void SetEnabled(bool on);

    // Before anything is stacked into page n: shows its kept bubbles the first time.
    void PageOpened(int n);
    // A new bubble of page n was shown: keeps it.
    void Keep(int n, TFrameTalkMsgContent *bubble, const QString &sources);
    // Loads the next older batch into page n; false when there is none.
    bool LoadOlder(int n);
    // Opens the hit's assistant and scrolls its page to the hit's bubble; the bubble, or null.
    TFrameTalkMsgContent *OpenHit(const THistoryHit &hit);

    void ShowSearch();
    void HideSearch();
    // Asks the store; the hits arrive in the panel (HitsShown).
    void Search(const QString &text);
    void ConfirmClear();
    // Waits for the queued writes (tests, benchmarks).
    void Flush();

    // The search panel and its parts, built on first use.
    QWidget *SearchPanel();
    QLineEdit *SearchField();
    QListWidget *HitList();
    const QList<THistoryHit> &Hits() const { return FShownHits; }
    // The bubble of a kept row shown in page n, or null.
    TFrameTalkMsgContent *BubbleByKey(int n, const QString &key) const;

Q_SIGNALS:
    void HitsShown();
    void Cleared(bool ok);

protected:
    // The keyboard between the search field and the hits: Down from the field goes to the first
    // hit, Up from the first hit back to the field, Enter on a hit opens it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TShared {
        std::atomic<bool> enabled{true};
    };
    struct TPageState {
        bool restored = false;
        bool more = false;
        qint64 oldestId = 0;
        bool followEnd = false; // keeps the newest bubble in view until the user scrolls
        bool watched = false;
        bool gating = false; // kept rows wait for the ERP rights check before they are shown
        QString revealKey;   // a hit chosen meanwhile, brought into view once they are shown
    };

    QString Account() const;
    // The signed-in account as the ERP user and company of this start.
    THistoryOwner Owner() const;
    QStringList AssistantIDs(int n) const;
    TFrameTalkMsgContent *MakeBubble(int n, const THistoryRow &row);
    void Prepend(int n, const QList<THistoryRow> &rows);
    // Shows kept rows in page n: at once when none quotes an ERP attachment, otherwise after the
    // rights check on a worker; then runs `placed`.
    void Restore(int n, const QList<THistoryRow> &rows, std::function<void()> placed = {});
    void Place(int n, const QList<THistoryRow> &rows);
    void Reveal(int n, TFrameTalkMsgContent *bubble);
    // `more`: the search found more hits than the list holds.
    void GateHits(const QString &text, const QList<THistoryHit> &hits, bool more);
    void MarkRated(const QString &msgId, const QString &rating);
    // `failure`, when given, is shown as the status instead of the count.
    void ShowHits(const QString &text, const QList<THistoryHit> &hits, const QString &failure = QString(),
                  bool more = false);
    void BuildPanel();
    THistoryStore *Reader();
    void WatchScroll(int n);

    TfrmKovamind *FWindow;
    std::shared_ptr<THistoryWriter> FWriter;
    std::unique_ptr<THistoryStore> FReader;
    std::shared_ptr<TShared> FShared;
    QHash<int, TPageState> FPages;
    QString FPendingText;
    QList<THistoryHit> FShownHits;
    QWidget *FPanel = nullptr;
    QLineEdit *FField = nullptr;
    QListWidget *FHits = nullptr;
    QLabel *FStatus = nullptr;
    QCheckBox *FKeep = nullptr;
    QPushButton *FClear = nullptr;
    QTimer *FTyping = nullptr;
};

} // namespace kovamind
