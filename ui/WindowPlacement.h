#pragma once

#include <QSize>

class QWidget;

namespace kovamind {

// Opens `window` inside the available area of the screen it opens on (its opener's screen, or its
// own), as FitWindowGeometry decides: at once with `wanted` (client size) and `minimum` (client
// size; empty = the window's own minimum size hint), and once more when it is first shown, with
// the size it has then and its frame, which is known only then. A window with a fixed size keeps
// a fixed size, reduced only where the area cannot hold it. A window shown maximised or full
// screen is left to the system when it is shown; the fit then gives its normal geometry.
void PlaceWindowOnScreen(QWidget *window, const QSize &wanted, const QSize &minimum = QSize());

} // namespace kovamind
