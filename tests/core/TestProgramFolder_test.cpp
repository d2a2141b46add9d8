#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kovamind;

// A test program's logs and settings never land beside the build's programs: its program folder
// is a temporary one, and a scope inside it gives that folder back afterwards.
TEST(TestProgramFolder, IsNeverTheBuildsFolder)
{
    const QString buildFolder = QFileInfo(ProgramFilePath()).absolutePath();
    const QString programFolder = ProgramFolder();
    EXPECT_NE(programFolder, buildFolder);
    {
        testsupport::ProgramFolderScope scope;
        EXPECT_EQ(ProgramFolder(), QDir(scope.path()).absolutePath());
    }
    EXPECT_EQ(ProgramFolder(), programFolder);
    ASSERT_TRUE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[000]test line"), QStringLiteral("D")));
    EXPECT_FALSE(QFileInfo::exists(buildFolder + QStringLiteral("/Log")));
    EXPECT_TRUE(QFileInfo::exists(programFolder + QStringLiteral("/Log")));
}
