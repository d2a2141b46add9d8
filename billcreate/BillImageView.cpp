/*
 * Shows one picture in a scroll area, as a QLabel holding a scaled pixmap, with a second label
 * laid over the viewport for a text note when there is no picture. LoadPicture reads a file and
 * fits it to the viewer's width through ViewerScale, keeping only the scaled pixmap. ShowImage
 * takes an image already at its final size. Mouse events on the viewport and the picture label are
 * filtered so that a left-button drag scrolls by the pointer's movement. FPictureSize and FScale
 * record the last picture's unscaled size and its scale.
 */
#include "billcreate/BillImageView.h"

#include "billcreate/BillWindowRules.h"
#include "ui/ScrollKeys.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace kovamind {

TBillImageView::TBillImageView(QWidget *parent)
    : QScrollArea(parent), FPicture(new QLabel), FNote(new QLabel(viewport()))
{
    setObjectName(QStringLiteral("ivImageView"));
    setAlignment(Qt::AlignCenter);
    // Not resizable: the label keeps the size set after scaling, and scroll bars appear when it is
    // larger than the viewport.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setTextFormat(Qt::PlainText);
    setWidget(FPicture);
    viewport()->installEventFilter(this);
    FPicture->installEventFilter(this);
    viewport()->setCursor(Qt::OpenHandCursor);
    FNote->setObjectName(QStringLiteral("lblImageNote"));
    FNote->setTextFormat(Qt::PlainText);
    FNote->setAlignment(Qt::AlignCenter);
    FNote->setWordWrap(true);
    FNote->setContentsMargins(24, 24, 24, 24);
    FNote->setStyleSheet(QStringLiteral("color:#C9CED6;background:transparent;"));
    FNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNote->hide();
    AddHomeEndKeys(this);
}

bool TBillImageView::LoadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The picture's size from the file's header, turned as it will be shown; when the header gives
    // none, the decoded picture's size is used.
    QSize full = reader.size();
    // With autoTransform the reader applies the file's orientation. A 90-degree turn swaps width
    // and height, and setScaledSize needs the size in the file's own orientation, hence
    // shown.transposed() below.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (turned)
        full.transpose();
    double scale = FScale;
    QSize shown;
    if (!full.isEmpty()) {
        scale = ViewerScale(viewport()->width(), full.width(), FScale);
        // ViewerScale goes to zero or below for a very narrow viewer (20 / 2000 − 0.03 < 0), so
        // the picture then falls back to full size.
        if (scale <= 0)
            scale = 1.0;
        // Example: a viewer 800 wide and a picture of 2000×3000 give 800/2000 − 0.03 = 0.37 and a
        // shown size of 740×1110.
        shown = QSize(qMax(1, qRound(full.width() * scale)), qMax(1, qRound(full.height() * scale)));
        // A picture shown smaller than it is gets decoded at the shown size (JPEG files decode
        // that way directly): a camera page never occupies its full-size pixels.
        if (shown.width() < full.width() && shown.height() < full.height())
            reader.setScaledSize(turned ? shown.transposed() : shown);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        ClearPicture();
        return false;
    }
    FNote->hide();
    if (full.isEmpty()) {
        full = image.size();
        scale = ViewerScale(viewport()->width(), full.width(), FScale);
        if (scale <= 0)
            scale = 1.0;
        shown = QSize(qMax(1, qRound(full.width() * scale)), qMax(1, qRound(full.height() * scale)));
    }
    FPictureSize = full;
    FScale = scale;
    // A scale above 1, or a file whose header gave no size, decodes at another size, so the
    // picture is scaled to exactly the shown size here.
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Only the scaled copy is kept.
    FPicture->setPixmap(QPixmap::fromImage(std::move(image)));
    FPicture->resize(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    return true;
}

void TBillImageView::ShowImage(const QImage &image)
{
    if (image.isNull()) {
        ClearPicture();
        return;
    }
    FNote->hide();
    FPictureSize = image.size();
    FScale = 1.0;
    FPicture->setPixmap(QPixmap::fromImage(image));
    FPicture->resize(image.size());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void TBillImageView::ClearPicture()
{
    FNote->hide();
    FPicture->setPixmap(QPixmap());
    FPicture->resize(0, 0);
    FPictureSize = QSize();
}

void TBillImageView::ShowNote(const QString &text)
{
    // Clearing hides the note, so the note's text and visibility must be set after it.
    ClearPicture();
    FNote->setText(text);
    FNote->setGeometry(viewport()->rect());
    FNote->show();
    FNote->raise();
}

QString TBillImageView::NoteText() const
{
    return FNote->isHidden() ? QString() : FNote->text();
}

QPixmap TBillImageView::ShownPicture() const
{
    return FPicture->pixmap();
}

void TBillImageView::ivImageViewMouseDown(const QPoint &position)
{
    FMouseDown = true;
    FMouseDownPoint = position;
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void TBillImageView::ivImageViewMouseMove(const QPoint &position)
{
    if (!FMouseDown)
        return;
    // Positions are global, so the label moving under the pointer as it scrolls does not shift the
    // reference. Moving the pointer 10 pixels right lowers the horizontal value by 10 and the
    // picture follows; the reference is then reset for the next step.
    const QPoint moved = position - FMouseDownPoint;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    FMouseDownPoint = position;
}

void TBillImageView::ivImageViewMouseUp()
{
    FMouseDown = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

bool TBillImageView::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the note covering the whole viewport after a resize; the event still goes on to the
    // checks below.
    if (watched == viewport() && event->type() == QEvent::Resize)
        FNote->setGeometry(viewport()->rect());
    if (watched == viewport() || watched == FPicture) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                ivImageViewMouseDown(mouse->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (FMouseDown) {
                ivImageViewMouseMove(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && FMouseDown) {
                ivImageViewMouseUp();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kovamind
