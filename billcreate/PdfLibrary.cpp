#include "billcreate/PdfLibrary.h"

#include "core/SharedLibrary.h"

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace kovamind {
namespace {

// The binding is C++: its functions are found by their mangled names and called as the
// platform's C++ ABI calls them. A member function is a function whose first argument is the
// object; a result the ABI returns through memory (a std::unique_ptr, a QImage) is returned the
// same way by a function declared here with a result type that the ABI also returns through memory.
// A name whose function changed its arguments is no longer found, so a changed binding is refused
// at loading, never called with the wrong arguments.

// The std::unique_ptr<Poppler::Document> or <Poppler::Page> a function returns: one pointer, which
// the caller then owns. Its own destructor makes the ABI return it through memory, as it does the
// std::unique_ptr.
struct TReturnedPointer final {
    void *pointer = nullptr;
    ~TReturnedPointer() {} // NOLINT(modernize-use-equals-default): must not be trivial
};
static_assert(sizeof(std::unique_ptr<int>) == sizeof(void *));

using TDebugFunction = void (*)(const QString &, const QVariant &);

struct TPopplerLibrary final {
    // Poppler::setDebugErrorFunction(PopplerDebugFunc, const QVariant &)
    void (*setDebugErrorFunction)(TDebugFunction, const QVariant &) = nullptr;
    // static Poppler::Document::load(const QString &, const QByteArray &, const QByteArray &)
    TReturnedPointer (*load)(const QString &, const QByteArray &, const QByteArray &) = nullptr;
    // Poppler::Document::~Document()
    void (*destroyDocument)(void *) = nullptr;
    // Poppler::Document::isLocked() const
    bool (*isLocked)(const void *) = nullptr;
    // Poppler::Document::numPages() const
    int (*numPages)(const void *) = nullptr;
    // Poppler::Document::setRenderHint(RenderHint, bool)
    void (*setRenderHint)(void *, int, bool) = nullptr;
    // Poppler::Document::page(int) const
    TReturnedPointer (*page)(const void *, int) = nullptr;
    // Poppler::Page::~Page()
    void (*destroyPage)(void *) = nullptr;
    // Poppler::Page::pageSizeF() const
    QSizeF (*pageSizeF)(const void *) = nullptr;
    // Poppler::Page::renderToImage(double, double, int, int, int, int, Rotation) const
    QImage (*renderToImage)(const void *, double, double, int, int, int, int, int) = nullptr;
};

// Poppler::Document::RenderHint and Poppler::Page::Rotation values.
constexpr int kAntialiasing = 0x1;
constexpr int kTextAntialiasing = 0x2;
constexpr int kRotate0 = 0;

const TPopplerLibrary *LoadPoppler()
{
    static TPopplerLibrary library;
    void *h = OpenSharedLibrary("libpoppler-qt6.so.3");
    if (!h)
        return nullptr;
    const bool ok =
        ResolveFunction(h, "_ZN7Poppler21setDebugErrorFunctionEPFvRK7QStringRK8QVariantES5_",
                        library.setDebugErrorFunction) &&
        ResolveFunction(h, "_ZN7Poppler8Document4loadERK7QStringRK10QByteArrayS6_", library.load) &&
        ResolveFunction(h, "_ZN7Poppler8DocumentD1Ev", library.destroyDocument) &&
        ResolveFunction(h, "_ZNK7Poppler8Document8isLockedEv", library.isLocked) &&
        ResolveFunction(h, "_ZNK7Poppler8Document8numPagesEv", library.numPages) &&
        ResolveFunction(h, "_ZN7Poppler8Document13setRenderHintENS0_10RenderHintEb", library.setRenderHint) &&
        ResolveFunction(h, "_ZNK7Poppler8Document4pageEi", library.page) &&
        ResolveFunction(h, "_ZN7Poppler4PageD1Ev", library.destroyPage) &&
        ResolveFunction(h, "_ZNK7Poppler4Page9pageSizeFEv", library.pageSizeF) &&
        ResolveFunction(h, "_ZNK7Poppler4Page13renderToImageEddiiiiNS0_8RotationE", library.renderToImage);
    if (!ok)
        return nullptr;
    // Poppler writes the syntax errors of a damaged file to the terminal; the entry's message says
    // what the user needs to know.
    library.setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    return &library;
}

const TPopplerLibrary *Poppler()
{
    static std::once_flag once;
    static const TPopplerLibrary *library = nullptr;
    std::call_once(once, [] { library = LoadPoppler(); });
    return library;
}

} // namespace

bool PdfLibraryLoaded()
{
    return Poppler() != nullptr;
}

// The binding made the object with `new`: its destructor, then its memory.
void TPdfPage::TDestroy::operator()(void *page) const
{
    Poppler()->destroyPage(page);
    ::operator delete(page);
}

void TPdfDocument::TDestroy::operator()(void *document) const
{
    Poppler()->destroyDocument(document);
    ::operator delete(document);
}

QSizeF TPdfPage::SizeInPoints() const
{
    return FPage ? Poppler()->pageSizeF(FPage.get()) : QSizeF();
}

QImage TPdfPage::Render(double xDpi, double yDpi) const
{
    return FPage ? Poppler()->renderToImage(FPage.get(), xDpi, yDpi, -1, -1, -1, -1, kRotate0) : QImage();
}

TPdfDocument TPdfDocument::Open(const QString &fullPath)
{
    const TPopplerLibrary *library = Poppler();
    if (!library)
        return {};
    TReturnedPointer document = library->load(fullPath, QByteArray(), QByteArray());
    return TPdfDocument(std::exchange(document.pointer, nullptr));
}

bool TPdfDocument::IsLocked() const
{
    return FDocument && Poppler()->isLocked(FDocument.get());
}

int TPdfDocument::PageCount() const
{
    return FDocument ? Poppler()->numPages(FDocument.get()) : 0;
}

void TPdfDocument::SmoothRendering()
{
    if (!FDocument)
        return;
    Poppler()->setRenderHint(FDocument.get(), kAntialiasing, true);
    Poppler()->setRenderHint(FDocument.get(), kTextAntialiasing, true);
}

TPdfPage TPdfDocument::Page(int index) const
{
    if (!FDocument)
        return {};
    TReturnedPointer page = Poppler()->page(FDocument.get(), index);
    return TPdfPage(std::exchange(page.pointer, nullptr));
}

} // namespace kovamind
