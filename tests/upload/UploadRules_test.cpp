/*
 * Tests the upload and file-picker rules that turn codes, names, sizes and ERP rows into texts,
 * pictures and lists. Each test passes fixed tables through the free functions and compares what
 * comes back. The catalogue tests first fill a TERPCatalogue with AddProgramsAndCompanies or
 * AddAttachments and then check its programs, companies and attachments. Only the folder test
 * writes to disk, and it does so in a temporary directory.
 */
#include "upload/AttachFileUploadRules.h"
#include "upload/FileUploadRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Reads the literal as UTF-8, so the Chinese texts in the tables compare as QString only if this
// source is stored as UTF-8.
QString U(const char *s)
{
    return QString::fromUtf8(s);
}

// A known code reads as its text followed by the code, so -3016 gives "找不到檔案-3016". An unknown
// code such as -7 gives only the number.
TEST(UploadTexts, CheckOutCodesReadAsTextThenCode)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {-1, "下載檔案被鎖定-1"},     {-2, "下載檔案有問題-2"},     {-100, "下載檔案出現其它問題-100"},
        {-3010, "檔案新增失敗-3010"}, {-3011, "檔案開啟失敗-3011"}, {-3012, "檔案關閉失敗-3012"},
        {-3013, "檔案讀取失敗-3013"}, {-3014, "檔案寫入失敗-3014"}, {-3015, "檔案大小不符-3015"},
        {-3016, "找不到檔案-3016"},   {-3100, "未知的錯誤-3100"},   {-7, "-7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckOutCodeText(c.code), U(c.text)) << c.code;
}

TEST(UploadTexts, UploadNameSummaryLogLineAndCount)
{
    const struct {
        const char *file, *doc, *expected;
    } names[] = {
        {"報價單.pdf", "DOC000002", "報價單_DOC000002.pdf"},
        {"v1.2 規格.docx", "DMS-2024-0007", "v1.2 規格_DMS-2024-0007.docx"},
        {"沒有副檔名", "D1", "沒有副檔名_D1"},
    };
    // The document id goes in before the last extension. "v1.2 規格.docx" splits at its final dot,
    // not the first, and a name with no dot just gets "_D1" appended.
    for (const auto &n : names)
        EXPECT_EQ(AttachmentUploadName(U(n.file), U(n.doc)), U(n.expected));

    EXPECT_EQ(UploadSummaryText(3, 0, {}), U("上傳完成，成功：3 筆，失敗：0 筆"));
    // Each failure follows the summary on its own line, and the lines are joined with CRLF.
    EXPECT_EQ(UploadSummaryText(1, 2, {U("a.pdf(回傳碼：找不到檔案-3016)"), U("b_D.txt:拒絕")}),
              U("上傳完成，成功：1 筆，失敗：2 筆\r\na.pdf(回傳碼：找不到檔案-3016)\r\nb_D.txt:拒絕"));
    // The stamp is yyyyMMdd HH:mm:ss with zero-padded fields, so 9:05:03 prints as 09:05:03.
    EXPECT_EQ(RunningLogLine(QDateTime(QDate(2024, 8, 7), QTime(9, 5, 3)), U("處理檔案：a.txt")),
              U("[20240807 09:05:03] 處理檔案：a.txt"));
    EXPECT_EQ(StatusCountText(6, 36), U("6/36"));
}

TEST(FilePickerRules, TypesPicturesSizesAndSource)
{
    const struct {
        const char *name;
        int picture;
    } types[] = {
        {"a.doc", 4},  {"a.DOCX", 4}, {"a.ppt", 6}, {"b.PpTx", 6},    {"c.pdf", 7}, {"d.txt", 8},
        {"e.xlsx", 9}, {"f.csv", 9},  {"txt", 9},   {"g.txt.bak", 9}, {"", 9},
    };
    // Case is ignored ("b.PpTx" gives 6) and only the last extension counts ("g.txt.bak" gives 9).
    // Picture 9 marks an unsupported type, so an empty name or one with no dot is unsupported.
    for (const auto &t : types) {
        EXPECT_EQ(FileTypePictureIndex(U(t.name)), t.picture) << t.name;
        EXPECT_EQ(IsSupportedFileType(U(t.name)), t.picture != 9) << t.name;
    }
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 K"},    {511, "0 K"},  {512, "0 K"},  {513, "1 K"},       {1536, "2 K"},
                 {2560, "2 K"}, {2561, "3 K"}, {3584, "4 K"}, {1048576, "1024 K"}};
    // Sizes round to the nearest kilobyte, and exact halves go to the even number: 512 gives 0,
    // 1536 gives 2, 2560 gives 2 and 3584 gives 4, while 513 and 2561 round up.
    for (const auto &s : sizes)
        EXPECT_EQ(SizeText(s.bytes), U(s.text)) << s.bytes;
    // The "||" between the key's parts is shown as "-".
    EXPECT_EQ(SourceRecordText(U("220||20240801001")), U("來源單據：220-20240801001"));
    EXPECT_EQ(SupportedFileTypesText(), U("目前支持檔案類型：pdf、doc、docx、txt、ppt、pptx"));
}

TEST(FilePickerRules, ProgramsAndCompaniesFromTheirRows)
{
    // Parent, CompanyID, ADMMBMB002, FileName, TVRMBMB002 as the ERP answers, companies descending.
    const QList<QStringList> rows = {
        {U("COPI06"), U("C70"), U("客戶訂單"), U("a.pdf"), U("七十號公司")},
        {U("COPI06"), U("C70"), U("客戶訂單"), U("b.txt"), U("七十號公司")}, // same pair again
        {U("PURI07"), U("C70"), U("採購單"), U("c.xlsx"), U("七十號公司")},  // unsupported only
        {U(""), U("C7"), U(""), U("d.pdf"), U("七號公司")},                  // no program
        {U("INVI02"), U("C7"), U("品號"), U("e.docx"), U("七號公司")},
        {U("PURI07"), U("C7"), U("採購單"), U("f.XLSX"), U("七號公司")},
        {U("PURI07"), U("C7"), U("採購單"), U("g.ppt"), U("七號公司")},
    };
    TERPCatalogue catalogue;
    // A program enters the catalogue once per company and program pair, in row order, and only if
    // one of its rows has a supported file and a non-empty program.
    AddProgramsAndCompanies(rows, catalogue);
    QStringList programs;
    for (const TERPProgram &p : catalogue.programs)
        programs << p.companyId + U("/") + p.programId + U("/") + p.programName;
    // C70/PURI07 is absent because its only file is .xlsx. C7/PURI07 stays because g.ppt is
    // supported.
    EXPECT_EQ(programs, (QStringList{U("C70/COPI06/客戶訂單"), U("C7/INVI02/品號"), U("C7/PURI07/採購單")}));
    ASSERT_EQ(catalogue.companies.size(), 2);
    EXPECT_EQ(catalogue.companies[0].companyId, U("C70"));
    EXPECT_EQ(catalogue.companies[1].companyId, U("C7")); // a prefix of an earlier id is its own company
    EXPECT_EQ(catalogue.companies[1].companyName, U("七號公司"));

    // Visibility compares company ids exactly, so the C7 program is hidden when the company is
    // C70.
    EXPECT_TRUE(ProgramVisible(catalogue.programs[1], U("C7")));
    EXPECT_FALSE(ProgramVisible(catalogue.programs[1], U("C70")));
}

TEST(FilePickerRules, AttachmentsAndTheirFilter)
{
    // Parent, CompanyID, FileName, DocID, Revision, AddDate, MB002, KeyValues
    const QList<QStringList> rows = {
        {U("COPI06"), U("KOVA01"), U("Quote-Final.PDF"), U("DOC1"), U("0001"), U("2024/08/02 14:05:00"),
         U("客戶訂單"), U("220||001")},
        {U(""), U("KOVA01"), U("orphan.pdf"), U("DOC2"), U("0001"), U("2024/08/03 09:00:00"), U(""), U("")},
        {U("COPI06"), U("KOVA01"), U("sheet.xlsx"), U("DOC3"), U("0001"), U("2024/08/03 09:00:00"),
         U("客戶訂單"), U("")},
        {U("COPI06"), U("KOVA01"), U("舊合約.doc"), U("DMS-2023-9"), U("0002"), U("2023/09/11 09:00:00"),
         U("客戶訂單"), U("220||002")},
    };
    TERPCatalogue catalogue;
    // orphan.pdf has no program and sheet.xlsx is unsupported, so only the quote and the old
    // contract remain.
    AddAttachments(rows, catalogue);
    ASSERT_EQ(catalogue.attachments.size(), 2);
    const TERPAttachment &quote = catalogue.attachments[0];
    const TERPAttachment &old = catalogue.attachments[1];
    EXPECT_EQ(quote.picture, 7);
    EXPECT_EQ(old.picture, 4);
    EXPECT_EQ(old.documentId, U("DMS-2023-9"));
    EXPECT_EQ(old.revision, U("0002"));
    EXPECT_EQ(old.programName, U("客戶訂單"));

    const struct {
        const char *company, *program, *filter;
        bool quoteShown, oldShown;
    } cases[] = {
        {"KOVA01", "COPI06", "", true, true},       {"KOVA02", "COPI06", "", false, false},
        {"KOVA01", "PURI07", "", false, false},     {"KOVA01", "COPI06", "2023", false, true},
        {"KOVA01", "COPI06", "quote", true, false}, {"KOVA01", "COPI06", "合約", false, true},
        {"KOVA01", "COPI06", "08/02", true, false}, {"KOVA01", "COPI06", "xyz", false, false},
    };
    // Company and program must match before the filter counts. The filter finds "quote" in
    // "Quote-Final.PDF" regardless of case, and "08/02" occurs only in the quote's add date.
    for (const auto &c : cases) {
        EXPECT_EQ(AttachmentVisible(quote, U(c.company), U(c.program), U(c.filter)), c.quoteShown)
            << c.filter;
        EXPECT_EQ(AttachmentVisible(old, U(c.company), U(c.program), U(c.filter)), c.oldShown) << c.filter;
    }
}

TEST(FilePickerRules, UploadListsKeepEveryDistinctDocument)
{
    const QList<TLocalFile> local = {
        {U("報告.txt"), {}, 10, U("/data/a/報告.txt"), 8},
        {U("報告.txt"), {}, 10, U("/data/b/報告.txt"), 8},
        {U("報告.txt"), {}, 10, U("/data/a/報告.txt"), 8},
        {U("x$$y^^z.pdf"), {}, 10, U("/data/x$$y^^z.pdf"), 7},
    };
    // Local entries are deduplicated by full path: the repeated /data/a entry is dropped, the same
    // name under /data/b stays, and "$$" and "^^" pass through unchanged.
    EXPECT_EQ(LocalUploadList(local),
              (TUploadList{TUploadEntry::Local(U("報告.txt"), U("/data/a/報告.txt")),
                           TUploadEntry::Local(U("報告.txt"), U("/data/b/報告.txt")),
                           TUploadEntry::Local(U("x$$y^^z.pdf"), U("/data/x$$y^^z.pdf"))}));

    TERPAttachment a;
    a.fileName = U("盤點.txt");
    a.documentId = U("DMS-2024-0007");
    a.revision = U("0002");
    a.companyId = U("KOVA01");
    TERPAttachment b = a;
    b.revision = U("0003");
    // The third argument repeats a and is dropped. b differs only in revision and is kept as its
    // own entry.
    EXPECT_EQ(
        ERPUploadList({a, b, a}),
        (TUploadList{TUploadEntry::Attachment(U("DMS-2024-0007"), U("0002"), U("盤點.txt"), U("KOVA01")),
                     TUploadEntry::Attachment(U("DMS-2024-0007"), U("0003"), U("盤點.txt"), U("KOVA01"))}));
}

TEST(FilePickerRules, FolderListingKeepsSupportedFilesAndReadableFolders)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(U("子資料夾"));
    // Each file gets 1536 bytes. "d" has no extension, and c.xlsx is unsupported.
    for (const char *name : {"b.txt", "a.PDF", "c.xlsx", "d"}) {
        QFile f(dir.path() + U("/") + U(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1536, 'x'));
    }
    // Only a.PDF and b.txt qualify, in name order; the subfolder and unsupported files are left
    // out.
    const QList<TLocalFile> files = ListSupportedFiles(dir.path());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName, U("a.PDF"));
    EXPECT_EQ(files[0].picture, 7);
    EXPECT_EQ(files[1].path, dir.path() + U("/b.txt"));
    EXPECT_EQ(files[1].size, 1536);
    EXPECT_EQ(ListSubFolders(dir.path()), QStringList{dir.path() + U("/子資料夾")});
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(ListSupportedFiles(dir.path() + U("/missing")).isEmpty());
    // The home folder heads the roots and appears exactly once.
    const QStringList roots = BrowsableRoots();
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots.front(), QDir::homePath());
    EXPECT_EQ(roots.count(QDir::homePath()), 1);
}

} // namespace
