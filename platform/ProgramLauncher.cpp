/*
 * Starts a program detached in the given working folder; answers its process id, or 0 on failure.
 */
#include "platform/ProgramLauncher.h"

#include <QProcess>

namespace kovamind {

qint64 StartProgram(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, workingFolder, &pid))
        return 0;
    return pid;
}

}  // namespace kovamind
