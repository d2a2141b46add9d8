#pragma once

#include <QString>

namespace kovamind {

// Style-sheet rules for slim scroll bars: a grey handle on a clear track, darker under the mouse.
// Under a style sheet without scroll-bar rules, the platform's bar draws a long handle lighter than
// its track, so that the short track left below it reads as the handle: the bar seems to point the
// wrong way.
QString SlimScrollBarStyleSheet();

} // namespace kovamind
