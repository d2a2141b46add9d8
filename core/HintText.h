#pragma once

#include <QLatin1Char>
#include <QString>

namespace kovamind {

// A failure's hint followed by its reason in parentheses, as the program's hints read
// ("無法清除對話紀錄(…)"); the hint alone when there is no reason to give.
inline QString HintWithReason(const QString &hint, const QString &reason)
{
    const QString why = reason.trimmed();
    return why.isEmpty() ? hint : hint + QLatin1Char('(') + why + QLatin1Char(')');
}

} // namespace kovamind
