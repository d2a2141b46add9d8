/*
 * Draws a 20-pixel spinner of kFrameCount dots on a ring. A timer advances the current frame while
 * the widget is shown, and each paint fades every dot by how many frames it trails that frame.
 */
#include "conversation/ImageListPlayer.h"

#include <QPainter>

#include <cmath>

namespace kovamind {

TImageListPlayer::TImageListPlayer(QWidget *parent) : QWidget(parent)
{
    setFixedSize(20, 20);
    FTimer.setInterval(kFrameIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // Wraps around, so with 8 frames frame 7 is followed by frame 0.
        FFrame = (FFrame + 1) % kFrameCount;
        update();
    });
}

void TImageListPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The 3-pixel margin keeps the 2.2-radius dots inside the widget: 20 / 2 - 3 gives a ring
    // radius of 7.
    const qreal radius = std::min(width(), height()) / 2.0 - 3.0;
    for (int i = 0; i < kFrameCount; ++i) {
        // Subtracting π/2 puts dot 0 at the top. With 8 dots, each later dot sits 45° further
        // clockwise, because y grows downward.
        const qreal angle = 2 * M_PI * i / kFrameCount - M_PI / 2;
        // The dot of the current frame is the brightest; the ones behind it fade out.
        const int behind = (FFrame - i + kFrameCount) % kFrameCount;
        QColor colour(1, 153, 255);
        // For example, 0 behind gives alpha 1.0 and 4 behind gives 0.28, while 5 behind computes
        // 0.1 and is clamped to 0.15.
        colour.setAlphaF(std::max(0.15, 1.0 - behind * 0.18));
        p.setBrush(colour);
        p.drawEllipse(centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius), 2.2, 2.2);
    }
}

void TImageListPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing starts again from frame 0.
    FFrame = 0;
    FTimer.start();
}

void TImageListPlayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FTimer.stop();
}

} // namespace kovamind
