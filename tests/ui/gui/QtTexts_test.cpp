// Qt's own texts come in Traditional Chinese, as the program's: the edit fields' context menu, the
// message boxes' standard buttons and the file dialog's labels.
#include "ui/QtTexts.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kovamind;

TEST(QtTexts, QtsOwnTextsAreTraditionalChinese)
{
    UseTraditionalChineseQtTexts(); // as the program does at its start; a second call adds nothing

    QLineEdit edit;
    edit.setText(QStringLiteral("採購單"));
    edit.selectAll();
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            actions << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(actions.join(QLatin1Char('|')),
              QStringLiteral("復原(&U)|重做(&R)|剪下(&T)|複製(&C)|貼上(&P)|刪除|全部選擇"));

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kovamind"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("確定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    EXPECT_EQ(labels.join(QLatin1Char('|')), QStringLiteral("尋找於：|檔名(&N)：|檔案型態："));
}
