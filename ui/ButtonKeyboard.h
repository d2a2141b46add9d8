#pragma once

namespace kovamind {

// Enter (or the keypad's Enter) on a focused push or tool button presses it, in every window, as
// Space does and as a desktop user expects after tabbing to a button. Qt presses a dialog's
// default buttons on Enter, and makes every push button of a dialog a default when it has the
// keyboard, and the first one when nothing else is: here no push button is made a default of its
// own accord (as it is polished), so that Enter in a field, a list or a grid never presses a
// button. A held key presses once; a button under an in-window overlay gets nothing.
// Called once, after the application object is made.
void UseEnterOnFocusedButtons();

} // namespace kovamind
