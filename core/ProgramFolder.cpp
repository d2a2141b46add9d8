#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace kovamind {
namespace {
QString &OverrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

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

bool IsFolderWritable(const QString &folder)
{
    // access() asks the kernel: it sees the permission bits, the user's groups, access control
    // lists and a file system mounted read-only alike.
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString LocalFilesFolder()
{
    const QString program = ProgramFolder();
    if (!OverrideFolder().isEmpty() || IsFolderWritable(program))
        return program;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kovamind");
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

} // namespace kovamind
