#include "conversation/SkinControls.h"

#include "ui/KMCommonSkinMaterialDataModule.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace kovamind {

TSkinPanel::TSkinPanel(QWidget *parent) : QWidget(parent) {}

void TSkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FillColor.isValid())
        painter.fillRect(rect(), FillColor);
    if (BottomBorderColor.isValid())
        painter.fillRect(QRect(0, height() - 1, width(), 1), BottomBorderColor);
}

TSkinBubble::TSkinBubble(QWidget *parent) : QWidget(parent) {}

void TSkinBubble::paintEvent(QPaintEvent *)
{
    if (!Material || Material->Picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    qDrawBorderPixmap(&painter, rect(), Material->DrawMargins(), Material->Picture, Material->Picture.rect(),
                      Material->SourceMargins);
}

TContentLabel::TContentLabel(QWidget *parent) : QLabel(parent)
{
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void TContentLabel::SetColors(const QColor &normal, const QColor &hover)
{
    FNormal = normal;
    FHover = hover;
    ApplyColor(FNormal);
}

void TContentLabel::ApplyColor(const QColor &color)
{
    if (!color.isValid())
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TContentLabel::mousePressEvent(QMouseEvent *event)
{
    FPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TContentLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    if (click)
        Q_EMIT Clicked(this);
}

void TContentLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (FHover.isValid())
        ApplyColor(FHover);
}

void TContentLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (FHover.isValid())
        ApplyColor(FNormal);
}

TFeedbackButton::TFeedbackButton(QWidget *parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

void TFeedbackButton::paintEvent(QPaintEvent *)
{
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    const QColor border = hovered ? skin.ThemeColor : QColor(0xD3, 0xD3, 0xD3);
    const QColor fill = isDown() ? QColor(0xE6, 0xF4, 0xFF) : (hovered ? QColor(0xF5, 0xFA, 0xFF) : QColor(Qt::white));
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QSize size = iconSize();
    const QRect iconRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, iconRect, Qt::AlignCenter);
}

}  // namespace kovamind
