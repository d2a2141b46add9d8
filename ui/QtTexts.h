#pragma once

namespace kovamind {

// Qt's own texts (file dialog, standard buttons, the edit fields' context menu) in Traditional
// Chinese, as the rest of the program, from Qt's translation files when they are installed; else
// they stay in English. Called once, after the application object is made and before any window.
void UseTraditionalChineseQtTexts();

} // namespace kovamind
