#pragma once

#include <QString>

namespace kovamind {

// Every executable built from this source carries its version text in a fixed-width marker (a
// key followed by a zero-filled field of kFileVersionFieldSize bytes), so the version of any copy
// of the file can be read without running it: the Linux counterpart of a version resource.
constexpr int kFileVersionFieldSize = 24;

// The version text ("major.minor.release.build") embedded in the file, or empty when the file has
// no marker or the marker holds no valid version.
QString GetFileVersionText(const QString &path);
// The version text of the running executable's file.
QString GetProgramVersion();
// The version this source builds.
QString BuiltVersionText();
// Rewrites the marker of an existing file in place (release tools and tests). False with `error`
// set when the file has no marker or the version does not fit the field.
bool WriteFileVersionText(const QString &path, const QString &version, QString *error = nullptr);
// True for four "."-separated non-negative decimal numbers.
bool IsFourPartVersion(const QString &text);

} // namespace kovamind
