#include "billcreate/GridEditDelegate.h"

namespace kovamind {

void TGridEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    emit StartEditingItem(index.row(), index.data(Qt::EditRole).toString());
}

void TGridEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
    emit StopEditingItem(index.row(), index.data(Qt::EditRole).toString());
}

} // namespace kovamind
