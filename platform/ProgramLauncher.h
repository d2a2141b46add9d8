#pragma once

#include <QString>
#include <QStringList>

namespace kovamind {

// Starts a program detached with an argument list (never through a shell command line).
// Returns the new process id, or 0 when it could not be started.
qint64 StartProgram(const QString &program, const QStringList &arguments,
                    const QString &workingFolder = QString());

}  // namespace kovamind
