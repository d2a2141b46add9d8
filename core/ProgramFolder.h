#pragma once

#include <QString>

namespace kovamind {

// The folder of the running executable: the settings file, the log folder, the database and the
// side files live there. Tests point it at a temporary folder with SetProgramFolder before any
// worker starts; it is never changed while other threads run.
QString ProgramFolder();
QString ProgramFilePath();  // the running executable itself
void SetProgramFolder(const QString &folder);

}  // namespace kovamind
