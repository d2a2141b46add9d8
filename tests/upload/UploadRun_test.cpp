/*
 * Drives RunUploadJob and TUploadRunner with injected steps and a recording sink, then checks
 * counts, log lines, summaries and log-file entries for local lists and ERP attachment lists.
 * Steps() builds a TUploadRunSteps whose lambdas capture the fixture's fields, so a test shapes a
 * run by setting codes, rejected, componentError or onUpload before the call. The check-out step
 * writes a copy into the folder MakeCheckOutFolder returns and records its request string in
 * checkOuts. The upload step records each call in uploads and reports two progress ticks. The
 * clock is pinned to one instant, so every timestamp prefix in the log is the same and can be
 * compared exactly.
 */
#include "upload/AttachFileUploadRules.h"
#include "upload/UploadRunner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using namespace kovamind;

namespace {

// Every expected string with Chinese text goes through this, so the literal's bytes are read as
// UTF-8.
QString U(const char *s)
{
    return QString::fromUtf8(s);
}

// Records what a run reports.
class RecordingSink final : public TUploadRunSink {
public:
    void ShowFileName(const QString &fileName) override { names.append(fileName); }
    void AddLogLine(const QString &line) override { log.append(line); }
    // One pair per ShowResultCounts call, holding the succeeded and failed counts in that order;
    // the ERP test expects a pair after each success or failure and none for an entry that is only
    // counted.
    void ShowResultCounts(int ok, int ng) override { labels.append({ok, ng}); }
    // One entry per Refresh call; 36 local files give 37 entries, one before the first document
    // and one after each document.
    void Refresh(const TUploadCounts &counts) override { refreshes.append(counts); }
    void ShowFileProgress(qint64 sent, qint64 total) override { progress.append({sent, total}); }
    QStringList names;
    QStringList log;
    QList<std::pair<int, int>> labels;
    QList<TUploadCounts> refreshes;
    QList<std::pair<qint64, qint64>> progress;
};

// fileExisted is sampled inside the upload call, because a checked-out copy is gone by the time
// the test can look at it.
struct UploadCall {
    QString path, documentId, fileName, companyId, revision;
    bool fileExisted = false;
};

// A document store: check-out copies a file of the folder into a local copy, or answers a code.
class FakeDocuments final : public TERPDocuments {
public:
    // requests points at the fixture's checkOuts, which outlives every run; codes is taken by
    // value, so a document store sees the codes as they were when createDocuments ran.
    FakeDocuments(QString folder, std::map<QString, int> codes, QStringList *requests)
        : folder_(std::move(folder)), codes_(std::move(codes)), requests_(requests)
    {
    }
    QString ClassName() const override { return U("DMSC.DMSClass1"); }
    // The request fields are joined with '|' and recorded before anything else, so refused and
    // failing check-outs are listed too; the document id is field 2, for example
    // DS|R|DMS-2024-0007|0002|. A mapped code is returned first, then RAISE (-100 with an error
    // text), OUTSIDE (a path in the temporary folder), REFUSED (-2 with a reason as the second
    // result item), and otherwise a new copy.
    int CheckOut(const QVariantList &request, QVariantList &result, QString *error) override
    {
        QStringList parts;
        for (const QVariant &v : request)
            parts << v.toString();
        requests_->append(parts.join(U("|")));
        const QString doc = request.value(2).toString();
        // count() is used rather than operator[] for the lookup, so an id without a code is not
        // added to the map with 0.
        if (codes_.count(doc))
            return codes_[doc];
        if (doc == U("RAISE")) {
            *error = U("Access violation");
            return -100;
        }
        if (doc == U("OUTSIDE")) {
            // A component that names a file of its own choosing: the runner must leave it alone.
            result = QVariantList{folder_ + U("/victim.txt")};
            return 0;
        }
        if (doc == U("REFUSED")) {
            result = QVariantList{QString(), U("附件的存放位置不在文件庫內，已拒絕讀取")};
            return -2;
        }
        // The copy name is built from the document id, which is why the ERP test can expect the
        // uploaded path to end in /copy_DMS-2024-0007.bin; copies placed here are the ones the
        // runner removes after the upload.
        const QString copy = MakeCheckOutFolder() + U("/copy_") + doc + U(".bin");
        QFile f(copy);
        f.open(QIODevice::WriteOnly);
        f.write("content");
        result = QVariantList{copy};
        return 0;
    }

private:
    // Only the OUTSIDE answer uses this: it names a file that the test itself created in the
    // temporary folder.
    QString folder_;
    std::map<QString, int> codes_;
    QStringList *requests_;
};

class UploadRunTest : public ::testing::Test {
protected:
    // Each lambda captures this, so the fixture must outlive every run that uses these steps.
    // createDocuments fails with the error text whenever componentError is non-empty.
    TUploadRunSteps Steps()
    {
        TUploadRunSteps steps;
        steps.createDocuments = [this](QString &error) -> std::unique_ptr<TERPDocuments> {
            if (!componentError.isEmpty()) {
                error = componentError;
                return nullptr;
            }
            return std::make_unique<FakeDocuments>(dir.path(), codes, &checkOuts);
        };
        // Reports 5 of 10 and then 10 of 10, calls onUpload with the 1-based call count, and fails
        // with a fixed error when fileName is in rejected. For ERP entries fileName is the renamed
        // form, so rejected must hold names such as 規格_DOC2.docx.
        steps.upload = [this](const TKnowledgeUploadContext &, const QString &path, const QString &documentId,
                              QString &error, const QString &fileName, const QString &companyId,
                              const QString &revision, const std::function<void(qint64, qint64)> &progress) {
            uploads.append({path, documentId, fileName, companyId, revision, QFile::exists(path)});
            progress(5, 10);
            progress(10, 10);
            // onUpload runs before the result is returned, so a stop raised during the sixth call
            // still lets that call finish as a success or failure.
            if (onUpload)
                onUpload(int(uploads.size()));
            if (rejected.contains(fileName)) {
                error = U("檔案格式不符");
                return false;
            }
            return true;
        };
        // Gives every log line the prefix [20240807 09:05:03].
        steps.now = [] { return QDateTime(QDate(2024, 8, 7), QTime(9, 5, 3)); };
        // Each log-file entry is kept as module|level|message, the form the expectations below
        // compare against.
        steps.writeLog = [this](const QString &module, const QString &message, const QString &level) {
            logFile.append(module + U("|") + level + U("|") + message);
        };
        return steps;
    }
    // The paths under /data are never opened by the upload step, so they need not exist; names and
    // paths run f1..fn.
    static TUploadList LocalList(int n)
    {
        TUploadList list;
        for (int i = 1; i <= n; ++i)
            list.append(TUploadEntry::Local(U("f%1.txt").arg(i), U("/data/f%1.txt").arg(i)));
        return list;
    }

    QTemporaryDir dir;
    QString componentError;
    std::map<QString, int> codes;
    QStringList rejected;
    QStringList checkOuts;
    QList<UploadCall> uploads;
    QStringList logFile;
    std::function<void(int)> onUpload;
    // The same flag is passed to RunUploadJob, and onUpload can set it in the middle of a run.
    std::atomic_bool stop{false};
    RecordingSink sink;
};

TEST_F(UploadRunTest, ThirtySixLocalFilesCountFromZeroToAll)
{
    TUploadJob job{LocalList(36), {}, false, {}};
    const TUploadRunResult result = RunUploadJob(job, Steps(), sink, stop);
    // Counts read as processed, total, succeeded, failed: the first is {0,36,0,0}, the one after
    // the sixth document is {6,36,6,0}.
    ASSERT_EQ(sink.refreshes.size(), 37);
    EXPECT_EQ(sink.refreshes.front(), (TUploadCounts{0, 36, 0, 0}));
    EXPECT_EQ(sink.refreshes[6], (TUploadCounts{6, 36, 6, 0}));
    EXPECT_EQ(sink.refreshes.back(), (TUploadCounts{36, 36, 36, 0}));
    EXPECT_EQ(result.summary, U("上傳完成，成功：36 筆，失敗：0 筆"));
    ASSERT_EQ(uploads.size(), 36);
    EXPECT_EQ(uploads[0].path, U("/data/f1.txt"));
    EXPECT_EQ(uploads[0].fileName, U("f1.txt"));
    // Local entries carry no document id, company or revision into the upload.
    EXPECT_TRUE(uploads[0].documentId.isEmpty() && uploads[0].companyId.isEmpty() &&
                uploads[0].revision.isEmpty());
    // Each document logs a processing line with its name and then an upload-OK line with its path.
    EXPECT_EQ(sink.log.mid(0, 2), (QStringList{U("[20240807 09:05:03] 處理檔案：f1.txt"),
                                               U("[20240807 09:05:03] 上傳檔案OK：/data/f1.txt")}));
    EXPECT_EQ(sink.progress.mid(0, 2), (QList<std::pair<qint64, qint64>>{{5, 10}, {10, 10}}));
}

TEST_F(UploadRunTest, StopDuringTheSixthDocumentEndsAfterIt)
{
    onUpload = [this](int n) {
        if (n == 6)
            stop.store(true);
    };
    // The second file fails, so when the run stops after the sixth document the counts are 6
    // processed, 5 succeeded and 1 failed; the other 30 are never counted.
    rejected = {U("f2.txt")};
    TUploadJob job{LocalList(36), {}, false, {}};
    const TUploadRunResult result = RunUploadJob(job, Steps(), sink, stop);
    EXPECT_EQ(uploads.size(), 6);
    EXPECT_EQ(sink.refreshes.back(), (TUploadCounts{6, 36, 5, 1}));
    // The failure is listed after a CRLF as path:error.
    EXPECT_EQ(result.summary, U("上傳完成，成功：5 筆，失敗：1 筆\r\n/data/f2.txt:檔案格式不符"));
    EXPECT_TRUE(sink.log.contains(U("[20240807 09:05:03] 上傳檔案失敗：檔案格式不符(/data/f2.txt)")));
}

TEST_F(UploadRunTest, LocalEntriesWithoutNameOrPathAreCountedOnly)
{
    // An entry with an empty path counts as processed but as neither success nor failure:
    // {2,2,1,0}, with one upload.
    TUploadJob job{
        {TUploadEntry::Local(U("a.txt"), {}), TUploadEntry::Local(U("b.txt"), U("/b.txt"))}, {}, false, {}};
    const TUploadRunResult result = RunUploadJob(job, Steps(), sink, stop);
    EXPECT_EQ(result.counts, (TUploadCounts{2, 2, 1, 0}));
    EXPECT_EQ(uploads.size(), 1);
}

TEST_F(UploadRunTest, ERPAttachmentsAreCheckedOutUploadedAndTheCopyRemoved)
{
    // DOC000012 is answered with -3016; the summary then shows that file's name with the code and
    // its text.
    codes = {{U("DOC000012"), -3016}};
    rejected = {U("規格_DOC2.docx")};
    TUploadJob job;
    job.isERPAttachFile = true;
    job.erpUserId = U("DS");
    // The fourth entry has no document id: it gets no check-out and no upload, yet counts as
    // processed, giving {4,4,1,2}.
    job.list = {TUploadEntry::Attachment(U("DMS-2024-0007"), U("0002"), U("盤點.txt"), U("KOVA01")),
                TUploadEntry::Attachment(U("DOC000012"), U("0001"), U("驗收單.pdf"), U("KOVA01")),
                TUploadEntry::Attachment(U("DOC2"), U("0001"), U("規格.docx"), U("KOVA02")),
                TUploadEntry::Attachment(U(""), U("0001"), U("沒有編號.pdf"), U("KOVA02"))};
    const TUploadRunResult result = RunUploadJob(job, Steps(), sink, stop);

    // Each request is user, R, document id, revision and an empty last field.
    EXPECT_EQ(checkOuts,
              (QStringList{U("DS|R|DMS-2024-0007|0002|"), U("DS|R|DOC000012|0001|"), U("DS|R|DOC2|0001|")}));
    ASSERT_EQ(uploads.size(), 2);
    // The uploaded name is the base name, an underscore, the document id and the extension.
    EXPECT_EQ(uploads[0].fileName, U("盤點_DMS-2024-0007.txt"));
    EXPECT_EQ(uploads[0].documentId, U("DMS-2024-0007"));
    EXPECT_EQ(uploads[0].revision, U("0002"));
    EXPECT_EQ(uploads[0].companyId, U("KOVA01"));
    EXPECT_TRUE(uploads[0].fileExisted);
    // Every checked-out copy is gone once the run ends, whether its upload succeeded or failed.
    for (const UploadCall &call : uploads)
        EXPECT_FALSE(QFile::exists(call.path))
            << call.path.toStdString(); // removed after success and failure
    EXPECT_EQ(result.counts, (TUploadCounts{4, 4, 1, 2}));
    EXPECT_EQ(result.summary, U("上傳完成，成功：1 筆，失敗：2 筆\r\n驗收單.pdf(回傳碼：找不到檔案-3016)\r\n"
                                "規格_DOC2.docx:檔案格式不符"));
    const QString copy = uploads[0].path;
    EXPECT_TRUE(copy.endsWith(U("/copy_DMS-2024-0007.bin")));
    // After the check-out line and the upload line, a closing line names the file with its id and
    // revision.
    EXPECT_EQ(sink.log.mid(0, 5), (QStringList{U("[20240807 09:05:03] 處理檔案：盤點.txt"),
                                               U("[20240807 09:05:03] 下載檔案OK：") + copy,
                                               U("[20240807 09:05:03] 上傳檔案OK：") + copy,
                                               U("[20240807 09:05:03] 處理：盤點.txt (DMS-2024-0007-0002) "),
                                               U("[20240807 09:05:03] 處理檔案：驗收單.pdf")}));
    EXPECT_TRUE(sink.log.contains(U("[20240807 09:05:03] 下載檔案失敗，回傳碼：驗收單.pdf(-3016)")));
    EXPECT_TRUE(sink.log.contains(U("[20240807 09:05:03] 上傳檔案失敗：檔案格式不符(規格_DOC2.docx)")));
    EXPECT_EQ(sink.labels, (QList<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}}));
    EXPECT_TRUE(result.fatalMessage.isEmpty());
    // Both failures reach the log file as well.
    EXPECT_EQ(logFile, (QStringList{U("TavrelKovamind|D|下載檔案失敗，回傳碼：驗收單.pdf(-3016)"),
                                    U("TavrelKovamind|D|上傳檔案失敗：檔案格式不符(規格_DOC2.docx)")}));
}

TEST_F(UploadRunTest, ARefusedCheckOutSaysWhyAndAPathOutsideTheCheckOutFoldersIsNeverRemoved)
{
    // A file the test owns, named by the OUTSIDE answer; it must still exist after the run.
    const QString victim = dir.path() + U("/victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    TUploadJob job;
    job.erpUserId = U("DS");
    job.list = {TUploadEntry::Attachment(U("REFUSED"), U("0001"), U("a.txt"), U("KOVA01")),
                TUploadEntry::Attachment(U("OUTSIDE"), U("0001"), U("b.txt"), U("KOVA01"))};
    const TUploadRunResult result = RunUploadJob(job, Steps(), sink, stop);
    EXPECT_TRUE(QFile::exists(victim));
    // A refusal shows the code -2 and then the reason given as the second result item.
    EXPECT_EQ(result.failures.front(),
              U("a.txt(回傳碼：下載檔案有問題-2)：附件的存放位置不在文件庫內，已拒絕讀取"));
    // The path outside the check-out folders is reported in the log file rather than deleted.
    EXPECT_EQ(logFile,
              (QStringList{U("TavrelKovamind|D|下載檔案失敗，回傳碼：a.txt(-2)："
                             "附件的存放位置不在文件庫內，已拒絕讀取"),
                           U("TavrelKovamind|D|下載的檔案不在本程式建立的取出資料夾內，未刪除：") + victim}));
}

TEST(UploadSummaryShown, ManyLongFailuresKeepTheBoxReadable)
{
    QStringList failures;
    for (int i = 1; i <= 25; ++i)
        failures << U("f%1.txt:").arg(i) + QString(70, QLatin1Char('x'));
    // At most 3 failures are shown, wrapped at 60 characters: "f1.txt:" (7 characters) plus 53 x's
    // fill the first line, the remaining 17 x's go on the next, and a last line counts the other
    // 22 of the 25.
    const QStringList lines = UploadSummaryShownText(0, 25, failures, 3, 60).split(U("\r\n"));
    EXPECT_EQ(lines, (QStringList{U("上傳完成，成功：0 筆，失敗：25 筆"),
                                  U("f1.txt:") + QString(53, QLatin1Char('x')), QString(17, QLatin1Char('x')),
                                  U("f2.txt:") + QString(53, QLatin1Char('x')), QString(17, QLatin1Char('x')),
                                  U("f3.txt:") + QString(53, QLatin1Char('x')), QString(17, QLatin1Char('x')),
                                  U("……另有 22 筆失敗")}));
    // Called with default limits and no failures, only the completion line is left.
    EXPECT_EQ(UploadSummaryShownText(2, 0, {}), U("上傳完成，成功：2 筆，失敗：0 筆"));
}

TEST_F(UploadRunTest, AMissingOrFailingComponentEndsTheRun)
{
    // Case one: the component cannot be created and its error is the detail. Case two: check-out
    // returns -100 with an error, and that error is the detail.
    const struct {
        const char *componentError;
        const char *firstDocument;
        const char *message;
        const char *detail;
    } cases[] = {
        {"DMSC.DMSClass1：類別未註冊（找不到ERP用戶端）", "DOC1", "呼叫ERP元件有點問題，請檢查一下環境",
         "DMSC.DMSClass1：類別未註冊（找不到ERP用戶端）"},
        {"", "RAISE", "無法呼叫ERP元件，請檢查ERP是否有安裝且可運行", "Access violation"},
    };
    // The log file, the uploads and the sink are reset for each case, so the second case's checks
    // do not see the first case's output.
    for (const auto &c : cases) {
        componentError = U(c.componentError);
        logFile.clear();
        uploads.clear();
        RecordingSink caseSink;
        TUploadJob job;
        job.list = {TUploadEntry::Attachment(U(c.firstDocument), U("0001"), U("a.pdf"), U("KOVA01")),
                    TUploadEntry::Attachment(U("DOC2"), U("0001"), U("b.pdf"), U("KOVA01"))};
        const TUploadRunResult result = RunUploadJob(job, Steps(), caseSink, stop);
        EXPECT_EQ(result.fatalMessage, U(c.message));
        // The first entry counts as processed before the run ends, so nothing succeeds or fails
        // and the second entry is never reached.
        EXPECT_EQ(result.counts, (TUploadCounts{1, 2, 0, 0}));
        EXPECT_EQ(result.summary, U("上傳完成，成功：0 筆，失敗：0 筆"));
        EXPECT_TRUE(uploads.isEmpty());
        EXPECT_EQ(logFile, QStringList{U("TavrelKovamind|D|") + U(c.message) + U("：") + U(c.detail)});
        EXPECT_EQ(caseSink.log.back(), U("[20240807 09:05:03] ") + U(c.message) + U("：") + U(c.detail));
    }
}

TEST_F(UploadRunTest, TheRunnerWorksOffTheCallingThreadAndReportsInOrder)
{
    QThread *uiThread = QThread::currentThread();
    QThread *uploadThread = nullptr;
    TUploadRunSteps steps = Steps();
    // The original upload step is copied out before steps.upload is replaced, so the wrapper calls
    // the recording lambda rather than itself.
    const auto inner = steps.upload;
    // uploadThread is written on the upload thread and read only after Finished has arrived.
    steps.upload = [&uploadThread, inner](auto &&...args) {
        uploadThread = QThread::currentThread();
        return inner(args...);
    };
    TUploadRunner runner;
    QSignalSpy finished(&runner, &TUploadRunner::Finished);
    QSignalSpy counts(&runner, &TUploadRunner::CountsChanged);
    ASSERT_TRUE(runner.Start({LocalList(3), {}, false, {}}, steps));
    // A second Start while the first run is going is refused.
    EXPECT_FALSE(runner.Start({LocalList(3), {}, false, {}}, steps));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_NE(uploadThread, uiThread);
    EXPECT_FALSE(runner.IsRunning());
    // Three files give four CountsChanged signals: one at the start and one after each document.
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts.back().front().value<TUploadCounts>(), (TUploadCounts{3, 3, 3, 0}));
    EXPECT_EQ(finished.front().front().value<TUploadRunResult>().summary,
              U("上傳完成，成功：3 筆，失敗：0 筆"));
}

} // namespace
