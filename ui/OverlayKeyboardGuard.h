#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kovamind {

// Keeps the keyboard inside the in-window overlays (message box, waiting overlay): while one
// covers a widget, key presses meant for the controls it covers are dropped and a control behind
// it that gets the focus (Tab, a click that got through) hands it back to the overlay's first
// input. The mouse is blocked by the overlay itself. One guard for the program, on the
// application object.
class TOverlayKeyboardGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOverlayKeyboardGuard)
public:
    // An overlay starts or stops covering its parent; the `reachable` controls under it keep the
    // keyboard.
    static void Activate(QWidget *overlay, const QList<QPointer<QWidget>> &reachable = {});
    static void Deactivate(QWidget *overlay);
    // True while an open overlay covers `widget` (its keys are dropped).
    static bool Covers(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TOverlayKeyboardGuard();
    static TOverlayKeyboardGuard &Instance();
    QWidget *CoveringOverlay(QWidget *widget);
    static void FocusInto(QWidget *overlay);

    QList<QPointer<QWidget>> FOverlays; // most recent last
    QHash<QWidget *, QList<QPointer<QWidget>>> FReachable;
};

} // namespace kovamind
