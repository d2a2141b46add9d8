#pragma once

// What a user does in the bill window, for the window's tests.
#include "ui/MessageBoxFrame.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace billwindowtest {

// Types `text` into a grid cell through its editor, as the user does.
inline void EditCell(QTableView *grid, int row, int column, const QString &text)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    // What the delegate does when the user confirms the cell.
    emit grid->itemDelegate()->commitData(editor);
    emit grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
}

// The main message of the message box open over the window, if any.
inline QString OpenMessage()
{
    kovamind::TFrameMessageBox *box = kovamind::CurrentMessageBox();
    return box && box->IsOpen() ? box->lblCaption->text() : QString();
}

// Closes every message box still open (a test leaves none behind for the next).
inline void CloseMessageBoxes()
{
    for (kovamind::TFrameMessageBox *box : kovamind::MessageBoxList())
        if (box->IsOpen())
            box->HideMessageBox();
}

} // namespace billwindowtest
