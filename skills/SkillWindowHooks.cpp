/*
 * Supplies the default hooks of the skill windows, picking a picture file, opening a URL and
 * showing a save's outcome, together with their shared style sheet. Each hook is a separate
 * member, so a window can replace any one of them after construction. Asking for the style sheet
 * also registers this library's picture resources, which the sheet's combo arrow needs.
 */
#include "skills/SkillWindowHooks.h"

#include "core/DialogFolders.h"
#include "skills/PictureFile.h"
#include "ui/DesktopOpen.h"
#include "ui/ScrollBarStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

// The pictures of the skill windows live in this static library; they are registered on first use.
static void InitSkillPictures()
{
    // A function-local static makes the registration run once however many windows ask; resources
    // built into a static library need Q_INIT_RESOURCE before any path into them resolves.
    static const bool done = [] {
        Q_INIT_RESOURCE(SkillPictures);
        return true;
    }();
    Q_UNUSED(done);
}

namespace kovamind {

TSkillWindowHooks TSkillWindowHooks::Defaults()
{
    TSkillWindowHooks hooks;
    hooks.PickPictureFile = [](QWidget *parent) {
        // One key for reading and for remembering the folder, so the next picker opens where the
        // last pick was made.
        const QString key = QStringLiteral("SkillIconFolder");
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("選擇圖片"),
                                                          DialogStartFolder(key), PictureFileFilter());
        RememberDialogFolder(key, file);
        return file;
    };
    // The active window serves as parent, since this hook receives only the URL.
    hooks.OpenUrl = [](const QUrl &url) { OpenWithDesktop(QApplication::activeWindow(), url); };
    hooks.ShowSaveOutcome = [](QWidget *parent, const TSaveOutcome &outcome) {
        QMessageBox box(outcome.success ? QMessageBox::Information : QMessageBox::Warning,
                        parent ? parent->windowTitle() : QString(), outcome.text, QMessageBox::Ok, parent);
        // The detail is escaped and its newlines turned into <br>, so any markup in it shows
        // literally while its line breaks are kept.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(
            outcome.detail.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
        box.exec();
    };
    return hooks;
}

QString SkillWindowStyleSheet()
{
    InitSkillPictures();
    // The combo arrow names a resource that InitSkillPictures has just registered; the slim
    // scroll-bar rules are appended after these.
    return QStringLiteral(R"(
QDialog { background: #f7f9fb; }
#pnlHeader { background: white; border-bottom: 1px solid #e3e7eb; }
#sflAppName, #sflTitle { font-size: 15pt; font-weight: 600; color: #212529; }
#sflAppShorDescription, #sflEMail { color: #5f6b76; }
.caption { color: #5f6b76; font-size: 9pt; }
.section { color: #212529; font-weight: 600; }
.meta { color: #7b838b; font-size: 9pt; }
QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid #d9dee3; border-radius: 6px; padding: 4px 6px; background: white; }
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: #0199ff; }
QComboBox { padding-right: 24px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 22px; border: none; }
QComboBox::down-arrow { image: url(:/skills/pictures/combo_arrow.svg); width: 10px; height: 10px; }
QComboBox QAbstractItemView { border: 1px solid #d9dee3; background: white; selection-background-color: #e8f4ff; selection-color: #212529; outline: none; }
QPushButton.primary { background: #0199ff; color: white; border: none; border-radius: 8px; padding: 7px 20px; font-weight: 600; }
QPushButton.primary:pressed { background: #0083dc; }
QPushButton.primary:disabled { background: #b9dcf7; }
QPushButton.secondary { background: white; color: #0199ff; border: 1px solid #0199ff; border-radius: 8px; padding: 6px 16px; }
QPushButton.secondary:hover { background: #e8f4ff; }
QPushButton.secondary:disabled { color: #b0b8bf; border-color: #d9dee3; }
QPushButton.segment { background: white; color: #5f6b76; border: 1px solid #cfd6dd; padding: 4px 12px; }
QPushButton.segment:checked { background: #0199ff; color: white; border-color: #0199ff; }
QToolButton.flat { border: none; border-radius: 6px; padding: 2px; background: transparent; }
QToolButton.flat:hover { background: #eef4fa; }
QScrollArea { border: none; background: transparent; }
)") + SlimScrollBarStyleSheet();
}

} // namespace kovamind
