#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QSvgRenderer>
#include <QTransform>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

static void InitSkinPictures()
{
    // The pictures live in this static library; a static library's resources need an explicit start.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(SkinPictures); });
}

namespace kovamind {
namespace {

// Where the skin shows an SVG picture of the resource file: in one of its picture lists, drawn at
// twice the shown size and shown sharp at it, or drawn by the skin's own code at its pixel size.
enum class TSkinUse { Heads, SystemIcons, DownloadStates, Own };

// The skin's SVG pictures, in the order of their lists, with the pixel sizes they are drawn at.
// Start-up draws them ahead on a worker from this table.
struct TSkinPicture {
    const char *name;
    QSize pixels;
    TSkinUse use;
};
const TSkinPicture kSkinPictures[] = {
    {"kovamind_head.svg", {180, 180}, TSkinUse::Heads},
    {"user_head.svg", {180, 180}, TSkinUse::Heads},
    {"skill_head.svg", {180, 180}, TSkinUse::Heads},
    {"bill_head.svg", {180, 180}, TSkinUse::Heads},
    {"knowledge_head.svg", {180, 180}, TSkinUse::Heads},
    {"copy.svg", {32, 32}, TSkinUse::SystemIcons},
    {"like.svg", {32, 32}, TSkinUse::SystemIcons},
    {"dislike.svg", {32, 32}, TSkinUse::SystemIcons},
    {"library.svg", {48, 48}, TSkinUse::SystemIcons},
    {"billcreate.svg", {48, 48}, TSkinUse::SystemIcons},
    {"designer.svg", {48, 48}, TSkinUse::SystemIcons},
    {"picture_missing.svg", {200, 150}, TSkinUse::DownloadStates},
    {"downloading.svg", {200, 150}, TSkinUse::DownloadStates},
    {"downloaded.svg", {200, 150}, TSkinUse::DownloadStates},
    {"spinner.svg", {96, 96}, TSkinUse::Own},
    {"bubble_mine.svg", {120, 120}, TSkinUse::Own},
    {"bubble_yours.svg", {120, 120}, TSkinUse::Own},
};

// The pixel size of a picture the skin's own code draws.
QSize OwnPicturePixels(const char *name)
{
    for (const TSkinPicture &picture : kSkinPictures)
        if (qstrcmp(picture.name, name) == 0)
            return picture.pixels;
    return {};
}

QString PictureKey(const QString &name, const QSize &size)
{
    return name + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
}

// Draws one SVG picture of the resource file at the given pixel size; any thread.
QImage DrawPicture(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/skin/pictures/") + name);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Pictures drawn ahead on a worker while the program starts. Each picture is drawn once: by the
// worker, or by the window when it needs the picture before the worker has come to it.
struct TDrawnAhead {
    std::mutex mutex;
    std::condition_variable drawnOne;
    QHash<QString, QImage> images; // drawn, not yet taken
    QSet<QString> ahead;           // still to be drawn by the worker
    QString drawing;               // being drawn by the worker
    std::future<void> worker;
};

TDrawnAhead &DrawnAhead()
{
    static TDrawnAhead drawn;
    return drawn;
}

// The picture as the skin shows it: the one drawn ahead when the worker has come to it, otherwise
// drawn here.
QPixmap RenderPicture(const QString &name, const QSize &size)
{
    QImage image;
    {
        TDrawnAhead &drawn = DrawnAhead();
        const QString key = PictureKey(name, size);
        std::unique_lock<std::mutex> lock(drawn.mutex);
        // A picture the worker is drawing is waited for; one it has not come to is drawn here, and
        // the worker leaves it out.
        drawn.drawnOne.wait(lock, [&drawn, &key] { return drawn.drawing != key; });
        drawn.ahead.remove(key);
        image = drawn.images.take(key);
    }
    if (image.isNull())
        image = DrawPicture(name, size);
    return QPixmap::fromImage(std::move(image));
}

// Renders at `pixels`, twice the shown size, marked so that it shows sharp and at the shown size.
QPixmap RenderSharp(const QString &name, const QSize &pixels)
{
    QPixmap pixmap = RenderPicture(name, pixels);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QString ColorText(const QColor &color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1,%2,%3,%4)")
                                      .arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

// The picture of a bill entry status: a coloured disc with a white sign, drawn at twice its shown
// size (20 × 20).
QPixmap StatusPicture(int status)
{
    QPixmap picture(40, 40);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    static const QColor colours[] = {QColor(0x8C, 0x95, 0x9F), QColor(0xF0, 0x8C, 0x00),
                                     QColor(0x01, 0x99, 0xFF), QColor(0x1A, 0x7F, 0x37),
                                     QColor(0xCF, 0x22, 0x2E)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[status - 11]);
    painter.drawEllipse(QRectF(2, 2, 36, 36));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (status) {
    case 11: // waiting: a clock
        painter.drawEllipse(QRectF(10, 10, 20, 20));
        painter.drawPolyline(QPolygonF({QPointF(20, 14), QPointF(20, 20), QPointF(24, 23)}));
        break;
    case 12: // to be checked: an eye
        painter.drawArc(QRectF(8, 12, 24, 16), 0, 180 * 16);
        painter.drawArc(QRectF(8, 12, 24, 16), 180 * 16, 180 * 16);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(20, 20), 2.5, 2.5);
        break;
    case 13: // ready for its bill: an arrow
        painter.drawLine(QPointF(11, 20), QPointF(28, 20));
        painter.drawPolyline(QPolygonF({QPointF(22, 13), QPointF(29, 20), QPointF(22, 27)}));
        break;
    case 14: // done: a check mark
        painter.drawPolyline(QPolygonF({QPointF(11, 21), QPointF(17, 27), QPointF(29, 14)}));
        break;
    default: // problem: an exclamation mark
        painter.drawLine(QPointF(20, 10), QPointF(20, 23));
        painter.drawPoint(QPointF(20, 29.5));
        break;
    }
    painter.end();
    picture.setDevicePixelRatio(2.0);
    return picture;
}

} // namespace

void TImageList::Ready(int index) const
{
    if (!FDraw[index])
        return;
    const std::function<QPixmap()> draw = std::exchange(FDraw[index], nullptr);
    FPictures[index] = draw();
    FIcons[index] = QIcon(FPictures[index]);
}

QPixmap TImageList::Picture(int index) const
{
    if (index < 0 || index >= FPictures.size())
        return QPixmap();
    Ready(index);
    return FPictures.at(index);
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= FIcons.size())
        return QIcon();
    Ready(index);
    return FIcons.at(index);
}

const QPixmap &TBubbleMaterial::Picture() const
{
    if (!FPicture)
        FPicture = DrawPicture ? DrawPicture() : QPixmap();
    return *FPicture;
}

QMargins TBubbleMaterial::DrawMargins() const
{
    auto side = [](int dest, int source) { return dest != 0 ? dest : (source + 1) / 2; };
    return QMargins(
        side(DestMargins.left(), SourceMargins.left()), side(DestMargins.top(), SourceMargins.top()),
        side(DestMargins.right(), SourceMargins.right()), side(DestMargins.bottom(), SourceMargins.bottom()));
}

QString TLabelMaterial::StyleSheet() const
{
    QString sheet =
        QStringLiteral("QLabel{color:%1;font-family:\"%2\";font-size:%3px;background:transparent;}")
            .arg(ColorText(TextColor), Font.family())
            .arg(Font.pixelSize());
    if (HoverColor.isValid())
        sheet += QStringLiteral("QLabel:hover{color:%1;}").arg(ColorText(HoverColor));
    return sheet;
}

QPixmap TRoundImageMaterial::RoundPicture(const QPixmap &picture, const QSize &size) const
{
    const qreal ratio = 2.0;
    QPixmap result(size * ratio);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(ratio);
    if (picture.isNull() || size.isEmpty())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(ClipInset, ClipInset, -ClipInset, -ClipInset);
    QPainterPath clip;
    clip.addEllipse(area);
    painter.setClipPath(clip);
    painter.drawPixmap(area, picture, QRectF(picture.rect()));
    return result;
}

TKMCommonSkinMaterialDataModule::TKMCommonSkinMaterialDataModule(QObject *parent) : QObject(parent)
{
    InitSkinPictures();
    ThemeColor = QColor(1, 153, 255);
    FontFamily = SkinFontFamily();
    PageBackColor = QColor(0xED, 0xF0, 0xF3);
    LightGrayColor = QColor(0xE3, 0xE6, 0xEA);
    TextColor = QColor(0x1F, 0x23, 0x29);
    SilverColor = QColor(0xC0, 0xC0, 0xC0);

    bdmTalkMsg_Content_MyTextMsg.CaptionInner = QMargins(10, 10, 10, 10);
    bdmTalkMsg_Content_MyTextMsg.SourceMargins = QMargins(15, 30, 20, 20);
    bdmTalkMsg_Content_MyTextMsg.DestMargins = QMargins(0, 15, 15, 0);
    bdmTalkMsg_Content_YourTextMsg.CaptionInner = QMargins(16, 10, 10, 10);
    bdmTalkMsg_Content_YourTextMsg.SourceMargins = QMargins(25, 30, 20, 20);
    bdmTalkMsg_Content_YourTextMsg.DestMargins = QMargins(15, 15, 0, 0);

    ldmTalkMsg_Content_Default.Font = Font(14);
    ldmTalkMsg_Content_Default.TextColor = TextColor;
    lblHyperLinkMaterial.Font = Font(14);
    lblHyperLinkMaterial.TextColor = QColor(0x1E, 0x90, 0xFF);  // dodger blue
    lblHyperLinkMaterial.HoverColor = QColor(0x00, 0x00, 0xFF); // blue

    btnGrayBorderButtonMaterial.StyleSheet =
        QStringLiteral("QPushButton{background:#FFFFFF;border:1px solid %1;border-radius:4px;padding:0;}"
                       "QPushButton:hover{border-color:%2;background:#F5FAFF;}"
                       "QPushButton:pressed{background:#E6F4FF;}")
            .arg(ColorText(QColor(0xD3, 0xD3, 0xD3)), ColorText(ThemeColor));

    LoadPictures();
    QString message;
    FLocalDatabase.CheckDBConnection(message);
}

void TKMCommonSkinMaterialDataModule::LoadPictures()
{
    // Each picture is drawn when a window first shows it.
    for (const TSkinPicture &picture : kSkinPictures) {
        TImageList *list = picture.use == TSkinUse::Heads            ? &imgKovamindIconList
                           : picture.use == TSkinUse::SystemIcons    ? &imgSystemIcon
                           : picture.use == TSkinUse::DownloadStates ? &imglistDownloadState
                                                                     : nullptr;
        if (list)
            list->AddLater([file = QString::fromLatin1(picture.name), pixels = picture.pixels] {
                return RenderSharp(file, pixels);
            });
    }
    while (imgSystemIcon.Count() < 11)
        imgSystemIcon.Add(QPixmap());
    for (int status = 11; status <= 15; ++status)
        imgSystemIcon.AddLater([status] { return StatusPicture(status); });

    // The spinner turns clockwise: each picture is the first one turned a twelfth further. The
    // first one is drawn once, when a frame is first needed.
    auto spinner = std::make_shared<QPixmap>();
    for (int step = 0; step < 12; ++step) {
        imglistWaiting.AddLater([spinner, step] {
            if (spinner->isNull())
                *spinner = RenderPicture(QStringLiteral("spinner.svg"), OwnPicturePixels("spinner.svg"));
            QPixmap frame(96, 96);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(48, 48);
            painter.rotate(30.0 * step);
            painter.translate(-48, -48);
            painter.drawPixmap(0, 0, *spinner);
            painter.end();
            frame.setDevicePixelRatio(2.0);
            return frame;
        });
    }

    // Bubble pictures stay at their pixel size: the nine-part drawing works in those pixels.
    bdmTalkMsg_Content_MyTextMsg.DrawPicture = [] {
        return RenderPicture(QStringLiteral("bubble_mine.svg"), OwnPicturePixels("bubble_mine.svg"));
    };
    bdmTalkMsg_Content_YourTextMsg.DrawPicture = [] {
        return RenderPicture(QStringLiteral("bubble_yours.svg"), OwnPicturePixels("bubble_yours.svg"));
    };
}

QFont TKMCommonSkinMaterialDataModule::Font(int pixelSize, bool bold) const
{
    QFont font(FontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString TKMCommonSkinMaterialDataModule::MessageBoxButtonStyleSheet() const
{
    return QStringLiteral(
               "QPushButton{border:none;background:#FFFFFF;color:%1;font-family:\"%2\";font-size:16px;}"
               "QPushButton:hover{background:#F4F9FF;}"
               "QPushButton:pressed{background:%3;color:#FFFFFF;}")
        .arg(ColorText(TextColor), FontFamily, ColorText(ThemeColor));
}

namespace {

// The font database is shared by all threads and takes a few milliseconds to fill (fontconfig's
// settings and font lists): filled here, on the worker, it is ready when the window lays out its
// first text. Fonts themselves are opened by each thread for itself, so opening them here (to
// measure a text) would only be done again by the window while taking the processor from it.
void FindFontsAhead()
{
    QFontDatabase::families();
}

} // namespace

void DrawSkinPicturesAhead()
{
    InitSkinPictures();
    TDrawnAhead &drawn = DrawnAhead();
    if (drawn.worker.valid())
        return;
    {
        const std::lock_guard<std::mutex> lock(drawn.mutex);
        for (const TSkinPicture &picture : kSkinPictures)
            if (picture.use != TSkinUse::DownloadStates) // shown only with a picture in an answer, drawn then
                drawn.ahead.insert(PictureKey(QString::fromLatin1(picture.name), picture.pixels));
    }
    drawn.worker = std::async(std::launch::async, [&drawn] {
        FindFontsAhead();
        for (const TSkinPicture &picture : kSkinPictures) {
            const QString name = QString::fromLatin1(picture.name);
            const QString key = PictureKey(name, picture.pixels);
            {
                const std::lock_guard<std::mutex> lock(drawn.mutex);
                if (!drawn.ahead.remove(key))
                    continue;
                drawn.drawing = key;
            }
            QImage image = DrawPicture(name, picture.pixels);
            {
                const std::lock_guard<std::mutex> lock(drawn.mutex);
                drawn.images.insert(key, std::move(image));
                drawn.drawing.clear();
            }
            drawn.drawnOne.notify_all();
        }
    });
}

void WaitForSkinPicturesAhead()
{
    TDrawnAhead &drawn = DrawnAhead();
    if (drawn.worker.valid())
        drawn.worker.wait();
}

QString SkinFontFamily()
{
    return QStringLiteral("Noto Sans CJK TC");
}

void UseSkinFontForApplication()
{
    QFont font = QApplication::font();
    font.setFamilies({SkinFontFamily()});
    QApplication::setFont(font);
}

TKMCommonSkinMaterialDataModule &KMCommonSkinMaterialDataModule()
{
    static QPointer<TKMCommonSkinMaterialDataModule> module;
    if (!module)
        module = new TKMCommonSkinMaterialDataModule(QCoreApplication::instance());
    return *module;
}

} // namespace kovamind
