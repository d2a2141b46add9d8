#pragma once

#include "upload/UploadList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kovamind {

// Picture indexes of the file picker's lists.
inline constexpr int kPictureWord = 4;
inline constexpr int kPicturePowerPoint = 6;
inline constexpr int kPicturePdf = 7;
inline constexpr int kPictureText = 8;
inline constexpr int kPictureNotSupported = 9;
inline constexpr int kPictureProgram = 10;

// The picture of a file by its extension (case ignored): .doc/.docx 4, .ppt/.pptx 6, .pdf 7,
// .txt 8, anything else 9 (not supported).
int FileTypePictureIndex(const QString &fileName);
bool IsSupportedFileType(const QString &fileName);
// "目前支持檔案類型：pdf、doc、docx、txt、ppt、pptx"
QString SupportedFileTypesText();

// Size in kilobytes: bytes / 1024 rounded to the nearest whole number, halves to even.
qint64 SizeInKilobytes(qint64 bytes);
// "%d K"
QString SizeText(qint64 bytes);
// "來源單據：" + the record's key values with "||" shown as "-".
QString SourceRecordText(const QString &keyValues);

// One file of a local folder as the file list shows it.
struct TLocalFile final {
    QString fileName;
    QDateTime modified;
    qint64 size = 0;
    QString path;
    int picture = kPictureNotSupported;
};
// The files directly in `folder` whose type is supported, by name; an unreadable folder gives none.
QList<TLocalFile> ListSupportedFiles(const QString &folder);
// The readable subfolders of `folder` (full paths), by name; an unreadable folder gives none.
QStringList ListSubFolders(const QString &folder);
// The places a user can browse: the home folder first, then the root of every mounted volume
// that is ready and readable (each once).
QStringList BrowsableRoots();

// ERP programs, companies and attachments as the picker lists them.
struct TERPProgram final {
    QString programId;
    QString programName;
    QString companyId;
};
struct TERPCompany final {
    QString companyId;
    QString companyName;
};
struct TERPAttachment final {
    QString fileName;
    QString addDate;
    QString programId;
    QString companyId;
    QString keyValues;
    QString documentId;
    QString revision;
    QString programName;
    int picture = kPictureNotSupported;
};
struct TERPCatalogue final {
    QList<TERPProgram> programs;
    QList<TERPCompany> companies; // row i belongs to selector item i
    QList<TERPAttachment> attachments;
    bool componentMissing = false; // the launcher could not be created: the lists stay empty
    bool queryFailed = false;      // a query raised an error (the picker shows a hint)
    QString problem;               // why the lists are empty, for the user; empty when loaded
};

// The programs query's field list, and the rows it gives (Parent, CompanyID, ADMMBMB002,
// FileName, TVRMBMB002): a program per (company, program) pair that has a supported attachment,
// and each company once, compared as whole ids, in the order first seen.
extern const char *const kERPProgramsSql;
extern const char *const kERPProgramsFields;
void AddProgramsAndCompanies(const QList<QStringList> &rows, TERPCatalogue &catalogue);
// The attachments query's field list, and its rows (Parent, CompanyID, FileName, DocID, Revision,
// AddDate, MB002, KeyValues): every row with a program id and a supported type.
extern const char *const kERPAttachmentsSql;
extern const char *const kERPAttachmentsFields;
void AddAttachments(const QList<QStringList> &rows, TERPCatalogue &catalogue);

// Loads both lists through a launcher created for this call and released after it. Runs on a
// worker (the ERP component blocks).
TERPCatalogue LoadERPCatalogue();

// A program item is visible when its company is the selected one.
bool ProgramVisible(const TERPProgram &program, const QString &companyId);
// The attachment filter: same company, same program, and when `filter` is given, the file name
// contains it (case ignored) or the date added contains it as typed.
bool AttachmentVisible(const TERPAttachment &attachment, const QString &companyId, const QString &programId,
                       const QString &filter);

// The upload list of the checked local files, in list order; a path checked twice is sent once
// (files of the same name in different folders are all sent).
TUploadList LocalUploadList(const QList<TLocalFile> &checked);
// The upload list of the checked attachments, in list order; the same document id and revision
// checked twice is sent once.
TUploadList ERPUploadList(const QList<TERPAttachment> &checked);

} // namespace kovamind
