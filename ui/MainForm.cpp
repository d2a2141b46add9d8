/*
 * Finds the window that hints and overlays cover. A registered main window is held by a guarded
 * pointer that reads null once that window is destroyed; without one, the active window is taken.
 */
#include "ui/MainForm.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace kovamind {
namespace {
QPointer<QWidget> &RegisteredMainForm()
{
    static QPointer<QWidget> form;
    return form;
}
} // namespace

void SetMainForm(QWidget *form)
{
    RegisteredMainForm() = form;
}

QWidget *MainForm()
{
    if (QWidget *form = RegisteredMainForm().data())
        return form;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::ToolTip))
            return w;
    return nullptr;
}

// A null parent gives an invalid QSize (−1 × −1). A window counts only its contents rectangle; any
// other control counts its whole size.
QSize ParentClientSize(const QWidget *parent)
{
    if (!parent)
        return QSize();
    // A window's contents rectangle is its client area; a control counts whole.
    return parent->isWindow() ? parent->contentsRect().size() : parent->size();
}

} // namespace kovamind
