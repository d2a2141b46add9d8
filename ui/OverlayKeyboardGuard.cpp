#include "ui/OverlayKeyboardGuard.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace kovamind {
namespace {

// Made with the first overlay: until then nothing is covered.
TOverlayKeyboardGuard *gGuard = nullptr;

} // namespace

TOverlayKeyboardGuard::TOverlayKeyboardGuard() : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

TOverlayKeyboardGuard &TOverlayKeyboardGuard::Instance()
{
    if (!gGuard)
        gGuard = new TOverlayKeyboardGuard();
    return *gGuard;
}

void TOverlayKeyboardGuard::Activate(QWidget *overlay, const QList<QPointer<QWidget>> &reachable)
{
    if (!overlay || !QCoreApplication::instance())
        return;
    TOverlayKeyboardGuard &guard = Instance();
    guard.FOverlays.removeAll(QPointer<QWidget>(overlay));
    guard.FOverlays.append(overlay);
    guard.FReachable.insert(overlay, reachable);
    // The control behind keeps no focus: typing goes nowhere until the overlay's input has it.
    // A window with no control focused gives it to the overlay, whose keys then work at once.
    QWidget *focused = QApplication::focusWidget();
    if (focused ? guard.CoveringOverlay(focused) != nullptr
                : overlay->window() == QApplication::activeWindow())
        FocusInto(overlay);
}

void TOverlayKeyboardGuard::Deactivate(QWidget *overlay)
{
    if (!QCoreApplication::instance())
        return;
    Instance().FOverlays.removeAll(QPointer<QWidget>(overlay));
    Instance().FReachable.remove(overlay);
}

bool TOverlayKeyboardGuard::Covers(QWidget *widget)
{
    return widget && gGuard && gGuard->CoveringOverlay(widget) != nullptr;
}

// The overlay covering `widget`, or none: an open overlay over one of its ancestors that does
// not itself hold the widget.
QWidget *TOverlayKeyboardGuard::CoveringOverlay(QWidget *widget)
{
    QWidget *covering = nullptr;
    for (qsizetype i = FOverlays.size() - 1; i >= 0; --i) {
        QWidget *overlay = FOverlays.at(i);
        if (!overlay || overlay->isHidden())
            continue;
        if (overlay == widget || overlay->isAncestorOf(widget))
            return nullptr; // inside an overlay: its own controls work
        bool reachable = false;
        for (const QPointer<QWidget> &control : FReachable.value(overlay))
            reachable = reachable || (control && (control == widget || control->isAncestorOf(widget)));
        QWidget *covered = overlay->parentWidget();
        if (!covering && !reachable && covered && (covered == widget || covered->isAncestorOf(widget)))
            covering = overlay;
    }
    return covering;
}

void TOverlayKeyboardGuard::FocusInto(QWidget *overlay)
{
    QPointer<QWidget> target(overlay);
    // After the focus change under way has ended.
    QTimer::singleShot(0, overlay, [target] {
        if (!target || target->isHidden())
            return;
        for (QWidget *child : target->findChildren<QWidget *>()) {
            if (child->isVisibleTo(target) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
                child->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        target->setFocus(Qt::OtherFocusReason);
    });
}

bool TOverlayKeyboardGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
        break;
    default:
        return false;
    }
    if (FOverlays.isEmpty() || !watched->isWidgetType())
        return false;
    QWidget *overlay = CoveringOverlay(static_cast<QWidget *>(watched));
    if (!overlay)
        return false;
    if (event->type() == QEvent::FocusIn) {
        FocusInto(overlay);
        return false;
    }
    event->accept();
    return true;
}

} // namespace kovamind
