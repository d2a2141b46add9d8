#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// Poppler's Qt binding, loaded when the first PDF is read instead of with the program: the binding
// and the sixteen libraries it brings (NSS, TIFF, OpenJPEG, LCMS, ...) would otherwise be loaded
// and linked before the program's first line runs, at every start, for a feature only PDF sources
// need. The classes below own what the binding returns and call it through the loaded library;
// nothing else in the program names Poppler.

namespace kovamind {

// Why a PDF cannot be read when the library is missing (it is a dependency of the package).
inline const QString kPdfLibraryMissing =
    QStringLiteral("無法載入 PDF 元件（libpoppler-qt6.so.3），請安裝 Poppler 的 Qt 6 函式庫");

// True once the library is loaded with every function used here; loads it on the first call, on
// any thread. False, with a log line, when it is missing.
bool PdfLibraryLoaded();

class TPdfPage final {
public:
    TPdfPage() = default;
    TPdfPage(TPdfPage &&other) noexcept;
    TPdfPage &operator=(TPdfPage &&other) noexcept;
    TPdfPage(const TPdfPage &) = delete;
    TPdfPage &operator=(const TPdfPage &) = delete;
    ~TPdfPage();

    explicit operator bool() const { return FPage != nullptr; }
    // The sheet's size in points (1/72 inch).
    QSizeF SizeInPoints() const;
    // The whole sheet at the given resolution, upright as the file shows it; null when it fails.
    QImage Render(double xDpi, double yDpi) const;

private:
    friend class TPdfDocument;
    explicit TPdfPage(void *page) : FPage(page) {}
    void *FPage = nullptr;
};

class TPdfDocument final {
public:
    // Opens the file; the document is null when the file is no PDF, is damaged, or the library
    // is missing (PdfLibraryLoaded says which).
    static TPdfDocument Open(const QString &fullPath);

    TPdfDocument() = default;
    TPdfDocument(TPdfDocument &&other) noexcept;
    TPdfDocument &operator=(TPdfDocument &&other) noexcept;
    TPdfDocument(const TPdfDocument &) = delete;
    TPdfDocument &operator=(const TPdfDocument &) = delete;
    ~TPdfDocument();

    explicit operator bool() const { return FDocument != nullptr; }
    bool IsLocked() const;
    int PageCount() const;
    // Pages are drawn with antialiased graphics and text.
    void SmoothRendering();
    // Page `index` (0 = the first); null when it cannot be had.
    TPdfPage Page(int index) const;

private:
    explicit TPdfDocument(void *document) : FDocument(document) {}
    void *FDocument = nullptr;
};

} // namespace kovamind
