/*
 * Draws the file-type pictures of the picker's lists with QPainter. FileTypePicture maps an index
 * either to a look (a colour and a short label), drawn as a page with a folded corner and a
 * coloured label band, or to the program index, drawn as a window shape; both are drawn at the
 * screen's pixel ratio. FileTypeIcon gathers the 16, 24, 32 and 48 pixel pictures of one index
 * into an icon and keeps it for later calls.
 */
#include "upload/FileTypePictures.h"

#include "upload/FileUploadRules.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace kovamind {
namespace {

struct TLook final {
    QColor colour;
    const char *label;
};

// Fills `look` for the document indexes and returns false for any other index, which
// FileTypePicture turns into an empty pixmap. kPictureProgram also returns false here because it
// has its own drawing.
bool LookOf(int index, TLook &look)
{
    switch (index) {
    case kPictureWord:
        look = {QColor(43, 87, 154), "DOC"};
        return true;
    case kPicturePowerPoint:
        look = {QColor(196, 79, 38), "PPT"};
        return true;
    case kPicturePdf:
        look = {QColor(200, 38, 38), "PDF"};
        return true;
    case kPictureText:
        look = {QColor(96, 108, 122), "TXT"};
        return true;
    case kPictureNotSupported:
        look = {QColor(160, 160, 160), "?"};
        return true;
    default:
        return false;
    }
}

QPixmap DrawPage(const TLook &look, int size, qreal ratio)
{
    // The pixmap holds size × ratio device pixels but is painted in logical units of `size`. With
    // ratio 2, a 32 picture is 64 pixels wide while every coordinate below stays within 0..32.
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Every shape is a fraction of the side s. At s = 32 the page spans x 5.12 to 26.88 and y 1.28
    // to 30.72, and the fold cuts 8.96 off its top right corner.
    const qreal fold = s * 0.28;
    QPainterPath page;
    page.moveTo(s * 0.16, s * 0.04);
    page.lineTo(s * 0.84 - fold, s * 0.04);
    page.lineTo(s * 0.84, s * 0.04 + fold);
    page.lineTo(s * 0.84, s * 0.96);
    page.lineTo(s * 0.16, s * 0.96);
    page.closeSubpath();
    p.setPen(QPen(look.colour.darker(115), s / 32.0));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(s * 0.84 - fold, s * 0.04);
    corner.lineTo(s * 0.84 - fold, s * 0.04 + fold);
    corner.lineTo(s * 0.84, s * 0.04 + fold);
    p.setBrush(look.colour.lighter(160));
    p.drawPath(corner);
    // The band starts left of the page edge (0.04 against 0.16), so the label sticks out past the
    // page.
    const QRectF band(s * 0.04, s * 0.52, s * 0.72, s * 0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(look.colour);
    p.drawRoundedRect(band, s * 0.05, s * 0.05);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // At least 6 pixels: for size 16, int(16 × 0.22) gives 3, which is raised to 6; for size 32 it
    // is 7.
    font.setPixelSize(qMax(6, int(s * 0.22)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, QString::fromLatin1(look.label));
    return picture;
}

QPixmap DrawProgram(int size, qreal ratio)
{
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor theme(1, 153, 255);
    const QRectF frame(s * 0.08, s * 0.14, s * 0.84, s * 0.72);
    p.setPen(QPen(theme.darker(120), s / 32.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(frame, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(theme);
    p.drawRoundedRect(QRectF(frame.left(), frame.top(), frame.width(), s * 0.18), s * 0.08, s * 0.08);
    p.setBrush(theme.lighter(150));
    for (int row = 0; row < 3; ++row)
        p.drawRect(QRectF(s * 0.2, s * (0.42 + row * 0.13), s * (row == 2 ? 0.38 : 0.6), s * 0.07));
    return picture;
}

} // namespace

QPixmap FileTypePicture(int index, int size)
{
    // Without a QGuiApplication the picture is drawn at ratio 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (index == kPictureProgram)
        return DrawProgram(size, ratio);
    TLook look;
    if (!LookOf(index, look))
        return {};
    return DrawPage(look, size, ratio);
}

QIcon FileTypeIcon(int index)
{
    // One icon per index, built on the first call with the pixel ratio of that moment and reused
    // afterwards. An index without a picture is cached too.
    static QHash<int, QIcon> icons;
    auto it = icons.find(index);
    if (it == icons.end()) {
        QIcon icon;
        for (int size : {16, 24, 32, 48})
            icon.addPixmap(FileTypePicture(index, size));
        it = icons.insert(index, icon);
    }
    return *it;
}

} // namespace kovamind
