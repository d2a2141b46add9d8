/*
 * Draws a two-pixel frame over a scroll area while the keyboard is in use there, and hides it on
 * focus loss or a mouse press. The ring is a child of the area, so it is deleted with it. One
 * event filter watches both the area and its viewport. The ring follows the area's size and raises
 * itself above the viewport each time it shows.
 */
#include "ui/FocusRing.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace kovamind {
namespace {

constexpr int kRingWidth = 2;

class TFocusRing final : public QWidget {
public:
    TFocusRing(QAbstractScrollArea *area, const QColor &colour)
        : QWidget(area), FArea(area), FViewport(area->viewport()), FColour(colour)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the pointers kept here are compared: the area may be half destroyed.
        if (watched != FArea && watched != FViewport)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus from a click or a program call hides the ring; only Tab and Shift+Tab count as
            // keyboard use.
            Show(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
            break;
        }
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            Show(false);
            break;
        case QEvent::KeyPress:
            // A key on the focused area brings the ring back, for example arrows pressed after a
            // click hid it.
            if (watched == FArea && FArea->hasFocus())
                Show(true);
            break;
        case QEvent::Resize:
            if (watched == FArea)
                setGeometry(FArea->rect());
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(FColour, kRingWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // Inset by half the pen width so the centred 2-pixel stroke lies inside the widget: in a
        // 100×50 ring the rectangle's path runs from 1,1 to 99,49.
        painter.drawRect(QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0,
                                                 -kRingWidth / 2.0));
    }

private:
    void Show(bool shown)
    {
        if (shown) {
            // The size is set at show as well as on Resize, so the first show covers the area even
            // before any Resize reached the filter.
            setGeometry(FArea->rect());
            raise();
        }
        setVisible(shown);
    }

    QAbstractScrollArea *FArea; // the parent: it outlives the ring
    QWidget *FViewport;
    QColor FColour;
};

} // namespace

void RingKeyboardFocus(QAbstractScrollArea *area, const QColor &colour)
{
    // A null area is ignored; the area owns the new ring, so nothing is kept here.
    if (area)
        new TFocusRing(area, colour);
}

} // namespace kovamind
