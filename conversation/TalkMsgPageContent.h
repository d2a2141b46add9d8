#pragma once

#include <QByteArray>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class QAbstractScrollArea;

namespace kovamind {

// The content of a conversation page: its frames (time separators and bubbles) stacked top down
// without gaps, each as wide as the page. When the page's width changes (the window is resized or
// maximised), the frames in and near the view are fitted to it at once, the view staying on what
// the user was reading (or at the newest frame when it was there); the others are fitted as they
// come near the view, like released frames made again. The frames sit in blocks of
// twenty, so a repaint, a new frame or a scroll walks the blocks and the frames of the blocks it
// touches, never every frame of a long page. Frame positions are page positions mapped through
// their block (`mapTo(content, ...)`).
//
// A long page keeps its memory flat: with frame keeping set, a block far from the visible part of
// the page (the scroll area's viewport) is released, its frames kept in a compact form and their
// widgets deleted; the block keeps its place and height. When it comes near the view again its
// frames are made again from the kept form, before they are painted.
class TTalkMsgPageContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTalkMsgPageContent)
public:
    // Frames in one block; the last block takes new frames until it holds this many.
    static constexpr int kBlockFrames = 20;

    explicit TTalkMsgPageContent(QWidget *parent = nullptr);

    // How frames are kept while their block is released and made again.
    struct TFrameKeeping {
        // The compact form of a frame; empty: the frame cannot be released now (its block stays).
        std::function<QByteArray(QWidget *frame)> keep;
        // Makes the frame again from its kept form, as a child of `parent`, at the kept width.
        std::function<QWidget *(const QByteArray &kept, QWidget *parent)> make;
    };
    // Without keeping (the default) no block is ever released.
    void SetFrameKeeping(TFrameKeeping keeping);
    // Lays `frame` out again `width` wide (its height may change). Without one set, a frame is
    // only resized to the width.
    using TFrameFitting = std::function<void(QWidget *frame, int width)>;
    void SetFrameFitting(TFrameFitting fitting);

    int Count() const { return int(FFrames.size()); }
    // Null while the frame's block is released (see MakeLive).
    QWidget *Frame(int i) const { return FFrames[size_t(i)]; }
    // The frames in display order; null for a released frame.
    const std::vector<QWidget *> &Frames() const { return FFrames; }
    // The kept form of frame i while it is released, else empty.
    QByteArray Kept(int i) const { return FKept[size_t(i)]; }
    // Makes frame i again if it is released, with the rest of its block; the frame.
    QWidget *MakeLive(int i);
    // Frames released now (tests, benchmarks).
    int ReleasedCount() const;
    // Releases the blocks far from the view and makes those near it again; runs by itself as the
    // page scrolls, grows or is resized.
    void UpdateReleased();
    // The widget the next appended frame will sit in: a frame made with it as parent is not moved.
    QWidget *AppendParent();
    // Stacks `frame` under the last frame, as wide as the page, and shows it.
    void Append(QWidget *frame);
    // Stacks `frames` (in display order) above the first frame. With `dropFirst`, the first frame
    // is taken off the page (hidden and deleted later) before. The frames below move down, the
    // page grows by the height added less the height dropped; that difference is returned.
    int Prepend(const std::vector<QWidget *> &frames, bool dropFirst);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct TBlock {
        QWidget *widget = nullptr; // null while released; as wide as the width its frames fit
        int count = 0;
        int height = 0;     // kept while released
        bool fresh = false; // made again since the last release pass: kept for one more pass
    };
    int BlockHeight(const TBlock &block) const
    {
        return block.widget ? block.widget->height() : block.height;
    }
    void Release(TBlock &block, int first);
    void Remake(TBlock &block, int first);
    // Fits the frames of a live block made for another width to the page's, and stacks them again.
    void Refit(TBlock &block, int first);
    void Fit(QWidget *frame);
    // After a change of width: fits what is near the view, keeping the view on the frame at its top.
    void FollowWidth();
    // Follows the scroll area's bar once the page is in one: a view at the newest frame stays there
    // when the view or the page changes size (the window resized), until the user scrolls away.
    void WatchBar();
    // The scroll area whose viewport holds the page, or none.
    QAbstractScrollArea *ScrollArea() const;
    // The visible part of the page in page coordinates; empty when it is not in a viewport.
    QRect VisibleRect() const;
    void ScheduleRelease();
    QWidget *NewBlock();
    // Places `frame` at the bottom of `block`.
    void Stack(TBlock &block, QWidget *frame);
    // Puts the blocks one under the other from the top and sizes the page to them.
    void PlaceBlocks();

    std::vector<QWidget *> FFrames;
    std::vector<QByteArray> FKept; // parallel to FFrames: the kept form of a released frame
    std::deque<TBlock> FBlocks;
    TFrameKeeping FKeeping;
    TFrameFitting FFitting;
    QPointer<QScrollBar> FBar;
    bool FAtEnd = true; // the view is at the newest frame
    bool FUpdating = false;
    bool FReleaseQueued = false;
};

} // namespace kovamind
