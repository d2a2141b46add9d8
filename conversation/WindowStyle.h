#pragma once

#include <QString>

namespace kovamind {

// The main window's style sheet. It is set on the panels that use it (the assistant column, the
// header, the input panel, the enable page, the history search) and on the host of the dialogs the
// window opens, never on the window itself: the conversation pages stay outside it, since every
// widget under a style sheet is polished by it and keeps its own resolved rules, which in a long
// page of self-drawn bubbles costs several kilobytes per bubble.
QString KovamindWindowStyleSheet();

} // namespace kovamind
