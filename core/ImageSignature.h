#pragma once

#include <QByteArray>
#include <QString>

namespace kovamind {

// The MIME type of bytes, from their signature: "image/png", "image/jpeg", "image/gif",
// "image/webp", "image/bmp", "image/tiff", "application/pdf"; "application/octet-stream" for
// anything else. Only the first bytes are looked at.
QString MimeTypeOfBytes(const QByteArray &bytes);

// The name of the Qt image format that reads a picture's bytes ("png", "jpeg", "gif", "webp",
// "bmp", "tiff"), from their signature; empty for anything else. A reader given the format and
// told not to detect one opens only the one image plug-in it needs (none for PNG), where a reader
// left to find the format out loads and asks every plug-in installed.
QByteArray ImageFormatOfBytes(const QByteArray &bytes);

} // namespace kovamind
