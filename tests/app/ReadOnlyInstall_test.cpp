// A system-wide install with real processes: the built program in a program folder its user cannot
// write, the sandbox's patch service offering a newer version. The program must fetch nothing,
// keep its files in the user's data folder, and hint once that the administrator has the update.
#include "app/AdministratorUpdate.h"
#include "app/StartArguments.h"
#include "core/FileVersion.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "sandbox/PatchService.h"
#include "sandbox/Sandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kovamind;

namespace {

const QString kOld = QStringLiteral("1.0.0.1");
const QString kNew = QStringLiteral("1.0.0.2");
const QString kHint = QStringLiteral("已有新版本 1.0.0.2，請洽系統管理員安裝更新");
constexpr uid_t kNobody = 65534;

class ReadOnlyInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(box_.Start({dir_.path() + QStringLiteral("/sandbox"), 0, 0}, &error))
            << error.toStdString();
        program_ = Path(QStringLiteral("program"));
        dataHome_ = Path(QStringLiteral("data"));
        userFolder_ = dataHome_ + QStringLiteral("/Kovamind");
        ASSERT_TRUE(QDir().mkpath(program_));
        ASSERT_TRUE(QDir().mkpath(userFolder_));
        for (const char *folder : {"home", "runtime", "reports"})
            ASSERT_TRUE(QDir().mkpath(Path(QString::fromLatin1(folder))));
        // The site defaults (the sandbox's addresses) lie in the program folder; the user's
        // settings (the sandbox's CA) in the user's data folder.
        ASSERT_TRUE(box_.WriteClientFiles(program_));
        // Readable by every user, as the package installs it.
        ASSERT_TRUE(QFile::setPermissions(program_ + QStringLiteral("/Kovamind.defaults.ini"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ASSERT_TRUE(QFile::rename(program_ + QStringLiteral("/Kovamind.ini"),
                                  userFolder_ + QStringLiteral("/Kovamind.ini")));
        const QString program = program_ + QLatin1Char('/') + ProgramFileName();
        ASSERT_TRUE(QFile::copy(QStringLiteral(KOVAMIND_PROGRAM_FILE), program));
        ASSERT_TRUE(WriteFileVersionText(program, kOld));
        QFile::setPermissions(program,
                              QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeOther);
        QFile shipped(program_ + QStringLiteral("/Kovamind.db"));
        ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
        shipped.write("SQLite format 3\0supplied", 24);
        shipped.close();
        // The newer program and a database are offered: neither may be fetched.
        const QString patch = sandbox::PatchFilesFolder(dir_.path() + QStringLiteral("/sandbox"));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KOVAMIND_PROGRAM_FILE), patch + QLatin1Char('/') + ProgramFileName()));
        ASSERT_TRUE(WriteFileVersionText(patch + QLatin1Char('/') + ProgramFileName(), kNew));
        QFile db(patch + QStringLiteral("/Kovamind.db"));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("SQLite format 3\0fetched", 23);

        // Root writes anywhere: the program then runs as an ordinary user, for whom the program
        // folder is read-only as it is under /opt.
        asOtherUser_ = ::geteuid() == 0;
        if (asOtherUser_) {
            ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
            for (const QString &owned :
                 {dataHome_, userFolder_, userFolder_ + QStringLiteral("/Kovamind.ini"),
                  Path(QStringLiteral("home")), Path(QStringLiteral("runtime")),
                  Path(QStringLiteral("reports"))})
                ASSERT_EQ(::chown(QFile::encodeName(owned).constData(), kNobody, kNobody), 0)
                    << owned.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("runtime"))).constData(), 0700), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(program_).constData(), 0555), 0);
    }
    void TearDown() override { ::chmod(QFile::encodeName(program_).constData(), 0755); }

    QString Path(const QString &name) const { return dir_.path() + QLatin1Char('/') + name; }
    QString ReportPath() const { return Path(QStringLiteral("reports/started.json")); }

    // Starts the program as its user would and returns its start report (empty when none came).
    QJsonObject StartProgram()
    {
        QFile::remove(ReportPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVAMIND_INSTANCE_SCOPE"), QUuid::createUuid().toString(QUuid::Id128));
        env.insert(QStringLiteral("KOVAMIND_TEST_START_REPORT"), ReportPath());
        env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(Path(QStringLiteral("home")));
        const QString program = program_ + QLatin1Char('/') + ProgramFileName();
        if (asOtherUser_)
            process.start(QStringLiteral("setpriv"),
                          {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("--"), program,
                           QStringLiteral("U001")});
        else
            process.start(program, {QStringLiteral("U001")});
        if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
            return {};
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QFile file(ReportPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    int Requests(const QString &fileName, const QString &onlyVersion)
    {
        QSqlQuery query(box_.Context().store->Db());
        query.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM PatchRequests WHERE FileName = :name AND OnlyGetVersion = :only"));
        query.bindValue(QStringLiteral(":name"), fileName);
        query.bindValue(QStringLiteral(":only"), onlyVersion);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
    // The program's log lines, shown with a failure.
    QString LogText() const
    {
        QString text;
        const QDir log(userFolder_ + QStringLiteral("/Log"));
        for (const QString &name : log.entryList(QDir::Files)) {
            QFile file(log.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    QStringList ProgramFolderFiles() const
    {
        return QDir(program_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                        QDir::Name);
    }

    QTemporaryDir dir_;
    sandbox::TSandbox box_;
    QString program_;
    QString dataHome_;
    QString userFolder_;
    bool asOtherUser_ = false;
};

} // namespace

TEST_F(ReadOnlyInstallTest, NewerVersionIsHintedOnceAndNothingIsFetched)
{
    const QStringList installed = ProgramFolderFiles();

    const QJsonObject first = StartProgram();
    ASSERT_FALSE(first.isEmpty()) << "the program did not reach its window";
    EXPECT_EQ(first.value(QStringLiteral("version")).toString(), kOld);
    EXPECT_EQ(first.value(QStringLiteral("hint")).toString(), kHint) << LogText().toStdString();
    // The version was asked for; no program file and no side file was fetched.
    EXPECT_EQ(Requests(ProgramFileName(), QStringLiteral("1")), 1);
    EXPECT_EQ(Requests(ProgramFileName(), QStringLiteral("0")), 0);
    EXPECT_EQ(Requests(QStringLiteral("Kovamind.db"), QStringLiteral("0")), 0);
    EXPECT_EQ(ProgramFolderFiles(), installed);
    // The user's own files: the supplied database copied, the settings beside it.
    QFile copy(userFolder_ + QStringLiteral("/Kovamind.db"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("SQLite format 3\0supplied", 24));
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(TIniFile(userFolder_ + QStringLiteral("/Kovamind.ini"))
                  .Read(QStringLiteral("Setting"), QStringLiteral("AdministratorUpdateVersion")),
              kNew);

    // The next start says nothing more about the same version, and still fetches nothing.
    const QJsonObject second = StartProgram();
    ASSERT_FALSE(second.isEmpty()) << "the second start did not reach its window";
    EXPECT_EQ(second.value(QStringLiteral("hint")).toString(), QString());
    EXPECT_EQ(Requests(ProgramFileName(), QStringLiteral("1")), 2);
    EXPECT_EQ(Requests(ProgramFileName(), QStringLiteral("0")), 0);
    EXPECT_EQ(ProgramFolderFiles(), installed);
}

// The hint's memory, in-process: once per offered version; a later version is hinted again.
TEST(AdministratorUpdateHint, OncePerVersion)
{
    QTemporaryDir folder;
    SetProgramFolder(folder.path());
    EXPECT_EQ(AdministratorUpdateHint(kNew), kHint);
    EXPECT_EQ(AdministratorUpdateHint(kNew), QString());
    EXPECT_EQ(AdministratorUpdateHint(QStringLiteral("1.0.0.3")),
              QStringLiteral("已有新版本 1.0.0.3，請洽系統管理員安裝更新"));
    EXPECT_EQ(AdministratorUpdateHint(QString()), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("AdministratorUpdateVersion")),
              QStringLiteral("1.0.0.3"));
    SetProgramFolder(QString());
}
