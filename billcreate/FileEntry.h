#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kovamind {

// The state of one picked file in the bill window; the value is the index of its picture in the
// data module's image list imgSystemIcon.
enum class TEntryStatus : int {
    PendingRecognition = 11,  // "待辨識"
    PendingVerification = 12, // "待校驗"
    PendingBill = 13,         // "待生單"
    Completed = 14,           // "已完成"
    Problem = 15,             // "有問題"
};

// Caption of a status in the status menu ("待辨識" … "有問題").
QString StatusCaption(TEntryStatus status);

// One row of the bill window's file list.
struct TFileEntry final {
    QString FileName;     // the row's title: the file name, or "PO-1234.pdf 第 2 頁" for a page
    QString Folder;       // with its trailing separator
    QString BillTypeName; // the bill-type selector's text when the entry was made
    QString FullPath;
    QString Message;       // failure message, or the bill reference after submission
    QString DetailColumns; // default detail captions separated by ";;"
    QString ResultText;    // the recognised answer, or the JSON rebuilt after an edit
    TEntryStatus Status = TEntryStatus::PendingRecognition;
    bool Ticked = false;
    QVariant Icon; // the desktop's icon for the file type, set by the window
    int Index = 0; // position at creation
    // The entry's identity in the list, given by the list when the entry joins it and kept while
    // rows come and go: runs and hand-backs find their entry by it, never by a row number.
    quint64 Id = 0;
    // The result text holds the grids as the user edited or verified them: it is shown as it is,
    // without learned corrections (a correction learned later must not change it).
    bool GridsConfirmed = false;
    // The page of the file the entry stands for: 0 for a file that is one page, else its number
    // from 1 (every page of a PDF or TIFF is an entry of its own).
    int Page = 0;
    // A PDF or TIFF whose pages are still being read: the entry stands for the file until its
    // pages replace it, and no run takes it meanwhile.
    bool PagesPending = false;
};

// The name of the entry's file without folder (the title of a page adds its number to it);
// empty for a merged entry.
QString SourceFileName(const TFileEntry &entry);

// The default detail captions of a bill type from the built-in template table, separated by ";;";
// empty when no row has exactly that name.
QString BillTemplateColumns(const QString &billTypeName);

// A new entry for a picked path (status 11, not ticked); none when the path has no file name.
std::optional<TFileEntry> MakeFileEntry(const QString &fullPath, const QString &billTypeName, int index);

} // namespace kovamind
