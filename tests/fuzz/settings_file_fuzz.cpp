// The settings file reader (TIniFile, reading and rewriting) and the defaults file.
// Part 0: the file's bytes; part 1: the section; part 2: the key.
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

#include <QFile>

using namespace kovamind;

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    const QByteArray bytes = input.Bytes(0);
    QString section = input.Text(1).trimmed();
    QString key = input.Text(2).trimmed();
    if (section.isEmpty())
        section = QStringLiteral("Settings");
    if (key.isEmpty())
        key = QStringLiteral("EMail");

    const QString iniPath = fuzz::FuzzFolder() + QStringLiteral("/Kovamind.ini");
    WriteFile(iniPath, bytes);
    const TIniFile ini(iniPath);
    ini.Read(section, key);
    ini.HasKey(section, key);
    // A plain section and key written into any file read back as written, and a value with a line
    // break is kept on one line.
    const QString value = QStringLiteral("值 = a;b\r\nc");
    FUZZ_CHECK(ini.Write(QStringLiteral("Fuzz"), QStringLiteral("Value"), value));
    FUZZ_CHECK(ini.Read(QStringLiteral("Fuzz"), QStringLiteral("Value")) == QStringLiteral("值 = a;b  c"));

    WriteFile(DefaultsFilePath(), bytes);
    ReloadDefaults();
    DefaultSetting(key, QStringLiteral("fallback"));
    return 0;
}
