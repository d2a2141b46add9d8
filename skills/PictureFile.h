#pragma once

#include "services/PlatformServer.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>

namespace kovamind {

// Largest picture file sent to the platform server.
constexpr qint64 kMaxPictureFileBytes = 5 * 1024 * 1024;

// A picture file picked by the user, read and checked before anything is sent.
struct TPictureFile final {
    bool ok = false;
    QByteArray bytes;
    QString base64; // MIME form: CR LF after every 76 characters
    QString hint;   // why the file was refused
};

// Reads `path`; refuses a file that cannot be read, is larger than kMaxPictureFileBytes or does
// not hold a picture.
TPictureFile ReadPictureFile(const QString &path);

// Base64 in the MIME form: lines of 76 characters separated by CR LF, no line break at the end.
QString MimeBase64(const QByteArray &bytes);

// The picture held by a Base64 text (line breaks are skipped), within the limits of a picture from
// a service; null when there is none or it is refused. Decodes on the calling thread.
QPixmap PictureFromBase64(const QString &base64);

// The filter of the picture pickers ("圖像文件" with bmp, jpg, jpeg and png).
QString PictureFileFilter();

// The hint after the server did not take a new picture (the picture stays changed here): why,
// from the task's error, else the server's error, else its message.
QString PictureRefusedHint(bool taskFailed, const QString &taskError, const TPlatformResult &result);

} // namespace kovamind
