/*
 * Lets Tab leave a table view at its ends. An event filter owned by the grid checks each Tab or
 * Shift+Tab. When the current cell is the last (or first) shown cell, it turns tab navigation off,
 * sends the same key to the grid again so Qt moves the focus, and turns navigation back on.
 * Elsewhere, or with Ctrl or Alt held, the grid keeps its own cell-to-cell Tab.
 */
#include "ui/GridKeyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableView>

namespace kovamind {
namespace {

// The first or last cell Tab reaches: the shown rows and columns at that end.
QModelIndex EndCell(const QTableView *grid, bool last)
{
    const QAbstractItemModel *model = grid->model();
    if (!model)
        return {};
    const int rows = model->rowCount(grid->rootIndex());
    const int columns = model->columnCount(grid->rootIndex());
    int row = last ? rows - 1 : 0;
    // Hidden rows at that end are skipped. If all rows are hidden, the row runs out of range and
    // no cell is returned. For example, with rows 0–4 and row 4 hidden, the last row is 3.
    while (row >= 0 && row < rows && grid->isRowHidden(row))
        row += last ? -1 : 1;
    int column = last ? columns - 1 : 0;
    while (column >= 0 && column < columns && grid->isColumnHidden(column))
        column += last ? -1 : 1;
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return {};
    return model->index(row, column, grid->rootIndex());
}

class TGridEnds final : public QObject {
public:
    explicit TGridEnds(QTableView *grid) : QObject(grid), FGrid(grid) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !FGrid->tabKeyNavigation())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!back && key->key() != Qt::Key_Tab)
            return false;
        const QModelIndex current = FGrid->currentIndex();
        // With no current cell, or one not at the end in the key's direction, the grid handles the
        // key itself.
        if (!current.isValid() || current != EndCell(FGrid, !back))
            return false;
        // At the end the key moves the focus as it does in any other control.
        FGrid->setTabKeyNavigation(false);
        // The resent event passes through this filter again, but tab navigation is now off, so the
        // filter returns false at once and the grid treats the key as a focus move.
        QCoreApplication::sendEvent(FGrid, event);
        FGrid->setTabKeyNavigation(true);
        return true;
    }

private:
    QTableView *FGrid;
};

} // namespace

void LeaveGridAtItsEnds(QTableView *grid)
{
    if (grid)
        grid->installEventFilter(new TGridEnds(grid));
}

} // namespace kovamind
