#pragma once

#include "core/HistoryStore.h"

#include <QString>

namespace kovamind {

// Rich text of one search hit: the assistant's name and the time on the first line, the line with
// the match marked under it. Every text in it is escaped; the only markup is ours.
QString HistoryHitMarkup(const THistoryHit &hit, const QString &assistantName);

// Time of a hit as the list shows it: "YYYY/MM/DD HH:MM".
QString HistoryHitTime(const QDateTime &when);

// The hint after clearing the kept conversations; a failure gives its reason when there is one.
QString ClearHistoryHint(bool ok, const QString &error);
// The search status when the kept conversations could not be searched.
QString SearchFailedText(const QString &error);
// The search status for `shown` hits; `more`: the search found more than it lists (the newest are
// listed), so the user knows to type more instead of looking for an older one in vain.
QString SearchFoundText(qsizetype shown, bool more);

} // namespace kovamind
