#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kovamind {

// A dark rounded box with a turning spinner and a text over a window, removing itself after a
// time-out. One for the program; shows nest through WaitingShowCount.
class TFrameWaiting final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrameWaiting)
public:
    explicit TFrameWaiting(QWidget *parent = nullptr);

    QWidget *BackGround;
    QWidget *BackRectangle;
    QLabel *imgWaiting;
    QLabel *lblWaiting;
    QTimer *tmrTimeOut;
    QTimer *tmrSpinner;

    // `reachable`: controls of the parent that stay usable under the overlay (a run's stop button).
    void ShowWaiting(QWidget *AParent, const QString &Hint, int TimeOut,
                     const QList<QWidget *> &reachable = {});
    void HideWaiting();
    bool SpinnerRunning() const { return tmrSpinner->isActive(); }

    static TFrameWaiting *Current();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tmrTimeOutTimer();
    void NextSpinnerPicture();
    void CoverParent();
    // Leaves holes over the reachable controls: a click there goes to the control.
    void UpdateMask();
    void ForgetReachable();

    int FSpinnerIndex = 0;
    QList<QPointer<QWidget>> FReachable;
    // The control that had the keyboard before the overlay came: it gets it back when the overlay
    // goes, so that typing goes on where it was.
    QPointer<QWidget> FFocusBefore;
};

// Nesting count of the waiting overlay (UI thread).
int WaitingShowCount();
// Counts one more show and shows the overlay on `AParent` (none: the main window). `TimeOut` in
// milliseconds; below 1 means 20000. The controls in `reachable` stay usable under it (mouse and
// keyboard).
void ShowWaitingOverlay(QWidget *AParent, const QString &Hint, int TimeOut = 0,
                        const QList<QWidget *> &reachable = {});
// Counts one show less; at 0 the overlay goes away. The time-out counts as one hide.
void HideWaitingOverlay();

} // namespace kovamind
