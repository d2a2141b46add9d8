#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

using namespace kovamind;

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(LogFileName, DatePartFollowsTheLevelLetter)
{
    testsupport::ProgramFolderScope folder;
    const QDateTime when(QDate(2024, 3, 5), QTime(23, 59, 59));
    struct Case {
        const char *module;
        const char *level;
        const char *file;
    };
    const Case cases[] = {
        {"Kovamind", "D", "Alert_Kovamind_20240305.log"},
        {"Kovamind", "M", "Alert_Kovamind_202403.log"},
        {"Kovamind", "Y", "Alert_Kovamind_2024.log"},
        {"Kovamind", "d", "Alert_Kovamind_20240305.log"},
        {"Kovamind", "", "Alert_Kovamind_20240305.log"},
        {"a.txt", "D", "Alert_a.txt_20240305"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogFilePath(QString::fromUtf8(c.module), QString::fromUtf8(c.level), when),
                  folder.path() + QStringLiteral("/Log/") + QString::fromUtf8(c.file))
            << c.module << " " << c.level;
    // Midnight starts a new daily file; inside one month the monthly file is shared.
    const QDateTime next = when.addSecs(2);
    EXPECT_NE(LogFilePath(QStringLiteral("K"), QStringLiteral("D"), when),
              LogFilePath(QStringLiteral("K"), QStringLiteral("D"), next));
    EXPECT_EQ(LogFilePath(QStringLiteral("K"), QStringLiteral("M"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))),
              LogFilePath(QStringLiteral("K"), QStringLiteral("M"), QDateTime(QDate(2024, 3, 31), QTime(23, 0))));
}

TEST(WriteLog, WritesUtf8LinesWithCrLfAndRecreatesTheFolder)
{
    testsupport::ProgramFolderScope folder;
    ASSERT_TRUE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[600]從雲端取知識清單有些問題：x"), QStringLiteral("D")));
    ASSERT_TRUE(QDir(folder.path() + QStringLiteral("/Log")).removeRecursively());
    ASSERT_TRUE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("two\r\nlines"), QStringLiteral("D")));
    ASSERT_TRUE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("third"), QStringLiteral("D")));

    const QByteArray text = ReadAll(LogFilePath(QStringLiteral("Kovamind"), QStringLiteral("D"), QDateTime::currentDateTime()));
    ASSERT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);  // "two", "lines", "third", then the empty rest after the last LF
    EXPECT_TRUE(lines[0].startsWith('['));
    // "[YYYY/MM/DD hh:nn:ss:zzz] "
    EXPECT_EQ(lines[0].indexOf("] "), 24);
    EXPECT_EQ(lines[0].mid(5, 1), "/");
    EXPECT_EQ(lines[0].mid(20, 1), ":");
    EXPECT_TRUE(lines[0].endsWith("two\r"));
    EXPECT_EQ(lines[1], "lines\r");
    EXPECT_TRUE(lines[2].endsWith("] third\r"));
}

TEST(WriteLog, NewFilesAreReadableByTheUserOnly)
{
    testsupport::ProgramFolderScope folder;
    const testsupport::UmaskScope mask(022); // a usual mask leaves new files readable by all
    for (const char *level : {"D", "M"}) {
        ASSERT_TRUE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("line"), QString::fromLatin1(level)));
        EXPECT_EQ(testsupport::FileMode(LogFilePath(QStringLiteral("Kovamind"), QString::fromLatin1(level),
                                                    QDateTime::currentDateTime())),
                  0600)
            << level;
    }
}

TEST(WriteLog, ReturnsFalseWhenTheFolderCannotBeMade)
{
    testsupport::ProgramFolderScope folder;
    QFile blocker(folder.path() + QStringLiteral("/Log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(WriteLog(QStringLiteral("Kovamind"), QStringLiteral("lost"), QStringLiteral("D")));
}

namespace {
std::atomic<int> gOpenWriters{0};
std::atomic<int> gMostOpenWriters{0};
// Counts the writers that have a log file open at once, holding the file a moment so that an
// unserialised writer would overlap.
void CountOpenWriters()
{
    const int open = ++gOpenWriters;
    int most = gMostOpenWriters.load();
    while (open > most && !gMostOpenWriters.compare_exchange_weak(most, open)) {
    }
    std::this_thread::yield();
    --gOpenWriters;
}
} // namespace

// On Linux each line is one write(2) to a file opened for appending, which the kernel keeps whole
// and in order even without our lock, so lost or mixed lines cannot show here. What the lock adds
// (and what a Windows file shared by two writers needs) is that one writer at a time holds the file
// open: that is what the observer checks.
TEST(WriteLog, ConcurrentWritersLoseNoLineAndNeverInterleave)
{
    testsupport::ProgramFolderScope folder;
    gMostOpenWriters = 0;
    SetLogWriteObserverForTests(&CountOpenWriters);
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteLog(QStringLiteral("Busy"),
                         QStringLiteral("writer %1 line %2 ").arg(t).arg(i) + QString(200, QLatin1Char('x')),
                         QStringLiteral("D"));
        });
    for (auto &th : threads)
        th.join();
    const QByteArray text = ReadAll(LogFilePath(QStringLiteral("Busy"), QStringLiteral("D"), QDateTime::currentDateTime()));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    for (int i = 0; i < kThreads * kLines; ++i) {
        ASSERT_TRUE(lines[i].startsWith('[')) << i;
        ASSERT_TRUE(lines[i].endsWith(QByteArray(200, 'x') + '\r')) << i;
    }
    SetLogWriteObserverForTests(nullptr);
    EXPECT_EQ(gMostOpenWriters.load(), 1);
}
