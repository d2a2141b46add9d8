/*
 * Runs one upload job entry by entry and returns the counts, failure lines, a summary and, when
 * the run had to end, a fatal message. The work itself is injected through TUploadRunSteps
 * (document component, upload, clock, log file), with TUploadRunSteps::Default supplying the real
 * steps; every visible change goes to the sink. ERP jobs check each attachment out to a local copy
 * through a document component created on first need, upload that copy and remove it. Local jobs
 * upload each path directly. The stop flag is read after each entry, so a stop lets the current
 * file finish.
 */
#include "upload/UploadRun.h"

#include "core/Log.h"
#include "services/ERPAccess.h"
#include "upload/AttachFileUploadRules.h"

namespace kovamind {
namespace {

const char *const kComponentTrouble = "呼叫ERP元件有點問題，請檢查一下環境";
const char *const kComponentFailed = "無法呼叫ERP元件，請檢查ERP是否有安裝且可運行";
const char *const kLogModule = "TavrelKovamind";

// Holds references to the job, steps, sink and stop flag, so it lives only within RunUploadJob's
// call; Go runs once, since it moves its result out.
class TRun final {
public:
    TRun(const TUploadJob &job, const TUploadRunSteps &steps, TUploadRunSink &sink,
         const std::atomic_bool &stop)
        : job_(job), steps_(steps), sink_(sink), stop_(stop)
    {
    }

    TUploadRunResult Go()
    {
        // The total counts every entry, including any after an empty one that ends the loop.
        result_.counts.total = int(job_.list.size());
        sink_.Refresh(result_.counts);
        if (job_.isERPAttachFile)
            ERPLoop();
        else
            LocalLoop();
        // The document component is released before the summary is built, whether the run ended
        // normally or fatally.
        documents_.reset();
        result_.summary = UploadSummaryText(result_.counts.ok, result_.counts.ng, result_.failures);
        return std::move(result_);
    }

private:
    // Each line is stamped with the time from steps_.now.
    void Log(const QString &text) { sink_.AddLogLine(RunningLogLine(steps_.now(), text)); }
    // A running-log line that also goes to the log file: failures the summary shows only briefly.
    void LogFailure(const QString &text)
    {
        Log(text);
        steps_.writeLog(QString::fromUtf8(kLogModule), text, QStringLiteral("D"));
    }

    std::function<void(qint64, qint64)> Progress()
    {
        // The callback captures this, so it is valid only while the run is going.
        return [this](qint64 sent, qint64 total) { sink_.ShowFileProgress(sent, total); };
    }

    // Ends the run with a message box text, a running-log line and a log-file line.
    void Fatal(const char *message, const QString &error)
    {
        const QString text = QString::fromUtf8(message);
        // fatalMessage carries only the fixed text; the error detail goes to the two logs.
        result_.fatalMessage = text;
        Log(text + QStringLiteral("：") + error);
        steps_.writeLog(QString::fromUtf8(kLogModule), text + QStringLiteral("：") + error,
                        QStringLiteral("D"));
    }

    void ERPLoop()
    {
        for (const TUploadEntry &entry : job_.list) {
            // An entry with every field empty ends the list; no later entry is processed.
            if (entry.IsEmpty())
                break;
            // An entry lacking a document id or revision still counts as processed, but as neither
            // ok nor ng. Example: three entries, the second without a revision, end with processed
            // 3 and ok plus ng at most 2.
            ++result_.counts.processed;
            if (!entry.documentId.isEmpty() && !entry.revision.isEmpty()) {
                if (!ERPDocument(entry))
                    break;
            }
            sink_.Refresh(result_.counts);
            // Stop is read only after an entry is done, so it never interrupts a file midway.
            if (stop_.load())
                break;
        }
    }

    // False when the run has to end.
    bool ERPDocument(const TUploadEntry &entry)
    {
        sink_.ShowFileName(entry.fileName);
        Log(QStringLiteral("處理檔案：") + entry.fileName);
        // The component is created for the first usable attachment and reused for the rest;
        // failing to create it ends the run.
        if (!documents_) {
            QString error;
            documents_ = steps_.createDocuments(error);
            if (!documents_) {
                Fatal(kComponentTrouble, error);
                return false;
            }
        }
        bool uploaded = false;
        try {
            QVariantList result;
            QString error;
            // Check-out arguments are the ERP user, "R", the document id, the revision and an
            // empty text; on success the result's first value is the path of the local copy.
            const int rc = documents_->CheckOut(QVariantList{job_.erpUserId, QStringLiteral("R"),
                                                             entry.documentId, entry.revision, QString()},
                                                result, &error);
            // Any error text from the component ends the run, whatever the return code.
            if (!error.isEmpty()) {
                Fatal(kComponentFailed, error);
                return false;
            }
            // A negative code fails only this entry; it counts as ng and the run goes on.
            if (rc < 0) {
                // A refused check-out may say why (second value of the result).
                const QString reason = result.value(1).toString();
                const QString why = reason.isEmpty() ? QString() : QStringLiteral("：") + reason;
                LogFailure(QStringLiteral("下載檔案失敗，回傳碼：") + entry.fileName + QLatin1Char('(') +
                           QString::number(rc) + QLatin1Char(')') + why);
                result_.failures.append(entry.fileName + QStringLiteral("(回傳碼：") + CheckOutCodeText(rc) +
                                        QLatin1Char(')') + why);
            } else {
                const QString localCopy = result.value(0).toString();
                Log(QStringLiteral("下載檔案OK：") + localCopy);
                // The upload and its failure line use the name AttachmentUploadName derives from
                // the file name and document id.
                const QString uploadName = AttachmentUploadName(entry.fileName, entry.documentId);
                QString uploadError;
                uploaded = steps_.upload(job_.context, localCopy, entry.documentId, uploadError, uploadName,
                                         entry.companyId, entry.revision, Progress());
                if (uploaded) {
                    Log(QStringLiteral("上傳檔案OK：") + localCopy);
                } else {
                    LogFailure(QStringLiteral("上傳檔案失敗：") + uploadError + QLatin1Char('(') +
                               uploadName + QLatin1Char(')'));
                    result_.failures.append(uploadName + QLatin1Char(':') + uploadError);
                }
                // The check-out's private folder goes with the copy. Only a folder this program's
                // check-out made is removed: any other path the component returns stays untouched.
                if (!localCopy.isEmpty() && !RemoveCheckedOutFile(localCopy))
                    LogFailure(QStringLiteral("下載的檔案不在本程式建立的取出資料夾內，未刪除：") +
                               localCopy);
            }
        } catch (const std::exception &e) {
            // An exception ends the run before the entry is counted, so it is processed but
            // neither ok nor ng.
            Fatal(kComponentFailed, QString::fromUtf8(e.what()));
            return false;
        }
        if (uploaded)
            ++result_.counts.ok;
        else
            ++result_.counts.ng;
        Log(QStringLiteral("處理：") + entry.fileName + QStringLiteral(" (") + entry.documentId +
            QLatin1Char('-') + entry.revision + QStringLiteral(") "));
        sink_.ShowResultCounts(result_.counts.ok, result_.counts.ng);
        return true;
    }

    void LocalLoop()
    {
        for (const TUploadEntry &entry : job_.list) {
            if (entry.IsEmpty())
                break;
            ++result_.counts.processed;
            // A local entry needs both a name and a path; otherwise it is counted as processed
            // only.
            if (!entry.fileName.isEmpty() && !entry.path.isEmpty()) {
                sink_.ShowFileName(entry.fileName);
                Log(QStringLiteral("處理檔案：") + entry.fileName);
                QString error;
                // Local uploads pass no document id, company or revision.
                if (steps_.upload(job_.context, entry.path, QString(), error, entry.fileName, QString(),
                                  QString(), Progress())) {
                    Log(QStringLiteral("上傳檔案OK：") + entry.path);
                    ++result_.counts.ok;
                } else {
                    LogFailure(QStringLiteral("上傳檔案失敗：") + error + QLatin1Char('(') + entry.path +
                               QLatin1Char(')'));
                    result_.failures.append(entry.path + QLatin1Char(':') + error);
                    ++result_.counts.ng;
                }
                sink_.ShowResultCounts(result_.counts.ok, result_.counts.ng);
            }
            sink_.Refresh(result_.counts);
            if (stop_.load())
                break;
        }
    }

    const TUploadJob &job_;
    const TUploadRunSteps &steps_;
    TUploadRunSink &sink_;
    const std::atomic_bool &stop_;
    std::unique_ptr<TERPDocuments> documents_;
    TUploadRunResult result_;
};

} // namespace

TUploadRunSteps TUploadRunSteps::Default()
{
    TUploadRunSteps steps;
    steps.createDocuments = [](QString &error) -> std::unique_ptr<TERPDocuments> {
        // A holder of this run only: the component is released when the run ends.
        TERPComponentHolder holder;
        if (!CreateERPComponent(holder, QStringLiteral("DmsC"), error))
            return nullptr;
        TERPDocuments *documents = holder.Documents();
        if (!documents) {
            error = QStringLiteral("文件管理元件無法使用");
            return nullptr;
        }
        (void)holder.component.release();
        return std::unique_ptr<TERPDocuments>(documents);
    };
    steps.upload = [](const TKnowledgeUploadContext &context, const QString &path, const QString &documentId,
                      QString &error, const QString &fileName, const QString &companyId,
                      const QString &revision, const std::function<void(qint64, qint64)> &progress) {
        return UploadKnowledgeFile(context, path, documentId, error, fileName, companyId, revision, progress);
    };
    // The clock and log are steps too, so a run can be driven with fixed times and captured log
    // lines.
    steps.now = [] { return QDateTime::currentDateTime(); };
    steps.writeLog = [](const QString &module, const QString &message, const QString &level) {
        WriteLog(module, message, level);
    };
    return steps;
}

TUploadRunResult RunUploadJob(const TUploadJob &job, const TUploadRunSteps &steps, TUploadRunSink &sink,
                              const std::atomic_bool &stop)
{
    // The TRun is a temporary, so its references to the arguments never outlive this call.
    return TRun(job, steps, sink, stop).Go();
}

} // namespace kovamind
