#include "conversation/AssistantList.h"

#include <algorithm>

#include "services/JsonText.h"

#include <cmath>

namespace kovamind {
namespace {

QString Member(const ojson &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return JsonValueText(*it);
}

const TFiloraBaseContent *FindPrevious(const QList<TFiloraBaseInfo> &previous, const QString &classificationId)
{
    for (const TFiloraBaseInfo &base : previous)
        for (const TFiloraBaseContent &content : base.BaseContent)
            if (content.ClassificationID == classificationId)
                return &content;
    return nullptr;
}

}  // namespace

bool SubscriptionListHas(const QString &list, const QString &id)
{
    if (id.isEmpty())
        return false;
    const QStringList entries = list.split(QStringLiteral("$$"));
    // Entries are "$$"-ended: the last piece is what follows the final "$$" and does not count.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i)
        if (entries[i] == id)
            return true;
    return false;
}

QString ChooseKnowledgeApiKey(const QString &name, const TKnowledgeApiKeys &keys)
{
    if (name.contains(QStringLiteral("附件")))
        return keys.defaultKey;
    if (name.contains(QStringLiteral("生單")))
        return keys.billKey;
    if (name.contains(QStringLiteral("問問")))
        return keys.askKey;
    return keys.defaultKey;
}

TKnowledgeTreeResult ParseKnowledgeTree(const TKnowledgeTreeInput &input)
{
    TKnowledgeTreeResult result;
    const bool firstRun = input.appStoreSubcribed.isEmpty() && input.filoraSubcribed.isEmpty();
    const auto answer = ParseJson(input.answer);
    if (!answer || !answer->is_object())
        return result;

    if (const auto profile = answer->find("profile"); profile != answer->end() && profile->is_object()) {
        result.hasProfile = true;
        result.profile = {Member(*profile, "appId"),   Member(*profile, "tenantName"),
                          Member(*profile, "tenantId"), Member(*profile, "userSid"),
                          Member(*profile, "userName"), Member(*profile, "userId")};
    }

    const ojson *bases = JsonAtPath(*answer, QStringLiteral("response.data.knowledge_base_info"));
    if (!bases || !bases->is_array())
        return result;
    result.loaded = true;

    QString newList;
    for (const ojson &baseJson : *bases) {
        if (result.bases.size() >= kMaxListEntries)
            break;
        if (!baseJson.is_object())
            continue;
        TFiloraBaseInfo base;
        base.Name = Member(baseJson, "base_name");
        base.Description = Member(baseJson, "base_description");
        base.No = Member(baseJson, "base_no");
        base.ID = Member(baseJson, "base_id");
        base.Classification = Member(baseJson, "base_classification");
        const auto contents = baseJson.find("base_content");
        if (contents != baseJson.end() && contents->is_array()) {
            for (const ojson &c : *contents) {
                if (base.BaseContent.size() >= kMaxListEntries)
                    break;
                if (!c.is_object())
                    continue;
                TFiloraBaseContent content;
                content.ClassificationName = Member(c, "classification_name");
                content.ClassificationNo = Member(c, "classification_no");
                content.ClassificationID = Member(c, "classification_id");
                content.ID = Member(c, "id");
                content.RelegationBaseID = Member(c, "relegation_base_id");
                content.RelegationBaseName = Member(c, "relegation_base_name");
                content.ClassificationDescription = Member(c, "classification_description");
                content.ParentID = Member(c, "parentId");
                // An empty id ends a base's list of assistants.
                if (content.ClassificationID.isEmpty())
                    break;
                content.Token = input.token;
                content.TavMiddlewareAuthApp = input.authApp;
                content.URL = input.qaUrl;
                content.TavKaiApiKey = ChooseKnowledgeApiKey(content.ClassificationName, input.keys);
                if (firstRun) {
                    if (content.ClassificationName.contains(QStringLiteral("文件總結助手"))
                        || content.ClassificationName.contains(QStringLiteral("流程助手"))) {
                        content.Subcribed = 1;
                        newList += content.ClassificationID + QStringLiteral("$$");
                    } else if (const TFiloraBaseContent *before = FindPrevious(input.previous, content.ClassificationID)) {
                        content.Subcribed = before->Subcribed;
                    }
                } else {
                    content.Subcribed = SubscriptionListHas(input.filoraSubcribed, content.ClassificationID) ? 1 : 0;
                }
                base.BaseContent.append(content);
            }
        }
        result.bases.append(base);
    }
    if (firstRun)
        result.newFiloraSubcribed = newList;
    return result;
}

int TTalkWindowMapping::TalkWindowNumber(const QString &id)
{
    const auto it = map_.constFind(id);
    if (it != map_.constEnd())
        return it.value();
    int largest = 0;
    for (int n : std::as_const(map_))
        largest = std::max(largest, n);
    const int number = std::min(largest + 1, kConversationPages);
    map_.insert(id, number);
    return number;
}

bool IsBuiltInClassification(const QString &no)
{
    return no == QStringLiteral("附件小管家") || no == QStringLiteral("打單好幫手")
           || no == QStringLiteral("報表分析師") || no == QStringLiteral("ERP職能助手");
}

QList<TAssistantEntry> BuildAssistantEntries(const QList<TFiloraBaseInfo> &bases,
                                             const QList<TCatalogueSkillView> &skills,
                                             TTalkWindowMapping &mapping, const QString &profileAppId,
                                             const QString &defaultApiKey)
{
    QList<TAssistantEntry> entries;
    for (qsizetype i = 0; i < bases.size() && i < kMaxListEntries; ++i) {
        const TFiloraBaseInfo &base = bases[i];
        for (qsizetype j = 0; j < base.BaseContent.size() && j < kMaxListEntries; ++j) {
            const TFiloraBaseContent &c = base.BaseContent[j];
            if (c.ClassificationID.isEmpty())
                break;
            if (c.Subcribed == 0)
                continue;
            TAssistantEntry e;
            e.knowledge = true;
            e.caption = c.ClassificationName;
            e.detail = c.ClassificationNo;
            e.detail3 = QString::number(i);
            e.detail4 = QString::number(j);
            e.detail5 = c.ClassificationID;
            e.detail6 = QStringLiteral("0");
            e.tag = mapping.TalkWindowNumber(c.ClassificationID);
            e.tag1 = int(j);
            e.subItems = {c.ClassificationName,
                          c.ClassificationID,
                          QStringLiteral("0"),
                          QString::number(c.Subcribed),
                          profileAppId,
                          base.No,
                          c.ClassificationNo,
                          c.ClassificationName,
                          QString(),
                          IsBuiltInClassification(c.ClassificationNo) ? QStringLiteral("Y") : QStringLiteral("N"),
                          c.TavKaiApiKey};
            entries.append(e);
        }
    }
    for (qsizetype k = 0; k < skills.size() && k < kMaxListEntries; ++k) {
        const TCatalogueSkillView &s = skills[k];
        if (s.ID.isEmpty())
            break;
        if (s.Subcribed == 0)
            continue;
        TAssistantEntry e;
        e.caption = s.Name;
        e.detail = s.ShortDescription;
        e.detail1 = s.AppType;
        e.detail5 = s.ID;
        e.detail6 = QStringLiteral("1");
        e.iconBase64 = s.Icon;
        e.tag = mapping.TalkWindowNumber(s.ID);
        e.tag1 = int(k);
        e.subItems = {s.Name,
                      s.ID,
                      QStringLiteral("1"),
                      QString::number(s.Subcribed),
                      QStringLiteral("VXQ"),
                      QStringLiteral("BRERP"),
                      QStringLiteral("BRERP001"),
                      QStringLiteral("附件智能+"),
                      s.Icon,
                      QStringLiteral("N"),
                      defaultApiKey};
        entries.append(e);
    }
    return entries;
}

bool NeedsTimeSeparator(bool pageEmpty, const QDateTime &lastSendTime, const QDateTime &sendTime)
{
    if (pageEmpty)
        return true;
    const qint64 minutes = std::llabs(lastSendTime.secsTo(sendTime)) / 60;
    return minutes > 1;
}

int InputPanelHeight(int visualLines, int topMargin, int bottomMargin)
{
    return topMargin + bottomMargin + (visualLines >= 3 ? 72 : 32 * std::max(1, visualLines));
}

int CountVisualLines(const QStringList &lines, const std::function<double(const QString &)> &wrappedLines)
{
    int total = 0;
    for (const QString &line : lines)
        total += line.trimmed().isEmpty() ? 1 : int(std::lround(wrappedLines(line)));
    return total == 0 ? 1 : total;
}

QString IncrementBadge(const QString &badge)
{
    bool ok = false;
    const int n = badge.toInt(&ok);
    return QString::number((ok ? n : 0) + 1);
}

bool ShowsBillIcons(const QString &assistantName)
{
    return assistantName.contains(QStringLiteral("生單"));
}

}  // namespace kovamind
