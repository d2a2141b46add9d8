/*
 * Pure geometry for opening windows: it centres a window with its frame on an opener or on the
 * screen area, clamps both size and position to the area, and separately pulls a resized frame
 * back inside it.
 */
#include "ui/WindowFit.h"

#include <algorithm>

namespace kovamind {
namespace {

// The start of a span of `length` centred on [start, start + extent), moved to lie inside
// [areaStart, areaStart + areaExtent); a span longer than the area starts at the area's start.
int CentredInside(int start, int extent, int length, int areaStart, int areaExtent)
{
    const int centred = start + (extent - length) / 2;
    // Example: with an area of 0..1000 and a centred start of 900 for a length of 300, min(900,
    // 700) gives 700; for a length of 1200 the result is max(0, -200), which is 0.
    return std::max(areaStart, std::min(centred, areaStart + areaExtent - length));
}

} // namespace

TWindowFit FitWindowGeometry(const QSize &wanted, const QSize &minimum, const QRect &openerFrame,
                             const QRect &available, const QMargins &frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // At least one pixel each way, even when the frame is larger than the area.
    const QSize room(std::max(1, available.width() - frameWidth),
                     std::max(1, available.height() - frameHeight));
    const QSize size = wanted.expandedTo(QSize(1, 1)).boundedTo(room);

    const QRect around = openerFrame.isEmpty() ? available : openerFrame;
    const int outerWidth = size.width() + frameWidth;
    const int outerHeight = size.height() + frameHeight;
    const int left =
        CentredInside(around.left(), around.width(), outerWidth, available.left(), available.width());
    const int top =
        CentredInside(around.top(), around.height(), outerHeight, available.top(), available.height());

    TWindowFit fit;
    // Centring and clamping work on the outer frame; the client rectangle starts inside the
    // frame's left and top margins.
    fit.Geometry = QRect(QPoint(left + frame.left(), top + frame.top()), size);
    // Negative parts of the minimum become zero.
    fit.Minimum = minimum.expandedTo(QSize(0, 0)).boundedTo(size);
    return fit;
}

QPoint KeepFrameInside(const QRect &frame, const QRect &available)
{
    const int left =
        std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int top = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    return QPoint(left, top);
}

} // namespace kovamind
