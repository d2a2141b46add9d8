#include "core/HistoryStore.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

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

// Nor do its kept conversations, settings, caches or instance lock land in the user's own folders:
// HOME and the XDG folders of a test program lie in a temporary folder of its own.
TEST(TestUserFolders, AreTemporaryFoldersOfTheTestProgram)
{
    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const QString usersHome = QDir(QString::fromLocal8Bit(user->pw_dir)).absolutePath();
    const QString root = QFileInfo(QDir::homePath()).absolutePath();
    EXPECT_TRUE(QFileInfo(root).fileName().startsWith(QStringLiteral("kovamind-user-")))
        << root.toStdString();
    EXPECT_TRUE(root.startsWith(QDir::tempPath() + QLatin1Char('/'))) << root.toStdString();
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::HomeLocation, QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
        QStandardPaths::RuntimeLocation};
    for (const auto location : locations) {
        const QString path = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(path.startsWith(root + QLatin1Char('/'))) << path.toStdString();
        EXPECT_FALSE(path == usersHome || path.startsWith(usersHome + QLatin1Char('/')))
            << path.toStdString();
    }
    EXPECT_TRUE(THistoryStore::DefaultPath().startsWith(root + QLatin1Char('/')))
        << THistoryStore::DefaultPath().toStdString();
}
