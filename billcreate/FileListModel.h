#pragma once

#include "billcreate/FileEntry.h"

#include <QAbstractListModel>
#include <QList>

namespace kovamind {

// The bill window's file list: one row per picked file. The window paints the rows from the roles;
// a row's tooltip is its whole path with its whole message under it, as plain text.
class TFileListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileListModel)
public:
    enum Role {
        StatusRole = Qt::UserRole + 1, // int 11 … 15
        MessageRole,
        TickedRole,
    };

    explicit TFileListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces every row (a list built apart and swapped in). Every entry gets a new identity.
    void SetEntries(QList<TFileEntry> entries);
    // Adds an entry at the end; returns the identity it was given.
    quint64 Append(TFileEntry entry);
    void Remove(int row);
    // Puts `entries` in place of the entry in `row` (a file's pages in place of the file); each
    // gets a new identity, returned in order.
    QList<quint64> Replace(int row, QList<TFileEntry> entries);
    // The entry in `row` is no longer waiting for its pages.
    void SetPagesPending(int row, bool pending);
    // The row of the entry with identity `id`; -1 when it is no longer in the list.
    int RowOf(quint64 id) const;
    int Count() const { return static_cast<int>(FEntries.size()); }
    const TFileEntry &Entry(int row) const { return FEntries.at(row); }
    const QList<TFileEntry> &Entries() const { return FEntries; }

    void SetStatus(int row, TEntryStatus status);
    void SetMessage(int row, const QString &message);
    // A new result text; `confirmed` when it holds grids the user edited or verified.
    void SetResultText(int row, const QString &text, bool confirmed = false);
    void SetTicked(int row, bool ticked);
    void SetAllTicked(bool ticked);
    void ToggleTicked(int row) { SetTicked(row, !FEntries.at(row).Ticked); }

private:
    void RowChanged(int row);
    QList<TFileEntry> FEntries;
    quint64 FNextId = 1;
};

} // namespace kovamind
