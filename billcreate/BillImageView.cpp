#include "billcreate/BillImageView.h"

#include "billcreate/BillWindowRules.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace kovamind {

TBillImageView::TBillImageView(QWidget *parent) : QScrollArea(parent), FPicture(new QLabel)
{
    setObjectName(QStringLiteral("ivImageView"));
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setTextFormat(Qt::PlainText);
    setWidget(FPicture);
    viewport()->installEventFilter(this);
    FPicture->installEventFilter(this);
    viewport()->setCursor(Qt::OpenHandCursor);
}

bool TBillImageView::LoadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        ClearPicture();
        return false;
    }
    FPictureSize = image.size();
    FScale = ViewerScale(viewport()->width(), image.width(), FScale);
    if (FScale <= 0)
        FScale = 1.0;
    const QSize shown(qMax(1, qRound(image.width() * FScale)), qMax(1, qRound(image.height() * FScale)));
    // Only the scaled copy is kept: the file's full-size picture is freed here.
    FPicture->setPixmap(
        QPixmap::fromImage(image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    FPicture->resize(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    return true;
}

void TBillImageView::ClearPicture()
{
    FPicture->setPixmap(QPixmap());
    FPicture->resize(0, 0);
    FPictureSize = QSize();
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
