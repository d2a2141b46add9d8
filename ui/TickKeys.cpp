/*
 * Gives item views Space ticking over the whole selection through an event filter object owned by
 * the view. The filter switches the view to extended selection and catches an unmodified Space. It
 * then gathers the first-column indexes that are checkable, enabled and not hidden, and writes one
 * check state to all of them through the model.
 */
#include "ui/TickKeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace kovamind {
namespace {

class TSpaceTicks final : public QObject {
public:
    explicit TSpaceTicks(QAbstractItemView *view) : QObject(view), FView(view)
    {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FView || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier lets Space through, so Ctrl+Space and other combinations stay with the
        // view's own handling.
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || !FView->selectionModel())
            return false;
        QModelIndexList rows;
        // selectedIndexes gives one index per selected cell, so only column 0 is kept to get each
        // row once.
        for (const QModelIndex &index : FView->selectionModel()->selectedIndexes())
            if (index.column() == 0 && Tickable(index))
                rows.append(index);
        // Nothing selected: the row the keyboard is on.
        const QModelIndex current = FView->currentIndex().siblingAtColumn(0);
        if (rows.isEmpty() && current.isValid() && Tickable(current))
            rows.append(current);
        if (rows.isEmpty())
            return false;
        // Holding Space down flips nothing more, but the repeats are still consumed so the view
        // does not toggle rows on its own.
        if (!key->isAutoRepeat()) {
            // Example: of three rows with one unticked, all three get ticked; when all three are
            // ticked, all three get unticked.
            const bool anyUnticked = std::any_of(rows.cbegin(), rows.cend(), [](const QModelIndex &index) {
                return index.data(Qt::CheckStateRole).toInt() != Qt::Checked;
            });
            const Qt::CheckState state = anyUnticked ? Qt::Checked : Qt::Unchecked;
            for (const QModelIndex &index : std::as_const(rows))
                FView->model()->setData(index, state, Qt::CheckStateRole);
        }
        return true;
    }

private:
    bool Tickable(const QModelIndex &index) const
    {
        return (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled) &&
               !Hidden(index);
    }
    // A row a filter hides stays as it is, even when Ctrl+A selected it.
    bool Hidden(const QModelIndex &index) const
    {
        if (const auto *tree = qobject_cast<const QTreeView *>(FView))
            return tree->isRowHidden(index.row(), index.parent());
        if (const auto *list = qobject_cast<const QListView *>(FView))
            return list->isRowHidden(index.row());
        // Other view kinds are treated as having no hidden rows.
        return false;
    }

    QAbstractItemView *FView; // the parent: it outlives the filter
};

} // namespace

void TickSelectedWithSpace(QAbstractItemView *view)
{
    if (view)
        new TSpaceTicks(view);
}

} // namespace kovamind
