#include "core/FileVersion.h"

#include "core/ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstring>

#ifndef KOVAMIND_VERSION_TEXT
#define KOVAMIND_VERSION_TEXT "0.0.0.0"
#endif

namespace kovamind {
namespace {

// The marker key appears exactly once in a built file: here. The reader keeps the key reversed so
// its own text never matches.
constexpr char kKeyReversed[] = "@@noisreVeliFdnimavoK@@";
constexpr qsizetype kKeySize = sizeof(kKeyReversed) - 1;

struct TVersionMarker {
    char key[kKeySize];
    char version[kFileVersionFieldSize];
};
static_assert(sizeof(KOVAMIND_VERSION_TEXT) <= kFileVersionFieldSize, "version text too long");

// Kept by the compiler and the linker even though nothing reads it from memory.
__attribute__((used))
const TVersionMarker kVersionMarker = {{'@', '@', 'K', 'o', 'v', 'a', 'm', 'i', 'n', 'd', 'F', 'i',
                                        'l', 'e', 'V', 'e', 'r', 's', 'i', 'o', 'n', '@', '@'},
                                       KOVAMIND_VERSION_TEXT};

QByteArray SearchKey()
{
    QByteArray key(kKeyReversed, kKeySize);
    std::reverse(key.begin(), key.end());
    return key;
}

// Offset of the version field in `data`, or -1.
qsizetype FieldOffset(const char *data, qsizetype size)
{
    // memmem rather than std::search: the marker of a program file lies megabytes in, and this
    // runs at every start.
    static const QByteArray key = SearchKey();
    if (size <= 0)
        return -1;
    const auto *at =
        static_cast<const char *>(::memmem(data, size_t(size), key.constData(), size_t(key.size())));
    if (!at || (data + size) - at < kKeySize + kFileVersionFieldSize)
        return -1;
    return (at - data) + kKeySize;
}

} // namespace

bool IsFourPartVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    return true;
}

QString BuiltVersionText()
{
    return QString::fromLatin1(kVersionMarker.version,
                               qsizetype(strnlen(kVersionMarker.version, kFileVersionFieldSize)));
}

QString GetFileVersionText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return {};
    const uchar *map = file.map(0, file.size());
    QByteArray whole;
    const char *data = reinterpret_cast<const char *>(map);
    if (!data) {
        whole = file.readAll();
        data = whole.constData();
    }
    const qsizetype size = map ? qsizetype(file.size()) : whole.size();
    // The first marker that holds a valid version counts.
    for (qsizetype start = 0;;) {
        const qsizetype offset = FieldOffset(data + start, size - start);
        if (offset < 0)
            return {};
        const char *field = data + start + offset;
        const QString text = QString::fromLatin1(field, qsizetype(strnlen(field, kFileVersionFieldSize)));
        if (IsFourPartVersion(text))
            return text;
        start += offset;
    }
}

QString GetProgramVersion()
{
    // The marker of the running program is in its own image, mapped from the program file: a
    // stamped copy shows its stamp there too. Read there, the version costs no scan of the file.
    // (Read through volatile: the compiler would otherwise use the marker's built value.)
    char field[kFileVersionFieldSize];
    const volatile char *mapped = kVersionMarker.version;
    for (int i = 0; i < kFileVersionFieldSize; ++i)
        field[i] = mapped[i];
    const QString running = QString::fromLatin1(field, qsizetype(strnlen(field, kFileVersionFieldSize)));
    return IsFourPartVersion(running) ? running : GetFileVersionText(ProgramFilePath());
}

bool WriteFileVersionText(const QString &path, const QString &version, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!IsFourPartVersion(version) || version.size() >= kFileVersionFieldSize)
        return fail(QStringLiteral("not a version text: ") + version);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return fail(file.errorString());
    const QByteArray data = file.readAll();
    QByteArray field = version.toLatin1();
    field.append(QByteArray(kFileVersionFieldSize - field.size(), '\0'));
    // The debugging information may hold a copy of the marker: every copy gets the new text.
    qsizetype start = 0;
    int written = 0;
    for (;;) {
        const qsizetype offset = FieldOffset(data.constData() + start, data.size() - start);
        if (offset < 0)
            break;
        if (!file.seek(start + offset) || file.write(field) != field.size())
            return fail(file.errorString());
        ++written;
        start += offset + kFileVersionFieldSize;
    }
    if (written == 0)
        return fail(QStringLiteral("the file carries no version marker"));
    return true;
}

} // namespace kovamind
