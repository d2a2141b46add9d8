#pragma once

#include <QString>

namespace kovamind {

// Plain INI text in UTF-8: "[Section]" lines and "key=value" lines, values taken literally (no
// quoting or escaping), so files written by other tools read back unchanged and ours read in any
// plain INI reader. Section and key names compare ignoring case. Every call opens and closes the file.
class TIniFile final {
public:
    explicit TIniFile(QString path) : path_(std::move(path)) {}

    bool Exists() const;
    // Empty when the file, the section or the key is missing.
    QString Read(const QString &section, const QString &key) const;
    bool HasKey(const QString &section, const QString &key) const;
    // Sets the key, creating the file (owner-only permissions), the section or the key as needed.
    // The file is replaced through a temporary file, so a failed write never leaves half a file;
    // when its folder allows no new file, the file is written in place. A file that exists but
    // cannot be read is left alone: false, and the refusal is logged.
    bool Write(const QString &section, const QString &key, const QString &value) const;
    const QString &Path() const { return path_; }

private:
    QString path_;
};

}  // namespace kovamind
