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
        // No push button is a dialog's default of its own accord: Qt would make the first one in a
        // window the default, and Enter in a list or a grid would press it (start a recognition,
        // save a form). A button made default on purpose stays default.
        if (event->type() == QEvent::Polish) {
            if (auto *push = qobject_cast<QPushButton *>(watched))
                push->setAutoDefault(false);
            return false;
        }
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
