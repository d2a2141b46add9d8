#pragma once

#include "conversation/AssistantList.h"

#include <QListWidget>
#include <QStyledItemDelegate>

namespace kovamind {

// Item roles of the assistant list: the entry's texts as the list shows and the header reads them.
enum TAssistantRole : int {
    RoleDetail = Qt::UserRole + 1,
    RoleDetail1,
    RoleBadge, // detail 2: unread count
    RoleDetail3,
    RoleDetail4,
    RoleDetail5, // id
    RoleKind,    // detail 6
    RoleTag,     // conversation page
    RoleTag1,
    RoleSubItems,
    RoleHeaderHint,
    RolePictureKey, // the service picture the item waits for or shows
};

// Draws one assistant: picture, name, second line, type pill and unread badge.
class TAssistantItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the callout with the item's detail 1 (a skill's AppType) is drawn, at the right of
    // the name line; empty when the item has no detail 1.
    static QRect CalloutRect(const QRect &itemRect, const QString &detail1, const QFont &font);
    static QColor CalloutColour();

    // Rings the current item while `list` has the keyboard's focus and the keyboard is in use
    // (Tab, the arrows): a keyboard user sees where the focus is. A click hides the ring again.
    void FollowKeyboardFocus(QListWidget *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *FList = nullptr;
    QWidget *FViewport = nullptr;
    bool FKeyboardFocus = false;
};

// Fills a list item from an entry. `defaultIcon` is used when the entry carries no picture.
void FillAssistantItem(QListWidgetItem *item, const TAssistantEntry &entry, const QIcon &defaultIcon);

} // namespace kovamind
