#pragma once

#include "services/HttpClient.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// The answer-service fields of one assistant, copied from its catalogue record (or built for a
// knowledge assistant) on the UI thread when a question is sent; the worker reads only this copy.
struct TAnswerServiceConfig final {
    QString AppType;
    QString ApiUseType;
    QString URL;    // document-QA service
    QString AppURL; // on-premise or custom service
    QString Token;
    QString TavMiddlewareAuthApp;
    QString TavKaiApiKey;
    QString ContentType;
    QString AcceptLanguage;
    QString TavArea;
    QString FileNo;
    int RootDirectory = 1;
    QString OneDirectory;
    QString TwoDirectory;
    QString ThreeDirectory;
    int Enterprise = 0;
    QString EntryID;
    QString Params;
    QString Headers;
    QString Body;
    QString AnswerTagName;
};

// The record of a knowledge assistant (one subscribed classification of a knowledge base).
TAnswerServiceConfig KnowledgeAnswerConfig(const QString &url, const QString &token,
                                           const QString &tavMiddlewareAuthApp, const QString &tavKaiApiKey,
                                           const QString &classificationID);

// Separator of the source references of one answer.
inline constexpr char16_t kSourceSeparator[] = u"$$$$$$";

// Answer when a service call ended with an HTTP error; the status text and code follow.
QString ServiceFailureText(long httpStatus, const QString &statusText);
// True when a reply is a failure rather than an answer: nothing usable came with a status other
// than 200, or an error status (400 or more) came with a body that is not the service's JSON.
bool IsServiceFailure(const THttpResponse &response, const QString &answer);

// Document-QA service, GET (ApiUseType "1") or POST (otherwise). `sources` receives the answer's
// non-empty "dmc_id" values joined by "$$$$$$". Never throws.
// `failed`, when given, is set when the result is ServiceFailureText rather than an answer.
QString AskDocumentQA(const TAnswerServiceConfig &record, const QString &question, QString &sources,
                      bool *failed = nullptr);
// On-premise service, GET (ApiUseType "3", the question as query parameter "question") or POST.
QString AskOnPremise(const TAnswerServiceConfig &record, const QString &question, bool *failed = nullptr);
// The skill's own custom service: GET with `Params` or POST with `Headers` and `Body`.
QString AskCustomService(const TAnswerServiceConfig &record, const QString &question, bool *failed = nullptr);

// The first value of the member `name` in a JSON reply: an object's own member first, then its
// members' values in order, then array elements in order. False when there is none.
bool FindAnswerMember(const QString &replyText, const QString &name, QString &value);

// True when a document-QA answer says the documents hold no answer.
bool IsUnansweredReply(const QString &answer);
// The text that replaces such an answer.
QString UnansweredReplacement();

// What the worker hands back: the answer (empty = none) and its source references.
struct TThinkingResult final {
    QString answer;
    QStringList sources;
    bool failed = false; // the service failed: the answer is the failure text, not to be recorded or rated
};

// The whole worker part of a question: picks the service by ApiUseType, asks it, and for a
// general-knowledge skill replaces an "I cannot answer" reply (and asks the custom service when
// the skill has one). Never throws.
TThinkingResult ThinkAnswer(const TAnswerServiceConfig &record, const QString &question);

// What the answer bubble gets, decided on the UI thread from the worker's result.
struct TShownAnswer final {
    QString answer;
    QString richText; // the answer when it holds a web address, else empty
    QString sources;  // non-empty references joined by "$$$$$$"
};

// `checkRights` is asked only when the sources hold an ERP reference and an ERP user is known.
TShownAnswer PrepareShownAnswer(const QString &taskAnswer, const QStringList &taskSources,
                                const QString &erpUserID,
                                const std::function<bool(const QString &sources)> &checkRights);

} // namespace kovamind
