#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kovamind::fuzz {

// A fuzz input made of several parts: the bytes are split at "\n@@\n", so a seed is readable text
// (a request option, then one service answer per part) and libFuzzer can still grow each part.
inline constexpr char kPartSeparator[] = "\n@@\n";

class TFuzzInput final {
public:
    TFuzzInput(const uint8_t *data, size_t size);
    // Part n as bytes (empty when there are fewer parts).
    QByteArray Bytes(qsizetype n) const;
    // Part n as UTF-8 text.
    QString Text(qsizetype n) const;
    qsizetype Count() const { return parts_.size(); }
    // A small number taken from the first byte of part n (0 when it is empty), for choosing options.
    int Choice(qsizetype n, int options) const;

private:
    QList<QByteArray> parts_;
};

// Runs once per process before the first input: a QCoreApplication (some readers use Qt's event
// machinery or application paths) and a private program folder, so no reader touches the build.
void InitialiseFuzzProcess();

// The private program folder of this process (a temporary folder removed at exit).
QString FuzzFolder();

// Readers that log write into the folder's "Log" folder: called after every input, it empties
// that folder now and then so a long run does not fill the disk.
void TrimLogs();

} // namespace kovamind::fuzz
