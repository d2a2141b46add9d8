#pragma once

#include "skills/SkillsData.h"

#include <QList>
#include <QString>

namespace kovamind {

enum class TAppStoreItemType { Header, Footer, Skill };

// One item of the skill library: a group header or footer, a cloud assistant or a knowledge-base
// classification, with the values the details window and the file picker get from it.
struct TAppStoreItem final {
    TAppStoreItemType type = TAppStoreItemType::Skill;
    QString kind; // "Header", "Footer", or the skill's id
    QString caption;
    QString detail1; // store type: "0" knowledge-base classification, "1" cloud assistant
    int detail2 = 0; // subscribed
    QString uploadAppId;
    QString uploadBaseNo;
    QString uploadClassificationNo;
    QString uploadClassificationName;
    QString apiKey;     // sub-item 0
    QString iconBase64; // empty: the knowledge picture of the icon list
};

// The library in display order: per knowledge base a header, its classifications and a footer;
// then the cloud assistants (all of them, subscribed or not) under "企業外部：共通知識體驗版".
QList<TAppStoreItem> BuildAppStoreItems(const QList<TFiloraBaseInfo> &bases, const TAppStoreList &apps,
                                        const QString &knowledgeAppId);

// A "$$"-ended id list with `id` added once at its end (nothing changes when it is there).
QString SubscriptionListAdd(const QString &list, const QString &id);
// The list without `id`: whole entries only, so removing "1" keeps "11".
QString SubscriptionListRemove(const QString &list, const QString &id);

struct TSubscriptionChange final {
    bool found = false;
    int state = 0;      // 1 subscribed, 0 not
    QString settingKey; // "AppStoreSubcribed" or "FiloraSubcribed"
    QString list;       // the new value of that setting
};

// Subscribes (`currentTag` not 1) or unsubscribes (`currentTag` 1) the skill `id`: the entry's
// Subcribed, the process value and the settings file (section "Subscription", only when the file
// exists) follow, and AssistantListChanged is set. Nothing happens for an unknown id.
TSubscriptionChange ToggleSubscription(TSkillsData &data, const QString &id, const QString &storeType,
                                       int currentTag);

// The subscribe button's caption for a state.
QString SubscribeCaption(int state);

// The library's hint when the knowledge tree could not be loaded, with why (`failure`): the
// knowledge part of the list is the one loaded before (`hadBases`) or empty.
QString KnowledgeTreeMissingHint(bool hadBases, const QString &failure);

} // namespace kovamind
