#include "app/AdministratorUpdate.h"

#include "core/ProgramFolder.h"
#include "core/Settings.h"

namespace kovamind {
namespace {
const QString kSection = QStringLiteral("Setting");
const QString kKey = QStringLiteral("AdministratorUpdateVersion");
} // namespace

bool CanReplaceProgramFile(const QString &folder)
{
    // The new file is written beside the program and renamed over it: the folder decides.
    return IsFolderWritable(folder);
}

QString AdministratorUpdateHint(const QString &version)
{
    if (version.isEmpty() || ReadSetting(kSection, kKey).trimmed() == version)
        return {};
    WriteSettingAlways(kSection, kKey, version);
    return QStringLiteral("已有新版本 ") + version + QStringLiteral("，請洽系統管理員安裝更新");
}

} // namespace kovamind
