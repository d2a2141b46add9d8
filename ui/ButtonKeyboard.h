#pragma once

namespace kovamind {

// Enter (or the keypad's Enter) on a focused push or tool button presses it, in every window, as
// Space does and as a desktop user expects after tabbing to a button. Qt presses only a dialog's
// default buttons on Enter, and the program's windows turn that off so that Enter in a field never
// presses a button. A held key presses once; a button under an in-window overlay gets nothing.
// Called once, after the application object is made.
void UseEnterOnFocusedButtons();

} // namespace kovamind
