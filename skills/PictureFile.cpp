/*
 * Checks a picked picture file before it is sent (it must open, stay within the size limit and
 * pass a test decode), then turns its bytes into line-broken Base64; it also gives the pickers'
 * filter, decodes service pictures and builds the refusal hint.
 */
#include "skills/PictureFile.h"

#include "core/HintText.h"
#include "core/ImageSignature.h"
#include "ui/ServicePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace kovamind {

TPictureFile ReadPictureFile(const QString &path)
{
    TPictureFile out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.hint = QStringLiteral("無法讀取所選的圖片檔案");
        return out;
    }
    // Checked before reading, so an oversized file is never loaded; the capped read below, one
    // byte past the limit, also catches a file that grew after this check.
    if (file.size() > kMaxPictureFileBytes) {
        out.hint = QStringLiteral("圖片檔案超過 5 MB，請選擇較小的圖片");
        return out;
    }
    out.bytes = file.read(kMaxPictureFileBytes + 1);
    if (out.bytes.size() > kMaxPictureFileBytes) {
        out.hint = QStringLiteral("圖片檔案超過 5 MB，請選擇較小的圖片");
        return out;
    }
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = ImageFormatOfBytes(out.bytes);
    QImageReader reader(&buffer, format);
    // Only the format's own reader: finding the format out loads every image plug-in installed.
    reader.setAutoDetectImageFormat(format.isEmpty());
    if (out.bytes.isEmpty() || reader.read().isNull()) {
        out.hint = QStringLiteral("所選的檔案不是可讀取的圖片");
        return out;
    }
    out.base64 = MimeBase64(out.bytes);
    out.ok = true;
    return out;
}

QString MimeBase64(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // size / 38 reserves two bytes per 76 characters; e.g. 228 characters make three lines and two
    // CR LF pairs, 4 bytes of the 6 reserved.
    out.reserve(plain.size() + plain.size() / 38 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            out.append("\r\n");
        out.append(plain.mid(i, 76));
    }
    return QString::fromLatin1(out);
}

QPixmap PictureFromBase64(const QString &base64)
{
    // Within the limits of a picture from a service; at its own size.
    return QPixmap::fromImage(DecodeServicePicture(base64, QSize()));
}

QString PictureFileFilter()
{
    return QStringLiteral("圖像文件 (*.bmp *.jpg *.jpeg *.png)");
}

QString PictureRefusedHint(bool taskFailed, const QString &taskError, const TPlatformResult &result)
{
    const QString why = taskFailed ? taskError : result.error.isEmpty() ? result.message : result.error;
    return HintWithReason(QStringLiteral("圖片已在本機更換，但雲端未接受"), why);
}

} // namespace kovamind
