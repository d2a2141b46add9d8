// Settings files that the user cannot read are never replaced, and a file the user may write in
// a folder the user may not is written in place. File rights are checked as an ordinary user: when
// the tests run as root, each write runs in a child process that has become "nobody".
#include "core/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kovamind;

namespace {

constexpr uid_t kNobody = 65534;

// Runs `write` as an ordinary user and returns its result.
bool AsOrdinaryUser(const std::function<bool()> &write)
{
    if (::geteuid() != 0)
        return write();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The file's owner when the tests run as root: the ordinary user the write runs as.
void OwnForWrite(const QString &path)
{
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
}

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kStored = "[Setting]\r\nE-Mail=demo@kovamind.tw\r\nToken=VE9LRU4=\r\n";

} // namespace

TEST(IniFileAccess, AFileThatCannotBeReadIsNeverReplaced)
{
    testsupport::ProgramFolderScope folder; // the refusal goes to this folder's log
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("Kovamind.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStored);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0); // write-only for its owner
    OwnForWrite(path);
    EXPECT_FALSE(AsOrdinaryUser([&] {
        return TIniFile(path).Write(QStringLiteral("Subscription"), QStringLiteral("AppStoreSubcribed"),
                                    QStringLiteral("A$$"));
    }));
    EXPECT_EQ(Contents(path), kStored);
}

TEST(IniFileAccess, AWritableFileInAFolderWithoutRightsIsWrittenInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kovamind.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStored);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    OwnForWrite(path);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0); // no new files here
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return TIniFile(path).Write(QStringLiteral("Setting"), QStringLiteral("RegType"),
                                    QStringLiteral("1"));
    }));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    EXPECT_EQ(Contents(path), kStored + "RegType=1\r\n");
}
