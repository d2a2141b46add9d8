#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// What the answer bubble shows once a question's task has ended.
struct TAnswerPresentation final {
    QString answer;
    QString richText;   // the answer when it carries a web link, else empty
    QString sources;    // non-empty references joined with "$$$$$$"
    QString messageId;  // send time "YYYYMMDDHHNNSSZZZ"
};

// Decides the answer text, rich text and sources from the task's result. ERP attachment
// references need an ERP launch and the user's rights (`rightsAllow` is asked only then).
TAnswerPresentation PresentAnswer(const QString &taskAnswer, const QStringList &taskSources,
                                  const QString &erpUserId, const std::function<bool(const QString &)> &rightsAllow,
                                  const QDateTime &now);

// The question to send: nothing (empty) when the input holds only blanks and line breaks.
bool HasQuestion(const QString &input);

}  // namespace kovamind
