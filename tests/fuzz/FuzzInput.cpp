/*
 * Splits each libFuzzer input into parts at kPartSeparator and hands them out by index as bytes,
 * UTF-8 text or a small choice number, reading any missing part as empty. It also prepares the
 * process: a single QCoreApplication and a temporary program folder that every input shares.
 * TrimLogs empties the Log subfolder of that folder on every 4096th call.
 */
#include "tests/fuzz/FuzzInput.h"

#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kovamind::fuzz {

TFuzzInput::TFuzzInput(const uint8_t *data, size_t size)
{
    // Parts follow the split exactly: "a\n@@\nb\n@@\n" gives "a", "b" and a trailing empty part;
    // input with no separator, or empty input, gives one part.
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray separator(kPartSeparator);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0) {
            parts_.append(all.mid(from));
            break;
        }
        parts_.append(all.mid(from, at - from));
        from = at + separator.size();
    }
}

QByteArray TFuzzInput::Bytes(qsizetype n) const
{
    return n < parts_.size() ? parts_[n] : QByteArray();
}

QString TFuzzInput::Text(qsizetype n) const
{
    return QString::fromUtf8(Bytes(n));
}

int TFuzzInput::Choice(qsizetype n, int options) const
{
    const QByteArray part = Bytes(n);
    // The byte is read unsigned: 0xFF with 4 options gives 255 % 4 = 3.
    return part.isEmpty() || options <= 0 ? 0 : int(uchar(part.at(0))) % options;
}

namespace {

// In memory where the system has /dev/shm: the settings writer syncs every file it replaces,
// which on a disk would leave a fraction of the time for the readers.
QTemporaryDir &Folder()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/kovamind-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/kovamind-fuzz-XXXXXX"));
    return folder;
}

} // namespace

void InitialiseFuzzProcess()
{
    static int argc = 1;
    static char name[] = "kovamind-fuzz";
    static char *argv[] = {name, nullptr};
    // argc and argv are static because QCoreApplication keeps referring to them for its whole
    // life.
    static const auto app = std::make_unique<QCoreApplication>(argc, argv);
    SetProgramFolder(Folder().path());
}

QString FuzzFolder()
{
    return Folder().path();
}

void TrimLogs()
{
    static unsigned calls = 0;
    // Only every 4096th call deletes anything, so most inputs pay no file-system cost here.
    if (++calls % 4096 == 0)
        QDir(Folder().path() + QStringLiteral("/Log")).removeRecursively();
}

} // namespace kovamind::fuzz
