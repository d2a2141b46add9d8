#include "conversation/AssistantListView.h"
#include "conversation/ImageListPlayer.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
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
            QPainter p(&image);
            delegate.paint(&p, option, list.model()->index(list.row(item), 0));
        }
        const QRect callout =
            TAssistantItemDelegate::CalloutRect(option.rect, QString::fromLatin1(c.detail1), option.font);
        EXPECT_EQ(!callout.isEmpty(), c.callout) << c.name;
        // The callout's left edge: its own colour where it is drawn, the item's white elsewhere.
        const QPoint probe = c.callout ? QPoint(callout.left() + 3, callout.center().y()) : QPoint(285, 21);
        const QColor expected = c.callout ? TAssistantItemDelegate::CalloutColour() : QColor(Qt::white);
        EXPECT_EQ(image.pixelColor(probe).name(), expected.name()) << c.name;
    }
}

TEST(ThinkingAnimation, PlaysOnlyWhileShown)
{
    QWidget parent;
    auto *player = new TImageListPlayer(&parent);
    parent.show();
    EXPECT_TRUE(player->IsPlaying());
    QTRY_VERIFY(player->Frame() > 0);
    parent.hide();
    EXPECT_FALSE(player->IsPlaying());
}
