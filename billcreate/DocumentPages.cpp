/*
 * Classifies a source file by its leading bytes as PDF, TIFF or picture, lists its pages, and
 * produces either the bytes sent for recognition or an image for the viewer. PDFs go through
 * LoadPdf and RenderPdfPage, TIFFs through ReadTiffPage, and pictures through PictureBytes or a
 * plain reader. Recognition output is PNG built by PngPage, except for pictures that can be sent
 * as they are. Page 0 means a single-page file and is treated as the first page, so indexes are
 * qMax(page, 1) - 1. Failures return an empty result with a message set instead of throwing.
 */
#include "billcreate/DocumentPages.h"

#include "billcreate/PdfLibrary.h"
#include "core/Defaults.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <limits>

namespace kovamind {
namespace {

// A page is never rendered larger than this many pixels (about 200 MB of image memory): a PDF
// may declare a sheet of any size.
constexpr double kMaxPagePixels = 50e6;

// Only the first kilobyte is read, which is all that SourceKindOfBytes examines. A file that
// cannot be opened yields empty bytes and is therefore classed as a picture.
QByteArray FileHead(const QString &fullPath)
{
    QFile file(fullPath);
    return file.open(QIODevice::ReadOnly) ? file.read(1024) : QByteArray();
}

QString FileNameOf(const QString &fullPath)
{
    return QFileInfo(fullPath).fileName();
}

// Each failure returns a null document with `message` set. A missing PDF library is told apart
// from a damaged file by asking whether the library loaded.
TPdfDocument LoadPdf(const QString &fullPath, QString &message)
{
    TPdfDocument document = TPdfDocument::Open(fullPath);
    if (!document) {
        message = PdfLibraryLoaded() ? kPdfUnreadable : kPdfLibraryMissing;
        return {};
    }
    if (document.IsLocked()) {
        message = kPdfLocked;
        return {};
    }
    if (document.PageCount() < 1) {
        message = kPdfEmpty;
        return {};
    }
    document.SmoothRendering();
    return document;
}

// The resolution at which a sheet of `points` fits `fit` (a side of 0 or less is free).
double FittingDpi(const QSizeF &points, const QSize &fit)
{
    // A sheet without a usable size falls back to 72 dpi, which is one pixel per point.
    if (points.width() <= 0 || points.height() <= 0)
        return 72.0;
    const double byWidth = fit.width() > 0 ? fit.width() * 72.0 / points.width() : 0;
    const double byHeight = fit.height() > 0 ? fit.height() * 72.0 / points.height() : 0;
    // When both sides are given, the smaller resolution is taken so the whole sheet fits. When
    // only one is given, the other term is 0 and qMax picks the given one. For example, A4
    // (595×842 pt) into 800×800 gives byWidth ≈ 96.8 and byHeight ≈ 68.4, so 68.4 dpi.
    const double dpi = byWidth > 0 && byHeight > 0 ? qMin(byWidth, byHeight) : qMax(byWidth, byHeight);
    return dpi > 0 ? dpi : 72.0;
}

// Page `page` (0 = the first) of a PDF at `dpi`, or at the resolution that fits `fit` when that
// is given; lowered when the sheet would be too large.
QImage RenderPdfPage(const QString &fullPath, int page, double dpi, const QSize &fit, QString &message)
{
    const TPdfDocument document = LoadPdf(fullPath, message);
    if (!document)
        return {};
    // Page 0 and page 1 both map to index 0.
    const int index = qMax(page, 1) - 1;
    if (index >= document.PageCount()) {
        message = PageMissingMessage(qMax(page, 1));
        return {};
    }
    const TPdfPage sheet = document.Page(index);
    if (!sheet) {
        message = PageRenderMessage(qMax(page, 1));
        return {};
    }
    const QSizeF points = sheet.SizeInPoints();
    // A fit size, when given, replaces the requested dpi.
    if (fit.width() > 0 || fit.height() > 0)
        dpi = FittingDpi(points, fit);
    // The pixel count is (width in inches × dpi) × (height in inches × dpi). Multiplying dpi by
    // sqrt(limit / pixels) shrinks both sides equally, so the product lands on the limit. For
    // example, a 100×100 inch sheet at 200 dpi is 400 million pixels, so dpi drops to 200 ×
    // sqrt(0.125) ≈ 70.7.
    const double pixels = points.width() / 72.0 * dpi * points.height() / 72.0 * dpi;
    if (pixels > kMaxPagePixels)
        dpi *= std::sqrt(kMaxPagePixels / pixels);
    QImage image = sheet.Render(dpi, dpi);
    if (image.isNull()) {
        message = PageRenderMessage(qMax(page, 1));
        return {};
    }
    // Qt stores resolution in dots per metre: 200 dpi becomes qRound(7874.02) = 7874.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// Image `page` (0 = the first) of a TIFF file, turned upright.
QImage ReadTiffPage(const QString &fullPath, int page, QString &message)
{
    QImageReader reader(fullPath, "tiff");
    // Auto-transform applies the file's orientation, so the page comes out upright.
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        message = kTiffUnreadable;
        return {};
    }
    const int index = qMax(page, 1) - 1;
    // The first image needs no jump. For a later page, the count is checked before jumpToImage is
    // tried.
    if (index > 0 && (index >= reader.imageCount() || !reader.jumpToImage(index))) {
        message = PageMissingMessage(page);
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        message = index > 0 ? PageRenderMessage(page) : kTiffUnreadable;
    return image;
}

// Encodes into memory. An empty array signals failure, and callers test for that instead of a
// flag. A quality below 0 keeps the writer's default.
QByteArray Encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

TPageBytes PngPage(const QImage &image, const QString &fullPath, int page)
{
    TPageBytes out;
    out.Bytes = Encode(image, "png");
    if (out.Bytes.isEmpty()) {
        out.Message = PageRenderMessage(qMax(page, 1));
        return out;
    }
    out.Success = true;
    out.MimeType = QStringLiteral("image/png");
    const QFileInfo info(fullPath);
    // Page 0 keeps the plain base name. Page 2 of scan.tiff is uploaded as scan-2.png.
    out.UploadName = info.completeBaseName() + (page > 0 ? QStringLiteral("-%1").arg(page) : QString()) +
                     QStringLiteral(".png");
    return out;
}

TPageBytes PictureBytes(const QString &fullPath)
{
    TPageBytes out;
    QFile file(fullPath);
    if (!file.open(QIODevice::ReadOnly)) {
        out.Message = file.errorString();
        return out;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // The MIME type is sniffed from the bytes, not the file name. Only PNG and JPEG may go out
    // unchanged.
    const QString mime = MimeTypeOfBytes(bytes);
    const bool sendable = mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = ImageFormatOfBytes(bytes);
    QImageReader reader(&buffer, format);
    // Only the format's own reader: finding the format out loads every image plug-in installed.
    reader.setAutoDetectImageFormat(format.isEmpty());
    // A JPEG whose reader reports a transformation (an orientation tag) is decoded and re-encoded,
    // so that the turn is applied to the pixels themselves.
    const bool turned =
        mime == QLatin1String("image/jpeg") && reader.transformation() != QImageIOHandler::TransformationNone;
    if ((sendable && !turned) || !reader.canRead()) {
        // As the file is: what the engines take, or what nothing here can read (the engine says).
        out.Success = true;
        out.Bytes = std::move(bytes);
        out.MimeType = MimeTypeOfBytes(out.Bytes);
        out.UploadName = FileNameOf(fullPath);
        return out;
    }
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        out.Message = PageRenderMessage(1);
        return out;
    }
    // A turned JPEG stays JPEG at quality 92. Any other decodable picture falls through to PNG as
    // page 0, so its upload name is the base name plus ".png".
    if (turned) {
        out.Bytes = Encode(image, "jpeg", 92);
        out.Success = !out.Bytes.isEmpty();
        out.MimeType = QStringLiteral("image/jpeg");
        out.UploadName = FileNameOf(fullPath);
        if (!out.Success)
            out.Message = PageRenderMessage(1);
        return out;
    }
    return PngPage(image, fullPath, 0);
}

QImage FitInto(const QImage &image, const QSize &size)
{
    if (image.isNull())
        return image;
    // A side of 0 or less becomes INT_MAX, so KeepAspectRatio is bounded only by the other side.
    // With both sides free, the image is returned unscaled.
    const int width = size.width() > 0 ? size.width() : std::numeric_limits<int>::max();
    const int height = size.height() > 0 ? size.height() : std::numeric_limits<int>::max();
    if (width == std::numeric_limits<int>::max() && height == std::numeric_limits<int>::max())
        return image;
    return image.scaled(QSize(width, height), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString PageMissingMessage(int page)
{
    return QStringLiteral("找不到第 %1 頁").arg(page);
}

QString PageRenderMessage(int page)
{
    return QStringLiteral("無法轉換第 %1 頁").arg(page);
}

TSourceKind SourceKindOfBytes(const QByteArray &head)
{
    // A PDF may carry a few bytes before its header; readers look within the first kilobyte.
    if (head.left(1024).contains("%PDF-"))
        return TSourceKind::Pdf;
    // These are the little-endian ("II*\0") and big-endian ("MM\0*") TIFF signatures. Anything
    // else, including unreadable data, counts as a picture.
    if (head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*")))
        return TSourceKind::Tiff;
    return TSourceKind::Picture;
}

TSourceKind SourceKindOf(const QString &fullPath)
{
    return SourceKindOfBytes(FileHead(fullPath));
}

QString PageTitle(const QString &fileName, int page)
{
    return page > 0 ? fileName + QStringLiteral(" 第 %1 頁").arg(page) : fileName;
}

TSourcePages ReadSourcePages(const QString &fullPath)
{
    TSourcePages out;
    if (!QFileInfo(fullPath).isFile()) {
        out.Message = kSourceMissing;
        return out;
    }
    const QString fileName = FileNameOf(fullPath);
    // A picture keeps the count of 1 without its file being decoded.
    int count = 1;
    switch (SourceKindOf(fullPath)) {
    case TSourceKind::Picture:
        break;
    case TSourceKind::Pdf: {
        const TPdfDocument document = LoadPdf(fullPath, out.Message);
        if (!document)
            return out;
        count = document.PageCount();
        break;
    }
    case TSourceKind::Tiff: {
        // The header alone says little: the page directories must be there too.
        QImageReader reader(fullPath, "tiff");
        count = reader.canRead() ? reader.imageCount() : 0;
        // A TIFF whose reader accepts it but reports no images, or whose first image has no valid
        // size, is rejected before any page is listed.
        if (count < 1 || !reader.size().isValid()) {
            out.Message = kTiffUnreadable;
            return out;
        }
        break;
    }
    }
    // A one-page document is listed as page 0, like a picture, so its title is the bare file name.
    // Multi-page files get pages numbered from 1.
    if (count == 1) {
        out.Pages.append({fullPath, 0, fileName});
    } else {
        for (int page = 1; page <= count; ++page)
            out.Pages.append({fullPath, page, PageTitle(fileName, page)});
    }
    out.Success = true;
    return out;
}

int RecognitionDpi()
{
    bool ok = false;
    const int dpi = DefaultSetting(QStringLiteral("RecognitionDpi")).trimmed().toInt(&ok);
    // For example, " 300 " gives 300, while "abc", "50" or "1200" give 200.
    return ok && dpi >= 72 && dpi <= 600 ? dpi : 200;
}

TPageBytes RecognitionPageBytes(const QString &fullPath, int page, int dpi)
{
    TPageBytes out;
    if (!QFileInfo(fullPath).isFile()) {
        out.Message = kSourceMissing;
        return out;
    }
    switch (SourceKindOf(fullPath)) {
    case TSourceKind::Picture:
        // A picture has only page 0 or page 1.
        if (page > 1) {
            out.Message = PageMissingMessage(page);
            return out;
        }
        return PictureBytes(fullPath);
    case TSourceKind::Pdf: {
        const QImage image = RenderPdfPage(fullPath, page, dpi, QSize(), out.Message);
        return image.isNull() ? out : PngPage(image, fullPath, page);
    }
    case TSourceKind::Tiff: {
        QImage image = ReadTiffPage(fullPath, page, out.Message);
        if (image.isNull())
            return out;
        // The TIFF's own resolution is converted to dpi. The page is scaled down only when that
        // resolution exceeds `dpi` by more than half a dot, with the width scaled by dpi / own and
        // the height following it. For example, a 2400-pixel-wide page at 400 dpi, sent at 200,
        // becomes 1200 pixels wide.
        const double own = image.dotsPerMeterX() * 0.0254;
        if (own > dpi + 0.5) {
            image = image.scaledToWidth(qMax(1, qRound(image.width() * dpi / own)), Qt::SmoothTransformation);
            image.setDotsPerMeterX(qRound(dpi / 0.0254));
            image.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        return PngPage(image, fullPath, page);
    }
    }
    return out;
}

QImage RenderPageImage(const QString &fullPath, int page, const QSize &size, QString *message)
{
    QString problem;
    QImage image;
    if (!QFileInfo(fullPath).isFile()) {
        problem = kSourceMissing;
    } else {
        switch (SourceKindOf(fullPath)) {
        case TSourceKind::Picture: {
            QImageReader reader(fullPath);
            reader.setAutoTransform(true);
            if (!reader.canRead()) {
                problem = kNoPreview;
                break;
            }
            image = reader.read();
            if (image.isNull())
                problem = kPictureUnreadable;
            break;
        }
        case TSourceKind::Pdf:
            // Drawn by Poppler at the size shown rather than scaled afterwards.
            image = RenderPdfPage(fullPath, page, 72.0, size, problem);
            // The PDF path returns at once, because its image was already rendered at the fitted
            // size and needs no FitInto.
            if (message)
                *message = image.isNull() ? problem : QString();
            return image;
        case TSourceKind::Tiff:
            image = ReadTiffPage(fullPath, page, problem);
            break;
        }
    }
    if (message)
        *message = image.isNull() ? problem : QString();
    // Pictures and TIFF pages are scaled to `size` after decoding. The message is cleared whenever
    // an image was produced.
    return image.isNull() ? image : FitInto(image, size);
}

QString ExistingSourcePath(const QString &fullPath)
{
    if (fullPath.isEmpty())
        return {};
    const QFileInfo file(fullPath);
    if (file.isFile())
        return fullPath;
    // Looks for the file as <folder>/Backup/<name>; for example, C:/In/a.pdf becomes
    // C:/In/Backup/a.pdf.
    const QString moved = file.path() + QStringLiteral("/Backup/") + file.fileName();
    return QFileInfo(moved).isFile() ? moved : QString();
}

} // namespace kovamind
