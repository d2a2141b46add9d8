#include "conversation/TalkMsgPageContent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

using namespace kovamind;

namespace {

// A page shown at 400 x 300, filled with frames of varied heights.
class PageContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        content_.resize(400, 0);
        content_.show();
    }

    QWidget *MakeFrame(int height)
    {
        auto *frame = new QWidget(&content_);
        frame->resize(10, height);
        return frame;
    }

    std::vector<QWidget *> Append(int count, int firstHeight)
    {
        std::vector<QWidget *> frames;
        for (int i = 0; i < count; ++i) {
            frames.push_back(MakeFrame(firstHeight + i % 7));
            content_.Append(frames.back());
        }
        return frames;
    }

    int PageY(QWidget *frame) { return frame->mapTo(&content_, QPoint()).y(); }

    // Every frame directly under the one before, the page as tall as its frames.
    void ExpectStacked()
    {
        int y = 0;
        for (int i = 0; i < content_.Count(); ++i) {
            QWidget *frame = content_.Frame(i);
            EXPECT_EQ(PageY(frame), y) << i;
            EXPECT_TRUE(frame->isVisible()) << i;
            EXPECT_EQ(content_.childAt(frame->width() - 1, y + frame->height() / 2), frame) << i;
            y += frame->height();
        }
        EXPECT_EQ(content_.height(), y);
    }

    TTalkMsgPageContent content_;
};

TEST_F(PageContent, AppendedFramesStackInOrderAcrossBlocks)
{
    const int count = 2 * TTalkMsgPageContent::kBlockFrames + 7;
    // The first frame is made where it will be stacked; the others are moved there.
    auto *first = new QWidget(content_.AppendParent());
    first->resize(10, 30);
    content_.Append(first);
    std::vector<QWidget *> frames = Append(count - 1, 20);
    frames.insert(frames.begin(), first);

    ASSERT_EQ(content_.Count(), count);
    EXPECT_EQ(content_.Frames(), frames);
    ExpectStacked();
    for (QWidget *frame : frames)
        EXPECT_EQ(frame->width(), 400);
    // The page's own children are the blocks, not each frame.
    EXPECT_EQ(content_.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

// A frame laid out again for another width changes its height, as a bubble's wrapped lines do.
void FitByWidth(QWidget *frame, int width)
{
    frame->resize(width, 12000 / width);
}

TEST_F(PageContent, FramesFollowThePageWidthAndStackAgain)
{
    content_.SetFrameFitting(&FitByWidth);
    std::vector<QWidget *> frames = Append(2 * TTalkMsgPageContent::kBlockFrames + 3, 25);
    for (QWidget *frame : frames)
        EXPECT_EQ(frame->size(), QSize(400, 30));
    content_.resize(300, content_.height());
    // Appended while narrow: fitted as it is stacked.
    frames.push_back(MakeFrame(25));
    content_.Append(frames.back());
    for (QWidget *frame : frames)
        EXPECT_EQ(frame->size(), QSize(300, 40));
    ExpectStacked();
    content_.resize(600, content_.height());
    for (QWidget *frame : frames)
        EXPECT_EQ(frame->size(), QSize(600, 20));
    // childAt at the right edge of each frame finds it: no block cuts a frame off.
    ExpectStacked();
}

// A long page in a scroll area 300 high: the frames are fitted to a new width near the view at
// once, the others when the view comes near them, and the view stays on what the user was reading.
class PageInView : public ::testing::Test {
protected:
    void SetUp() override
    {
        area_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area_.setFrameShape(QFrame::NoFrame);
        content_ = new TTalkMsgPageContent;
        content_->SetFrameFitting(&FitByWidth);
        content_->resize(400, 0);
        area_.setWidget(content_);
        area_.resize(400 + area_.verticalScrollBar()->sizeHint().width(), 300);
        area_.show();
        for (int i = 0; i < 10 * TTalkMsgPageContent::kBlockFrames; ++i) {
            frames_.push_back(new QWidget(content_));
            frames_.back()->resize(10, 10);
            content_->Append(frames_.back());
        }
        QCoreApplication::processEvents();
    }

    QScrollBar *Bar() { return area_.verticalScrollBar(); }
    int PageY(QWidget *frame) { return frame->mapTo(content_, QPoint()).y(); }

    QScrollArea area_;
    TTalkMsgPageContent *content_ = nullptr;
    std::vector<QWidget *> frames_;
};

TEST_F(PageInView, AtTheNewestFrameTheViewStaysAtTheEnd)
{
    Bar()->setValue(Bar()->maximum());
    // The window made narrower and lower at once: the view shrinks first, then the page's width
    // follows the view's.
    area_.resize(area_.width() - 100, 200);
    content_->resize(300, content_->height());
    EXPECT_EQ(frames_.back()->size(), QSize(300, 40));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_EQ(PageY(frames_.back()) + 40 - Bar()->value(), area_.viewport()->height());
    // Lower again, the width unchanged: still at the newest frame.
    area_.resize(area_.width(), 150);
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    // Once the user has scrolled up, a lower view keeps its top where it is.
    Bar()->setValue(Bar()->value() - 500);
    const int top = Bar()->value();
    area_.resize(area_.width(), 120);
    EXPECT_EQ(Bar()->value(), top);
}

TEST_F(PageInView, TheFrameAtTheTopOfTheViewStaysThereAndFarFramesFollowWhenNear)
{
    // A last block of one frame, after ten full blocks.
    auto *last = new QWidget(content_);
    last->resize(10, 10);
    content_->Append(last);
    // Frame 100 at the top of the view, 7 pixels of it scrolled past.
    QWidget *read = frames_[100];
    Bar()->setValue(PageY(read) + 7);
    content_->resize(300, content_->height());
    EXPECT_EQ(read->size(), QSize(300, 40));
    EXPECT_EQ(Bar()->value() - PageY(read), 7);
    // Frames near the view are fitted; the first block, far above, not yet.
    EXPECT_EQ(frames_[90]->width(), 300);
    EXPECT_EQ(frames_[0]->size(), QSize(400, 30));
    // Scrolled to the top, it is fitted too, and the page is stacked without gaps.
    Bar()->setValue(0);
    EXPECT_EQ(frames_[0]->size(), QSize(300, 40));
    int y = 0;
    for (QWidget *frame : frames_) {
        if (frame->width() != 300)
            break;
        EXPECT_EQ(PageY(frame), y);
        y += frame->height();
    }
    EXPECT_GT(y, 300);

    // A frame appended now, with the last block far below the view and not yet fitted: the frames
    // already in that block are fitted with it.
    auto *added = new QWidget(content_);
    added->resize(10, 10);
    content_->Append(added);
    EXPECT_EQ(added->size(), QSize(300, 40));
    EXPECT_EQ(last->size(), QSize(300, 40));
    EXPECT_EQ(PageY(added), PageY(last) + 40);
    EXPECT_EQ(content_->height(), PageY(added) + 40);
}

TEST_F(PageContent, PrependedFramesGoOnTopAndTheFirstCanBeDropped)
{
    const struct {
        const char *name;
        int shown;
        int added;
        bool dropFirst;
    } cases[] = {
        {"into a short page", 5, 12, false},
        {"dropping the first frame", 5, 12, true},
        {"a batch over two blocks on a page of two blocks", TTalkMsgPageContent::kBlockFrames + 2,
         TTalkMsgPageContent::kBlockFrames + 10, true},
        {"dropping the only frame of the first block", 1, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTalkMsgPageContent content;
        content.resize(400, 0);
        content.show();
        std::vector<QWidget *> shown;
        for (int i = 0; i < c.shown; ++i) {
            shown.push_back(new QWidget(&content));
            shown.back()->resize(10, 20 + i % 5);
            content.Append(shown.back());
        }
        const int height = content.height();
        std::vector<QWidget *> added;
        int addedHeight = 0;
        for (int i = 0; i < c.added; ++i) {
            added.push_back(new QWidget(&content));
            added.back()->resize(10, 30 + i % 3);
            addedHeight += added.back()->height();
        }
        QPointer<QWidget> first = shown.front();
        const int firstHeight = first->height();

        const int shift = content.Prepend(added, c.dropFirst);

        std::vector<QWidget *> expected = added;
        expected.insert(expected.end(), shown.begin() + (c.dropFirst ? 1 : 0), shown.end());
        EXPECT_EQ(content.Frames(), expected);
        EXPECT_EQ(shift, addedHeight - (c.dropFirst ? firstHeight : 0));
        EXPECT_EQ(content.height(), height + shift);
        int y = 0;
        for (QWidget *frame : expected) {
            EXPECT_EQ(frame->mapTo(&content, QPoint()).y(), y);
            EXPECT_TRUE(frame->isVisible());
            y += frame->height();
        }
        EXPECT_EQ(content.height(), y);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(first.isNull(), c.dropFirst);

        // New frames still go under the last one.
        auto *next = new QWidget(&content);
        next->resize(10, 40);
        content.Append(next);
        EXPECT_EQ(next->mapTo(&content, QPoint()).y(), y);
        EXPECT_EQ(content.height(), y + 40);
    }
}

} // namespace
