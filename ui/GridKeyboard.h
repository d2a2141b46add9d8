#pragma once

class QTableView;

namespace kovamind {

// Tab in a grid goes from cell to cell, as in a spreadsheet; on the last cell it goes on to the
// window's next control (and Shift+Tab on the first cell to the previous one) instead of starting
// over at the first cell, so the keyboard can leave the grid.
void LeaveGridAtItsEnds(QTableView *grid);

} // namespace kovamind
