#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kovamind {
namespace {
QString &OverrideFolder()
{
    static QString folder;
    return folder;
}
}  // namespace

QString ProgramFilePath()
{
    // /proc/self/exe works before the application object exists and on any thread.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!exe.isEmpty())
        return exe;
    return QCoreApplication::applicationFilePath();
}

QString ProgramFolder()
{
    if (!OverrideFolder().isEmpty())
        return OverrideFolder();
    return QFileInfo(ProgramFilePath()).absolutePath();
}

void SetProgramFolder(const QString &folder)
{
    OverrideFolder() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

}  // namespace kovamind
