/*
 * Shows a field caption in the skin's bold 14 pt font. When the text starts with a blank, it also
 * paints a 4×14 px rounded theme-colour bar at x = 4, vertically centred: in a 24 px high label
 * its top is at 5.
 */
#include "designer/FieldCaption.h"

#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QPainter>

namespace kovamind {

TFieldCaption::TFieldCaption(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(KMCommonSkinMaterialDataModule().Font(14, true));
    setStyleSheet(QStringLiteral("color:#2B3036;background:transparent;"));
    setMinimumHeight(24);
}

void TFieldCaption::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!text().startsWith(QLatin1Char(' ')))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KMCommonSkinMaterialDataModule().ThemeColor);
    const int barHeight = 14;
    painter.drawRoundedRect(QRectF(4, (height() - barHeight) / 2.0, 4, barHeight), 2, 2);
}

} // namespace kovamind
