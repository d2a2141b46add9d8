/*
 * Paints each file-list row from the model's roles. All geometry comes from RowParts, so painting
 * and the window's hit-testing agree on where each part lies. Fonts are taken once from the skin
 * module at construction, while colours are read on every paint. The message colour depends on the
 * status role and on whether messages are enabled.
 */
#include "billcreate/FileListDelegate.h"

#include "billcreate/FileListModel.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace kovamind {

TFileListDelegate::TFileListDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    FTitleFont = KMCommonSkinMaterialDataModule().Font(14, true);
    FMessageFont = KMCommonSkinMaterialDataModule().Font(12);
}

TFileListDelegate::TRowParts TFileListDelegate::RowParts(const QRect &row, const QString &title) const
{
    TRowParts parts;
    // The tick box (18×18) and the icon (32×32) are each centred vertically, with 10 px gaps from
    // the left edge.
    parts.Tick = QRect(row.left() + 10, row.top() + (row.height() - 18) / 2, 18, 18);
    parts.Icon = QRect(parts.Tick.right() + 10, row.top() + (row.height() - 32) / 2, 32, 32);
    const int textLeft = parts.Icon.right() + 10;
    const int textWidth = qMax(0, row.right() - 8 - textLeft);
    // The title is as wide as its text plus 2 px, but it leaves 26 px of the text area so the
    // status picture fits right after it. For example, with textWidth 300, a 400 px title gets 274
    // px and is elided when painted.
    const int titleWidth =
        qMin(QFontMetrics(FTitleFont).horizontalAdvance(title) + 2, qMax(0, textWidth - 26));
    parts.Title = QRect(textLeft, row.top() + 8, titleWidth, 22);
    parts.Status = QRect(parts.Title.right() + 6, parts.Title.top() + 2, 18, 18);
    parts.Message = QRect(textLeft, parts.Title.bottom() + 2, textWidth, 20);
    return parts;
}

void TFileListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    QColor back = Qt::white;
    if (selected)
        back = QColor(0xE6, 0xF4, 0xFF);
    else if (hovered)
        back = QColor(0xF5, 0xF8, 0xFB);
    painter->fillRect(row, back);
    // A selected row also gets a 3 px theme-coloured bar along its left edge.
    if (selected)
        painter->fillRect(QRect(row.left(), row.top(), 3, row.height()), skin.ThemeColor);
    painter->setPen(skin.LightGrayColor);
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    const QString title = index.data(Qt::DisplayRole).toString();
    const TRowParts parts = RowParts(row, title);

    QStyleOptionButton tick;
    tick.rect = parts.Tick;
    // The tick box is only a style-drawn check-box indicator, not a widget. Its state comes from
    // TickedRole, and the window finds clicks on it through RowParts.
    tick.state = QStyle::State_Enabled |
                 (index.data(TFileListModel::TickedRole).toBool() ? QStyle::State_On : QStyle::State_Off);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &tick, painter, widget);

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        icon.paint(painter, parts.Icon);

    painter->setFont(FTitleFont);
    painter->setPen(skin.TextColor);
    painter->drawText(parts.Title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(FTitleFont).elidedText(title, Qt::ElideMiddle, parts.Title.width()));

    const int status = index.data(TFileListModel::StatusRole).toInt();
    // The status role carries the enum value, which is also the index into imgSystemIcon.
    skin.imgSystemIcon.Icon(status).paint(painter, parts.Status);

    const QString message = index.data(TFileListModel::MessageRole).toString();
    if (!message.isEmpty()) {
        painter->setFont(FMessageFont);
        // Messages are greyed while disabled. Otherwise they are red for status 15 (Problem) and
        // grey for every other status.
        if (!FMessagesEnabled)
            painter->setPen(QColor(0xB0, 0xB6, 0xBD));
        else
            painter->setPen(status == 15 ? QColor(0xCF, 0x22, 0x2E) : QColor(0x65, 0x6D, 0x76));
        // Line breaks become spaces so the message fits the one-line slot, where it is elided at
        // the right. The tooltip carries the full text.
        const QString oneLine = QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(
            parts.Message, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(FMessageFont).elidedText(oneLine, Qt::ElideRight, parts.Message.width()));
    }
    painter->restore();
}

QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // Every row has the same fixed height, and its width follows the view.
    return QSize(option.rect.width(), RowHeight);
}

} // namespace kovamind
