#include "billcreate/BillCreateRuns.h"

namespace kovamind {

void RunRecognition(const QList<TRunEntry> &entries, const std::atomic<bool> &stop,
                    const TEngineTemplate &engine, const TProcessValues &values, const TFiloraService &filora,
                    const std::function<void(const TRunEntry &)> &starting,
                    const std::function<void(const TRunEntry &, const TRecognitionResult &)> &finished)
{
    for (const TRunEntry &entry : entries) {
        if (stop.load())
            return;
        starting(entry);
        finished(entry, RecognizeFile(entry.FullPath, engine, values, filora));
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
            const TBillGrids grids = handBacks.showAndRead(entry);
            handBacks.finished({entry.Row}, SubmitBill(grids, product, values));
        }
        return;
    }
    QList<int> rows;
    for (const TRunEntry &entry : entries)
        rows.append(entry.Row);
    QString merged;
    for (const TRunEntry &entry : entries) {
        QString next, error;
        if (!MergeEntryJson(merged, entry.ResultText, next, error)) {
            // Posting the others would make a bill without this entry's rows while it shows done.
            handBacks.finished(rows, {false, entry.FileName + QStringLiteral("：") + error, QString()});
            return;
        }
        merged = next;
    }
    if (merged.isEmpty())
        return;
    int row = -1;
    const TBillGrids grids = handBacks.addMerged(merged, row);
    rows.prepend(row);
    handBacks.finished(rows, SubmitBill(grids, product, values));
    handBacks.select(row);
}

QString SubmitMessage(const TSubmitResult &result)
{
    return result.success && !result.reference.isEmpty() ? result.reference : result.message;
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
