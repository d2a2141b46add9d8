/*
 * Tests the assistant list's delegate and helpers. The delegate paints a callout only where
 * CalloutRect is non-empty, and entries shrink to the viewport once a vertical scroll bar appears.
 * The thinking animation advances only while its parent is shown. FillAssistantItem shows the
 * default icon at once and later swaps in the catalogue picture, decoded elsewhere at 80×60. Each
 * test builds its own widgets on the stack, so no state carries from one test to the next.
 */
#include "conversation/AssistantList.h"
#include "conversation/AssistantListView.h"
#include "conversation/ImageListPlayer.h"

#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

using namespace kovamind;

TEST(AssistantItem, TheCalloutShowsDetailOne)
{
    QListWidget list;
    list.resize(320, 200);
    TAssistantItemDelegate delegate;
    // Each case pairs a RoleDetail1 value with whether CalloutRect must come out non-empty for it;
    // "1" expects a callout and the empty value expects none.
    const struct {
        const char *name;
        const char *detail1;
        bool callout;
    } cases[] = {
        {"catalogue skill", "1", true},
        {"knowledge assistant", "", false},
    };
    for (const auto &c : cases) {
        auto *item = new QListWidgetItem(QStringLiteral("報表分析師"), &list);
        item->setData(RoleDetail, QStringLiteral("解讀ERP報表"));
        item->setData(RoleDetail1, QString::fromLatin1(c.detail1));
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(0, 0, 300, 64);
        option.state = QStyle::State_Enabled;
        QImage image(300, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // Scoped so the painter is ended before the image's pixels are read at the probe
            // below.
            QPainter p(&image);
            delegate.paint(&p, option, list.model()->index(list.row(item), 0));
        }
        // CalloutRect is computed from the same rect, text and font the paint used, so it locates
        // the drawn callout without reaching into the delegate.
        const QRect callout =
            TAssistantItemDelegate::CalloutRect(option.rect, QString::fromLatin1(c.detail1), option.font);
        EXPECT_EQ(!callout.isEmpty(), c.callout) << c.name;
        // The callout's left edge: its own colour where it is drawn, the item's white elsewhere.
        const QPoint probe = c.callout ? QPoint(callout.left() + 3, callout.center().y()) : QPoint(285, 21);
        const QColor expected = c.callout ? TAssistantItemDelegate::CalloutColour() : QColor(Qt::white);
        EXPECT_EQ(image.pixelColor(probe).name(), expected.name()) << c.name;
    }
}

// A list taller than its place (a small window) scrolls up and down only: the entries are as wide
// as what its scroll bar leaves, never wider, so no sideways scroll bar comes with it.
TEST(AssistantItem, EntriesTakeTheWidthTheScrollBarLeaves)
{
    QListWidget list;
    TAssistantItemDelegate delegate;
    list.setItemDelegate(&delegate);
    // Every row then takes one size hint, so all entries share one width and the width check on
    // item 0 stands for the rest.
    list.setUniformItemSizes(true);
    list.resize(300, 640);
    for (int i = 0; i < 9; ++i)
        new QListWidgetItem(QStringLiteral("助理%1").arg(i), &list);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // At 640 pixels high the nine entries fit, so no vertical bar shows and an entry spans the
    // whole viewport.
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    EXPECT_EQ(list.visualItemRect(list.item(0)).width(), list.viewport()->width());
    list.resize(300, 400);
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    // Shrinking to 400 brings the vertical bar in and the view lays out again through the event
    // loop, so pending events are run before the horizontal bar and the entry width are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_EQ(list.visualItemRect(list.item(0)).width(), list.viewport()->width());
}

TEST(ThinkingAnimation, PlaysOnlyWhileShown)
{
    QWidget parent;
    // Owned by parent, so it is shown and hidden with it and freed when parent leaves scope.
    auto *player = new TImageListPlayer(&parent);
    parent.show();
    EXPECT_TRUE(player->IsPlaying());
    // Waiting for a frame past 0 shows the animation really advances, not only that IsPlaying is
    // set.
    QTRY_VERIFY(player->Frame() > 0);
    parent.hide();
    EXPECT_FALSE(player->IsPlaying());
}

TEST(AssistantItem, TheCataloguePictureIsDecodedOffTheUIThreadAtTheSizeTheListDrawsIt)
{
    QListWidget list;
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(12, 34, 56)); // a picture no other test decodes
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The 1600×1200 picture is stored as PNG bytes and then base64, the form FillAssistantItem
    // reads from iconBase64.
    image.save(&buffer, "PNG");
    TAssistantEntry entry;
    entry.caption = QStringLiteral("報表分析師");
    entry.iconBase64 = QString::fromLatin1(bytes.toBase64());
    // A red 8×8 pixmap gives the default icon its own cache key, so a changed key means the
    // decoded picture replaced it.
    QPixmap fallback(8, 8);
    fallback.fill(Qt::red);
    const QIcon defaultIcon(fallback);
    auto *item = new QListWidgetItem(&list);
    FillAssistantItem(item, entry, defaultIcon);
    // The list is filled at once with the default; the decode runs elsewhere.
    EXPECT_EQ(item->icon().cacheKey(), defaultIcon.cacheKey());
    // The decoded icon arrives later through the event loop, so the check is retried for up to
    // 20000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(item->icon().cacheKey() != defaultIcon.cacheKey(), 20000);
    // Only one size is kept: the 4:3 picture scaled to 80×60, the size the list draws, not its
    // full 1600×1200.
    EXPECT_EQ(item->icon().availableSizes(), QList<QSize>{QSize(80, 60)});
    // Pixel (40,30) is the middle of 80×60; its colour matching the fill proves the picture itself
    // was decoded, not the fallback.
    EXPECT_EQ(item->icon().pixmap(QSize(80, 60)).toImage().pixelColor(40, 30), QColor(12, 34, 56));
}
