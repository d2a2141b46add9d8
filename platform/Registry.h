#pragma once

#include <QMap>
#include <QString>

namespace kovamind {

// The machine registry, read-only, as far as the program needs it: keys under HKEY_LOCAL_MACHINE
// in the 64-bit and the 32-bit view. On this platform the registry is a plain text file:
//   [HKLM64\Software\TVR\Relay]
//   ServerPath=/opt/tvr/client
// ("HKLM32\..." for the 32-bit view). A section is a key that can be opened, even without values.
enum class TRegistryView { Registry64, Registry32 };

// The registry file: the path set for tests, else "RegistryFile" of the defaults file, else
// "Registry.ini" in the program folder.
QString RegistryFilePath();
// Points the registry at another file (tests); an empty path restores the normal location.
void SetRegistryFilePath(const QString &path);

struct TRegistryKey final {
    bool opened = false;
    QMap<QString, QString> values;  // value names in lower case
    // The value, or empty when it is missing.
    QString ReadString(const QString &name) const { return values.value(name.toLower()); }
    bool ValueExists(const QString &name) const { return values.contains(name.toLower()); }
};

// Opens a key of HKEY_LOCAL_MACHINE in the given view; `opened` is false when the key is missing
// or the registry cannot be read. Key paths compare ignoring case; "/" and "\" are the same.
TRegistryKey OpenLocalMachineKey(TRegistryView view, const QString &keyPath);

}  // namespace kovamind
