#pragma once

#include "core/ProcessValues.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

namespace kovamind {

// Names and the values that replace them; every name starts with "%%".
using TPlaceholderTable = QList<std::pair<QString, QString>>;
// Replaces the names of `table` in one pass over the template. Where two names could start at the
// same place the earlier entry wins; unknown names stay; an inserted value is never expanded again,
// so a value holding a placeholder name cannot pull another value into the text.
QString FillPlaceholders(const QString &templ, const TPlaceholderTable &table);

// Replaces the fourteen process-wide placeholders (%%EngineAppKey%%, %%UserID%%, %%CompanyId%%,
// %%CompanyID%%, %%DatabaseID%%, %%EMail%%, %%IP%%, %%ServiceName%%, %%NowDate%%, %%NowTime%%,
// %%TimeStamp%%, %%GUID%%, %%ProductAppKey%%, %%SeqNo%%) in one pass over the template. Matching is
// exact and case-sensitive; unknown names stay; an inserted value is never expanded again, so a
// value holding a placeholder name cannot pull another value into the text.
QString ExpandPlaceholders(const QString &templ, const TProcessValues &values);
// Same, with the live process values: UI thread only.
QString ExpandPlaceholders(const QString &templ);

// Sets %%NowDate%%, %%NowTime%%, %%TimeStamp%% and %%GUID%% from `now`, as a submission does when
// it starts.
void StampSubmissionTime(TProcessValues &values, const QDateTime &now = QDateTime::currentDateTime());
// A new GUID in registry form: braces, upper-case hexadecimal, 8-4-4-4-12.
QString NewRegistryGuid();

}  // namespace kovamind
