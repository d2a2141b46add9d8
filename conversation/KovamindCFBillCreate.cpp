// The main window's way into one-click bill creation.
#include "billcreate/BillWindowRules.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "conversation/KovamindCF.h"
#include "core/DialogFolders.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QFileDialog>

namespace kovamind {

// Picks the source files first, then opens the bill window over them; cancelling the picker opens
// nothing.
void TfrmKovamind::imgBillCreateClick()
{
    // The picker's parent is DialogParent(), so it takes the window's style sheet.
    QFileDialog dialog(DialogParent(), QStringLiteral("請先選擇來源檔案"));
    dialog.setObjectName(QStringLiteral("dlgBillSourceFiles"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // The start folder is kept under "BillSourceFolder". After a pick, the first file's folder is
    // stored back, so the next pick opens where this one ended.
    dialog.setDirectory(DialogStartFolder(QStringLiteral("BillSourceFolder")));
    dialog.setNameFilter(
        QtFileDialogFilter(QStringLiteral("圖檔 (*.jpg; *.jpeg; *.png; *.bmp; *.pdf; *.tif; *.tiff)|"
                                          "*.jpg;*.jpeg;*.png;*.bmp;*.pdf;*.tif;*.tiff|所有檔案 (*.*)|*.*")));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        RememberDialogFolder(QStringLiteral("BillSourceFolder"), dialog.selectedFiles().constFirst());
        // The bill window is modal and lives on the stack: exec() returns only once it closes, and
        // it is destroyed at the end of this block.
        TfrmBillCreate window(KMCommonSkinMaterialDataModule().LocalDatabase(), DialogParent());
        window.Init(dialog.selectedFiles());
        window.exec();
    }
    // Runs on every path, cancelled or not, so the main window comes back to the front after the
    // dialogs close.
    window()->raise();
    window()->activateWindow();
}

} // namespace kovamind
