/*
 * Paints the skinned controls of the conversation window: a flat panel, a bubble stretched from a
 * skin picture, a rich-text label and a feedback button. Every TContentLabel measures and paints
 * through one shared text document. Measuring one text and then painting another label therefore
 * reuses the same object, and LayOut resets it only when the font or width changes. A label emits
 * Clicked only for a left press and release inside it.
 */
#include "conversation/SkinControls.h"

#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/NoResourceDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTextDocument>
#include <qdrawutil.h>

#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

namespace kovamind {

TSkinPanel::TSkinPanel(QWidget *parent) : QWidget(parent) {}

void TSkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An invalid color skips the fill, and likewise the border, which is the bottom pixel row.
    if (FillColor.isValid())
        painter.fillRect(rect(), FillColor);
    if (BottomBorderColor.isValid())
        painter.fillRect(QRect(0, height() - 1, width(), 1), BottomBorderColor);
}

TSkinBubble::TSkinBubble(QWidget *parent) : QWidget(parent) {}

void TSkinBubble::paintEvent(QPaintEvent *)
{
    // Without a material or with an empty picture nothing is drawn.
    if (!Material || Material->Picture().isNull())
        return;
    const QPixmap &picture = Material->Picture();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Corners keep their size while edges and centre stretch; DrawMargins apply on the widget and
    // SourceMargins in the picture.
    qDrawBorderPixmap(&painter, rect(), Material->DrawMargins(), picture, picture.rect(),
                      Material->SourceMargins);
}

namespace {
// One document lays out every label's text, for measuring and for drawing (UI thread only). It
// loads no resource named in the text.
QTextDocument &SharedDocument()
{
    // Built once and parented to the application object, which deletes it at exit.
    static QTextDocument *document = [] {
        auto *doc = new TNoResourceDocument(QCoreApplication::instance());
        doc->setDocumentMargin(0);
        doc->setUndoRedoEnabled(false);
        return doc;
    }();
    return *document;
}

QTextDocument &LayOut(const QString &richText, const QFont &font, double width)
{
    QTextDocument &doc = SharedDocument();
    // A new font or width lays the document out again: empty it first, so the previous label's
    // text is not laid out anew, and change neither when it is the same.
    const double textWidth = std::max(1.0, width);
    const bool newFont = doc.defaultFont() != font;
    if (newFont || doc.textWidth() != textWidth) {
        doc.setHtml(QString());
        if (newFont)
            doc.setDefaultFont(font);
        if (doc.textWidth() != textWidth)
            doc.setTextWidth(textWidth);
    }
    // The text is replaced on every call, so a returned reference holds only until the next
    // LayOut.
    doc.setHtml(richText);
    return doc;
}
} // namespace

TContentLabel::TContentLabel(QWidget *parent) : QWidget(parent) {}

void TContentLabel::SetContent(const QString &richText, const QFont &font, const QColor &normal,
                               const QColor &hover)
{
    FRichText = richText;
    FFont = font;
    FNormal = normal;
    FHover = hover;
    update();
}

QString TContentLabel::PlainText() const
{
    // A document of its own, so reading the plain text leaves the shared layout alone.
    TNoResourceDocument doc;
    doc.setHtml(FRichText);
    return doc.toPlainText();
}

QSizeF TContentLabel::MeasureText(const QString &richText, const QFont &font, double maxWidth)
{
    const QTextDocument &doc = LayOut(richText, font, maxWidth);
    // The ideal width is rounded up and capped at maxWidth (at least 1). Example: ideal 120.3 with
    // maxWidth 100 gives 100.
    const double width = std::min(std::ceil(doc.idealWidth()), std::max(1.0, maxWidth));
    return QSizeF(width, std::ceil(doc.size().height()));
}

void TContentLabel::paintEvent(QPaintEvent *)
{
    // Lays the text out at the label's width less both paddings, so it wraps inside the padded
    // box.
    QTextDocument &doc = LayOut(FRichText, FFont, width() - 2 * kPadding + 0.5);
    QPainter painter(this);
    painter.translate(kPadding, kPadding);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, CurrentColor());
    context.clip = QRectF(0, 0, width() - kPadding, height() - kPadding);
    doc.documentLayout()->draw(&painter, context);
}

void TContentLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; any other button disarms it.
    FPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TContentLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the armed press, a left release and the pointer still inside, so dragging off
    // cancels it.
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    // FPressed is already cleared, so a slot that opens a modal dialog leaves no armed press
    // behind.
    if (click)
        Q_EMIT Clicked(this);
}

void TContentLabel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    FHovered = true;
    // Repaints only when a hover color is set.
    if (FHover.isValid())
        update();
}

void TContentLabel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    FHovered = false;
    if (FHover.isValid())
        update();
}

TFeedbackButton::TFeedbackButton(QWidget *parent) : QPushButton(parent)
{
    // Hover attribute makes the widget repaint on enter and leave, which paintEvent's underMouse
    // check relies on.
    setAttribute(Qt::WA_Hover);
}

void TFeedbackButton::paintEvent(QPaintEvent *)
{
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    const QColor border = hovered ? skin.ThemeColor : QColor(0xD3, 0xD3, 0xD3);
    // Pressed or checked wins over hover for the fill; the border follows hover alone.
    const QColor fill = isDown() || isChecked() ? QColor(0xE6, 0xF4, 0xFF)
                                                : (hovered ? QColor(0xF5, 0xFA, 0xFF) : QColor(Qt::white));
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Inset by half a pixel, so the 1-pixel pen falls on whole pixels and is not clipped at the
    // edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QSize size = iconSize();
    // The icon is centred at iconSize, and no button text is drawn.
    const QRect iconRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, iconRect, Qt::AlignCenter);
}

} // namespace kovamind
