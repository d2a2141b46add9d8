#pragma once

#include "platform/ERPComponents.h"
#include "services/KnowledgeService.h"
#include "upload/UploadList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace kovamind {

// What one run uploads, and where to.
struct TUploadJob final {
    TUploadList list;
    TKnowledgeUploadContext context;
    bool isERPAttachFile = true;
    QString erpUserId; // the check-out is made in this ERP user's name
};

struct TUploadCounts final {
    int processed = 0;
    int total = 0;
    int ok = 0;
    int ng = 0;
    bool operator==(const TUploadCounts &) const = default;
};

struct TUploadRunResult final {
    TUploadCounts counts;
    QStringList failures; // the summary's failure lines
    QString fatalMessage; // set when the ERP component ended the run
    QString summary;
};

// The outside calls of a run; tests put their own in.
struct TUploadRunSteps final {
    // The document-management component ("DmsC"); nullptr with `error` set when it cannot be made.
    std::function<std::unique_ptr<TERPDocuments>(QString &error)> createDocuments;
    // One upload (UploadKnowledgeFile with progress).
    std::function<bool(const TKnowledgeUploadContext &, const QString &path, const QString &documentId,
                       QString &error, const QString &fileName, const QString &companyId,
                       const QString &revision, const std::function<void(qint64, qint64)> &progress)>
        upload;
    std::function<QDateTime()> now;
    // The program's log file (module, message, level).
    std::function<void(const QString &, const QString &, const QString &)> writeLog;

    // The real ones: the ERP's component, the knowledge service, the clock and the log files.
    static TUploadRunSteps Default();
};

// Where a run reports while it goes. Called on the thread that runs it.
class TUploadRunSink {
public:
    virtual ~TUploadRunSink() = default;
    virtual void ShowFileName(const QString &fileName) = 0;
    virtual void AddLogLine(const QString &line) = 0;
    // The two count labels (after each ERP document and each local file).
    virtual void ShowResultCounts(int ok, int ng) = 0;
    // Counts and progress position between documents.
    virtual void Refresh(const TUploadCounts &counts) = 0;
    // Bytes of the current document sent so far.
    virtual void ShowFileProgress(qint64 sent, qint64 total) = 0;
};

// Uploads the list one document after another. ERP attachments are checked out into a local copy,
// uploaded under "name_docid.ext" and the copy removed; local files are uploaded as they are. A
// failed document is counted and listed; the component missing or failing ends the run. `stop`
// ends the run after the current document.
TUploadRunResult RunUploadJob(const TUploadJob &job, const TUploadRunSteps &steps, TUploadRunSink &sink,
                              const std::atomic_bool &stop);

} // namespace kovamind
