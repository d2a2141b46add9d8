/*
 * Fills assistant list items from entries and paints them. FillAssistantItem copies a
 * TAssistantEntry into the item's custom roles and sets the default icon. When the entry carries a
 * Base64 picture, it starts ShowServicePicture and later sets the decoded picture on every item of
 * the list whose picture key matches. TAssistantItemDelegate paints each item only from those
 * roles: a round picture, the unread badge, an optional type callout beside the name, and the
 * elided name and second line. Its event filter on the list and its viewport records whether the
 * keyboard is in use, and paint draws the focus ring only then.
 */
#include "conversation/AssistantListView.h"

#include "core/PlainToolTip.h"
#include "ui/ServicePicture.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace kovamind {

void FillAssistantItem(QListWidgetItem *item, const TAssistantEntry &e, const QIcon &defaultIcon)
{
    item->setText(e.caption);
    item->setData(RoleDetail, e.detail);
    item->setData(RoleDetail1, e.detail1);
    item->setData(RoleBadge, e.detail2);
    item->setData(RoleDetail3, e.detail3);
    item->setData(RoleDetail4, e.detail4);
    item->setData(RoleDetail5, e.detail5);
    item->setData(RoleKind, e.detail6);
    item->setData(RoleTag, e.tag);
    item->setData(RoleTag1, e.tag1);
    item->setData(RoleSubItems, e.subItems);
    // The hint is stored ready-made so the header reads one role. For example, detail3 "2",
    // detail4 "5" and detail6 "0" give "2$$5$$0".
    item->setData(RoleHeaderHint, e.HeaderHint());
    // Set before any decoding starts, so the item always has a picture, and it keeps this one when
    // iconBase64 is empty.
    item->setIcon(defaultIcon);
    // The catalogue's picture is decoded off the UI thread at the size the list draws it.
    const QSize shown(80, 80);
    // The key names the picture by its Base64 text and drawn size. An empty key marks an item that
    // waits for no picture, so the callback's comparison with a non-empty key never picks it.
    item->setData(RolePictureKey,
                  e.iconBase64.isEmpty() ? QByteArray() : ServicePictureKey(e.iconBase64, shown));
    // The callback finds items through their list, so only an item already in a list is updated.
    // An item filled before it is added keeps the default icon.
    if (QListWidget *list = item->listWidget(); list && !e.iconBase64.isEmpty()) {
        const QByteArray key = item->data(RolePictureKey).toByteArray();
        ShowServicePicture(
            e.iconBase64, shown, list,
            [list, key](const QPixmap &picture) {
                // Items are looked up again by key instead of holding this item. Every item
                // showing the same picture gets it, and an item refilled with another picture in
                // the meantime is left alone.
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->data(RolePictureKey).toByteArray() == key)
                        list->item(i)->setIcon(QIcon(picture));
            },
            false);
    }
    // The caption alone when there is no second line, otherwise the caption and the second line on
    // two lines.
    item->setToolTip(
        PlainToolTip(e.detail.isEmpty() ? e.caption : e.caption + QStringLiteral("\n") + e.detail));
}

static QFont CalloutFont(const QFont &font)
{
    QFont f = font;
    // Two points below the list font, never under 7 points. For example, 9 pt gives 7 and 11 pt
    // gives 9.
    f.setPointSizeF(std::max(7.0, font.pointSizeF() - 2.0));
    return f;
}

QRect TAssistantItemDelegate::CalloutRect(const QRect &itemRect, const QString &detail1, const QFont &font)
{
    if (detail1.isEmpty())
        return {};
    // Text width plus 12 of padding, at least 26. Example: text advance 40 gives w = 52. With
    // itemRect.right() = 299 the callout starts at 299 - 10 - 52 = 237, 12 pixels below the top
    // and 18 tall.
    const int w = std::max(26, QFontMetrics(CalloutFont(font)).horizontalAdvance(detail1) + 12);
    return {itemRect.right() - 10 - w, itemRect.top() + 12, w, 18};
}

QColor TAssistantItemDelegate::CalloutColour()
{
    return {236, 239, 243};
}

QSize TAssistantItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: an entry is as wide as the list shows it, with or without the list's
    // scroll bar (a width asked for would outlast the bar's coming and scroll the list sideways).
    return {0, 64};
}

void TAssistantItemDelegate::FollowKeyboardFocus(QListWidget *list)
{
    // The pointers are kept so eventFilter can tell these two objects from editors by comparison
    // alone.
    FList = list;
    FViewport = list->viewport();
    // Both are watched: key presses and focus arrive at the list, mouse presses at its viewport.
    list->installEventFilter(this);
    FViewport->installEventFilter(this);
}

bool TAssistantItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The list's own events are never an editor's (the base class would take its keys for one's).
    // Only the stored pointers are compared: the list may be half destroyed when its viewport
    // gets its last events.
    if (watched != FList && watched != FViewport)
        return QStyledItemDelegate::eventFilter(watched, event);
    // Starts from the current state, so an event that decides nothing leaves it unchanged.
    bool show = FKeyboardFocus;
    switch (event->type()) {
    case QEvent::KeyPress:
        show = true;
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus that comes from a click or from code hides the ring; only Tab and Backtab show it.
        show = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        break;
    }
    case QEvent::MouseButtonPress:
        show = false;
        break;
    default:
        // Other events pass on untouched and cause no repaint.
        return false;
    }
    // Repaints only on a change. The whole viewport is updated, so the ring appears or disappears
    // on whichever item is current.
    if (show != FKeyboardFocus) {
        FKeyboardFocus = show;
        FViewport->update();
    }
    // The events are never consumed: the list still handles its keys, focus and clicks.
    return false;
}

void TAssistantItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    // Selection wins over hover, and hover wins over the plain white background.
    p->fillRect(r, selected ? QColor(225, 241, 255) : hover ? QColor(244, 248, 252) : QColor(Qt::white));
    if (selected)
        p->fillRect(QRect(r.left(), r.top(), 3, r.height()), QColor(1, 153, 255));
    // The ring needs both conditions: keyboard use was seen and this item holds the focus.
    if (FKeyboardFocus && (option.state & QStyle::State_HasFocus)) {
        p->setPen(QPen(QColor(1, 153, 255), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }

    // Round picture.
    const QRect iconRect(r.left() + 12, r.top() + 12, 40, 40);
    // This is the icon FillAssistantItem set: the default picture or the decoded service picture.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    QPainterPath clip;
    clip.addEllipse(iconRect);
    // Clipping to the ellipse makes both the background fill and the picture come out round.
    p->setClipPath(clip);
    p->fillRect(iconRect, QColor(235, 244, 252));
    // An 80-pixel pixmap is drawn scaled into the 40-pixel square.
    p->drawPixmap(iconRect, icon.pixmap(QSize(80, 80)));
    // Clipping is switched off again, so the badge, which overlaps the circle's edge, is drawn
    // whole.
    p->setClipping(false);

    // Unread badge on the picture.
    const QString badge = index.data(RoleBadge).toString();
    if (!badge.isEmpty()) {
        QFont f = option.font;
        f.setPointSizeF(7.5);
        f.setBold(true);
        p->setFont(f);
        // Text width plus 8, at least 18. A one-digit count is usually narrower, so it gets 18
        // wide and, with radius 9, a full circle.
        const int w = std::max(18, QFontMetrics(f).horizontalAdvance(badge) + 8);
        // Centred 2 pixels left of the picture's right edge and raised 4 pixels above its top, so
        // it sits on the picture's corner.
        const QRect b(iconRect.right() - w / 2 - 2, iconRect.top() - 4, w, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(235, 64, 52));
        p->drawRoundedRect(b, 9, 9);
        p->setPen(Qt::white);
        p->drawText(b, Qt::AlignCenter, badge);
    }

    const int textLeft = iconRect.right() + 12;
    QFont small = option.font;
    // The second line's font is 1.5 points below the list font, never under 7 points.
    small.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 1.5));
    // The callout with detail 1 (a skill's AppType), as the list's item designer shows it.
    const QString detail1 = index.data(RoleDetail1).toString();
    const QRect callout = CalloutRect(r, detail1, option.font);
    // The callout's width plus a 6-pixel gap is taken from the name's width, so a long name is
    // elided before it reaches the callout; 0 when there is no callout.
    const int pillWidth = callout.isEmpty() ? 0 : callout.width() + 6;
    if (!callout.isEmpty()) {
        // A square-cornered tag, so it does not read as the round unread badge.
        p->setPen(Qt::NoPen);
        p->setBrush(CalloutColour());
        p->drawRoundedRect(callout, 4, 4);
        p->setFont(CalloutFont(option.font));
        p->setPen(QColor(90, 98, 110));
        p->drawText(callout, Qt::AlignCenter, detail1);
    }
    QFont name = option.font;
    name.setBold(true);
    p->setFont(name);
    p->setPen(QColor(33, 37, 41));
    // The name runs from textLeft to 10 pixels before the right edge, less the callout's share.
    const QRect nameRect(textLeft, r.top() + 10, r.right() - textLeft - 10 - pillWidth, 22);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                              nameRect.width()));
    p->setFont(small);
    p->setPen(QColor(120, 128, 136));
    // The second line uses the full width, because the callout sits only on the name line.
    const QRect detailRect(textLeft, r.top() + 34, r.right() - textLeft - 10, 20);
    p->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(index.data(RoleDetail).toString(), Qt::ElideRight,
                                               detailRect.width()));
    p->setPen(QColor(238, 240, 242));
    // The separator starts at the text, not under the picture.
    p->drawLine(textLeft, r.bottom(), r.right(), r.bottom());
    // Undoes the pen, brush, font, clip and hint changes made above, so the painter is handed back
    // as it came.
    p->restore();
}

} // namespace kovamind
