/*
 * Keeps one waiting overlay for the whole program, made on the first show and held through a
 * QPointer, with a nesting count so that overlapping tasks share it. Each show re-parents the
 * overlay onto the requested window and filters that window's resizes to keep covering it. It cuts
 * holes in the mask over the reachable controls and hands the keyboard guard the same controls.
 * Hiding restores the focus saved at the first show of a run; a timer hides after the time-out,
 * counting as one hide.
 */
#include "ui/WaitingFrame.h"

#include "ui/OverlayKeyboardGuard.h"

#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"

#include <QEvent>
#include <QPointer>
#include <QRegion>

#include <cmath>

namespace kovamind {
namespace {
QPointer<TFrameWaiting> &WaitingFrame()
{
    static QPointer<TFrameWaiting> frame;
    return frame;
}
int &ShowCount()
{
    static int count = 0;
    return count;
}
// Used when the caller's time-out is below 1 ms: 20 seconds.
constexpr int kDefaultTimeOutMs = 20000;
// One spinner picture every 80 ms.
constexpr int kSpinnerStepMs = 80;

// Half of a difference, the difference first rounded up to a whole number.
int HalfOf(double difference)
{
    // Example: a 335-pixel width less a 48-pixel picture gives 287, and half of that is 143.
    return static_cast<int>(std::ceil(difference)) / 2;
}
} // namespace

TFrameWaiting::TFrameWaiting(QWidget *parent) : QWidget(parent)
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setObjectName(QStringLiteral("TFrameWaiting"));
    resize(334, 230);
    BackGround = new QWidget(this);
    BackGround->setObjectName(QStringLiteral("BackGround"));
    BackGround->setStyleSheet(QStringLiteral("background:rgba(0,0,0,26);"));
    BackGround->hide();
    BackRectangle = new QWidget(this);
    BackRectangle->setObjectName(QStringLiteral("BackRectangle"));
    BackRectangle->setAttribute(Qt::WA_StyledBackground);
    BackRectangle->setStyleSheet(
        QStringLiteral("#BackRectangle{background:rgba(0,0,0,128);border-radius:10px;}"));
    BackRectangle->resize(180, 150);
    imgWaiting = new QLabel(this);
    imgWaiting->setObjectName(QStringLiteral("imgWaiting"));
    imgWaiting->resize(48, 48);
    imgWaiting->setScaledContents(true);
    // Clicks on the spinner fall through to the overlay under it.
    imgWaiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgWaiting->setPixmap(skin.imglistWaiting.Picture(0));
    lblWaiting = new QLabel(QStringLiteral("请等待..."), this);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->setTextFormat(Qt::PlainText);
    lblWaiting->resize(241, 22);
    lblWaiting->setAlignment(Qt::AlignCenter);
    lblWaiting->setFont(skin.Font(14));
    lblWaiting->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
    tmrTimeOut = new QTimer(this);
    // Every show replaces this interval with the caller's time-out.
    tmrTimeOut->setInterval(5000);
    tmrTimeOut->setSingleShot(false);
    connect(tmrTimeOut, &QTimer::timeout, this, &TFrameWaiting::tmrTimeOutTimer);
    tmrSpinner = new QTimer(this);
    tmrSpinner->setInterval(kSpinnerStepMs);
    connect(tmrSpinner, &QTimer::timeout, this, &TFrameWaiting::NextSpinnerPicture);
    // Hidden and without a parent until ShowWaiting places it.
    hide();
}

TFrameWaiting *TFrameWaiting::Current()
{
    return WaitingFrame().data();
}

void TFrameWaiting::ShowWaiting(QWidget *AParent, const QString &Hint, int TimeOut,
                                const QList<QWidget *> &reachable)
{
    QWidget *parent = AParent ? AParent : MainForm();
    if (!parent)
        return;
    // A new hint on the open overlay keeps the control to go back to.
    const bool newShowing = isHidden() || parentWidget() != parent;
    // Moving to another window removes the filter from the old one, so its resizes stop reaching
    // this overlay.
    if (parentWidget() != parent) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setParent(parent);
    }
    parent->installEventFilter(this);
    // The previous show's holes and filters go before this show's controls are taken, and only
    // descendants of the parent are accepted.
    ForgetReachable();
    for (QWidget *control : reachable) {
        if (!control || !parent->isAncestorOf(control))
            continue;
        FReachable.append(control);
        control->installEventFilter(this);
    }
    lblWaiting->setText(Hint);
    if (newShowing) {
        QWidget *focused = parent->window()->focusWidget();
        // Taken only on a fresh show, so a new hint on an open overlay keeps the original control
        // rather than recording the overlay.
        FFocusBefore = focused && focused != this && !isAncestorOf(focused) ? focused : nullptr;
    }
    // The geometry is set first, so raise and show put an overlay of the right size on top of the
    // parent's other children.
    CoverParent();
    raise();
    FSpinnerIndex = 0;
    tmrSpinner->start();
    show();
    // The guard is activated once the overlay is visible, with the same controls that have holes
    // in the mask.
    TOverlayKeyboardGuard::Activate(this, FReachable);
    // Each show restarts the time-out, so it counts from the latest show.
    tmrTimeOut->setInterval(TimeOut >= 1 ? TimeOut : kDefaultTimeOutMs);
    tmrTimeOut->start();
}

void TFrameWaiting::HideWaiting()
{
    // The window's keyboard goes back to where it was unless the user moved it meanwhile (to a
    // control left reachable, or to a control that a finished task focused).
    QWidget *const covered = parentWidget();
    QWidget *const windowFocus = covered ? covered->window()->focusWidget() : nullptr;
    // No focus widget, or focus still on the overlay, means the user did not move the keyboard
    // elsewhere.
    const bool focusInOverlay = !windowFocus || windowFocus == this || isAncestorOf(windowFocus);
    // Copied and cleared first, so the next fresh show starts without a stale control.
    const QPointer<QWidget> before = FFocusBefore;
    FFocusBefore = nullptr;
    TOverlayKeyboardGuard::Deactivate(this);
    tmrTimeOut->stop();
    tmrSpinner->stop();
    ForgetReachable();
    if (QWidget *parent = parentWidget()) {
        parent->removeEventFilter(this);
        hide();
        // Detached so the next show can go on any window; the widget itself stays alive through
        // the static pointer.
        setParent(nullptr);
    }
    hide();
    // Focus goes back only within the same window, and only to a control that can still take it.
    if (focusInOverlay && before && covered && before->window() == covered->window() && before->isVisible() &&
        before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

void TFrameWaiting::CoverParent()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QSize size = ParentClientSize(parent);
    // A top-level parent is covered inside its contents margins; a child parent is covered from
    // its own corner.
    const QPoint origin = parent->isWindow() ? parent->contentsRect().topLeft() : QPoint(0, 0);
    setGeometry(QRect(origin, size));
    UpdateMask();
}

void TFrameWaiting::UpdateMask()
{
    QWidget *parent = parentWidget();
    QRegion covered(rect());
    bool holes = false;
    for (const QPointer<QWidget> &control : FReachable) {
        if (!control || !parent || !control->isVisible() || !parent->isAncestorOf(control))
            continue;
        // Each reachable control's rectangle is mapped into the parent, then into the overlay's
        // own coordinates, and cut from the mask.
        covered -= QRect(control->mapTo(parent, QPoint(0, 0)) - pos(), control->size());
        holes = true;
    }
    // With no holes the mask is cleared, so the overlay takes clicks over its whole area.
    if (holes)
        setMask(covered);
    else
        clearMask();
}

void TFrameWaiting::ForgetReachable()
{
    for (const QPointer<QWidget> &control : FReachable)
        if (control)
            control->removeEventFilter(this);
    FReachable.clear();
    clearMask();
}

bool TFrameWaiting::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay keeps covering its window when the window changes size, and its holes follow
    // the reachable controls when the layout moves them.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        CoverParent();
    else if (watched != parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                           event->type() == QEvent::Show || event->type() == QEvent::Hide))
        UpdateMask();
    // The base filter decides, so the overlay does not consume these events on its own account.
    return QWidget::eventFilter(watched, event);
}

void TFrameWaiting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    // The spinner sits 10 pixels above the centre, the text 10 pixels below the spinner, and the
    // dark box is centred behind both.
    imgWaiting->move(HalfOf(w - imgWaiting->width()), HalfOf(h - imgWaiting->height()) - 10);
    lblWaiting->move(HalfOf(w - lblWaiting->width()), imgWaiting->y() + imgWaiting->height() + 10);
    BackRectangle->move(HalfOf(w - BackRectangle->width()), HalfOf(h - BackRectangle->height()));
    BackGround->setGeometry(rect());
}

void TFrameWaiting::NextSpinnerPicture()
{
    const TImageList &pictures = KMCommonSkinMaterialDataModule().imglistWaiting;
    if (pictures.Count() == 0)
        return;
    // Wraps to the first picture after the last.
    FSpinnerIndex = (FSpinnerIndex + 1) % pictures.Count();
    imgWaiting->setPixmap(pictures.Picture(FSpinnerIndex));
}

void TFrameWaiting::tmrTimeOutTimer()
{
    // Stopped first because the timer repeats and, with nested shows, this hide may leave the
    // count above zero.
    tmrTimeOut->stop();
    HideWaitingOverlay();
}

int WaitingShowCount()
{
    return ShowCount();
}

void ShowWaitingOverlay(QWidget *AParent, const QString &Hint, int TimeOut, const QList<QWidget *> &reachable)
{
    ++ShowCount();
    // Made again if the frame was destroyed, since the QPointer then reads null.
    if (!WaitingFrame())
        WaitingFrame() = new TFrameWaiting(nullptr);
    WaitingFrame()->ShowWaiting(AParent, Hint, TimeOut, reachable);
}

void HideWaitingOverlay()
{
    // Surplus hides are clamped at zero, so a later show starts a fresh count of one.
    --ShowCount();
    if (ShowCount() <= 0) {
        ShowCount() = 0;
        if (WaitingFrame())
            WaitingFrame()->HideWaiting();
    }
}

} // namespace kovamind
