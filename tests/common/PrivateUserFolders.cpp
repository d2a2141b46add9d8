// Linked into every test, benchmark and fuzz program: before main runs, HOME and the XDG user
// folders (data, config, cache, runtime) point into a temporary folder of this process, removed
// when it ends. Kept conversations, the single-instance lock and anything else the program keeps
// per user then never touch the user's own folders, whether the program runs under CTest, from a
// script or by hand, and programs it starts inherit the same folders.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class TPrivateUserFolders final {
public:
    TPrivateUserFolders() : root_(QDir::tempPath() + QStringLiteral("/kovamind-user-XXXXXX"))
    {
        if (!root_.isValid())
            Fail("cannot make a temporary folder");
        const struct {
            const char *variable;
            const char *folder;
        } folders[] = {{"HOME", "home"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto &f : folders) {
            const QString path = root_.path() + QLatin1Char('/') + QLatin1String(f.folder);
            // Owner-only, as the runtime folder must be.
            if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                Fail("cannot make a user folder");
            if (!qputenv(f.variable, QFile::encodeName(path)))
                Fail("cannot set a user folder");
        }
    }
    TPrivateUserFolders(const TPrivateUserFolders &) = delete;
    TPrivateUserFolders &operator=(const TPrivateUserFolders &) = delete;

private:
    // A program that cannot have its own folders must not run against the user's.
    [[noreturn]] static void Fail(const char *what)
    {
        std::fprintf(stderr, "private user folders: %s\n", what);
        std::abort();
    }
    QTemporaryDir root_;
};

const TPrivateUserFolders gPrivateUserFolders;

} // namespace
