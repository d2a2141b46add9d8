/*
 * Paints one designer list row as a rounded card inset 6 px at the sides and 3 px top and bottom.
 * Hover gives it a faint theme-colour fill (alpha 16), selection a stronger one (alpha 34) plus a
 * 3 px accent bar. The name is drawn at the top of the text area and the identifier at its bottom,
 * each elided to the width.
 */
#include "designer/EntryItemDelegate.h"

#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QPainter>

namespace kovamind {

void TEntryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const auto &skin = KMCommonSkinMaterialDataModule();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(6, 3, -6, -3);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        QColor fill = skin.ThemeColor;
        fill.setAlpha(selected ? 34 : 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 6, 6);
    }
    if (selected) {
        painter->setBrush(skin.ThemeColor);
        // The bar is 8 px shorter at both ends. With the fixed 56 px row the box is 50 high, so
        // the bar is 34 high.
        painter->drawRoundedRect(QRectF(box.left(), box.top() + 8, 3, box.height() - 16), 1.5, 1.5);
    }
    // The 14 px left inset keeps the text clear of the accent bar. In a 56 px row the text area is
    // 38 high, leaving the gap between name and identifier to the fonts' heights.
    const QRectF text = box.adjusted(14, 6, -8, -6);
    painter->setPen(selected ? skin.ThemeColor.darker(125) : QColor(0x1F, 0x23, 0x29));
    painter->setFont(skin.Font(14, selected));
    const QFontMetrics nameMetrics(painter->font());
    painter->drawText(
        QRectF(text.left(), text.top(), text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(text.width())));
    painter->setPen(QColor(0x8A, 0x92, 0x9B));
    painter->setFont(skin.Font(12));
    const QFontMetrics idMetrics(painter->font());
    painter->drawText(
        QRectF(text.left(), text.bottom() - idMetrics.height(), text.width(), idMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        idMetrics.elidedText(index.data(EntryIDRole).toString(), Qt::ElideRight, int(text.width())));
    painter->restore();
}

QSize TEntryItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every row is 56 px high whatever its content; the width follows the view.
    return QSize(option.rect.width(), 56);
}

} // namespace kovamind
