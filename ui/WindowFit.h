#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kovamind {

// Where a window opens: its client geometry and the smallest size it may be given.
struct TWindowFit final {
    QRect Geometry;
    QSize Minimum;
};

// Fits a window into the available area of the screen it opens on (the screen less task bars and
// docks). `wanted` and `minimum` are client sizes; `frame` is the window's frame (title bar and
// borders, zero while not known). The window keeps `wanted` where the area holds it together with
// its frame and is reduced to what the area holds where not; the minimum never exceeds the size
// it gets. A window with an opener (`openerFrame` not empty, the opener's frame geometry) is
// centred on it, one without on the area; either way the whole frame stays inside the area.
TWindowFit FitWindowGeometry(const QSize &wanted, const QSize &minimum, const QRect &openerFrame,
                             const QRect &available, const QMargins &frame);

// Where a window's frame goes after the window has grown or shrunk in place: its top-left corner
// moved up and left as little as keeps the whole frame inside `available` (a frame larger than
// the area keeps the area's top-left corner).
QPoint KeepFrameInside(const QRect &frame, const QRect &available);

} // namespace kovamind
