#include "conversation/TalkMsgPageContent.h"

#include <QAbstractScrollArea>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace kovamind {
namespace {

// Blocks within this many view heights of the view are made again before they are painted; blocks
// further than kReleaseViews view heights away are released. The gap between the two keeps a block
// from being released and made again as the view moves to and fro.
constexpr int kLiveViews = 1;
constexpr int kReleaseViews = 3;
constexpr int kMinViewHeight = 300;
// A page of fewer frames keeps them all: it holds little, and its frames stay at hand.
constexpr int kMinFramesToRelease = 200;

} // namespace

TTalkMsgPageContent::TTalkMsgPageContent(QWidget *parent) : QWidget(parent) {}

void TTalkMsgPageContent::SetFrameKeeping(TFrameKeeping keeping)
{
    FKeeping = std::move(keeping);
    ScheduleRelease();
}

void TTalkMsgPageContent::SetFrameFitting(TFrameFitting fitting)
{
    FFitting = std::move(fitting);
}

QWidget *TTalkMsgPageContent::NewBlock()
{
    // A plain, transparent widget: the page paints the background, the frames themselves.
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("FrameBlock"));
    block->setGeometry(0, height(), width(), 0);
    block->show();
    return block;
}

QWidget *TTalkMsgPageContent::AppendParent()
{
    if (!FBlocks.empty() && !FBlocks.back().widget)
        MakeLive(Count() - 1);
    if (FBlocks.empty() || FBlocks.back().count >= kBlockFrames)
        FBlocks.push_back(TBlock{NewBlock(), 0});
    return FBlocks.back().widget;
}

void TTalkMsgPageContent::Fit(QWidget *frame)
{
    if (frame->width() == width())
        return;
    if (FFitting)
        FFitting(frame, width());
    frame->resize(width(), frame->height());
}

void TTalkMsgPageContent::Stack(TBlock &block, QWidget *frame)
{
    const int y = block.widget->height();
    if (frame->parentWidget() != block.widget)
        frame->setParent(block.widget);
    Fit(frame);
    frame->setGeometry(0, y, width(), frame->height());
    frame->show();
    block.widget->resize(width(), y + frame->height());
    ++block.count;
}

void TTalkMsgPageContent::Append(QWidget *frame)
{
    if (!frame)
        return;
    AppendParent();
    TBlock &block = FBlocks.back();
    // A last block made for another width (the view elsewhere since the window was resized) is
    // fitted first: once the new frame makes it as wide as the page, it would not be any more.
    if (block.widget->width() != width()) {
        Refit(block, Count() - block.count);
        PlaceBlocks();
    }
    const int before = block.widget->height();
    Stack(block, frame);
    FFrames.push_back(frame);
    FKept.emplace_back();
    resize(width(), height() + block.widget->height() - before);
    ScheduleRelease();
}

int TTalkMsgPageContent::Prepend(const std::vector<QWidget *> &frames, bool dropFirst)
{
    const int before = height();
    if (dropFirst && !FFrames.empty())
        MakeLive(0);
    if (dropFirst && !FFrames.empty()) {
        // The first frame is in the first block that holds any: the frames under it in that block
        // move up by its height.
        QWidget *first = FFrames.front();
        FFrames.erase(FFrames.begin());
        FKept.erase(FKept.begin());
        while (!FBlocks.empty() && FBlocks.front().count == 0) {
            FBlocks.front().widget->deleteLater();
            FBlocks.pop_front();
        }
        TBlock &block = FBlocks.front();
        const int dropped = first->height();
        first->hide();
        first->deleteLater();
        --block.count;
        for (int i = 0; i < block.count; ++i) {
            QWidget *w = FFrames[size_t(i)];
            w->move(0, w->y() - dropped);
        }
        block.widget->resize(block.widget->width(), block.widget->height() - dropped);
    }
    // The new frames fill new blocks, the last of them possibly not full.
    std::deque<TBlock> added;
    for (QWidget *frame : frames) {
        if (added.empty() || added.back().count >= kBlockFrames)
            added.push_back(TBlock{NewBlock(), 0});
        Stack(added.back(), frame);
    }
    FBlocks.insert(FBlocks.begin(), added.begin(), added.end());
    FFrames.insert(FFrames.begin(), frames.begin(), frames.end());
    FKept.insert(FKept.begin(), frames.size(), QByteArray());
    PlaceBlocks();
    ScheduleRelease();
    return height() - before;
}

void TTalkMsgPageContent::PlaceBlocks()
{
    int y = 0;
    for (const TBlock &block : FBlocks) {
        if (block.widget)
            block.widget->move(0, y);
        y += BlockHeight(block);
    }
    resize(width(), y);
}

QAbstractScrollArea *TTalkMsgPageContent::ScrollArea() const
{
    return parentWidget() ? qobject_cast<QAbstractScrollArea *>(parentWidget()->parentWidget()) : nullptr;
}

void TTalkMsgPageContent::WatchBar()
{
    QAbstractScrollArea *area = ScrollArea();
    if (!area || FBar == area->verticalScrollBar())
        return;
    FBar = area->verticalScrollBar();
    FAtEnd = FBar->value() >= FBar->maximum();
    // Only a move of the view decides whether it is at the end; a change of the range (a shorter
    // window, a page grown or laid out again) keeps a view that was at the end there.
    connect(FBar, &QScrollBar::valueChanged, this, [this](int value) { FAtEnd = value >= FBar->maximum(); });
    connect(FBar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (FAtEnd)
            FBar->setValue(maximum);
    });
}

void TTalkMsgPageContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    WatchBar();
    if (event->size().width() != event->oldSize().width())
        FollowWidth();
    else
        UpdateReleased();
}

void TTalkMsgPageContent::FollowWidth()
{
    if (FUpdating)
        return;
    WatchBar();
    QScrollBar *bar = FBar;
    const QRect view = VisibleRect();
    // What the user was reading: the newest frame, or the frame at the top of the view and how far
    // into it the view started. (The bar may already hold the shorter view's range: whether the
    // view was at the end is what it was before.)
    const bool atEnd = bar && FAtEnd;
    int anchor = -1;
    int offset = 0;
    if (bar && !atEnd && !view.isNull()) {
        int y = 0;
        int first = 0;
        for (const TBlock &block : FBlocks) {
            const int h = BlockHeight(block);
            if (y + h > view.top()) {
                for (int k = 0; block.widget && k < block.count && anchor < 0; ++k) {
                    const QWidget *frame = FFrames[size_t(first + k)];
                    if (y + frame->y() + frame->height() > view.top()) {
                        anchor = first + k;
                        offset = view.top() - (y + frame->y());
                    }
                }
                break;
            }
            y += h;
            first += block.count;
        }
    }
    UpdateReleased();
    if (!bar)
        return;
    bar->setMaximum(std::max(0, height() - parentWidget()->height()));
    if (atEnd) {
        bar->setValue(bar->maximum());
    } else if (anchor >= 0 && FFrames[size_t(anchor)]) {
        QWidget *frame = FFrames[size_t(anchor)];
        bar->setValue(frame->mapTo(this, QPoint()).y() + std::min(offset, std::max(0, frame->height() - 1)));
    }
}

void TTalkMsgPageContent::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    WatchBar();
    // The scroll area scrolls by moving the page: frames coming into view are made before the
    // paint; frames left far behind are released once the scrolling pauses.
    UpdateReleased();
}

QRect TTalkMsgPageContent::VisibleRect() const
{
    if (!ScrollArea())
        return QRect();
    return QRect(0, -y(), width(), std::max(parentWidget()->height(), kMinViewHeight));
}

void TTalkMsgPageContent::ScheduleRelease()
{
    if (FReleaseQueued || !FKeeping.keep)
        return;
    FReleaseQueued = true;
    QTimer::singleShot(0, this, [this] {
        FReleaseQueued = false;
        const QRect view = VisibleRect();
        if (view.isNull() || FUpdating || Count() < kMinFramesToRelease)
            return;
        FUpdating = true;
        const int top = view.top() - kReleaseViews * view.height();
        const int bottom = view.bottom() + kReleaseViews * view.height();
        int y = 0;
        int first = 0;
        for (size_t b = 0; b < FBlocks.size(); ++b) {
            TBlock &block = FBlocks[b];
            const int h = BlockHeight(block);
            // The last block takes the new frames: it stays. A block just made again (a search
            // hit about to be scrolled to) waits for the next pass.
            const bool far = y + h < top || y > bottom;
            if (block.widget && b + 1 < FBlocks.size() && far && !block.fresh)
                Release(block, first);
            block.fresh = false;
            y += h;
            first += block.count;
        }
        FUpdating = false;
    });
}

void TTalkMsgPageContent::UpdateReleased()
{
    if (FUpdating)
        return;
    // Outside a scroll area (nothing is released there) every block counts as near the view.
    const QRect view = VisibleRect();
    FUpdating = true;
    const int top = view.isNull() ? std::numeric_limits<int>::min() : view.top() - kLiveViews * view.height();
    const int bottom =
        view.isNull() ? std::numeric_limits<int>::max() : view.bottom() + kLiveViews * view.height();
    int y = 0;
    int first = 0;
    bool changed = false;
    int shift = 0; // growth of blocks above the view made again or fitted to a new width
    for (TBlock &block : FBlocks) {
        const int h = BlockHeight(block);
        const bool near = y + h >= top && y <= bottom;
        const bool stale = block.widget ? block.widget->width() != width() : bool(FKeeping.make);
        if (near && stale) {
            if (block.widget)
                Refit(block, first);
            else
                Remake(block, first);
            changed = true;
            if (!view.isNull() && y + h <= view.top())
                shift += block.widget->height() - h;
        }
        y += BlockHeight(block);
        first += block.count;
    }
    if (changed)
        PlaceBlocks();
    FUpdating = false;
    if (shift != 0) {
        // A remade block above the view came out of another height: the view stays where it was.
        if (QAbstractScrollArea *area = ScrollArea()) {
            QScrollBar *bar = area->verticalScrollBar();
            bar->setMaximum(std::max(0, height() - parentWidget()->height()));
            bar->setValue(bar->value() + shift);
        }
    }
    ScheduleRelease();
}

void TTalkMsgPageContent::Release(TBlock &block, int first)
{
    if (!block.widget || !FKeeping.keep)
        return;
    std::vector<QByteArray> kept(size_t(block.count));
    for (int k = 0; k < block.count; ++k) {
        QWidget *frame = FFrames[size_t(first + k)];
        if (!frame)
            return;
        kept[size_t(k)] = FKeeping.keep(frame);
        if (kept[size_t(k)].isEmpty())
            return; // a frame busy with something the user started stays, and its block with it
    }
    for (int k = 0; k < block.count; ++k) {
        FKept[size_t(first + k)] = std::move(kept[size_t(k)]);
        FFrames[size_t(first + k)] = nullptr;
    }
    block.height = block.widget->height();
    // Deleted from the event loop: a frame's own handler may be on the stack.
    block.widget->hide();
    block.widget->deleteLater();
    block.widget = nullptr;
}

void TTalkMsgPageContent::Remake(TBlock &block, int first)
{
    if (block.widget)
        return;
    TBlock made{NewBlock(), 0, 0};
    for (int k = 0; k < block.count; ++k) {
        QByteArray &kept = FKept[size_t(first + k)];
        QWidget *frame = FKeeping.make ? FKeeping.make(kept, made.widget) : nullptr;
        if (!frame) {
            // Nothing could be made: an empty frame keeps the page's order.
            frame = new QWidget(made.widget);
            frame->resize(width(), 0);
        }
        // Made at the width it had; stacking fits it to the page's width when that has changed.
        Stack(made, frame);
        FFrames[size_t(first + k)] = frame;
        kept = QByteArray();
    }
    block.widget = made.widget;
    block.height = 0;
    block.fresh = true;
}

void TTalkMsgPageContent::Refit(TBlock &block, int first)
{
    int y = 0;
    for (int k = 0; k < block.count; ++k) {
        QWidget *frame = FFrames[size_t(first + k)];
        Fit(frame);
        frame->setGeometry(0, y, width(), frame->height());
        y += frame->height();
    }
    block.widget->resize(width(), y);
}

QWidget *TTalkMsgPageContent::MakeLive(int i)
{
    if (i < 0 || i >= Count())
        return nullptr;
    // Its block is made again, or fitted to the page's width, so that the frame is where it shows.
    int first = 0;
    for (TBlock &block : FBlocks) {
        if (i < first + block.count) {
            if (!block.widget)
                Remake(block, first);
            else if (block.widget->width() != width())
                Refit(block, first);
            else
                break;
            PlaceBlocks();
            break;
        }
        first += block.count;
    }
    return FFrames[size_t(i)];
}

int TTalkMsgPageContent::ReleasedCount() const
{
    return int(std::count(FFrames.begin(), FFrames.end(), nullptr));
}

} // namespace kovamind
