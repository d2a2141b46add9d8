// The pages of the bill window's sources: how many, their titles, and the bytes and pictures
// made of each.
#include "billcreate/DocumentPages.h"
#include "core/Defaults.h"
#include "tests/billcreate/SourceFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Converts UTF-8 literals, including the Chinese titles and messages below, to QString so they
// compare equal to what the code under test returns.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Encodes the image in memory into the named format and returns the bytes a file of that kind
// would hold; the QBuffer writes straight into the array that is returned.
QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One flat colour is enough because these tests check only sizes, types and bytes, never what is
// drawn.
QImage Grey(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    return image;
}

// QImage::fromData works out the format from the bytes themselves, so a null image here means the
// bytes were not a picture Qt can read.
QImage Decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

class SourcePages : public ::testing::Test {
protected:
    // Clearing the defaults before and after each test stops a RecognitionDpi set by one case from
    // changing the resolution that another test expects.
    void SetUp() override { SetDefaultsForTests({}); }
    void TearDown() override { SetDefaultsForTests({}); }
    // Writes the bytes under the temporary folder and returns the full path; it uses EXPECT
    // because a gtest ASSERT cannot sit in a function that returns a value.
    QString File(const char *name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(U(name));
        EXPECT_TRUE(sourcefiles::Write(path, bytes));
        return path;
    }
    // QTemporaryDir deletes the folder, and every file File wrote into it, when the fixture is
    // destroyed.
    QTemporaryDir dir_;
};

} // namespace

// Page 0 means the whole file is shown as one page under its bare name, while a file of two or
// more pages is listed from page 1 with the page number added to the title; one-page PDF and TIFF
// files therefore keep page 0 like pictures.
TEST_F(SourcePages, CountedAndTitledPerFileKind)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QList<std::pair<int, const char *>> pages;
    } cases[] = {
        {"scan.png", Encoded(Grey(40, 30), "PNG"), {{0, "scan.png"}}},
        {"photo.jpg", Encoded(Grey(40, 30), "JPEG"), {{0, "photo.jpg"}}},
        {"one.pdf", sourcefiles::Pdf({{100, 50}}), {{0, "one.pdf"}}},
        {"PO-1234.pdf",
         sourcefiles::Pdf({{100, 50}, {144, 72}, {72, 72}}),
         {{1, "PO-1234.pdf 第 1 頁"}, {2, "PO-1234.pdf 第 2 頁"}, {3, "PO-1234.pdf 第 3 頁"}}},
        {"fax.tif",
         sourcefiles::Tiff({{20, 10}, {30, 10}}),
         {{1, "fax.tif 第 1 頁"}, {2, "fax.tif 第 2 頁"}}},
        {"single.tiff", sourcefiles::Tiff({{20, 10}}), {{0, "single.tiff"}}},
        // The kind comes from the bytes: a PDF named like a picture has its pages.
        {"named.png",
         sourcefiles::Pdf({{100, 50}, {100, 50}}),
         {{1, "named.png 第 1 頁"}, {2, "named.png 第 2 頁"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.name, c.bytes);
        const TSourcePages pages = ReadSourcePages(path);
        // Message is streamed on failure so the reason a file could not be read shows in the test
        // output.
        ASSERT_TRUE(pages.Success) << pages.Message.toStdString();
        ASSERT_EQ(pages.Pages.size(), c.pages.size());
        for (qsizetype i = 0; i < c.pages.size(); ++i) {
            // Each page keeps the full path of its file, so recognition and the viewer can read a
            // page again from its path and number alone.
            EXPECT_EQ(pages.Pages[i].FullPath, path);
            EXPECT_EQ(pages.Pages[i].Page, c.pages[i].first);
            EXPECT_EQ(pages.Pages[i].Title, U(c.pages[i].second));
        }
    }
}

// Covers a damaged PDF, a valid PDF cut down to its first 40 bytes and malformed TIFF bytes; for
// each, the listing, the recognition bytes and the viewer must all report the same message.
TEST_F(SourcePages, AFileThatCannotBeReadSaysWhyAndHasNoPages)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"broken.pdf", QByteArray("%PDF-1.4\nnot a document at all"), "無法讀取此PDF檔案，檔案可能已損毀"},
        {"cut.pdf", sourcefiles::Pdf({{100, 50}, {100, 50}}).left(40), "無法讀取此PDF檔案，檔案可能已損毀"},
        {"broken.tif", QByteArray("II*\0\xff\xff\xff\x7f", 8), "無法讀取此TIFF檔案，檔案可能已損毀"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.name, c.bytes);
        const TSourcePages pages = ReadSourcePages(path);
        EXPECT_FALSE(pages.Success);
        EXPECT_TRUE(pages.Pages.isEmpty());
        EXPECT_EQ(pages.Message, U(c.message));
        // Neither recognition nor the viewer gets anything else from it.
        const TPageBytes bytes = RecognitionPageBytes(path, 1, 200);
        EXPECT_FALSE(bytes.Success);
        EXPECT_EQ(bytes.Message, U(c.message));
        QString message;
        EXPECT_TRUE(RenderPageImage(path, 1, QSize(200, 0), &message).isNull());
        EXPECT_EQ(message, U(c.message));
    }
    // A path that does not exist gets its own message rather than the damaged-file one.
    EXPECT_EQ(ReadSourcePages(dir_.filePath(U("gone.pdf"))).Message, U("檔案不存在"));
    const QString two = File("two.pdf", sourcefiles::Pdf({{100, 50}, {100, 50}}));
    // Asking for page 3 of a two-page document fails with a message naming page 3; it does not
    // fall back to the last page.
    EXPECT_EQ(RecognitionPageBytes(two, 3, 200).Message, U("找不到第 3 頁"));
}

// Pixels are points × dpi / 72: 144 × 72 points at 200 dpi give 400 × 200, and 100 × 50 points at
// 150 dpi give 208.3 × 104.2, kept as the whole pixels 208 × 104.
TEST_F(SourcePages, DocumentPagesAreSentAsPngAtTheRecognitionResolution)
{
    const QString pdf = File("PO-1234.pdf", sourcefiles::Pdf({{100, 50}, {144, 72}}));
    const struct {
        const char *setting;
        int page;
        QSize pixels;
        int dpi;
    } cases[] = {
        {nullptr, 2, {400, 200}, 200},                              // the default: 144 x 72 points at 200 dpi
        {"150", 2, {300, 150}, 150},   {"150", 1, {208, 104}, 150}, // 100 x 50 points, in whole pixels
        {"150", 0, {208, 104}, 150},                                // page 0 of a document is its first page
        {"abc", 2, {400, 200}, 200},   {"1000", 2, {400, 200}, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        // A null setting leaves the defaults empty, so RecognitionDpi falls back to 200; the cases
        // "abc" and "1000" show that an unreadable or too-large setting also falls back to 200.
        SetDefaultsForTests(c.setting ? QMap<QString, QString>{{U("RecognitionDpi"), U(c.setting)}}
                                      : QMap<QString, QString>{});
        ASSERT_EQ(RecognitionDpi(), c.dpi);
        const TPageBytes bytes = RecognitionPageBytes(pdf, c.page, RecognitionDpi());
        ASSERT_TRUE(bytes.Success) << bytes.Message.toStdString();
        EXPECT_EQ(bytes.MimeType, U("image/png"));
        EXPECT_TRUE(bytes.Bytes.startsWith("\x89PNG"));
        const QImage image = Decoded(bytes.Bytes);
        EXPECT_EQ(image.size(), c.pixels);
        // dotsPerMeter × 0.0254 converts back to dots per inch, so the PNG carries the resolution
        // it was drawn at, within half a dot of rounding.
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, c.dpi, 0.5);
        // The upload name is the base name with the page number and .png; for page 0 the number is
        // dropped, e.g. PO-1234.png.
        EXPECT_EQ(bytes.UploadName,
                  c.page > 0 ? QStringLiteral("PO-1234-%1.png").arg(c.page) : U("PO-1234.png"));
    }
}

// Page 2 of fine.tif, 800 × 400 with 400 passed alongside its pages, is halved to 400 × 200 at 200
// dpi. Page 2 of coarse.tif, 90 × 60 with 100, would have to grow to 180 × 120, so it keeps its
// own size.
TEST_F(SourcePages, TiffPagesAreScaledDownToTheResolutionNeverUp)
{
    const QString fine = File("fine.tif", sourcefiles::Tiff({{40, 20}, {800, 400}}, 400));
    const QString coarse = File("coarse.tif", sourcefiles::Tiff({{40, 20}, {90, 60}}, 100));
    const TPageBytes down = RecognitionPageBytes(fine, 2, 200);
    ASSERT_TRUE(down.Success) << down.Message.toStdString();
    EXPECT_EQ(down.MimeType, U("image/png"));
    EXPECT_EQ(Decoded(down.Bytes).size(), QSize(400, 200));
    const TPageBytes kept = RecognitionPageBytes(coarse, 2, 200);
    ASSERT_TRUE(kept.Success) << kept.Message.toStdString();
    EXPECT_EQ(Decoded(kept.Bytes).size(), QSize(90, 60));
}

// PNG and JPEG bytes are sent unchanged for page 0 or 1 alike; a BMP is re-encoded as PNG and
// renamed to match, and it keeps its 40 × 30 size.
TEST_F(SourcePages, PicturesGoAsTheyAreUnlessNoEngineTakesThem)
{
    const QByteArray png = Encoded(Grey(40, 30), "PNG");
    const QByteArray jpeg = Encoded(Grey(40, 30), "JPEG");
    const QString pngPath = File("a.png", png);
    const QString jpegPath = File("b.jpg", jpeg);
    for (int page : {0, 1}) {
        EXPECT_EQ(RecognitionPageBytes(pngPath, page, 200).Bytes, png);
        EXPECT_EQ(RecognitionPageBytes(jpegPath, page, 200).Bytes, jpeg);
    }
    EXPECT_EQ(RecognitionPageBytes(jpegPath, 0, 200).MimeType, U("image/jpeg"));
    EXPECT_EQ(RecognitionPageBytes(jpegPath, 0, 200).UploadName, U("b.jpg"));

    const TPageBytes bmp = RecognitionPageBytes(File("c.bmp", Encoded(Grey(40, 30), "BMP")), 0, 200);
    EXPECT_EQ(bmp.MimeType, U("image/png"));
    EXPECT_EQ(Decoded(bmp.Bytes).size(), QSize(40, 30));
    EXPECT_EQ(bmp.UploadName, U("c.png"));

    // A camera held on its side: sent upright, still as a JPEG.
    const QString turned = File("turned.jpg", sourcefiles::TurnedJpeg(Grey(60, 20)));
    ASSERT_EQ(QImage(turned).size(), QSize(20, 60)); // the stored pixels lie on their side
    const TPageBytes upright = RecognitionPageBytes(turned, 0, 200);
    EXPECT_EQ(upright.MimeType, U("image/jpeg"));
    // QBuffer takes a non-const pointer, but the bytes are only read here.
    QBuffer buffer(const_cast<QByteArray *>(&upright.Bytes));
    QImageReader reader(&buffer);
    // TransformationNone shows that the rotation was applied to the pixels themselves, not left as
    // a tag for the reader to apply.
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
    EXPECT_EQ(reader.read().size(), QSize(60, 20));
    // The viewer draws the upright 60 × 20 picture as well: a width of 120 gives a height of 40.
    EXPECT_EQ(RenderPageImage(turned, 0, QSize(120, 0)).size(), QSize(120, 40));
}

// A zero width or height is worked out from the page's proportions. When both are given, the page
// is fitted inside them: 1000 × 72 for a 144 × 72 page gives 144 × 72, and 20 × 20 for a 40 × 20
// page gives 20 × 10.
TEST_F(SourcePages, TheViewerGetsThePageDrawnAtTheShownSize)
{
    const QString pdf = File("PO-1234.pdf", sourcefiles::Pdf({{100, 50}, {144, 72}}));
    const QString tif = File("fax.tif", sourcefiles::Tiff({{40, 20}, {30, 60}}));
    const struct {
        QString path;
        int page;
        QSize size;
        QSize shown;
    } cases[] = {
        {pdf, 2, {288, 0}, {288, 144}}, {pdf, 2, {1000, 72}, {144, 72}}, {pdf, 1, {0, 100}, {200, 100}},
        {tif, 2, {60, 0}, {60, 120}},   {tif, 1, {20, 20}, {20, 10}},
    };
    for (const auto &c : cases) {
        // The message starts non-empty to prove that a successful render clears it.
        QString message = U("unchanged");
        EXPECT_EQ(RenderPageImage(c.path, c.page, c.size, &message).size(), c.shown) << c.page;
        EXPECT_TRUE(message.isEmpty());
    }
}
