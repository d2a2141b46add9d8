#pragma once

#include <QMap>
#include <QString>

namespace kovamind {

// Site configuration that is not user data: fixed service credentials, key words, base addresses.
// It lives in "Kovamind.defaults.ini" (section "Defaults") beside the executable, read once, so a
// site can change it without a rebuild.
QString DefaultsFilePath();
// The configured value of `key`, or `fallback` when the file or the key is missing.
QString DefaultSetting(const QString &key, const QString &fallback = QString());
// Reads the file again (at start, before any worker runs; tests use it after writing a file).
void ReloadDefaults();
// Replaces the loaded values (tests).
void SetDefaultsForTests(const QMap<QString, QString> &values);

}  // namespace kovamind
