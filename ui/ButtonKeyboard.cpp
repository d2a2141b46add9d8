#include "ui/ButtonKeyboard.h"

#include "ui/OverlayKeyboardGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace kovamind {
namespace {

class TButtonEnterKey final : public QObject {
public:
    explicit TButtonEnterKey(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *push = qobject_cast<QPushButton *>(watched);
        QAbstractButton *button = push;
        if (!button)
            button = qobject_cast<QToolButton *>(watched);
        if (!button)
            return false;
        // A dialog's default buttons are pressed by Qt itself.
        if (push && (push->autoDefault() || push->isDefault()))
            return false;
        if (!button->hasFocus() || !button->isEnabled() || !button->isVisible() ||
            TOverlayKeyboardGuard::Covers(button))
            return false;
        if (!key->isAutoRepeat())
            button->click();
        key->accept();
        return true;
    }
};

} // namespace

void UseEnterOnFocusedButtons()
{
    static TButtonEnterKey *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TButtonEnterKey(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace kovamind
