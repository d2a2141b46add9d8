/*
 * Exposes the bill window's entries as a flat list model, with custom roles for status, message
 * and tick state alongside the display, tooltip and icon roles. Every entry that enters through
 * SetEntries, Append or Replace gets a fresh Id from a counter that only increases. Ids therefore
 * stay unique across resets and replacements, and RowOf maps an Id back to its current row. The
 * row setters signal a change for the row they touch, except SetResultText.
 */
#include "billcreate/FileListModel.h"
#include "core/PlainToolTip.h"

namespace kovamind {

int TFileListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: no index has child rows.
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

QVariant TFileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FEntries.size())
        return QVariant();
    const TFileEntry &entry = FEntries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.FileName;
    case Qt::ToolTipRole: {
        // The whole path, and under it the whole message, which the row shortens to its width.
        QString tip = entry.FullPath.isEmpty() ? entry.FileName : entry.FullPath;
        if (!entry.Message.isEmpty())
            tip += QLatin1Char('\n') +
                   QString(entry.Message).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return PlainToolTip(tip);
    }
    case Qt::DecorationRole:
        return entry.Icon;
    case StatusRole:
        return static_cast<int>(entry.Status);
    case MessageRole:
        return entry.Message;
    case TickedRole:
        return entry.Ticked;
    default:
        return QVariant();
    }
}

void TFileListModel::SetEntries(QList<TFileEntry> entries)
{
    beginResetModel();
    FEntries = std::move(entries);
    for (TFileEntry &entry : FEntries)
        entry.Id = FNextId++;
    endResetModel();
}

quint64 TFileListModel::Append(TFileEntry entry)
{
    const int row = Count();
    entry.Id = FNextId++;
    const quint64 id = entry.Id;
    beginInsertRows(QModelIndex(), row, row);
    FEntries.append(std::move(entry));
    endInsertRows();
    return id;
}

QList<quint64> TFileListModel::Replace(int row, QList<TFileEntry> entries)
{
    QList<quint64> ids;
    // An out-of-range row replaces nothing and returns no ids.
    if (row < 0 || row >= Count())
        return ids;
    beginRemoveRows(QModelIndex(), row, row);
    FEntries.removeAt(row);
    endRemoveRows();
    // With no replacement entries, the row is simply removed.
    if (entries.isEmpty())
        return ids;
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(entries.size()) - 1);
    // Entries are inserted from the removed row onward in their given order, so the first one
    // takes the old row's place. The returned ids follow the same order.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].Id = FNextId++;
        ids.append(entries[i].Id);
        FEntries.insert(row + i, std::move(entries[i]));
    }
    endInsertRows();
    return ids;
}

void TFileListModel::SetPagesPending(int row, bool pending)
{
    FEntries[row].PagesPending = pending;
    RowChanged(row);
}

int TFileListModel::RowOf(quint64 id) const
{
    // A linear search that returns -1 once the entry has left the list.
    for (int row = 0; row < Count(); ++row)
        if (FEntries.at(row).Id == id)
            return row;
    return -1;
}

void TFileListModel::Remove(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FEntries.removeAt(row);
    endRemoveRows();
}

void TFileListModel::SetStatus(int row, TEntryStatus status)
{
    FEntries[row].Status = status;
    RowChanged(row);
}

void TFileListModel::SetMessage(int row, const QString &message)
{
    FEntries[row].Message = message;
    RowChanged(row);
}

// No dataChanged is emitted, because the result text and the confirmation flag are not among the
// roles the view paints.
void TFileListModel::SetResultText(int row, const QString &text, bool confirmed)
{
    FEntries[row].ResultText = text;
    FEntries[row].GridsConfirmed = confirmed;
}

void TFileListModel::SetTicked(int row, bool ticked)
{
    FEntries[row].Ticked = ticked;
    RowChanged(row);
}

void TFileListModel::SetAllTicked(bool ticked)
{
    for (TFileEntry &entry : FEntries)
        entry.Ticked = ticked;
    // One signal covers the whole range instead of one per row. It is skipped on an empty list,
    // where index(0) would be invalid.
    if (!FEntries.isEmpty())
        emit dataChanged(index(0), index(Count() - 1));
}

void TFileListModel::RowChanged(int row)
{
    emit dataChanged(index(row), index(row));
}

} // namespace kovamind
