#pragma once

#include <QString>

namespace kovamind {

// Kovamind.ini beside the executable. Every call opens the file, acts and closes it.
QString SettingsFilePath();
// Value of the key; empty when the file or the key is missing.
QString ReadSetting(const QString &section, const QString &key);
// Writes the key only when the file exists already; always returns true.
bool WriteSetting(const QString &section, const QString &key, const QString &value);
// Writes the key, creating the file (readable by its owner only) when it is missing.
bool WriteSettingAlways(const QString &section, const QString &key, const QString &value);

}  // namespace kovamind
