#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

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

    explicit operator bool() const { return FPage != nullptr; }
    // The sheet's size in points (1/72 inch).
    QSizeF SizeInPoints() const;
    // The whole sheet at the given resolution, upright as the file shows it; null when it fails.
    QImage Render(double xDpi, double yDpi) const;

private:
    friend class TPdfDocument;
    // Destroys the page with the binding's own destructor.
    struct TDestroy final {
        void operator()(void *page) const;
    };
    explicit TPdfPage(void *page) : FPage(page) {}
    std::unique_ptr<void, TDestroy> FPage;
};

class TPdfDocument final {
public:
    // Opens the file; the document is null when the file is no PDF, is damaged, or the library
    // is missing (PdfLibraryLoaded says which).
    static TPdfDocument Open(const QString &fullPath);

    TPdfDocument() = default;

    explicit operator bool() const { return FDocument != nullptr; }
    bool IsLocked() const;
    int PageCount() const;
    // Pages are drawn with antialiased graphics and text.
    void SmoothRendering();
    // Page `index` (0 = the first); null when it cannot be had.
    TPdfPage Page(int index) const;

private:
    // Destroys the document with the binding's own destructor.
    struct TDestroy final {
        void operator()(void *document) const;
    };
    explicit TPdfDocument(void *document) : FDocument(document) {}
    std::unique_ptr<void, TDestroy> FDocument;
};

} // namespace kovamind
