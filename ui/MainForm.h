#pragma once

#include <QSize>

class QWidget;

namespace kovamind {

// The application's main window, where hints and the waiting overlay go when no parent is given.
// The main window registers itself; without one, the active window or else the first visible
// top-level window is taken.
void SetMainForm(QWidget *form);
QWidget *MainForm();

// A window's client size, or a control's size.
QSize ParentClientSize(const QWidget *parent);

} // namespace kovamind
