#pragma once

#include "core/ImageSignature.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace kovamind {

// The pages of a source file of the bill window and what is sent and shown of each. A picture is
// one page; a PDF or a multi-page TIFF has one page per sheet. Nothing here touches a widget:
// reading, counting and rendering are meant to run on a worker (a large PDF takes a while), and
// the window turns the returned image into a pixmap on its own thread.

// Messages shown on an entry whose file cannot be read.
inline const QString kReadingPages = QStringLiteral("讀取頁面中...");
inline const QString kSourceMissing = QStringLiteral("檔案不存在");
inline const QString kPdfUnreadable = QStringLiteral("無法讀取此PDF檔案，檔案可能已損毀");
inline const QString kPdfLocked = QStringLiteral("此PDF檔案有密碼保護，無法讀取");
inline const QString kPdfEmpty = QStringLiteral("此PDF檔案沒有任何頁面");
inline const QString kTiffUnreadable = QStringLiteral("無法讀取此TIFF檔案，檔案可能已損毀");
inline const QString kPictureUnreadable = QStringLiteral("無法讀取此圖檔，檔案可能已損毀");
inline const QString kNoPreview = QStringLiteral("此檔案不是圖檔、PDF 或 TIFF 檔案，無法預覽");
// "找不到第 %1 頁" / "無法轉換第 %1 頁": a page that is gone or cannot be drawn.
QString PageMissingMessage(int page);
QString PageRenderMessage(int page);

// What a file is, judged from its first bytes (not from its name).
enum class TSourceKind { Picture, Pdf, Tiff };
TSourceKind SourceKindOfBytes(const QByteArray &head);
TSourceKind SourceKindOf(const QString &fullPath);

// One page of a source file. `Page` is 0 for a file that is a single page (a picture, a one-page
// PDF or TIFF), else its number from 1; the recognition cache and the titles go by it.
struct TSourcePage final {
    QString FullPath;
    int Page = 0;
    QString Title;
};

// The title of a page: the file name for page 0, else "PO-1234.pdf 第 2 頁".
QString PageTitle(const QString &fileName, int page);

struct TSourcePages final {
    bool Success = false;
    QList<TSourcePage> Pages;
    QString Message; // why the file has no pages (kSourceMissing, kPdfUnreadable, …)
};
// The pages of the file at `fullPath`, in order. A picture is always one page (even one that
// cannot be decoded: the engine is sent its bytes as they are).
TSourcePages ReadSourcePages(const QString &fullPath);

// The resolution pages of documents are rendered at for recognition: the site default
// "RecognitionDpi", 200 when it is absent or not a whole number from 72 to 600.
int RecognitionDpi();

// The bytes recognition sends for one page.
struct TPageBytes final {
    bool Success = false;
    QByteArray Bytes;
    QString MimeType;   // of the bytes, sniffed
    QString UploadName; // the file name the bytes are uploaded under (the file's own for a picture)
    QString Message;    // why there are no bytes
};
// A PNG or JPEG picture is sent as it is (page 0 or 1); a picture the camera stored turned (an
// EXIF orientation) is turned upright and sent as JPEG; other pictures (BMP, GIF, WebP) as PNG.
// A page of a PDF or TIFF is rendered as PNG at `dpi` (a TIFF page above `dpi` is scaled down,
// never up); page 0 of a document is its first page. A page too large to render whole is
// rendered at a lower resolution (at most about 50 million pixels).
TPageBytes RecognitionPageBytes(const QString &fullPath, int page, int dpi);

// The page drawn to fit `size` (a side of 0 or less leaves that side free), turned upright, for
// the viewer. A null image with `message` when it cannot be read.
QImage RenderPageImage(const QString &fullPath, int page, const QSize &size, QString *message = nullptr);

// The file an entry's source is now found at: the path itself, or the same name in its folder's
// "Backup" subfolder once finished files were moved there; empty when neither exists.
QString ExistingSourcePath(const QString &fullPath);

} // namespace kovamind
