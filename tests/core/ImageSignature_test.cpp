// What bytes are, from their signature: the MIME type sent with them and the image format that
// reads them.
#include "core/ImageSignature.h"

#include <gtest/gtest.h>

using namespace kovamind;

TEST(ImageSignature, TypeAndFormatComeFromTheBytes)
{
    const struct {
        QByteArray bytes;
        const char *type;
        const char *format;
    } cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "image/png", "png"},
        {QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), "image/jpeg", "jpeg"},
        {QByteArray("GIF89a\x01\0"), "image/gif", "gif"},
        {QByteArray("GIF87a\x01\0"), "image/gif", "gif"},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp", "webp"},
        {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), "application/octet-stream", ""},
        {QByteArray("BM\x36\0"), "image/bmp", "bmp"},
        {QByteArray("II*\0\x08\0\0\0", 8), "image/tiff", "tiff"},
        {QByteArray("MM\0*\0\0\0\x08", 8), "image/tiff", "tiff"},
        {QByteArray("%PDF-1.7\n"), "application/pdf", ""},
        {QByteArray("PNG but not"), "application/octet-stream", ""},
        {QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "application/octet-stream", ""},
        {QByteArray(), "application/octet-stream", ""},
    };
    for (const auto &c : cases) {
        // The hex of the bytes names the failing case, since several cases expect the same type.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(MimeTypeOfBytes(c.bytes), QString::fromLatin1(c.type));
        EXPECT_EQ(ImageFormatOfBytes(c.bytes), QByteArray(c.format));
    }
}
