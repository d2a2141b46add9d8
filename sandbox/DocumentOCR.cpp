/*
 * Turns document bytes into OCR text lines. DecodeDocument either renders the first PDF page at
 * 200 dpi or lets Qt load the bytes as a picture. ReadDocumentLines converts the image to 8-bit
 * grayscale and hands it to one process-wide Tesseract engine, which is created on first use under
 * that engine's mutex. It then walks the result word by word and starts a new TOcrLine wherever
 * the engine reports a text line. The mutex is held from engine setup through Clear, so
 * recognitions never overlap.
 */
#include "sandbox/DocumentOCR.h"

#include <QBuffer>
#include <QImageReader>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>

namespace sandbox {
namespace {

// Counts as CJK: ideographs and extension A (0x3400–0x9FFF), compatibility ideographs, CJK symbols
// and punctuation, and halfwidth/fullwidth forms, so a fullwidth comma or an ideographic full stop
// also joins. Only single UTF-16 units are tested, so a character stored as a surrogate pair is
// not CJK here.
bool IsCjk(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

QImage RenderPdf(const QByteArray &bytes)
{
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (!doc || doc->is_locked() || doc->pages() < 1)
        return {};
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page)
        return {};
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // 200 dpi on both axes, the same resolution ReadDocumentLines later reports to the engine.
    const poppler::image image = renderer.render_page(page.get(), 200.0, 200.0);
    if (!image.is_valid())
        return {};
    // The QImage only wraps poppler's pixel buffer, read as ARGB32; copy() gives the result its
    // own pixels before `image` is destroyed at return.
    const QImage view(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                      image.bytes_per_row(), QImage::Format_ARGB32);
    return view.copy();
}

// One engine for the whole process: loading the language data takes most of a second.
struct TEngine final {
    std::mutex mutex;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

TEngine &Engine()
{
    // Function-local static, initialised once even under concurrent first calls; `api` stays null
    // until the first successful ReadDocumentLines.
    static TEngine engine;
    return engine;
}

} // namespace

QString TOcrLine::Text() const
{
    QString out;
    for (const TOcrWord &w : words) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += w.text;
    }
    // Example: words "請", "假", "HR", "001" give "請 假 HR 001", and JoinCjk turns that into "請假 HR
    // 001".
    return JoinCjk(out);
}

QString JoinCjk(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // For a blank after some output, j skips the whole run of blanks. If CJK characters stand
        // on both sides, i jumps to the run's end and the run is dropped; otherwise each blank is
        // kept. Leading blanks are kept because `out` is still empty. "中 文 A" becomes "中文 A".
        if (c == QLatin1Char(' ') && !out.isEmpty()) {
            qsizetype j = i;
            while (j < text.size() && text.at(j) == QLatin1Char(' '))
                ++j;
            if (j < text.size() && IsCjk(out.back()) && IsCjk(text.at(j))) {
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QImage DecodeDocument(const QByteArray &bytes)
{
    // Only a leading "%PDF" selects poppler; any other bytes go to Qt's format detection, and a
    // failure leaves a null image.
    if (bytes.startsWith("%PDF"))
        return RenderPdf(bytes);
    QImage image;
    image.loadFromData(bytes);
    return image;
}

bool ReadDocumentLines(const QByteArray &bytes, QList<TOcrLine> &lines, QString &error)
{
    lines.clear();
    QImage image = DecodeDocument(bytes);
    if (image.isNull()) {
        error = QStringLiteral("無法讀取圖檔內容");
        return false;
    }
    // Grayscale8 has one byte per pixel, matching the bytes-per-pixel of 1 passed to SetImage.
    // bytesPerLine is passed as well because rows may be padded.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    TEngine &engine = Engine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    // `ready` is set only after Init succeeds; on failure `api` is reset, so the next call tries
    // again.
    if (!engine.ready) {
        engine.api = std::make_unique<tesseract::TessBaseAPI>();
        // A null data path leaves Tesseract to its default tessdata location; "chi_tra+eng" loads
        // both languages in one engine.
        if (engine.api->Init(nullptr, "chi_tra+eng") != 0) {
            engine.api.reset();
            error = QStringLiteral("辨識引擎無法啟動（缺少 chi_tra 或 eng 語言資料）");
            return false;
        }
        engine.ready = true;
    }
    tesseract::TessBaseAPI &api = *engine.api;
    // The documents are one block of lines and one table: a single uniform block keeps each table
    // row on one line instead of cutting the table into column blocks.
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(200);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        error = QStringLiteral("辨識引擎無法辨識此圖檔");
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        TOcrLine line;
        do {
            // A line boundary is seen at the first word of the new line, so the finished line is
            // stored before that word is added.
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !line.words.isEmpty()) {
                lines.append(line);
                line.words.clear();
            }
            std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            // Inside do-while, `continue` jumps to the Next() condition, so a word without text
            // still advances the iterator.
            if (!word)
                continue;
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
            const QString text = QString::fromUtf8(word.get()).trimmed();
            if (!text.isEmpty())
                line.words.append({text, QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))});
        } while (it->Next(tesseract::RIL_WORD));
        if (!line.words.isEmpty())
            lines.append(line);
    }
    // Clear runs after both success and recognition failure, so no image or result carries over to
    // the next caller.
    api.Clear();
    return true;
}

} // namespace sandbox
