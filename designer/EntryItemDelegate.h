#pragma once

#include <QStyledItemDelegate>

namespace kovamind {

// Draws a list entry of the designer: its name, and its identifier beneath in a smaller grey text.
// The name is the item's display text, the identifier its EntryIDRole value.
class TEntryItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TEntryItemDelegate)
public:
    static constexpr int EntryIDRole = Qt::UserRole + 1;
    explicit TEntryItemDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace kovamind
