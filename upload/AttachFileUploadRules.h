#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kovamind {

// The text of a negative document check-out result followed by the code ("找不到檔案-3016");
// a code without a text gives the code alone.
QString CheckOutCodeText(int code);
// A running-log line: "[" + "YYYYMMDD HH:NN:SS" + "] " + text.
QString RunningLogLine(const QDateTime &when, const QString &text);
// The name an ERP attachment is uploaded under: the file name without its extension + "_" +
// document id + the extension ("報價單_DOC1.pdf").
QString AttachmentUploadName(const QString &fileName, const QString &documentId);
// "上傳完成，成功：N 筆，失敗：M 筆", then each failure line after CR LF.
QString UploadSummaryText(int okCount, int ngCount, const QStringList &failures);
// The summary as the closing message box shows it: the counts line, then at most `maxLines`
// failure lines, each broken into pieces of at most `lineWidth` characters (a file name without
// blanks cannot push the box wider than the screen), then "……另有 N 筆失敗" for the rest.
QString UploadSummaryShownText(int okCount, int ngCount, const QStringList &failures, int maxLines = 10,
                               int lineWidth = 60);
// processed + "/" + total
QString StatusCountText(int processed, int total);

} // namespace kovamind
