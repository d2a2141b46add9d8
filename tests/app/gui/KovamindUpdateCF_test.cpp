/*
 * Checks the update window: its title, fixed size and waiting label, that SetVersion prefixes the
 * version text, and that a click on the info icon hides the window.
 */
#include "app/KovamindUpdateCF.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kovamind;

TEST(UpdateWindow, ShowsTheVersionAndClosesOnTheIcon)
{
    TfrmKovamindUpdate window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kovamind_Update"));
    EXPECT_EQ(window.size(), QSize(257, 50));
    EXPECT_EQ(window.sflVersionUpdate->text(), QStringLiteral("版本更新中..."));
    window.SetVersion(QStringLiteral("1.0.0.2"));
    // The label adds a leading space and a full-width colon before the version.
    EXPECT_EQ(window.sflVersion->text(), QStringLiteral(" Ver：1.0.0.2"));
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.sfiInfoIcon, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}
