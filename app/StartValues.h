#pragma once

#include <QDateTime>
#include <QStringList>

namespace kovamind {

// The site configuration read once at start: the defaults file, and the CA bundle of the settings
// file (key "CAFile", section "Setting") trusted by every web call.
void InitialiseSiteConfiguration();

// The machine and settings values the main window needs, in the order it needs them: machine
// identity, IP address (stored back when it changed; the time stamp "yyyyMMddHHmmss" when there is
// none), the settings file, then the ERP launch arguments. UI thread only.
void LoadStartValues(const QStringList &arguments, const QDateTime &now = QDateTime::currentDateTime());

// The IP address rule of the main window: the chosen address, or the time stamp when it is empty.
// `store` is set when the chosen address must be written back.
QString MachineIPOrTimeStamp(const QString &chosen, const QString &stored, const QDateTime &now, bool *store);

} // namespace kovamind
