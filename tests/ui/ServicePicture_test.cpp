// Pictures a service sends are decoded within limits and straight at the size they are shown.
#include "ui/ServicePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kovamind;

namespace {

QString Base64Of(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QString::fromLatin1(bytes.toBase64());
}

QString Picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return Base64Of(image, format);
}

// A BMP file header that declares a picture of `width` × `height` and holds no pixels: a service
// can send it in a few bytes.
QString DeclaredBitmap(int width, int height)
{
    QByteArray bytes = QByteArray::fromBase64(Picture(2, 2, "BMP").toLatin1());
    auto put = [&bytes](int at, qint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    put(18, width);
    put(22, height);
    return QString::fromLatin1(bytes.toBase64());
}

// The image plug-ins loaded into this process, by file name.
QStringList LoadedImagePlugIns()
{
    QStringList names;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    const QRegularExpression plugIn(QStringLiteral("/imageformats/([^/\\s]+)$"));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = plugIn.match(QString::fromLocal8Bit(line.trimmed()));
        if (match.hasMatch() && !names.contains(match.captured(1)))
            names << match.captured(1);
    }
    return names;
}

} // namespace

// A picture is read by the one image plug-in of its kind (PNG by none): a reader left to find the
// kind out loads every plug-in installed, which took several milliseconds of the start when the
// assistants' pictures arrive.
TEST(ServicePictureDeathTest, IsReadByThePlugInOfItsKindOnly)
{
    // A process of its own, started afresh: other tests of this one may have loaded plug-ins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A 40 x 30 PNG and an 8 x 6 JPEG, written out here: saving a picture loads plug-ins.
            const QString png = QStringLiteral(
                "iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAKklEQVRIx+3NMQEAAAgDILX+SlvBzwcK0JXUh3lZxWKx"
                "WCwWi8VisVh8shvOAVKrk7ABAAAAAElFTkSuQmCC");
            const QString jpeg = QStringLiteral(
                "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYW"
                "ICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
                "KCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAAGAAgDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEA"
                "AAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABQf/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIR"
                "AxEAPwCMAMps/9k=");
            const bool pngRead = DecodeServicePicture(png, QSize(20, 20)).size() == QSize(20, 15);
            const QStringList afterPng = LoadedImagePlugIns();
            const bool jpegRead = DecodeServicePicture(jpeg, QSize()).size() == QSize(8, 6);
            const QStringList afterJpeg = LoadedImagePlugIns();
            std::fprintf(stderr, "png %d [%s], jpeg %d [%s]\n", pngRead, qPrintable(afterPng.join(u' ')),
                         jpegRead, qPrintable(afterJpeg.join(u' ')));
            std::exit(pngRead && jpegRead && afterPng.isEmpty() &&
                              afterJpeg == QStringList{QStringLiteral("libqjpeg.so")}
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ServicePicture, IsDecodedAtTheShownSizeWithinLimits)
{
    const struct {
        const char *name;
        QString base64;
        QSize shown;
        QSize decoded; // invalid: refused
    } cases[] = {
        {"larger than shown: fitted, aspect kept", Picture(1600, 1200), QSize(80, 80), QSize(80, 60)},
        {"tall picture", Picture(300, 1200), QSize(80, 80), QSize(20, 80)},
        {"smaller than shown: never enlarged", Picture(40, 30), QSize(80, 80), QSize(40, 30)},
        {"no shown size: its own size", Picture(40, 30), QSize(), QSize(40, 30)},
        {"JPEG", Picture(800, 800, "JPG"), QSize(88, 88), QSize(88, 88)},
        {"line breaks inside the text", Picture(40, 30).insert(20, QStringLiteral("\r\n")), QSize(80, 80),
         QSize(40, 30)},
        {"declares a side beyond the limit", DeclaredBitmap(kMaxServicePictureSide + 1, 10), QSize(80, 80),
         QSize()},
        {"declares a huge picture", DeclaredBitmap(30000, 30000), QSize(80, 80), QSize()},
        {"more text than the largest picture",
         QString(int(kMaxServicePictureBytes / 3 * 4 + kMaxServicePictureBytes / 38 + 12), QLatin1Char('A')),
         QSize(80, 80), QSize()},
        {"no picture", QString::fromLatin1(QByteArray("not a picture").toBase64()), QSize(80, 80), QSize()},
        {"empty", QString(), QSize(80, 80), QSize()},
    };
    for (const auto &c : cases) {
        const QImage image = DecodeServicePicture(c.base64, c.shown);
        if (!c.decoded.isValid()) {
            EXPECT_TRUE(image.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), c.decoded) << c.name;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb() & 0xf0f0f0,
                  QColor(Qt::darkCyan).rgb() & 0xf0f0f0)
            << c.name;
    }
}
