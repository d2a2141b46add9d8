#pragma once

#include "sandbox/Sandbox.h"

namespace sandbox {

// The patch service: serves the files of the folder PatchFilesFolder() (the program file, the
// database file, ...) with their versions, signed with the sandbox's own signing key. A file's
// version is the one embedded in it, or the text of a "<name>.version" file beside it. Every
// request is recorded in the table PatchRequests.
void RegisterPatchService(TSandboxContext &context);
QString PatchFilesFolder(const QString &dataFolder);

} // namespace sandbox
