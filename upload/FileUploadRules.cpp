/*
 * Turns file names into the picker's picture indexes, formats sizes and source text, lists local
 * folders and browsable roots, and builds the ERP catalogue. LoadERPCatalogue creates an ERP
 * component and runs the programs query, then the attachments query, through it. It feeds their
 * rows to AddProgramsAndCompanies and AddAttachments, which keep only rows of supported file
 * types. The visibility checks filter that catalogue by the selected company, program and search
 * text, and the two upload-list builders turn checked items into upload entries, each once.
 */
#include "upload/FileUploadRules.h"

#include "core/HintText.h"
#include "services/ERPAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <cmath>

namespace kovamind {

const char *const kERPProgramsSql =
    "SELECT distinct CompanyID, TVRMB.MB002 as TVRMBMB002, Parent, ADMMB.MB002 as ADMMBMB002, FileName FROM "
    "ATTACH "
    "Left join ADMMB on ADMMB.MB001=Parent Left join TVRMB on TVRMB.MB001=CompanyID Where TVRMB.MB001 is not "
    "NULL "
    "and ADMMB.MB001 is Not Null   and TVRMB.MB002 <>'' and ADMMB.MB002 <>'' Order by CompanyID  desc ";
// AddProgramsAndCompanies reads rows by these positions: 0 program id, 1 company id, 2 program
// name, 3 file name, 4 company name.
const char *const kERPProgramsFields = "Parent,CompanyID,ADMMBMB002,FileName,TVRMBMB002";
const char *const kERPAttachmentsSql =
    "SELECT A.Parent, A.CompanyID, A.FileName, A.DocID, A.Revision, A.AddDate, ADMMB.MB002, A.KeyValues FROM "
    "ATTACH A "
    "Left join ADMMB on ADMMB.MB001=Parent Left join TVRMB on TVRMB.MB001=CompanyID Left join DMS on "
    "DMS.DocID=A.DocID and DMS.Revision=A.Revision Where TVRMB.MB001 is not NULL and ADMMB.MB001 is Not Null "
    "  and "
    "TVRMB.MB002 <>'' and ADMMB.MB002 <>''   and DMS.Status='N' Order by AddDate desc ";
// AddAttachments reads rows by these positions: 0 program id, 1 company id, 2 file name, 3
// document id, 4 revision, 5 date added, 6 program name, 7 key values.
const char *const kERPAttachmentsFields = "Parent,CompanyID,FileName,DocID,Revision,AddDate,MB002,KeyValues";

int FileTypePictureIndex(const QString &fileName)
{
    // A name with no dot at all is unsupported. Otherwise the lower-cased text after the last dot
    // decides, so "Report.v2.PDF" gives "pdf" and index 7.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (!fileName.contains(QLatin1Char('.')))
        return kPictureNotSupported;
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return kPictureWord;
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx"))
        return kPicturePowerPoint;
    if (suffix == QLatin1String("pdf"))
        return kPicturePdf;
    if (suffix == QLatin1String("txt"))
        return kPictureText;
    return kPictureNotSupported;
}

bool IsSupportedFileType(const QString &fileName)
{
    return FileTypePictureIndex(fileName) != kPictureNotSupported;
}

QString SupportedFileTypesText()
{
    return QStringLiteral("目前支持檔案類型：pdf、doc、docx、txt、ppt、pptx");
}

qint64 SizeInKilobytes(qint64 bytes)
{
    const qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // Rounds to the nearest kilobyte, with halves going to the even number. 1537 bytes is 1 rest
    // 513, giving 2; 1536 is 1 rest 512 with odd 1, giving 2; 2560 is 2 rest 512 with even 2,
    // staying 2.
    if (rest > 512 || (rest == 512 && (whole % 2) == 1))
        return whole + 1;
    return whole;
}

QString SizeText(qint64 bytes)
{
    return QString::number(SizeInKilobytes(bytes)) + QStringLiteral(" K");
}

QString SourceRecordText(const QString &keyValues)
{
    // A copy is needed because QString::replace changes the string it is called on; "A||B||C"
    // becomes "A-B-C".
    QString values = keyValues;
    return QStringLiteral("來源單據：") + values.replace(QStringLiteral("||"), QStringLiteral("-"));
}

QList<TLocalFile> ListSupportedFiles(const QString &folder)
{
    QList<TLocalFile> files;
    // Hidden files are listed too and unreadable ones are left out; the order is by name with case
    // ignored.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable,
                                                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries) {
        const int picture = FileTypePictureIndex(info.fileName());
        if (picture == kPictureNotSupported)
            continue;
        files.append({info.fileName(), info.lastModified(), info.size(), info.absoluteFilePath(), picture});
    }
    return files;
}

QStringList ListSubFolders(const QString &folder)
{
    QStringList folders;
    // Hidden folders are not listed, since QDir::Hidden is absent here, unlike the hidden files in
    // ListSupportedFiles.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : entries)
        if (info.isReadable() && info.isExecutable())
            folders.append(info.absoluteFilePath());
    return folders;
}

QStringList BrowsableRoots()
{
    QStringList roots;
    const QString home = QDir::homePath();
    if (QFileInfo(home).isDir())
        roots.append(home);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QFileInfo info(root);
        // Paths are compared as exact strings, so a volume whose root equals the home path is not
        // listed twice.
        if (roots.contains(root) || !info.isDir() || !info.isReadable())
            continue;
        roots.append(root);
    }
    return roots;
}

void AddProgramsAndCompanies(const QList<QStringList> &rows, TERPCatalogue &catalogue)
{
    // Pairs already taken, so a program with several attachments in one company is added once. The
    // same program id under another company is a separate item.
    QSet<std::pair<QString, QString>> seen;
    QList<TERPCompany> pairCompanies;
    for (const QStringList &row : rows) {
        const QString programId = row.value(0);
        const QString companyId = row.value(1);
        // Rows with no program id, or whose file type is unsupported, give neither a program nor a
        // company.
        if (programId.isEmpty() || !IsSupportedFileType(row.value(3)))
            continue;
        const std::pair<QString, QString> key{companyId, programId};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        catalogue.programs.append({programId, row.value(2), companyId});
        pairCompanies.append({companyId, row.value(4)});
    }
    // Companies already in the catalogue come first, and a company id met again keeps the name
    // from its first row. For example, rows (C1,P1), (C1,P2) and (C2,P1) give three programs and
    // the companies C1 and C2.
    QSet<QString> companies;
    for (const TERPCompany &company : catalogue.companies)
        companies.insert(company.companyId);
    for (const TERPCompany &company : std::as_const(pairCompanies)) {
        if (companies.contains(company.companyId))
            continue;
        companies.insert(company.companyId);
        catalogue.companies.append(company);
    }
}

void AddAttachments(const QList<QStringList> &rows, TERPCatalogue &catalogue)
{
    for (const QStringList &row : rows) {
        const QString programId = row.value(0);
        const QString fileName = row.value(2);
        const int picture = FileTypePictureIndex(fileName);
        // Each remaining row becomes one attachment; unlike programs, repeated rows are not merged
        // here.
        if (programId.isEmpty() || picture == kPictureNotSupported)
            continue;
        TERPAttachment a;
        a.programId = programId;
        a.companyId = row.value(1);
        a.fileName = fileName;
        a.documentId = row.value(3);
        a.revision = row.value(4);
        a.addDate = row.value(5);
        a.programName = row.value(6);
        a.keyValues = row.value(7);
        a.picture = picture;
        catalogue.attachments.append(a);
    }
}

TERPCatalogue LoadERPCatalogue()
{
    TERPCatalogue catalogue;
    TERPComponentHolder launcher;
    QString error;
    // The user is told the hint with the component's or the query's own reason after it.
    const auto problem = [](const QString &reason) {
        return HintWithReason(QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行"), reason);
    };
    // A missing component stops the load before any query, with componentMissing set and all lists
    // empty.
    if (!CreateERPComponent(launcher, QStringLiteral("HelmC"), error)) {
        catalogue.componentMissing = true;
        catalogue.problem = problem(error);
        return catalogue;
    }
    QString queryError;
    const TERPRows programs = QueryERP(launcher, QString::fromUtf8(kERPProgramsSql),
                                       QString::fromUtf8(kERPProgramsFields), &queryError);
    // A failed programs query leaves programs and companies empty, but the attachments query still
    // runs.
    if (!queryError.isEmpty()) {
        catalogue.queryFailed = true;
        catalogue.problem = problem(queryError);
    } else {
        AddProgramsAndCompanies(programs, catalogue);
    }
    // Cleared so that the first query's error is not read as the second one's.
    queryError.clear();
    const TERPRows attachments = QueryERP(launcher, QString::fromUtf8(kERPAttachmentsSql),
                                          QString::fromUtf8(kERPAttachmentsFields), &queryError);
    if (!queryError.isEmpty()) {
        catalogue.queryFailed = true;
        // The first error found stays the one shown to the user.
        if (catalogue.problem.isEmpty())
            catalogue.problem = problem(queryError);
    } else {
        AddAttachments(attachments, catalogue);
    }
    launcher.Release();
    return catalogue;
}

bool ProgramVisible(const TERPProgram &program, const QString &companyId)
{
    return program.companyId == companyId;
}

bool AttachmentVisible(const TERPAttachment &attachment, const QString &companyId, const QString &programId,
                       const QString &filter)
{
    if (attachment.companyId != companyId || attachment.programId != programId)
        return false;
    if (filter.isEmpty())
        return true;
    // The file name is compared with case ignored and the date as typed: filter "pdf" matches
    // "Plan.PDF", while a date filter must match the stored text's characters exactly.
    return attachment.fileName.toUpper().contains(filter.toUpper()) || attachment.addDate.contains(filter);
}

TUploadList LocalUploadList(const QList<TLocalFile> &checked)
{
    TUploadList list;
    QSet<QString> paths;
    for (const TLocalFile &file : checked) {
        // Paths are compared as exact strings, and the first check of a path decides its place in
        // the list.
        if (paths.contains(file.path))
            continue;
        paths.insert(file.path);
        list.append(TUploadEntry::Local(file.fileName, file.path));
    }
    return list;
}

TUploadList ERPUploadList(const QList<TERPAttachment> &checked)
{
    TUploadList list;
    QSet<std::pair<QString, QString>> keys;
    for (const TERPAttachment &a : checked) {
        // Duplicates are judged by document id and revision only, so the same file name under
        // another revision is a separate entry.
        const std::pair<QString, QString> key{a.documentId, a.revision};
        if (keys.contains(key))
            continue;
        keys.insert(key);
        list.append(TUploadEntry::Attachment(a.documentId, a.revision, a.fileName, a.companyId));
    }
    return list;
}

} // namespace kovamind
