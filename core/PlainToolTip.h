#pragma once

#include <QString>

namespace kovamind {

// A tooltip that shows `text` exactly: text that Qt could take for markup is escaped and wrapped
// so the tooltip renders the characters, keeping line breaks; other text passes unchanged.
QString PlainToolTip(const QString &text);

} // namespace kovamind
