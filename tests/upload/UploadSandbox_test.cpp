/*
 * Runs upload jobs and single uploads against the shared service sandbox, then asks the document
 * QA service questions to check that uploaded text is answered and that the answer cites the
 * uploaded document. SetUp applies the sandbox values that Context and Ask read, and TearDown
 * resets the defaults. The catalogue test reads the companies and attachments seeded in the
 * sandbox. The upload tests use TUploadRunSteps::Default(), so check-out, upload and logging run
 * through the service code instead of injected lambdas. NullSink keeps only log lines and
 * progress.
 */
#include "services/AnswerServices.h"
#include "services/KnowledgeService.h"
#include "tests/services/ServiceSandbox.h"
#include "upload/FileUploadRules.h"
#include "upload/UploadRun.h"

#include <QDir>
#include <QFile>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;

namespace {

class NullSink final : public TUploadRunSink {
public:
    void ShowFileName(const QString &) override {}
    // Log lines are kept so the ERP test can find the paths of checked-out copies afterwards.
    void AddLogLine(const QString &line) override { log.append(line); }
    void ShowResultCounts(int, int) override {}
    void Refresh(const TUploadCounts &) override {}
    void ShowFileProgress(qint64 sent, qint64 total) override { progress.append({sent, total}); }
    QStringList log;
    QList<std::pair<qint64, qint64>> progress;
};

class UploadAgainstSandbox : public ::testing::Test {
protected:
    void SetUp() override { values = SharedSandbox::Get().Apply(); }
    void TearDown() override { SetDefaultsForTests({}); }
    // The context is built from the applied sandbox values, a fixed company and base number, and
    // the classification passed in twice; callers may override fields such as baseNo afterwards.
    TKnowledgeUploadContext Context(const char *classification)
    {
        return {values.FiloraKMOFileUpload, values.Token,     values.KBSAuthApp,
                U("KOVA-SANDBOX"),          U("KB001"),       U(classification),
                U(classification),          KnowledgeApiKey()};
    }
    // The answer config takes its URL from the FiloraQAURL client setting; sources is filled by
    // AskDocumentQA and overwritten on each call.
    QString Ask(const QString &question, const char *classificationId, QString &sources)
    {
        const TAnswerServiceConfig record =
            KnowledgeAnswerConfig(SharedSandbox::Get().Ctx().clientSettings.value(U("FiloraQAURL")),
                                  values.Token, values.KBSAuthApp, KnowledgeApiKey(), U(classificationId));
        return AskDocumentQA(record, question, sources);
    }
    // Local documents for the upload tests are written under this folder's path.
    testsupport::ProgramFolderScope folder;
    TProcessValues values;
};

TEST_F(UploadAgainstSandbox, TheERPListsComeFromTheSeededAttachments)
{
    const TERPCatalogue catalogue = LoadERPCatalogue();
    ASSERT_FALSE(catalogue.componentMissing);
    ASSERT_FALSE(catalogue.queryFailed);
    ASSERT_EQ(catalogue.companies.size(), 2);
    EXPECT_EQ(catalogue.companies[0].companyId, U("KOVA02"));
    EXPECT_EQ(catalogue.companies[1].companyName, U("可瓦示範股份有限公司"));
    QStringList names;
    for (const TERPAttachment &a : catalogue.attachments)
        names << a.fileName;
    EXPECT_TRUE(names.contains(U("倉庫盤點作業規範.txt")));
    EXPECT_TRUE(names.contains(U("品號編碼原則.docx")));
    EXPECT_TRUE(names.contains(U("潤滑油產品簡報.pptx")));
    EXPECT_TRUE(names.contains(U("舊版採購合約.doc")));
    // The xlsx and csv attachments are seeded but absent from the list, so those types are
    // filtered out.
    EXPECT_FALSE(names.contains(U("報價試算表.xlsx")));
    EXPECT_FALSE(names.contains(U("供應商評鑑表.csv")));
    EXPECT_EQ(names.front(), U("驗收單掃描檔.pdf")); // newest first
}

TEST_F(UploadAgainstSandbox, UploadedDocumentsAnswerQuestionsWithThemselvesAsSource)
{
    // Before: nobody knows the stock-taking day or the local memo's parking rule.
    QString sources;
    // Asked before the upload so the later check shows the citation comes from this run.
    Ask(U("年度盤點在什麼時候進行？"), "CLS-2003", sources);
    EXPECT_FALSE(sources.contains(U("DMS-2024-0007")));

    TUploadJob erp;
    erp.context = Context("HR-TRAVEL");
    erp.context.baseNo = U("KB002");
    erp.isERPAttachFile = true;
    erp.erpUserId = U("DS");
    erp.list = {
        TUploadEntry::Attachment(U("DMS-2024-0007"), U("0002"), U("倉庫盤點作業規範.txt"), U("KOVA01")),
        TUploadEntry::Attachment(U("DOC000012"), U("0001"), U("驗收單掃描檔.pdf"), U("KOVA01")),
        TUploadEntry::Attachment(U("DOC000006"), U("0001"), U("品號編碼原則.docx"), U("KOVA01"))};
    NullSink sink;
    std::atomic_bool stop{false};
    const TUploadRunResult result = RunUploadJob(erp, TUploadRunSteps::Default(), sink, stop);
    // DOC000012 fails with -3016 in the sandbox too, so two of the three succeed.
    EXPECT_EQ(result.summary,
              U("上傳完成，成功：2 筆，失敗：1 筆\r\n驗收單掃描檔.pdf(回傳碼：找不到檔案-3016)"));
    for (const QString &line : sink.log) {
        if (line.contains(U("下載檔案OK："))) {
            // The path is taken after the first full-width colon; the timestamp uses ASCII colons,
            // so that colon is the one after the label. Each copy must be gone.
            EXPECT_FALSE(QFile::exists(line.mid(line.indexOf(U("：")) + 1))) << line.toStdString();
        }
    }

    const QString stockAnswer = Ask(U("年度盤點在什麼時候進行？"), "CLS-2003", sources);
    EXPECT_TRUE(stockAnswer.contains(U("十二月最後一個星期六"))) << stockAnswer.toStdString();
    // A source entry for an ERP document joins ERP, id, revision, company and the renamed file
    // with "-->".
    EXPECT_TRUE(
        sources.contains(U("ERP-->DMS-2024-0007-->0002-->KOVA01-->倉庫盤點作業規範_DMS-2024-0007.txt-->")))
        << sources.toStdString();
    const QString itemAnswer = Ask(U("新品號要由誰覆核？"), "CLS-2003", sources);
    EXPECT_TRUE(itemAnswer.contains(U("資材課長"))) << itemAnswer.toStdString();
    EXPECT_TRUE(sources.contains(U("ERP-->DOC000006-->0001-->KOVA01-->品號編碼原則_DOC000006.docx-->")))
        << sources.toStdString();

    // A local text document into another classification.
    const QString memo = folder.path() + U("/停車場管理公告.txt");
    {
        QFile f(memo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(U("停車場管理公告\n\n訪客車輛請停放於地下二樓的藍色車格，離場前至一樓櫃檯蓋章可免費停車兩小時"
                  "。\n")
                    .toUtf8());
    }
    TUploadJob local;
    local.context = Context("SALES-QUOTE");
    local.isERPAttachFile = false;
    local.list = {TUploadEntry::Local(U("停車場管理公告.txt"), memo)};
    const TUploadRunResult localResult = RunUploadJob(local, TUploadRunSteps::Default(), sink, stop);
    EXPECT_EQ(localResult.summary, U("上傳完成，成功：1 筆，失敗：0 筆"));
    // A local file is uploaded in place and never removed, unlike a checked-out copy.
    EXPECT_TRUE(QFile::exists(memo)); // the user's own file stays
    const QString parking = Ask(U("訪客車輛要停在哪裡的車格？"), "CLS-2001", sources);
    EXPECT_TRUE(parking.contains(U("地下二樓的藍色車格"))) << parking.toStdString();
    // Sources are separated by "$$$$$$"; a local document keeps its own name, without the id
    // suffix.
    EXPECT_TRUE(sources.split(U("$$$$$$")).contains(U("停車場管理公告.txt"))) << sources.toStdString();
}

TEST_F(UploadAgainstSandbox, ALargeFileIsStreamedWithProgressAndUnreadableTypesAreStored)
{
    const QString big = folder.path() + U("/大型文件.txt");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = U("這是一份很大的文件，用來檢查上傳進度。\n").toUtf8();
        // The loop appends whole lines until the file reaches 3 MiB, so it ends at or just past
        // that size.
        while (f.size() < 3 * 1024 * 1024)
            f.write(line);
    }
    QList<std::pair<qint64, qint64>> progress;
    QString error;
    ASSERT_TRUE(UploadKnowledgeFile(Context("SALES-QUOTE"), big, QString(), error, U("大型文件.txt"),
                                    QString(), QString(),
                                    [&progress](qint64 sent, qint64 total) {
                                        progress.append({sent, total});
                                    }))
        << error.toStdString();
    ASSERT_FALSE(progress.isEmpty());
    // The last report has sent equal to total, with total above 3 MiB, and more than two reports
    // show the body was sent in several pieces.
    EXPECT_GT(progress.back().second, 3 * 1024 * 1024);
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.size(), 2);

    const QString legacy = folder.path() + U("/舊文件.doc");
    {
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 512-byte .doc file whose content is not plain text; the upload into a known
        // classification is still expected to succeed.
        f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    }
    EXPECT_TRUE(UploadKnowledgeFile(Context("SALES-QUOTE"), legacy, QString(), error, U("舊文件.doc"),
                                    QString(), QString()));
    EXPECT_FALSE(UploadKnowledgeFile(Context("NO-SUCH-CLASS"), legacy, QString(), error, U("舊文件.doc"),
                                     QString(), QString()));
    // An unknown classification fails with an error naming the base number and the classification.
    EXPECT_EQ(error, U("找不到知識分類：KB001/NO-SUCH-CLASS"));
}

} // namespace
