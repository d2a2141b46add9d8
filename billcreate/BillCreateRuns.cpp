#include "billcreate/BillCreateRuns.h"

namespace kovamind {

void RunRecognition(const QList<TRunEntry> &entries, const std::atomic<bool> &stop,
                    const TEngineTemplate &engine, const TProcessValues &values, const TFiloraService &filora,
                    const std::function<bool(const TRunEntry &)> &starting,
                    const std::function<void(const TRunEntry &, const TRecognitionResult &)> &finished)
{
    for (const TRunEntry &entry : entries) {
        if (stop.load())
            return;
        if (!starting(entry))
            continue;
        finished(entry, RecognizeFile(TRecognitionInput{entry.FullPath, entry.Page}, engine, values, filora));
    }
}

void RunBillCreate(const QList<TRunEntry> &entries, bool merge, const std::atomic<bool> &stop,
                   const TProductTemplate &product, const TProcessValues &values,
                   const TBillCreateHandBacks &handBacks)
{
    if (!merge) {
        for (const TRunEntry &entry : entries) {
            if (stop.load())
                return;
            const TGridsRead read = handBacks.showAndRead(entry);
            if (read.WindowGone)
                return;
            if (read.Skipped)
                continue;
            const TSubmitResult result = read.Error.isEmpty() ? SubmitBill(read.Grids, product, values)
                                                              : TSubmitResult{false, read.Error, QString()};
            handBacks.finished({entry.Id}, result);
            if (result.raised)
                return;
        }
        return;
    }
    QList<quint64> ids;
    bool confirmed = true;
    for (const TRunEntry &entry : entries) {
        ids.append(entry.Id);
        confirmed = confirmed && entry.GridsConfirmed;
    }
    QString merged;
    for (const TRunEntry &entry : entries) {
        // Posting the others would make a bill without this entry's rows while it shows done.
        QString next, error = UnusableAnswerReason(entry.ResultText);
        if (!error.isEmpty() || !MergeEntryJson(merged, entry.ResultText, next, error)) {
            handBacks.finished(ids, {false, entry.FileName + QStringLiteral("：") + error, QString()});
            return;
        }
        merged = next;
    }
    if (merged.isEmpty())
        return;
    quint64 id = 0;
    const TGridsRead read = handBacks.addMerged(merged, confirmed, id);
    if (read.WindowGone)
        return;
    ids.prepend(id);
    handBacks.finished(ids, read.Error.isEmpty() ? SubmitBill(read.Grids, product, values)
                                                 : TSubmitResult{false, read.Error, QString()});
    handBacks.select(id);
}

QString SubmitMessage(const TSubmitResult &result)
{
    return result.success && !result.reference.isEmpty() ? result.reference : result.message;
}

TEntryStatus StatusAfterSubmit(const TSubmitResult &result)
{
    if (result.success)
        return TEntryStatus::Completed;
    return result.raised ? TEntryStatus::PendingBill : TEntryStatus::Problem;
}

QString UnusableAnswerReason(const QString &resultText)
{
    if (resultText.trimmed().isEmpty())
        return QStringLiteral("沒有辨識資料，無法生單");
    TBillGrids grids;
    QString error;
    return TBillGrids::FromJson(resultText, grids, error) ? QString() : error;
}

void MoveFinishedToBackup(const QList<TFinishedFile> &entries)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const TFinishedFile &e = entries[i];
        if (e.Finished && !e.Title.contains(QStringLiteral("合併生單-")))
            MoveToBackup(e.FullPath);
    }
}

QString MergedEntryTitle(const QDateTime &now)
{
    return QStringLiteral("合併生單-") + now.toString(QStringLiteral("MM/dd HH:mm:ss"));
}

} // namespace kovamind
