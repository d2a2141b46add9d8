/*
 * Both public functions classify bytes by one shared prefix test, so the MIME type and the image
 * format given for the same bytes always agree. Signatures are tried in a fixed order and the
 * first match wins. Bytes matching none, including empty input, fall to the generic binary type
 * with no image format.
 */
#include "core/ImageSignature.h"

namespace kovamind {
namespace {

struct TSignature {
    const char *mimeType;
    const char *format; // the Qt image format, null for what is no picture
};

TSignature SignatureOf(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return {"image/png", "png"};
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return {"image/jpeg", "jpeg"};
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return {"image/gif", "gif"};
    // The size check keeps bytes shorter than twelve from passing on a partial slice taken by
    // mid(8, 4).
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return {"image/webp", "webp"};
    if (bytes.startsWith("BM"))
        return {"image/bmp", "bmp"};
    if (bytes.startsWith(QByteArrayLiteral("II*\0")) || bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return {"image/tiff", "tiff"};
    if (bytes.startsWith("%PDF-"))
        return {"application/pdf", nullptr};
    return {"application/octet-stream", nullptr};
}

} // namespace

QString MimeTypeOfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(SignatureOf(bytes).mimeType);
}

QByteArray ImageFormatOfBytes(const QByteArray &bytes)
{
    // A null format pointer builds an empty byte array, which is what callers get for PDF and
    // unknown bytes.
    return QByteArray(SignatureOf(bytes).format);
}

} // namespace kovamind
