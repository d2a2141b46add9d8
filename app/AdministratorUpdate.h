#pragma once

#include <QString>

namespace kovamind {

// A system-wide install keeps the program in a folder its users cannot write: a newer version then
// comes with the administrator's package, not through the update hand-off.

// True when this user can put a new program file beside the program in `folder` and replace it.
bool CanReplaceProgramFile(const QString &folder);

// The hint that `version` is available from the administrator: its text the first time the
// version is offered, empty afterwards (the version is remembered in the user's settings, key
// "AdministratorUpdateVersion" of section "Setting"), so it is shown once, not at every start.
QString AdministratorUpdateHint(const QString &version);

} // namespace kovamind
