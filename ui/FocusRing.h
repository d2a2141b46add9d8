#pragma once

#include <QColor>

class QAbstractScrollArea;

namespace kovamind {

// A ring inside `area` while it has the keyboard and the keyboard is in use there: reached with
// Tab or Shift+Tab, or scrolled with its keys. A click in it hides the ring (the pointer shows
// where the user is), as in the assistant list. The ring lets clicks through.
void RingKeyboardFocus(QAbstractScrollArea *area, const QColor &colour = QColor(1, 153, 255));

} // namespace kovamind
