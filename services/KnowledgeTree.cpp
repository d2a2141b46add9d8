/*
 * Turns the knowledge tree answer text into knowledge bases and their classifications (the
 * knowledge assistants), with helpers for the failure hint, the "$$"-ended subscription list and
 * the choice of API key. ParseKnowledgeTree parses the JSON, takes the optional profile, then
 * walks response.data.knowledge_base_info. Each classification gets the caller's token, auth
 * credential, QA address and a key chosen by its name, plus a subscription flag. On a first run,
 * classifications named with "文件總結助手" or "流程助手" are subscribed and returned as the list to store,
 * and others keep the flag from the previous list. On later runs the flag comes only from the
 * stored list.
 */
#include "services/KnowledgeTree.h"

#include "services/CloudTexts.h"
#include "services/JsonText.h"

namespace kovamind {
namespace {

// A missing member, or one that is not a string (number, null, object), gives an empty text, so a
// numeric id reads as empty.
QString Member(const ojson &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return JsonValueText(*it);
}

// Searches every base of the previous list; the first classification with the id wins, even under
// another base. The pointer points into `previous` and is valid only while that list lives
// unchanged.
const TFiloraBaseContent *FindPrevious(const QList<TFiloraBaseInfo> &previous,
                                       const QString &classificationId)
{
    for (const TFiloraBaseInfo &base : previous)
        for (const TFiloraBaseContent &content : base.BaseContent)
            if (content.ClassificationID == classificationId)
                return &content;
    return nullptr;
}

// Why an answer without the list refused it: the service's message, else its status. An answer
// that says it succeeded but holds no list cannot be read.
QString RefusalText(const ojson &answer)
{
    // A status whose text is "200" claims success, so a missing list is reported as unreadable
    // rather than with the service's message.
    const auto status = answer.find("status");
    if (status != answer.end() && JsonValueText(*status) == QLatin1String("200"))
        return kUnreadableCloudAnswerText;
    const QString message = Member(answer, "message").trimmed();
    if (!message.isEmpty())
        return message;
    // With no message, a number or string status is shown as is (a status of 401 gives "401"); any
    // other type falls to the unreadable text.
    if (status != answer.end() && (status->is_number() || status->is_string()))
        return JsonValueText(*status);
    return kUnreadableCloudAnswerText;
}

} // namespace

QString KnowledgeTreeFailedHint(const QString &failure)
{
    return QStringLiteral("取不到知識助理資料，請檢查網路是否通暢或是參考訊息(") + failure +
           QStringLiteral(")");
}

// The guard keeps an empty id from matching the empty pieces of a list such as "$$$$".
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

// The order of checks decides: a name holding both "附件" and "生單" gets the default key, and a name
// holding none of the three gets it too.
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
    // A first run needs all three: no explicit choice made and both stored lists empty;
    // appStoreSubcribed is read only here.
    const bool firstRun =
        !input.subscriptionsChosen && input.appStoreSubcribed.isEmpty() && input.filoraSubcribed.isEmpty();
    // Every early return leaves `loaded` false, so the caller keeps the previous assistants.
    if (input.answer.isEmpty()) {
        result.failure = kNoCloudAnswerText;
        return result;
    }
    const auto answer = ParseJson(input.answer);
    if (!answer || !answer->is_object()) {
        result.failure = kUnreadableCloudAnswerText;
        return result;
    }

    // The profile is read before the list is checked, so a refused answer can still give
    // hasProfile true while loaded stays false.
    if (const auto profile = answer->find("profile"); profile != answer->end() && profile->is_object()) {
        result.hasProfile = true;
        result.profile = {Member(*profile, "appId"),    Member(*profile, "tenantName"),
                          Member(*profile, "tenantId"), Member(*profile, "userSid"),
                          Member(*profile, "userName"), Member(*profile, "userId")};
    }

    const ojson *bases = JsonAtPath(*answer, QStringLiteral("response.data.knowledge_base_info"));
    if (!bases || !bases->is_array()) {
        result.failure = RefusalText(*answer);
        return result;
    }
    result.loaded = true;

    QString newList;
    for (const ojson &baseJson : *bases) {
        // At most kMaxListEntries (1001) bases are kept; entries that are not objects are skipped
        // and do not count toward the limit.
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
        // A base with no array "base_content" is still kept, with no classifications.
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
                // On a first run a named assistant is set to 1 and its id is added with "$$", so
                // two matches give "id1$$id2$$".
                if (firstRun) {
                    if (content.ClassificationName.contains(QStringLiteral("文件總結助手")) ||
                        content.ClassificationName.contains(QStringLiteral("流程助手"))) {
                        content.Subcribed = 1;
                        newList += content.ClassificationID + QStringLiteral("$$");
                    } else if (const TFiloraBaseContent *before =
                                   FindPrevious(input.previous, content.ClassificationID)) {
                        // A flag taken from the previous list is kept in memory only; it is not
                        // added to the list to store.
                        content.Subcribed = before->Subcribed;
                    }
                } else {
                    // Later runs take the flag only from the stored list, by whole id.
                    content.Subcribed =
                        SubscriptionListHas(input.filoraSubcribed, content.ClassificationID) ? 1 : 0;
                }
                base.BaseContent.append(content);
            }
        }
        result.bases.append(base);
    }
    // If no classification matched on a first run, this stays "", which means nothing is stored.
    if (firstRun)
        result.newFiloraSubcribed = newList;
    return result;
}

// Exact, case-sensitive comparison with the four numbers; a partial match does not count.
bool IsBuiltInClassification(const QString &no)
{
    return no == QStringLiteral("附件小管家") || no == QStringLiteral("打單好幫手") ||
           no == QStringLiteral("報表分析師") || no == QStringLiteral("ERP職能助手");
}

} // namespace kovamind
