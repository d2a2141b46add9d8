#pragma once

#include <QWidget>

#include <deque>
#include <vector>

namespace kovamind {

// The content of a conversation page: its frames (time separators and bubbles) stacked top down
// without gaps, each as wide as the page was when it was stacked. The frames sit in blocks of a few
// dozen, so a repaint, a new frame or a scroll walks the blocks and the frames of the blocks it
// touches, never every frame of a long page. Frame positions are page positions mapped through
// their block (`mapTo(content, ...)`).
class TTalkMsgPageContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTalkMsgPageContent)
public:
    // Frames in one block; the last block takes new frames until it holds this many.
    static constexpr int kBlockFrames = 50;

    explicit TTalkMsgPageContent(QWidget *parent = nullptr);

    int Count() const { return int(FFrames.size()); }
    QWidget *Frame(int i) const { return FFrames[size_t(i)]; }
    // The frames in display order.
    const std::vector<QWidget *> &Frames() const { return FFrames; }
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

private:
    struct TBlock {
        QWidget *widget = nullptr;
        int count = 0;
    };
    QWidget *NewBlock();
    // Places `frame` at the bottom of `block`.
    void Stack(TBlock &block, QWidget *frame);
    // Puts the blocks one under the other from the top and sizes the page to them.
    void PlaceBlocks();

    std::vector<QWidget *> FFrames;
    std::deque<TBlock> FBlocks;
};

} // namespace kovamind
