#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

namespace kovamind {

// Largest picture a service may send that is decoded at all: its encoded bytes, its declared side
// in pixels, and the memory the decoder may take.
inline constexpr qint64 kMaxServicePictureBytes = 5 * 1024 * 1024;
inline constexpr int kMaxServicePictureSide = 4096;
inline constexpr int kServicePictureAllocationMB = 64;

// Decodes a picture a service sent as Base64 text (catalogue icons, user and skill pictures)
// straight at the size it is shown: fitted into `shownSize`, aspect kept, never enlarged. Null
// when the text is empty or larger than kMaxServicePictureBytes, when the picture declares a side
// beyond kMaxServicePictureSide, or when it is no picture. Any thread.
QImage DecodeServicePicture(const QString &base64, const QSize &shownSize);

// Shows a service's picture on `target` through `show`, on the UI thread: at once when it was
// decoded before, otherwise after DecodeServicePicture on a worker thread. `show` is not called
// when the picture is refused or `target` is gone, nor, for a target that shows one picture
// (`onePicture`), when another picture was asked for it since (a later ShowServicePicture or
// ForgetServicePicture). `show` gets the picture at `shownSize`.
void ShowServicePicture(const QString &base64, const QSize &shownSize, QObject *target,
                        std::function<void(const QPixmap &)> show, bool onePicture = true);

// The key a list item keeps to know its picture when the decode comes back.
QByteArray ServicePictureKey(const QString &base64, const QSize &shownSize);

// A picture set on `target` by other means: a decode still running for it is not shown.
void ForgetServicePicture(QObject *target);

} // namespace kovamind
