#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kovamind {

// One classification of a knowledge base: one knowledge assistant.
struct TFiloraBaseContent final {
    QString Token;
    QString TavMiddlewareAuthApp;
    QString TavKaiApiKey;
    QString URL;
    QString ClassificationName;
    QString ClassificationNo;
    QString ClassificationID;
    QString ID;
    QString RelegationBaseID;
    QString RelegationBaseName;
    QString ClassificationDescription;
    QString ParentID;
    int Subcribed = 0;
};

// One knowledge base with its classifications.
struct TFiloraBaseInfo final {
    QString Name;
    QString Description;
    QString No;
    QString ID;
    QString Classification;
    QList<TFiloraBaseContent> BaseContent;
};

// The tenant profile members of the knowledge tree answer.
struct TKnowledgeProfile final {
    QString appId;
    QString tenantName;
    QString tenantId;
    QString userSid;
    QString userName;
    QString userId;
};

// The three fixed API keys of the knowledge assistants.
struct TKnowledgeApiKeys final {
    QString defaultKey;
    QString billKey;
    QString askKey;
};

// Everything the reading of a knowledge tree needs, copied on the UI thread.
struct TKnowledgeTreeInput final {
    QString answer;          // the knowledge tree answer text (empty on failure)
    QString token;           // stored identity token
    QString authApp;         // stored "AuthApp" credential
    QString qaUrl;           // document-QA address
    QString filoraSubcribed; // ids, each followed by "$$"
    QString appStoreSubcribed;
    bool subscriptionsChosen = false; // empty lists are a choice, not a first run
    TKnowledgeApiKeys keys;
    QList<TFiloraBaseInfo> previous; // the list before this reload
};

struct TKnowledgeTreeResult final {
    // The answer held the list of bases (possibly empty). False when the service could not be
    // reached or answered something else: the previous knowledge assistants then stay.
    bool loaded = false;
    QList<TFiloraBaseInfo> bases; // only what this answer holds: removed bases are gone
    bool hasProfile = false;
    TKnowledgeProfile profile;
    // First run: the subscription list to store ("" when nothing is to be stored).
    QString newFiloraSubcribed;
    // When not loaded: why, in the user's words (no answer, an unreadable one, or the service's
    // own message).
    QString failure;
};

// At most 1001 bases and 1001 classifications per base are kept.
constexpr int kMaxListEntries = 1001;

// Reads the knowledge tree answer into bases and classifications, choosing each classification's
// API key and subscription. Anything unexpected in the answer yields no knowledge assistants.
TKnowledgeTreeResult ParseKnowledgeTree(const TKnowledgeTreeInput &input);
QString ChooseKnowledgeApiKey(const QString &classificationName, const TKnowledgeApiKeys &keys);
// The hint when the knowledge tree could not be loaded, with why (`failure`).
QString KnowledgeTreeFailedHint(const QString &failure);
// True when `id` + "$$" is one of the "$$"-ended entries of `list` (whole ids, never substrings).
bool SubscriptionListHas(const QString &list, const QString &id);

// The classifications the knowledge base set-up creates.
bool IsBuiltInClassification(const QString &classificationNo);

} // namespace kovamind
