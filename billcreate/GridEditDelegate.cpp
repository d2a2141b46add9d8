#include "billcreate/GridEditDelegate.h"

namespace kovamind {

QWidget *TGridEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    // Once per edit: the view also refreshes an open editor when the model changes, which must not
    // count as a new start.
    emit StartEditingItem(index.row(), index.data(Qt::EditRole).toString());
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TGridEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
    emit StopEditingItem(index.row(), index.data(Qt::EditRole).toString());
}

} // namespace kovamind
