/*
 * Holds the process-wide knowledge bases and moves user data, the knowledge tree and the catalogue
 * from the services into the live lists. LoadBaseData fills a separate TBaseData from a copy of
 * the process values, so it can run on a worker. ApplyBaseData then moves that result into
 * PlatformData, KnowledgeData and ProcessValues on the UI thread and decides which subscription
 * lists win. LiveSkillsData, CurrentAssistantEntries and AssistantAnswerConfig read the live
 * lists, so they see a load only after ApplyBaseData has run. RealSignInServices binds the sign-in
 * functions to the configuration read when it is called.
 */
#include "conversation/KovamindData.h"

#include "platform/MachineValues.h"

#include "core/Defaults.h"
#include "core/Settings.h"
#include "services/DirectorySignIn.h"
#include "services/IAMSignIn.h"
#include "services/KnowledgeService.h"
#include "services/KnowledgeTree.h"

namespace kovamind {

// A function-local static, built on the first call and shared by every caller for the rest of the
// process; nothing here locks it.
TKnowledgeData &KnowledgeData()
{
    static TKnowledgeData data;
    return data;
}

TKnowledgeApiKeys KnowledgeAssistantKeys()
{
    // Each of the bill and ask settings is read with the knowledge API key as its second argument.
    const QString defaultKey = KnowledgeApiKey();
    return {defaultKey, DefaultSetting(QStringLiteral("BillApiKey"), defaultKey),
            DefaultSetting(QStringLiteral("AskApiKey"), defaultKey)};
}

// Fills the result step by step, so a later failure keeps what earlier steps produced. A failure
// adds a hint instead of stopping the load, and a thrown exception still returns what was set
// before it.
TBaseData LoadBaseData(const TProcessValues &values, const QString &email,
                       const QList<TFiloraBaseInfo> &previousBases, bool loadUser)
{
    TBaseData data;
    try {
        // User data is skipped when no email is known, even when loadUser is true; userLoaded then
        // stays false and ApplyBaseData keeps the current user.
        if (loadUser && !email.isEmpty()) {
            const TPlatformResult user = GetUserInfo(values, email, data.user);
            data.userLoaded = user.success;
            if (!user.success)
                data.hints << QStringLiteral("取不到使用者資料，請檢查網路是否通暢或是參考訊息(") +
                                  user.message + QStringLiteral(")");
        }

        // The tree is parsed from a snapshot of the values plus the bases from before the load, so
        // parsing never touches the live lists.
        TKnowledgeTreeInput tree;
        tree.answer = LoadKnowledgeTree(values);
        tree.token = values.Token;
        tree.authApp = values.AuthApp;
        tree.qaUrl = values.FiloraQAURL;
        tree.filoraSubcribed = values.FiloraSubcribed;
        tree.appStoreSubcribed = values.AppStoreSubcribed;
        tree.subscriptionsChosen = values.SubscriptionsChosen;
        tree.keys = KnowledgeAssistantKeys();
        tree.previous = previousBases;
        data.knowledge = ParseKnowledgeTree(tree);
        if (!data.knowledge.loaded)
            data.hints << KnowledgeTreeFailedHint(data.knowledge.failure);

        // GetAppStore fills a fresh list in place; ApplyBaseData moves it into the live list only
        // when catalogueLoaded is set.
        data.catalogue = NewAppStoreList();
        // "First run" holds for the whole load: the catalogue is judged on the lists as they were
        // before the knowledge assistants' first subscriptions, so a new user gets both.
        const TAppStoreResult catalogue = GetAppStore(values, email, data.catalogue);
        data.appStoreSubcribed = catalogue.appStoreSubcribed;
        data.subscriptionsToWrite = catalogue.subscriptionsToWrite;
        // A failed request quotes the service's message. A request that succeeds with a count
        // under one gets the bare hint and still counts as loaded.
        if (!catalogue.success)
            data.hints << QStringLiteral("取不到技能庫資料，請檢查網路是否通暢或是參考訊息(") +
                              catalogue.message + QStringLiteral(")");
        else if (catalogue.count < 1)
            data.hints << QStringLiteral("取不到技能庫資料");
        data.catalogueLoaded = catalogue.success;
    } catch (const std::exception &e) {
        data.hints << QString::fromUtf8(e.what());
    }
    return data;
}

// Takes the data by non-const reference because the bases and the catalogue are moved out of it;
// the data is spent afterwards.
void ApplyBaseData(TBaseData &data)
{
    TProcessValues &values = ProcessValues();
    TPlatformData &platform = PlatformData();
    if (data.userLoaded)
        platform.UserInfo = data.user;
    // The load judged subscriptions on a copy of the values taken when it started. When the user
    // has chosen since (or had chosen before), the live lists decide every flag, so a subscription
    // made while the load ran is kept; only a first run still unchosen takes the load's lists.
    const bool firstRunLists = !values.SubscriptionsChosen;
    // A failed reload leaves the previous knowledge assistants as they were.
    if (data.knowledge.loaded)
        KnowledgeData().FiloraBaseList = std::move(data.knowledge.bases);
    if (data.knowledge.hasProfile)
        KnowledgeData().Profile = data.knowledge.profile;
    // On a first run whose tree offered new Filora subscriptions, the values take them and they
    // are written to the Subscription settings; an empty list writes nothing.
    if (firstRunLists && !data.knowledge.newFiloraSubcribed.isEmpty()) {
        values.FiloraSubcribed = data.knowledge.newFiloraSubcribed;
        WriteSetting(QStringLiteral("Subscription"), QStringLiteral("FiloraSubcribed"),
                     values.FiloraSubcribed);
    }
    if (data.catalogueLoaded) {
        platform.AppStoreList = std::move(data.catalogue);
        // The load's catalogue subscriptions are kept only on a first run that asked to write
        // them; otherwise the flags are recomputed below.
        if (firstRunLists && data.subscriptionsToWrite) {
            values.AppStoreSubcribed = data.appStoreSubcribed;
            StoreFirstRunSubscriptions(data.appStoreSubcribed);
        }
    }
    // Setting this once either list was taken makes every later apply recompute the flags from the
    // live lists.
    if (firstRunLists && (!data.knowledge.newFiloraSubcribed.isEmpty() || data.subscriptionsToWrite))
        values.SubscriptionsChosen = true;
    // Each Subcribed flag becomes 1 when SubscriptionListHas finds its ID in the live subscription
    // string, else 0.
    if (!firstRunLists) {
        for (TFiloraBaseInfo &base : KnowledgeData().FiloraBaseList)
            for (TFiloraBaseContent &c : base.BaseContent)
                c.Subcribed = SubscriptionListHas(values.FiloraSubcribed, c.ClassificationID) ? 1 : 0;
        for (TAppStore &app : platform.AppStoreList) {
            // An empty ID ends the scan, and entries after it keep their flags;
            // CurrentAssistantEntries stops at the same place.
            if (app.ID.isEmpty())
                break;
            app.Subcribed = SubscriptionListHas(values.AppStoreSubcribed, app.ID) ? 1 : 0;
        }
    }
}

// Listed 3 returns empty whatever failed. Listed 0 with the tree failed and a blank shownHint
// returns the fixed no-assistants text.
QString AssistantListFailureText(const TBaseData &data, const QString &shownHint, int listed)
{
    if (listed > 0 || (data.catalogueLoaded && data.knowledge.loaded))
        return {};
    return shownHint.trimmed().isEmpty() ? QStringLiteral("取不到助理資料，請檢查網路是否通暢") : shownHint;
}

// Hands out pointers into the live lists, so edits made by the skill windows change PlatformData
// and KnowledgeData directly. Only the app id is copied.
TSkillsData LiveSkillsData()
{
    TSkillsData data;
    data.AppStoreList = &PlatformData().AppStoreList;
    data.FiloraBaseList = &KnowledgeData().FiloraBaseList;
    data.KnowledgeAppId = KnowledgeData().Profile.appId;
    data.UserInfo = &PlatformData().UserInfo;
    data.Values = &ProcessValues();
    return data;
}

QList<TAssistantEntry> CurrentAssistantEntries(TTalkWindowMapping &mapping)
{
    // Only catalogue entries before the first empty ID become skill views; the knowledge bases are
    // passed whole.
    QList<TCatalogueSkillView> skills;
    for (const TAppStore &app : PlatformData().AppStoreList) {
        if (app.ID.isEmpty())
            break;
        skills.append({app.ID, app.Name, app.ShortDescription, app.AppType, app.Icon, app.Subcribed});
    }
    return BuildAssistantEntries(KnowledgeData().FiloraBaseList, skills, mapping,
                                 KnowledgeData().Profile.appId, KnowledgeApiKey());
}

bool AssistantAnswerConfig(const QString &hint, int catalogueIndex, TAnswerServiceConfig &c)
{
    // Hint "2$$5$$0" picks content 5 of base 2. Hint "a$$b$$1" ignores its first two parts and
    // uses catalogueIndex. A hint with no third part gives an empty kind and returns false.
    const QStringList parts = hint.split(QStringLiteral("$$"));
    const QString kind = parts.value(2);
    if (kind == QLatin1String("1")) {
        const TAppStoreList &list = PlatformData().AppStoreList;
        // Rejects an entry with an empty ID as well as an index out of range, matching the entries
        // CurrentAssistantEntries lists.
        if (catalogueIndex < 0 || size_t(catalogueIndex) >= list.size() ||
            list[size_t(catalogueIndex)].ID.isEmpty())
            return false;
        const TAppStore &a = list[size_t(catalogueIndex)];
        c = TAnswerServiceConfig{a.AppType,      a.ApiUseType,   a.URL,
                                 a.AppURL,       a.Token,        a.TavMiddlewareAuthApp,
                                 a.TavKaiApiKey, a.ContentType,  a.AcceptLanguage,
                                 a.TavArea,      a.FileNo,       a.RootDirectory,
                                 a.OneDirectory, a.TwoDirectory, a.ThreeDirectory,
                                 a.Enterprise,   a.EntryID,      a.Params,
                                 a.Headers,      a.Body,         a.AnswerTagName};
        return true;
    }
    if (kind == QLatin1String("0")) {
        bool okBase = false;
        bool okClass = false;
        const int i = parts.value(0).toInt(&okBase);
        const int j = parts.value(1).toInt(&okClass);
        const auto &bases = KnowledgeData().FiloraBaseList;
        // Both parts must parse as integers and fall inside the current lists; a reload that
        // shrank the lists after the entry was built returns false here.
        if (!okBase || !okClass || i < 0 || i >= bases.size() || j < 0 || j >= bases[i].BaseContent.size())
            return false;
        const TFiloraBaseContent &k = bases[i].BaseContent[j];
        c = KnowledgeAnswerConfig(k.URL, k.Token, k.TavMiddlewareAuthApp, k.TavKaiApiKey, k.ClassificationID);
        return true;
    }
    return false;
}

// Each service captures its configuration by value now, so later changes to settings or process
// values reach only services built by a later call.
TSignInServices RealSignInServices()
{
    TSignInServices s;
    const TIAMConfig iam = IAMConfigFromSettings();
    s.iamSignIn = [iam](const QString &email, const QString &password, bool showHints, QString &token,
                        QString &hint) { return IAMSignIn(iam, email, password, showHints, token, hint); };
    const TProcessValues values = ProcessValues();
    s.checkToken = [values](const QString &token, QString &hint) {
        return CheckKnowledgeToken(values, token, &hint);
    };
    const TDirectoryConfig directory = DirectoryConfigFromDefaults();
    s.directorySignIn = [directory](const QString &user, const QString &password) {
        return DirectorySignIn(user, password, directory);
    };
    s.localAddress = [] { return GetLocalAddress(); };
    s.companyNetworkPrefixes = CompanyNetworkPrefixes();
    s.directoryToken = DefaultToken();
    return s;
}

} // namespace kovamind
