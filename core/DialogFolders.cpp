/*
 * Picks and remembers the start folder of file dialogs, one settings entry per dialog key.
 * DialogStartFolder falls back from the kept folder to pictures to home, and RememberDialogFolder
 * stores the chosen file's folder under the same key.
 */
#include "core/DialogFolders.h"

#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kovamind {

QString DialogStartFolder(const QString &key)
{
    const QString kept = ReadSetting(QStringLiteral("Setting"), key);
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void RememberDialogFolder(const QString &key, const QString &chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    // An empty file name writes nothing, and a folder equal to the kept one is not written again.
    if (chosenFile.isEmpty() || folder == ReadSetting(QStringLiteral("Setting"), key))
        return;
    WriteSetting(QStringLiteral("Setting"), key, folder);
}

} // namespace kovamind
