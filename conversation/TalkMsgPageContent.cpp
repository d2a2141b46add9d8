#include "conversation/TalkMsgPageContent.h"

#include <QResizeEvent>

namespace kovamind {

TTalkMsgPageContent::TTalkMsgPageContent(QWidget *parent) : QWidget(parent) {}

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
    if (FBlocks.empty() || FBlocks.back().count >= kBlockFrames)
        FBlocks.push_back(TBlock{NewBlock(), 0});
    return FBlocks.back().widget;
}

void TTalkMsgPageContent::Stack(TBlock &block, QWidget *frame)
{
    const int y = block.widget->height();
    if (frame->parentWidget() != block.widget)
        frame->setParent(block.widget);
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
    const int before = block.widget->height();
    Stack(block, frame);
    FFrames.push_back(frame);
    resize(width(), height() + block.widget->height() - before);
}

int TTalkMsgPageContent::Prepend(const std::vector<QWidget *> &frames, bool dropFirst)
{
    const int before = height();
    if (dropFirst && !FFrames.empty()) {
        // The first frame is in the first block that holds any: the frames under it in that block
        // move up by its height.
        QWidget *first = FFrames.front();
        FFrames.erase(FFrames.begin());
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
    PlaceBlocks();
    return height() - before;
}

void TTalkMsgPageContent::PlaceBlocks()
{
    int y = 0;
    for (const TBlock &block : FBlocks) {
        block.widget->move(0, y);
        y += block.widget->height();
    }
    resize(width(), y);
}

void TTalkMsgPageContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The blocks follow the page's width; the frames in them keep theirs.
    if (event->size().width() != event->oldSize().width())
        for (const TBlock &block : FBlocks)
            block.widget->resize(width(), block.widget->height());
}

} // namespace kovamind
