/*
 * Decodes Base64 pictures from services on pool threads and hands them to the UI thread, with one
 * process-wide QCache of decoded pixmaps keyed by a hash of the text plus the shown size. Each
 * request stamps its key as a property on the target. The reply is shown only if the target still
 * exists and, for one-picture targets, still carries that key, so a late decode cannot replace a
 * newer picture.
 */
#include "ui/ServicePicture.h"

#include "core/ImageSignature.h"
#include "core/Log.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>

namespace kovamind {
namespace {

// Name of the dynamic property on a target that holds the key of its latest request.
const char *const kRequestProperty = "kovamindServicePicture";

// Decoded pictures by text and size; touched on the UI thread only. Cost in kilobytes.
QCache<QByteArray, QPixmap> &Decoded()
{
    // 32 * 1024 kilobytes, so about 32 MB of decoded pictures; the least recently used entries go
    // first when it is full.
    static QCache<QByteArray, QPixmap> cache(32 * 1024);
    return cache;
}

} // namespace

QByteArray ServicePictureKey(const QString &base64, const QSize &size)
{
    // Example: a picture at 40x40 gives the 64-character hex SHA-256 of its text, then "@40x40";
    // the same text at another size is a separate entry.
    return QCryptographicHash::hash(base64.toLatin1(), QCryptographicHash::Sha256).toHex() + '@' +
           QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
}

QImage DecodeServicePicture(const QString &base64, const QSize &shownSize)
{
    // Base64 takes four characters for three bytes; line breaks are skipped by the decoder.
    if (base64.isEmpty() ||
        base64.size() > kMaxServicePictureBytes / 3 * 4 + kMaxServicePictureBytes / 38 + 8)
        return {};
    // The length check above keeps this decode from building a buffer far beyond the limit; the
    // byte count is then checked exactly.
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (bytes.isEmpty() || bytes.size() > kMaxServicePictureBytes)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format comes from the bytes' leading signature; when it is empty, the reader is left to
    // detect the format itself.
    const QByteArray format = ImageFormatOfBytes(bytes);
    QImageReader reader(&buffer, format);
    // Only the format's own reader: finding the format out loads every image plug-in installed.
    reader.setAutoDetectImageFormat(format.isEmpty());
    // The reader refuses a picture whose decoded buffer would need more than this many megabytes.
    reader.setAllocationLimit(kServicePictureAllocationMB);
    // Only the header is read here, so an oversized picture is refused before any pixels are
    // decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxServicePictureSide ||
        declared.height() > kMaxServicePictureSide)
        return {};
    // Only shrinking: a 400x200 picture shown at 100x100 is read at 100x50, and a 50x50 one keeps
    // its size. expandedTo keeps a very flat picture from scaling to zero pixels.
    if (shownSize.isValid() &&
        (declared.width() > shownSize.width() || declared.height() > shownSize.height()))
        reader.setScaledSize(declared.scaled(shownSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

void ShowServicePicture(const QString &base64, const QSize &shownSize, QObject *target,
                        std::function<void(const QPixmap &)> show, bool onePicture)
{
    if (!target || base64.isEmpty() || !show)
        return;
    const QByteArray key = ServicePictureKey(base64, shownSize);
    if (onePicture)
        target->setProperty(kRequestProperty, key);
    if (const QPixmap *known = Decoded().object(key)) {
        show(*known);
        return;
    }
    QPointer<QObject> receiver(target);
    // The lambda holds copies and a QPointer, so the target may be destroyed while the decode
    // runs.
    QThreadPool::globalInstance()->start([base64, shownSize, key, receiver, show, onePicture] {
        QImage image;
        // A throwing decoder counts as a refused picture, so no exception leaves the pool thread.
        try {
            image = DecodeServicePicture(base64, shownSize);
        } catch (...) {
            image = QImage();
        }
        if (image.isNull())
            WriteLog(QStringLiteral("Picture"), QStringLiteral("[950]a picture from a service was refused"),
                     QStringLiteral("D"));
        // Posted to the application object, so the cache and `show` are only touched on the UI
        // thread.
        QMetaObject::invokeMethod(
            qApp,
            [image, key, receiver, show, onePicture] {
                if (image.isNull())
                    return;
                // The cache owns the pixmap and may delete it at once when its cost exceeds the
                // limit, so a copy is taken before the insert.
                auto *picture = new QPixmap(QPixmap::fromImage(image));
                const QPixmap shown = *picture;
                Decoded().insert(key, picture, std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                // The property check drops a result whose key no longer matches the last picture
                // asked for on this target.
                if (receiver && (!onePicture || receiver->property(kRequestProperty).toByteArray() == key))
                    show(shown);
            },
            Qt::QueuedConnection);
    });
}

void ForgetServicePicture(QObject *target)
{
    if (target)
        target->setProperty(kRequestProperty, QVariant());
}

} // namespace kovamind
