#include "core/PlainToolTip.h"

namespace kovamind {

QString PlainToolTip(const QString &text)
{
    // Without "<" or "&" Qt shows a tooltip as plain text already.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace kovamind
