#pragma once

#include <QString>

namespace kovamind {

// The suffix of program files on this platform: none on Linux, ".exe" on Windows.
QString ExecutableSuffix();
// True when the file is an executable this machine can run: on Linux an ELF executable or
// position-independent executable of the same class, byte order and machine as the running
// program. False with `reason` set otherwise.
bool IsExecutableForThisPlatform(const QString &path, QString *reason = nullptr);

} // namespace kovamind
