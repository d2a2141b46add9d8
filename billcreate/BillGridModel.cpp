/*
 * Holds one grid's captions and rows as plain strings and offers them to a Qt view as a flat table
 * with every cell editable. Views read through data and write through setData. SetContent resets
 * the whole model, while AppendEmptyRow and RemoveRow tell the view about single-row changes. Cell
 * uses value() lookups, so a row or column outside the data reads as empty text.
 */
#include "billcreate/BillGridModel.h"
#include "core/PlainToolTip.h"

namespace kovamind {

int TBillGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TBillGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FCaptions.size());
}

QVariant TBillGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return QVariant();
    // The engine's text is shown as it is, never taken for markup.
    return role == Qt::ToolTipRole ? QVariant(PlainToolTip(Cell(index.row(), index.column())))
                                   : QVariant(Cell(index.row(), index.column()));
}

QVariant TBillGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return FCaptions.value(section);
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}

Qt::ItemFlags TBillGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TBillGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QStringList &row = FRows[index.row()];
    // A row shorter than the edited column is padded with empty strings first, so writing column 3
    // of a one-value row gives it four values.
    while (row.size() <= index.column())
        row.append(QString());
    row[index.column()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void TBillGridModel::SetContent(QStringList captions, QList<QStringList> rows)
{
    beginResetModel();
    FCaptions = std::move(captions);
    FRows = std::move(rows);
    endResetModel();
}

void TBillGridModel::AppendEmptyRow()
{
    const int row = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), row, row);
    FRows.append(QStringList(FCaptions.size(), QString()));
    endInsertRows();
}

void TBillGridModel::RemoveRow(int row)
{
    if (row < 0 || row >= FRows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FRows.removeAt(row);
    endRemoveRows();
}

} // namespace kovamind
