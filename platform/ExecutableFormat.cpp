/*
 * Decides whether a file can run on this machine by comparing ELF header fields of the file with
 * those of the running program's own file. IsExecutableForThisPlatform reads the file's header
 * through ReadElfIdent. It reads the running program's header only on its first call and keeps it
 * for the life of the process.
 */
#include "platform/ExecutableFormat.h"

#include "core/ProgramFolder.h"

#include <QFile>
#include <QtEndian>

namespace kovamind {
namespace {

struct TElfIdent final {
    bool valid = false;
    char elfClass = 0;
    char byteOrder = 0;
    quint16 type = 0;
    quint16 machine = 0;
};

// Invalid when the file cannot be opened, is shorter than 20 bytes, lacks the ELF magic, or gives
// a byte order other than 1 (little-endian) or 2 (big-endian). Bytes 4 and 5 are the class and
// order, and the 16-bit type and machine at 16 and 18 are read in the file's own order.
TElfIdent ReadElfIdent(const QString &path)
{
    TElfIdent ident;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ident;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7F"
                                             "ELF"))
        return ident;
    ident.elfClass = head.at(4);
    ident.byteOrder = head.at(5);
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    if (ident.byteOrder == 1) {
        ident.type = qFromLittleEndian<quint16>(p + 16);
        ident.machine = qFromLittleEndian<quint16>(p + 18);
    } else if (ident.byteOrder == 2) {
        ident.type = qFromBigEndian<quint16>(p + 16);
        ident.machine = qFromBigEndian<quint16>(p + 18);
    } else {
        return ident;
    }
    ident.valid = true;
    return ident;
}

} // namespace

QString ExecutableSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

bool IsExecutableForThisPlatform(const QString &path, QString *reason)
{
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    const TElfIdent file = ReadElfIdent(path);
    if (!file.valid)
        return fail(QStringLiteral("not an executable file"));
    static const TElfIdent self = ReadElfIdent(ProgramFilePath());
    if (!self.valid)
        return fail(QStringLiteral("the running program's own format is unknown"));
    constexpr quint16 kExecutable = 2;
    constexpr quint16 kSharedObject = 3; // position-independent executables
    if (file.type != kExecutable && file.type != kSharedObject)
        return fail(QStringLiteral("not an executable file"));
    if (file.elfClass != self.elfClass || file.byteOrder != self.byteOrder || file.machine != self.machine)
        return fail(QStringLiteral("an executable for another kind of machine"));
    return true;
}

} // namespace kovamind
