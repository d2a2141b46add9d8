/*
 * Turns the knowledge bases and cloud assistants into the flat item list the skill library shows,
 * and keeps subscription state in three places at once: the entry's Subcribed, the process value
 * lists and the settings file. Subscription lists are strings of ids each followed by "$$".
 */
#include "skills/KovamindAppStore.h"

#include "core/Settings.h"

namespace kovamind {
namespace {

TAppStoreItem GroupItem(TAppStoreItemType type, const QString &caption, const QString &storeType)
{
    TAppStoreItem item;
    item.type = type;
    // kind holds the marker text, and detail1 the group's store type, so header and footer carry
    // the same type as their items.
    item.kind = type == TAppStoreItemType::Header ? QStringLiteral("Header") : QStringLiteral("Footer");
    item.caption = caption;
    item.detail1 = storeType;
    return item;
}

QStringList ListIds(const QString &list)
{
    // SkipEmptyParts drops the empty piece after the final "$$", so "A$$B$$" gives two ids.
    return list.split(QStringLiteral("$$"), Qt::SkipEmptyParts);
}

} // namespace

QList<TAppStoreItem> BuildAppStoreItems(const QList<TFiloraBaseInfo> &bases, const TAppStoreList &apps,
                                        const QString &knowledgeAppId)
{
    QList<TAppStoreItem> items;
    int baseCount = 0;
    for (const TFiloraBaseInfo &base : bases) {
        // Stops at the first base with an empty ID or once the entry limit is passed; later bases
        // are not listed.
        if (base.ID.isEmpty() || ++baseCount > kMaxListEntries)
            break;
        items.append(GroupItem(TAppStoreItemType::Header, QStringLiteral("企業內部：") + base.Name,
                               QStringLiteral("0")));
        int n = 0;
        for (const TFiloraBaseContent &c : base.BaseContent) {
            // Same rule per base for classifications; the count restarts for each base.
            if (c.ClassificationID.isEmpty() || ++n > kMaxListEntries)
                break;
            TAppStoreItem item;
            item.kind = c.ClassificationID;
            item.caption = c.ClassificationName;
            item.detail1 = QStringLiteral("0");
            item.detail2 = c.Subcribed;
            // Knowledge classifications upload under the given knowledge app id with their own
            // base and classification numbers.
            item.uploadAppId = knowledgeAppId;
            item.uploadBaseNo = base.No;
            item.uploadClassificationNo = c.ClassificationNo;
            item.uploadClassificationName = c.ClassificationName;
            item.apiKey = c.TavKaiApiKey;
            items.append(item);
        }
        items.append(GroupItem(TAppStoreItemType::Footer, QString(), QStringLiteral("0")));
    }

    items.append(GroupItem(TAppStoreItemType::Header, QStringLiteral("企業外部：共通知識體驗版"),
                           QStringLiteral("1")));
    int n = 0;
    for (const TAppStore &app : apps) {
        // Cloud assistants have their own count, limited by AppStoreCapacity.
        if (app.ID.isEmpty() || ++n > AppStoreCapacity)
            break;
        TAppStoreItem item;
        item.kind = app.ID;
        item.caption = app.Name;
        item.detail1 = QStringLiteral("1");
        item.detail2 = app.Subcribed;
        // Every cloud assistant uploads to the same fixed app, base and classification values.
        item.uploadAppId = QStringLiteral("VXQ");
        item.uploadBaseNo = QStringLiteral("BRERP");
        item.uploadClassificationNo = QStringLiteral("BRERP001");
        item.uploadClassificationName = QStringLiteral("附件智能+");
        item.apiKey = app.TavKaiApiKey;
        item.iconBase64 = app.Icon;
        items.append(item);
    }
    items.append(GroupItem(TAppStoreItemType::Footer, QString(), QStringLiteral("1")));
    return items;
}

QString SubscriptionListAdd(const QString &list, const QString &id)
{
    // Whole-id check, so a present id leaves the list unchanged; example: adding "B" to "A$$"
    // gives "A$$B$$".
    if (id.isEmpty() || ListIds(list).contains(id))
        return list;
    return list + id + QStringLiteral("$$");
}

QString SubscriptionListRemove(const QString &list, const QString &id)
{
    QString out;
    // The list is rebuilt from its ids, each again followed by "$$"; removing the only id gives an
    // empty string.
    for (const QString &entry : ListIds(list)) {
        if (entry != id)
            out += entry + QStringLiteral("$$");
    }
    return out;
}

TSubscriptionChange ToggleSubscription(TSkillsData &data, const QString &id, const QString &storeType,
                                       int currentTag)
{
    TSubscriptionChange change;
    // currentTag 1 means subscribed now, so state 0 unsubscribes; any other tag subscribes.
    change.state = currentTag == 1 ? 0 : 1;
    // Any store type other than "0" is handled as a cloud assistant.
    const bool cloud = storeType != QLatin1String("0");
    int *subscribed = nullptr;
    if (cloud) {
        if (TAppStore *app = FindAppStore(data, id))
            subscribed = &app->Subcribed;
    } else if (TFiloraBaseContent *c = FindClassification(data, id)) {
        subscribed = &c->Subcribed;
    }
    // Unknown id or no process values: nothing changes and found stays false.
    if (!subscribed || !data.Values)
        return change;
    change.found = true;
    *subscribed = change.state;
    QString &list = cloud ? data.Values->AppStoreSubcribed : data.Values->FiloraSubcribed;
    list = change.state == 1 ? SubscriptionListAdd(list, id) : SubscriptionListRemove(list, id);
    data.Values->SubscriptionsChosen = true;
    change.settingKey = cloud ? QStringLiteral("AppStoreSubcribed") : QStringLiteral("FiloraSubcribed");
    change.list = list;
    // Written under section "Subscription" with the same key and list returned in change.
    WriteSetting(QStringLiteral("Subscription"), change.settingKey, list);
    data.AssistantListChanged = true;
    return change;
}

QString SubscribeCaption(int state)
{
    return state != 0 ? QStringLiteral("取消訂閱") : QStringLiteral("訂閱");
}

QString KnowledgeTreeMissingHint(bool hadBases, const QString &failure)
{
    // The failure text comes first, then a clause telling whether the knowledge part is the
    // earlier list or unavailable.
    return KnowledgeTreeFailedHint(failure) + (hadBases ? QStringLiteral("；企業內部知識為上次取得的清單")
                                                        : QStringLiteral("；暫時無法列出企業內部知識"));
}

} // namespace kovamind
