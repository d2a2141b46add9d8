#include "conversation/KovamindData.h"

#include "core/ProcessValues.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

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
    const TSignInServices services = RealSignInServices();
    ASSERT_TRUE(services.checkToken);
    QString hint;
    EXPECT_FALSE(services.checkToken(QString(), hint));
    EXPECT_EQ(hint, QStringLiteral("找不到啟用碼"));
}
