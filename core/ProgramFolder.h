#pragma once

#include <QString>

namespace kovamind {

// The folder of the running executable: the program file, the site defaults and the shipped
// database live there. Tests point it at a temporary folder with SetProgramFolder before any
// worker starts; it is never changed while other threads run.
QString ProgramFolder();
QString ProgramFilePath(); // the running executable itself
void SetProgramFolder(const QString &folder);

// True when this user may create and replace files in `folder`.
bool IsFolderWritable(const QString &folder);

// The folder of the files the program writes: the settings file, the log folder and the local
// database. It is the program folder whenever the user may write there (a per-user install, a
// build folder, a folder set by SetProgramFolder); a system-wide install, whose program folder is
// read-only for users, keeps them in the user's own data folder "$XDG_DATA_HOME/Kovamind"
// (~/.local/share/Kovamind), made on first use and readable by its owner only.
QString LocalFilesFolder();

} // namespace kovamind
