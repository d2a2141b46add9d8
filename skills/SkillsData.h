#pragma once

#include "core/ProcessValues.h"
#include "services/KnowledgeTree.h"
#include "services/PlatformServer.h"

#include <QList>
#include <QString>

namespace kovamind {

// What the skill windows read and change: the lists the main window loaded, the signed-in user
// and the process values. The opener fills it on the UI thread right before opening a window;
// the windows change the lists in place and set AssistantListChanged when a subscription, or what
// the assistant list shows of a skill (its short description, its picture), changed.
struct TSkillsData final {
    TAppStoreList *AppStoreList = nullptr;
    QList<TFiloraBaseInfo> *FiloraBaseList = nullptr;
    QString KnowledgeAppId; // the knowledge service's app id ("appId" of the knowledge tree)
    TUserInfo *UserInfo = nullptr;
    TProcessValues *Values = nullptr;
    bool AssistantListChanged = false;
};

// The cloud assistant with `id`, or none.
TAppStore *FindAppStore(TSkillsData &data, const QString &id);
// The knowledge-base classification with `id`, looked for base by base, or none.
TFiloraBaseContent *FindClassification(TSkillsData &data, const QString &id);

} // namespace kovamind
