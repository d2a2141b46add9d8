#pragma once

#include "conversation/AssistantList.h"
#include "core/ProcessValues.h"
#include "services/AnswerServices.h"
#include "services/PlatformServer.h"
#include "services/SignInFlow.h"
#include "skills/SkillsData.h"

#include <QString>
#include <QStringList>

namespace kovamind {

// The knowledge bases of the signed-in tenant and the tree's profile. UI thread only.
struct TKnowledgeData final {
    QList<TFiloraBaseInfo> FiloraBaseList;
    TKnowledgeProfile Profile;
};
TKnowledgeData &KnowledgeData();

// The three fixed API keys of the knowledge assistants (site configuration).
TKnowledgeApiKeys KnowledgeAssistantKeys();

// What loading the user's data and assistants produced, built apart from the live lists so a
// worker can fill it; ApplyBaseData swaps it in on the UI thread.
struct TBaseData final {
    bool userLoaded = false;
    TUserInfo user;
    TKnowledgeTreeResult knowledge;
    bool catalogueLoaded = false;
    bool subscriptionsToWrite = false; // a first run's list, written by ApplyBaseData
    TAppStoreList catalogue;
    QString appStoreSubcribed;
    QStringList hints; // in the order they are shown
};

// Loads user data (unless `loadUser` is false), the knowledge tree and the catalogue for `email`
// from a copy of the process values. Any thread. Never throws.
TBaseData LoadBaseData(const TProcessValues &values, const QString &email,
                       const QList<TFiloraBaseInfo> &previousBases, bool loadUser = true);
// Swaps a load into the process-wide lists and values. UI thread.
void ApplyBaseData(TBaseData &data);
// What the assistant list says when a load left it empty because the knowledge tree or the
// catalogue could not be loaded: the hint shown for the load (its reasons, one per line). Empty
// when the load was complete (an account without assistants) or the list has entries.
QString AssistantListFailureText(const TBaseData &data, const QString &shownHint, int listed);

// The live lists as the skill windows work on them (UI thread).
TSkillsData LiveSkillsData();

// The assistant list entries of the live lists.
QList<TAssistantEntry> CurrentAssistantEntries(TTalkWindowMapping &mapping);

// The answer-service record of the assistant the header shows: `hint` is base index "$$"
// classification index "$$" kind, `catalogueIndex` the entry's tag 1. False for an unknown kind
// or an index out of range.
bool AssistantAnswerConfig(const QString &hint, int catalogueIndex, TAnswerServiceConfig &config);

// The sign-in services wired to the identity service, the directory and the knowledge service.
TSignInServices RealSignInServices();

} // namespace kovamind
