/*
 * Builds the texts of the attachment upload: check-out result messages, log lines, upload names,
 * summaries and counts. All of them are string functions that keep no state.
 */
#include "upload/AttachFileUploadRules.h"

#include <algorithm>

namespace kovamind {

QString CheckOutCodeText(int code)
{
    const char *text = nullptr;
    switch (code) {
    case -1:
        text = "下載檔案被鎖定";
        break;
    case -2:
        text = "下載檔案有問題";
        break;
    case -100:
        text = "下載檔案出現其它問題";
        break;
    case -3010:
        text = "檔案新增失敗";
        break;
    case -3011:
        text = "檔案開啟失敗";
        break;
    case -3012:
        text = "檔案關閉失敗";
        break;
    case -3013:
        text = "檔案讀取失敗";
        break;
    case -3014:
        text = "檔案寫入失敗";
        break;
    case -3015:
        text = "檔案大小不符";
        break;
    case -3016:
        text = "找不到檔案";
        break;
    case -3100:
        text = "未知的錯誤";
        break;
    default:
        break;
    }
    // Example: -3016 gives the text then "-3016", since the number carries its own minus sign; an
    // unknown code such as 5 gives just "5".
    return (text ? QString::fromUtf8(text) : QString()) + QString::number(code);
}

QString RunningLogLine(const QDateTime &when, const QString &text)
{
    return QLatin1Char('[') + when.toString(QStringLiteral("yyyyMMdd HH:mm:ss")) + QStringLiteral("] ") +
           text;
}

QString AttachmentUploadName(const QString &fileName, const QString &documentId)
{
    // Only the last dot splits the name: "a.tar.gz" with id D1 gives "a.tar_D1.gz", and a name
    // without a dot gets the id at its end.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    return base + QLatin1Char('_') + documentId + extension;
}

QString UploadSummaryText(int okCount, int ngCount, const QStringList &failures)
{
    QString text = QStringLiteral("上傳完成，成功：") + QString::number(okCount) +
                   QStringLiteral(" 筆，失敗：") + QString::number(ngCount) + QStringLiteral(" 筆");
    if (!failures.isEmpty())
        text += QStringLiteral("\r\n") + failures.join(QStringLiteral("\r\n"));
    return text;
}

QString UploadSummaryShownText(int okCount, int ngCount, const QStringList &failures, int maxLines,
                               int lineWidth)
{
    // The counts line is built without failures, so these appear only as the wrapped pieces below.
    QStringList lines{UploadSummaryText(okCount, ngCount, {})};
    // A negative maxLines shows no failure lines, only the counts and the line for the rest.
    const qsizetype shown = std::min<qsizetype>(failures.size(), std::max(0, maxLines));
    const qsizetype width = std::max(1, lineWidth);
    for (qsizetype i = 0; i < shown; ++i) {
        const QString &line = failures[i];
        // An empty failure still takes a line, since the loop below adds nothing for it.
        if (line.isEmpty())
            lines << line;
        for (qsizetype at = 0; at < line.size();) {
            // Example: with a width of 60, a 130-character line gives pieces of 60, 60 and 10.
            qsizetype n = std::min(width, line.size() - at);
            // Never between the two halves of a character outside the basic plane.
            if (n > 1 && at + n < line.size() && line[at + n - 1].isHighSurrogate())
                --n;
            lines << line.mid(at, n);
            at += n;
        }
    }
    // Example: with 15 failures and 10 shown, the text ends with a line counting the other 5.
    if (failures.size() > shown)
        lines << QStringLiteral("……另有 ") + QString::number(failures.size() - shown) +
                     QStringLiteral(" 筆失敗");
    return lines.join(QStringLiteral("\r\n"));
}

QString StatusCountText(int processed, int total)
{
    return QString::number(processed) + QLatin1Char('/') + QString::number(total);
}

} // namespace kovamind
