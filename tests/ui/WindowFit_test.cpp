// Where a window opens: inside the available area of its screen, at its own size where that fits.
#include "ui/WindowFit.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kovamind;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize &s, std::ostream *os)
{
    *os << s.width() << "x" << s.height();
}
QT_END_NAMESPACE

namespace {

struct FitCase {
    const char *name;
    QSize wanted;
    QSize minimum;
    QRect opener; // empty: a window of its own
    QRect available;
    QMargins frame;
    QRect geometry; // client geometry expected
    QSize minimumOut;
};

const QMargins kFrame(1, 30, 1, 1); // borders and a title bar

const FitCase kCases[] = {
    // The main window on a large screen keeps its size, centred in the area.
    {"MainWindowFits",
     {1120, 760},
     {820, 560},
     {},
     {0, 0, 1920, 1040},
     kFrame,
     {400, 154, 1120, 760},
     {820, 560}},
    // 1920x1080 at 150 %: 1280x720 with a 40-pixel task bar; only the height is reduced.
    {"MainWindowTallerThanTheArea",
     {1120, 760},
     {820, 560},
     {},
     {0, 0, 1280, 680},
     kFrame,
     {80, 30, 1120, 649},
     {820, 560}},
    // 1366x768 with the task bar on the left.
    {"TaskBarOnTheLeft",
     {1120, 760},
     {820, 560},
     {},
     {48, 0, 1318, 768},
     kFrame,
     {147, 30, 1120, 737},
     {820, 560}},
    // An area smaller than the minimum: the minimum goes down with the size.
    {"AreaBelowTheMinimum",
     {1120, 760},
     {820, 560},
     {},
     {0, 0, 800, 500},
     kFrame,
     {1, 30, 798, 469},
     {798, 469}},
    // A second screen right of the first, its task bar at the top.
    {"SecondScreen", {640, 560}, {}, {}, {1920, 40, 1280, 680}, {}, {2240, 100, 640, 560}, {0, 0}},
    // A dialog centred on its opener.
    {"DialogOnItsOpener",
     {400, 480},
     {},
     {100, 50, 1122, 791},
     {0, 0, 1920, 1040},
     kFrame,
     {461, 220, 400, 480},
     {0, 0}},
    // An opener partly off the right and bottom edges: the dialog stays inside the area.
    {"OpenerOffTheEdge",
     {400, 480},
     {},
     {1700, 800, 1122, 791},
     {0, 0, 1920, 1040},
     kFrame,
     {1519, 559, 400, 480},
     {0, 0}},
    // An opener above the area (its title bar hidden under a top panel).
    {"OpenerAboveTheArea",
     {300, 429},
     {},
     {200, -300, 600, 400},
     {0, 32, 1366, 736},
     {},
     {350, 32, 300, 429},
     {0, 0}},
    // Without a known frame the client area takes the whole area.
    {"NoFrameKnown", {1400, 900}, {}, {}, {0, 0, 1366, 728}, {}, {0, 0, 1366, 728}, {0, 0}},
};

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTest, GeometryAndMinimum)
{
    const FitCase &c = GetParam();
    const TWindowFit fit = FitWindowGeometry(c.wanted, c.minimum, c.opener, c.available, c.frame);
    EXPECT_EQ(fit.Geometry, c.geometry);
    EXPECT_EQ(fit.Minimum, c.minimumOut);
    // The whole frame lies inside the area.
    EXPECT_TRUE(c.available.contains(fit.Geometry.marginsAdded(c.frame)));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase> &info) { return info.param.name; });

} // namespace

// A window grown or shrunk in place: its frame moves up and left only as far as it must.
TEST(KeepFrameInside, MovesOnlyAsFarAsTheAreaNeeds)
{
    const QRect area(0, 30, 1920, 1050); // bottom 1079
    const struct {
        QRect frame;
        QPoint corner;
    } cases[] = {
        {{100, 200, 400, 243}, {100, 200}},   // inside: stays
        {{100, 900, 400, 243}, {100, 837}},   // past the bottom: up to the bottom edge
        {{1700, 900, 400, 243}, {1520, 837}}, // past the right and the bottom
        {{-20, 10, 400, 243}, {0, 30}},       // above and left of the area
        {{100, 900, 400, 2000}, {100, 30}},   // taller than the area: at the area's top
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeepFrameInside(c.frame, area), c.corner) << c.frame.x() << "," << c.frame.y();
}
