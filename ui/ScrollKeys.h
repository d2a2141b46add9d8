#pragma once

class QAbstractScrollArea;

namespace kovamind {

// Home and End (with or without Ctrl) move `area` to its top and its end while it has the
// keyboard, as they do in a list; a scroll area has only the arrows and the page keys of its own.
// They act through the scroll bar as a drag of its handle would, so what follows the user's
// scrolling (older bubbles loaded at the top of a conversation) follows these keys too.
void AddHomeEndKeys(QAbstractScrollArea *area);

} // namespace kovamind
