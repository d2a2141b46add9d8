#pragma once

#include "billcreate/FileEntry.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kovamind {

// Decisions of the bill window, apart from its widgets.

// Prefix of every message about data the window could not load.
inline const QString kLoadProblem = QStringLiteral("資料載入有問題：");

// Said when "辨識" or "生單" is pressed with no ticked file in the status that run takes, instead
// of a run that sends nothing and ends without a word.
inline const QString kNothingToRecognise = QStringLiteral("沒有要辨識的檔案：請勾選狀態為「待辨識」的檔案。");
inline const QString kNothingToSubmit = QStringLiteral(
    "沒有要生單的檔案：請勾選狀態為「待生單」的檔案。辨識完成的檔案，請核對內容後按「已校驗」。");

// Said when "生單" starts while other ticked files still wait for "已校驗": the run leaves them
// out, and the user would otherwise not know why they got no bill. Empty for none.
QString UnverifiedLeftOutHint(int count);

// The bill type to select from the "BillCreateType" setting: its number when below `count`,
// otherwise (too large, not a number, empty) the first.
int BillCreateTypeIndex(const QString &setting, int count);
// The bill type to select when the window opens: the one last chosen, found by its name
// ("BillCreateName"), as the designer may have removed or added types before it since; the
// "BillCreateType" number when the name is not kept or no longer listed.
int ChosenBillTypeIndex(const QString &nameSetting, const QString &indexSetting, const QStringList &names);

// Caption of the select-all box: "全選" when ticked, "全不選" when not.
QString SelectAllCaption(bool ticked);
// Caption of the box that moves finished files away: "移除已生單資料" when ticked, else "保留已生單資料".
QString MoveBoxCaption(bool ticked);
// The "BillMoveType" setting written for the box: "1" ticked, "0" not.
QString MoveTypeSetting(bool ticked);

// The verify button over the picture: shown while the entry waits for verification or for its
// bill, pushed when it waits for its bill.
struct TVerifyButtonState final {
    bool Visible = false;
    bool Pushed = false;
};
TVerifyButtonState VerifyButtonFor(TEntryStatus status);
// The status a click on the verify button gives the current entry.
TEntryStatus StatusAfterVerifyClick(bool pushed);
// A double-click on an entry's status picture lowers it by one from 12 upwards; none below.
std::optional<TEntryStatus> LoweredStatus(TEntryStatus status);
// The status after an edit of the grids: a problem entry waits for its bill again.
TEntryStatus StatusAfterEdit(TEntryStatus status);

// A mouse event on a row of the file list, by the part of the row it hits.
enum class TRowPart { Tick, Status, Message, Elsewhere };
enum class TListMouse { Press, Release, DoubleClick };
enum class TListMouseAction {
    PassOn,       // the list handles it: a press makes the row current, which shows its entry
    Swallow,      // nothing happens (a press on a tick box does not move the current row)
    ToggleTick,   // the row's tick box changes
    LowerStatus,  // the status picture's double-click
    MessageClick, // the message under the title was clicked
};
// What a left-button event on a row does; `hasMessage` when the row shows a message.
TListMouseAction FileListMouseAction(TListMouse kind, TRowPart part, bool hasMessage);

// What a click on an entry's message does.
enum class TMessageAction { None, ShowMessage, CallBack };
TMessageAction MessageLabelAction(TEntryStatus status, const QString &message);

// The file the viewer shows for an entry: the path itself, or the same name in the folder's
// "Backup" subfolder when the file was moved there; empty when neither exists or the extension
// is not one of JPG, JPEG, PNG, BMP (a PDF shows nothing).
QString PictureFilePath(const QString &fullPath);

// The viewer's scale for a picture: viewer width ÷ picture width − 0.03 when the widths differ,
// the current scale when they are equal.
double ViewerScale(int viewerWidth, int pictureWidth, double currentScale);

// A file dialog filter written "caption|patterns|caption|patterns" (patterns separated by ";")
// in the form Qt's file dialog takes ("caption (*.a *.b);;caption (*.*)"): the caption keeps its
// text up to its own bracket, followed by the patterns.
QString QtFileDialogFilter(const QString &filter);

} // namespace kovamind
