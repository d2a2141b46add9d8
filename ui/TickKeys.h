#pragma once

class QAbstractItemView;

namespace kovamind {

// A list of tick boxes takes several rows at a time (Shift and Ctrl with a click or the arrows,
// Ctrl+A), and Space ticks every selected row it shows at once: all of them when any was not
// ticked, else it unticks them all (one row: it toggles; nothing selected: the row the keyboard is
// on). A long list is then ticked in a few keys instead of a click per row.
void TickSelectedWithSpace(QAbstractItemView *view);

} // namespace kovamind
