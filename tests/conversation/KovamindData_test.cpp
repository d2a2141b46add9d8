/*
 * Checks how ApplyBaseData merges a freshly loaded knowledge tree and skill catalogue into the
 * shared KnowledgeData, PlatformData and ProcessValues. It also checks the token check that
 * RealSignInServices supplies. The tests write to that global state, so they clear or restore it
 * at the end, and each runs inside a testsupport::ProgramFolderScope. The cases show that a load
 * flagged as failed leaves the earlier list in place. They also show that subscriptions the user
 * already chose win over the subscribe-everything lists of a load that judged the run a first run.
 */
#include "conversation/KovamindData.h"

#include "core/ProcessValues.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Builds a knowledge list with one subscribed base whose single content carries the given
// classification ID. Tests read that ID back to tell which list survived the apply.
QList<TFiloraBaseInfo> OneBase(const char *classificationId)
{
    TFiloraBaseContent content;
    content.ClassificationID = QString::fromLatin1(classificationId);
    content.Subcribed = 1;
    TFiloraBaseInfo base;
    base.ID = QStringLiteral("B1");
    base.BaseContent = {content};
    return {base};
}

} // namespace

// Both globals are seeded with old values before each case, and only the knowledge load flag
// differs. The catalogue load is flagged failed in both cases, so the catalogue's first ID must
// stay the old one either way.
TEST(BaseData, AFailedReloadLeavesThePreviousAssistants)
{
    testsupport::ProgramFolderScope folder;
    const struct {
        const char *name;
        bool loaded;
        const char *expectedId;
    } cases[] = {
        {"failed tree load", false, "OLD"},
        {"loaded tree", true, "NEW"},
    };
    for (const auto &c : cases) {
        KnowledgeData().FiloraBaseList = OneBase("OLD");
        PlatformData().AppStoreList = NewAppStoreList();
        PlatformData().AppStoreList[0].ID = QStringLiteral("SKILL-OLD");
        TBaseData data;
        data.knowledge.loaded = c.loaded;
        data.knowledge.bases = OneBase("NEW");
        data.catalogueLoaded = false; // a failed catalogue load keeps the previous catalogue too
        data.catalogue = NewAppStoreList();
        ApplyBaseData(data);
        ASSERT_EQ(KnowledgeData().FiloraBaseList.size(), 1) << c.name;
        EXPECT_EQ(KnowledgeData().FiloraBaseList[0].BaseContent[0].ClassificationID,
                  QString::fromLatin1(c.expectedId))
            << c.name;
        EXPECT_EQ(PlatformData().AppStoreList[0].ID, QStringLiteral("SKILL-OLD")) << c.name;
    }
    KnowledgeData().FiloraBaseList.clear();
    PlatformData().AppStoreList = NewAppStoreList();
}

TEST(BaseData, TheTokenCheckOfTheWindowShowsItsOwnHint)
{
    testsupport::ProgramFolderScope folder;
    // An empty token must fail and fill hint with its own not-found message rather than leaving it
    // empty.
    const TSignInServices services = RealSignInServices();
    ASSERT_TRUE(services.checkToken);
    QString hint;
    EXPECT_FALSE(services.checkToken(QString(), hint));
    EXPECT_EQ(hint, QStringLiteral("找不到啟用碼"));
}

// Shows that a first-run load subscribes everything only when the user has made no choice. Lists
// chosen before or during the load, even empty ones, stay as they are.
TEST(BaseData, SubscriptionsChosenWhileALoadRanAndEmptyListsChosenBeforeAreKept)
{
    testsupport::ProgramFolderScope folder;
    const TProcessValues saved = ProcessValues();
    // A load that judged a first run on its copy of the values: it subscribes everything.
    const auto firstRunLoad = [] {
        TBaseData data;
        data.knowledge.loaded = true;
        data.knowledge.bases = OneBase("C1");
        data.knowledge.newFiloraSubcribed = QStringLiteral("C1$$");
        data.catalogueLoaded = true;
        data.catalogue = NewAppStoreList();
        data.catalogue[0].ID = QStringLiteral("S1");
        data.catalogue[0].Subcribed = 1;
        data.catalogue[1].ID = QStringLiteral("S2");
        data.catalogue[1].Subcribed = 1;
        data.appStoreSubcribed = QStringLiteral("S1$$S2$$");
        data.subscriptionsToWrite = true;
        return data;
    };
    const struct {
        const char *name;
        bool chosen;
        const char *appStore;
        const char *filora;
        // The expected subscribed flags of the first two catalogue entries and of the single
        // knowledge content.
        int s1, s2, c1;
    } cases[] = {
        // A real first run takes the load's lists.
        {"first run", false, "", "", 1, 1, 1},
        // Everything unsubscribed before: stays so.
        {"all unsubscribed", true, "", "", 0, 0, 0},
        // S2 subscribed in the details window while the load ran.
        {"subscribed during the load", true, "S2$$", "", 0, 1, 0},
    };
    for (const auto &c : cases) {
        TProcessValues &values = ProcessValues();
        // The values are set before the apply, standing for what was chosen while the load worked
        // on its own copy.
        values.SubscriptionsChosen = c.chosen;
        values.AppStoreSubcribed = QString::fromLatin1(c.appStore);
        values.FiloraSubcribed = QString::fromLatin1(c.filora);
        TBaseData data = firstRunLoad();
        ApplyBaseData(data);
        EXPECT_EQ(PlatformData().AppStoreList[0].Subcribed, c.s1) << c.name;
        EXPECT_EQ(PlatformData().AppStoreList[1].Subcribed, c.s2) << c.name;
        EXPECT_EQ(KnowledgeData().FiloraBaseList[0].BaseContent[0].Subcribed, c.c1) << c.name;
        // With a choice recorded, the saved string stays as the user left it; otherwise it becomes
        // the load's list. Either way SubscriptionsChosen ends true, so a later apply follows the
        // chosen path.
        EXPECT_EQ(values.AppStoreSubcribed,
                  c.chosen ? QString::fromLatin1(c.appStore) : QStringLiteral("S1$$S2$$"))
            << c.name;
        EXPECT_TRUE(values.SubscriptionsChosen) << c.name;
    }
    // Restoring the values and the lists keeps this test's global state from reaching other tests.
    ProcessValues() = saved;
    KnowledgeData().FiloraBaseList.clear();
    PlatformData().AppStoreList = NewAppStoreList();
}
