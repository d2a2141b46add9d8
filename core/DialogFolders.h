#pragma once

#include <QString>

namespace kovamind {

// Where a file dialog opens: the folder the user last chose from in that dialog (kept in the
// settings file under `key`, section "Setting") while it still exists, else the user's pictures
// folder, else the home folder. Never the program's working folder, which for a program started
// from a desktop menu or another program says nothing about where the user's files are.
QString DialogStartFolder(const QString &key);
// Keeps the folder of `chosenFile` under `key` for the dialog's next opening.
void RememberDialogFolder(const QString &key, const QString &chosenFile);

} // namespace kovamind
