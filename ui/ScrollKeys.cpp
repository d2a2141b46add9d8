/*
 * Adds Home and End to a scroll area through an event filter object parented to the area, so the
 * filter lives and dies with it. The filter turns those key presses into scroll-bar actions and
 * swallows them.
 */
#include "ui/ScrollKeys.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace kovamind {
namespace {

class THomeEndKeys final : public QObject {
public:
    explicit THomeEndKeys(QAbstractScrollArea *area) : QObject(area), FArea(area)
    {
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FArea || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl and the keypad flag are ignored, so Ctrl+Home and the keypad's Home act too; Shift
        // or Alt lets the key through untouched.
        const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier);
        if (others != Qt::NoModifier || (key->key() != Qt::Key_Home && key->key() != Qt::Key_End))
            return false;
        // triggerAction moves the bar as a user action would, so actionTriggered and value-change
        // listeners fire.
        FArea->verticalScrollBar()->triggerAction(
            key->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        return true;
    }

private:
    QAbstractScrollArea *FArea; // the parent: it outlives the filter
};

} // namespace

void AddHomeEndKeys(QAbstractScrollArea *area)
{
    if (area)
        new THomeEndKeys(area);
}

} // namespace kovamind
