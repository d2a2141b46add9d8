/*
 * Places a window in two passes: ApplyFit at once from the caller's sizes, then again through a
 * one-shot event filter on the first Show, when the platform frame margins are known. The filter
 * removes itself and is deleted after that event.
 */
#include "ui/WindowPlacement.h"

#include "ui/WindowFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kovamind {
namespace {

void ApplyFit(QWidget *window, const QSize &wanted, const QSize &minimum)
{
    QWidget *opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // The opener's screen comes first, so a dialog opens on the screen of the window it belongs
    // to.
    const QScreen *screen = opener ? opener->screen() : window->screen();
    if (!screen)
        return;
    // A hidden opener is not centred on; the available area is used instead.
    const QRect openerFrame = opener && opener->isVisible() ? opener->frameGeometry() : QRect();
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    // Equal minimum and maximum mean a fixed size: the current size is fitted instead of `wanted`,
    // and the fixed size is set again.
    const bool fixed = window->minimumSize() == window->maximumSize();
    const TWindowFit fit = FitWindowGeometry(fixed ? window->size() : wanted,
                                             minimum.isEmpty() ? window->minimumSizeHint() : minimum,
                                             openerFrame, screen->availableGeometry(), frame);
    if (fixed)
        window->setFixedSize(fit.Geometry.size());
    else
        window->setMinimumSize(fit.Minimum);
    window->setGeometry(fit.Geometry);
}

// Fits the window again when it is first shown: its frame is known then, and its opener may
// have moved since it was created.
class TFirstShowFit final : public QObject {
public:
    explicit TFirstShowFit(QWidget *window) : QObject(window), FWindow(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FWindow && event->type() == QEvent::Show) {
            FWindow->removeEventFilter(this);
            if (!(FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                ApplyFit(FWindow, FWindow->size(), FWindow->minimumSize());
            deleteLater();
        }
        // Returns false so the Show event still reaches the window.
        return false;
    }

private:
    QWidget *FWindow;
};

} // namespace

void PlaceWindowOnScreen(QWidget *window, const QSize &wanted, const QSize &minimum)
{
    if (!window)
        return;
    ApplyFit(window, wanted, minimum);
    new TFirstShowFit(window);
}

} // namespace kovamind
