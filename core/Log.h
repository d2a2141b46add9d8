#pragma once

#include <QDateTime>
#include <QString>

namespace kovamind {

// Appends "[YYYY/MM/DD hh:nn:ss:zzz] message" + CR LF to the module's log file in the "Log" folder
// beside the executable. The level letter picks the file's date part: "M" monthly, "Y" yearly,
// anything else daily. Returns false when the line could not be written; never throws.
bool WriteLog(const QString &module, const QString &message, const QString &level);

// Tests: called while a line's file is open for writing (null: none).
void SetLogWriteObserverForTests(void (*observer)());

// The file a line written at `when` goes to (exposed for tests and tools).
QString LogFilePath(const QString &module, const QString &level, const QDateTime &when);

}  // namespace kovamind
