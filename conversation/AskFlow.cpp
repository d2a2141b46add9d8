/*
 * Builds what the answer bubble shows. An empty answer gets fallback text, and an answer with an
 * http or https link is copied to richText. Non-empty sources are joined, and ERP attachment
 * sources are checked against the ERP user and rights; either failing clears the sources and
 * replaces the answer. The message id is the send time to milliseconds.
 */
#include "conversation/AskFlow.h"

namespace kovamind {

TAnswerPresentation PresentAnswer(const QString &taskAnswer, const QStringList &taskSources,
                                  const QString &erpUserId, const std::function<bool(const QString &)> &rightsAllow,
                                  const QDateTime &now)
{
    TAnswerPresentation p;
    p.answer = taskAnswer.isEmpty() ? QStringLiteral("暫時無法回覆您的問題") : taskAnswer;
    if (p.answer.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        || p.answer.contains(QLatin1String("https://"), Qt::CaseInsensitive))
        p.richText = p.answer;
    QStringList pieces;
    for (const QString &s : taskSources)
        if (!s.isEmpty())
            pieces << s;
    p.sources = pieces.join(QStringLiteral("$$$$$$"));
    if (p.sources.contains(QLatin1String("ERP-->"))) {
        if (erpUserId.isEmpty()) {
            p.sources.clear();
            p.answer = QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!");
        } else if (!rightsAllow || !rightsAllow(p.sources)) {
            p.sources.clear();
            p.answer = QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!");
        }
    }
    p.messageId = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return p;
}

bool HasQuestion(const QString &input)
{
    return !input.trimmed().isEmpty();
}

}  // namespace kovamind
