#include "core/Settings.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"

namespace kovamind {

QString SettingsFilePath()
{
    return ProgramFolder() + QStringLiteral("/Kovamind.ini");
}

QString ReadSetting(const QString &section, const QString &key)
{
    return TIniFile(SettingsFilePath()).Read(section, key);
}

bool WriteSetting(const QString &section, const QString &key, const QString &value)
{
    const TIniFile ini(SettingsFilePath());
    if (ini.Exists())
        ini.Write(section, key, value);
    return true;
}

bool WriteSettingAlways(const QString &section, const QString &key, const QString &value)
{
    return TIniFile(SettingsFilePath()).Write(section, key, value);
}

}  // namespace kovamind
