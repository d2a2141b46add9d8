/*
 * Builds the texts of the conversation history search: the rich text of one hit, its time stamp,
 * and the status and hint lines. HistoryHitMarkup escapes every piece of kept text and wraps the
 * matched span in a highlight, so only the markup written here is interpreted.
 */
#include "conversation/HistoryHitText.h"

#include "core/HintText.h"

namespace kovamind {

QString HistoryHitTime(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString HistoryHitMarkup(const THistoryHit &hit, const QString &assistantName)
{
    const QString &line = hit.Line;
    // The match is clamped into the line. For a line of 10 characters, start 12 and length 5
    // become start 10 and length 0, so nothing is marked.
    const int start = std::clamp(hit.MatchStart, 0, int(line.size()));
    const int length = std::clamp(hit.MatchLength, 0, int(line.size()) - start);
    // Sender 0 is the user. Their lines get the prefix, while an assistant's answers get none.
    const QString who = hit.Row.Sender == 0 ? QStringLiteral("我：") : QString();
    return QStringLiteral("<span style=\"color:#0199ff;font-weight:600\">") + assistantName.toHtmlEscaped() +
           QStringLiteral("</span>&nbsp;&nbsp;<span style=\"color:#7b838b\">") +
           HistoryHitTime(hit.Row.SendTime).toHtmlEscaped() + QStringLiteral("</span><br>") + who +
           line.left(start).toHtmlEscaped() + QStringLiteral("<b style=\"background-color:#ffe58f\">") +
           line.mid(start, length).toHtmlEscaped() + QStringLiteral("</b>") +
           line.mid(start + length).toHtmlEscaped();
}

QString ClearHistoryHint(bool ok, const QString &error)
{
    // On failure, HintWithReason adds the error to the fixed text.
    return ok ? QStringLiteral("對話紀錄已清除") : HintWithReason(QStringLiteral("無法清除對話紀錄"), error);
}

QString SearchFailedText(const QString &error)
{
    return HintWithReason(QStringLiteral("無法搜尋對話紀錄"), error);
}

QString SearchFoundText(qsizetype shown, bool more)
{
    // No hits gives the not-found text whatever `more` says.
    if (shown == 0)
        return QStringLiteral("找不到符合的對話紀錄");
    if (more)
        return QStringLiteral("只列出最近的 %1 筆對話，輸入更多文字可縮小範圍").arg(shown);
    return QStringLiteral("找到 %1 筆對話").arg(shown);
}

} // namespace kovamind
