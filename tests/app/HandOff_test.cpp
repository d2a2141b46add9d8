// The update hand-off with real processes: copies of the built program in a temporary program
// folder, the sandbox's patch service serving a newer copy.
#include "app/StartArguments.h"
#include "core/FileVersion.h"
#include "core/IniFile.h"
#include "platform/SingleInstance.h"
#include "sandbox/PatchService.h"
#include "sandbox/Sandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Stamped on the copy each test starts from; kNew goes on the copy the patch service serves, and
// the start report must name whichever one ends up running.
const QString kOld = QStringLiteral("1.0.0.1");
const QString kNew = QStringLiteral("1.0.0.2");

// Each test gets its own temporary folder: the sandbox's data in one subfolder, and in the program
// folder the client files and the built program stamped kOld. A fresh instance scope is set here
// and in every child's environment, so lock checks here and in the children name the same
// instance.
class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(box_.Start({dir_.path() + QStringLiteral("/sandbox"), 0, 0}, &error))
            << error.toStdString();
        program_ = dir_.path() + QStringLiteral("/program");
        ASSERT_TRUE(QDir().mkpath(program_));
        ASSERT_TRUE(box_.WriteClientFiles(program_));
        ASSERT_TRUE(CopyStamped(QStringLiteral(KOVAMIND_PROGRAM_FILE), InProgram(ProgramFileName()), kOld));
        // The side file is served too, so a first start fetches it.
        QFile db(PatchFile(QStringLiteral("Kovamind.db")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        // Only the header text is written; the tests check that the file is fetched and placed,
        // not what it holds.
        db.write("SQLite format 3");
        scope_ = QUuid::createUuid().toString(QUuid::Id128);
        qputenv("KOVAMIND_INSTANCE_SCOPE", scope_.toLatin1());
    }
    void TearDown() override
    {
        // A killed instance leaves its lock and socket files behind.
        QFile::remove(InstanceLockFilePath());
        QLocalServer::removeServer(InstanceSocketPath());
        qunsetenv("KOVAMIND_INSTANCE_SCOPE");
    }

    // Removes the target first, since QFile::copy does not overwrite an existing file. It then
    // stamps the version and adds the owner's execute and write bits, so the copy can run and be
    // replaced later.
    static bool CopyStamped(const QString &from, const QString &to, const QString &version)
    {
        QFile::remove(to);
        return QFile::copy(from, to) && WriteFileVersionText(to, version) &&
               QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner |
                                             QFileDevice::WriteOwner);
    }
    QString InProgram(const QString &name) const { return program_ + QLatin1Char('/') + name; }
    QString PatchFile(const QString &name) const
    {
        return sandbox::PatchFilesFolder(dir_.path() + QStringLiteral("/sandbox")) + QLatin1Char('/') + name;
    }
    QString ReportPath() const { return dir_.path() + QStringLiteral("/started.json"); }
    // Children use the offscreen platform, so no display is needed, and they share this test's
    // scope; only with report set do they learn where to write the start report.
    QProcessEnvironment Environment(bool report) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVAMIND_INSTANCE_SCOPE"), scope_);
        if (report)
            env.insert(QStringLiteral("KOVAMIND_TEST_START_REPORT"), ReportPath());
        return env;
    }
    // Waits for the program that reaches the normal start to report itself.
    QJsonObject WaitForStartReport()
    {
        // Polls every 50 ms for up to a minute; a timeout yields an empty object, which each
        // caller asserts against.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QFile file(ReportPath());
            if (file.open(QIODevice::ReadOnly))
                return QJsonDocument::fromJson(file.readAll()).object();
            QThread::msleep(50);
        }
        return {};
    }
    // Counts the sandbox's logged requests for one file name; a failed query gives -1, so it
    // differs from zero requests.
    int Requests(const QString &fileName)
    {
        QSqlQuery query(box_.Context().store->Db());
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM PatchRequests WHERE FileName = :name"));
        query.bindValue(QStringLiteral(":name"), fileName);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
    // Starts the older regular program as the ERP would and waits for the first process to end.
    void StartOldProgram(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(Environment(true));
        process.setWorkingDirectory(dir_.path()); // not the program folder
        process.start(InProgram(ProgramFileName()), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Only the first process is awaited; the restarted program is seen through its report, not
        // through this QProcess.
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QTemporaryDir dir_;
    sandbox::TSandbox box_;
    QString program_;
    QString scope_;
};

} // namespace

TEST_F(HandOffTest, OlderProgramInstallsAndStartsTheNewerOne)
{
    // Without the side file the steps run one after the other; with it (and a stored account) the
    // version is asked while the window is built, and the window is dropped unseen for the update.
    for (const bool sideFileThere : {false, true}) {
        SCOPED_TRACE(sideFileThere ? "side file in place, stored account" : "side file fetched first");
        // Each round starts with no report and none of the four files, so the second round sees
        // nothing the first one left.
        QFile::remove(ReportPath());
        for (const QString &name :
             {ProgramFileName(), OldProgramFileName(), NewProgramFileName(), QStringLiteral("Kovamind.db")})
            QFile::remove(InProgram(name));
        ASSERT_TRUE(CopyStamped(QStringLiteral(KOVAMIND_PROGRAM_FILE), InProgram(ProgramFileName()), kOld));
        if (sideFileThere) {
            ASSERT_TRUE(QFile::copy(PatchFile(QStringLiteral("Kovamind.db")),
                                    InProgram(QStringLiteral("Kovamind.db"))));
            ASSERT_TRUE(TIniFile(InProgram(QStringLiteral("Kovamind.ini")))
                            .Write(QStringLiteral("Setting"), QStringLiteral("E-Mail"),
                                   QStringLiteral("demo@kovamind.tw")));
        }
        // The patch service now offers the program stamped kNew, which the old copy must fetch and
        // hand off to.
        ASSERT_TRUE(CopyStamped(QStringLiteral(KOVAMIND_PROGRAM_FILE), PatchFile(ProgramFileName()), kNew));
        // Outer and inner blanks: the report must give them back unchanged, so every restart in
        // the chain passes arguments through exactly.
        const QStringList arguments = {QStringLiteral("U001"), QStringLiteral(" C01 "),
                                       QStringLiteral("token with blanks")};
        // Counted before the start, so the check below measures only this round: one fetch when
        // the side file was missing, none when it was in place.
        const int dbRequests = Requests(QStringLiteral("Kovamind.db"));
        StartOldProgram(arguments);

        const QJsonObject report = WaitForStartReport();
        ASSERT_FALSE(report.isEmpty()) << "the restarted program did not report";
        EXPECT_EQ(report.value(QStringLiteral("version")).toString(), kNew);
        EXPECT_EQ(QFileInfo(report.value(QStringLiteral("program")).toString()).fileName(),
                  ProgramFileName());
        EXPECT_EQ(report.value(QStringLiteral("arguments")).toArray().toVariantList(),
                  QVariant(arguments).toList());

        // After the hand-off the regular file holds kNew, the old copy is kept with kOld and the
        // downloaded copy stays under the new name.
        EXPECT_EQ(GetFileVersionText(InProgram(ProgramFileName())), kNew);
        EXPECT_EQ(GetFileVersionText(InProgram(OldProgramFileName())), kOld);
        EXPECT_EQ(GetFileVersionText(InProgram(NewProgramFileName())), kNew);
        EXPECT_TRUE(QFileInfo::exists(InProgram(QStringLiteral("Kovamind.db"))));
        EXPECT_EQ(Requests(QStringLiteral("Kovamind.db")), dbRequests + (sideFileThere ? 0 : 1));
        // The process ran in the temporary folder, so a side file there would mean it was fetched
        // into the working folder instead of the program folder.
        EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/Kovamind.db")));
        // Every process of the chain has ended and released the program's lock.
        QDeadlineTimer deadline(10000);
        while (IsInstanceRunning() && !deadline.hasExpired())
            QThread::msleep(50);
        EXPECT_FALSE(IsInstanceRunning());
    }
}

TEST_F(HandOffTest, RefusedDownloadsLeaveTheOldVersionRunning)
{
    const QString wrongVersion = dir_.path() + QStringLiteral("/wrong");
    ASSERT_TRUE(CopyStamped(QStringLiteral(KOVAMIND_PROGRAM_FILE), wrongVersion, QStringLiteral("1.0.0.3")));
    // The corrupt bytes begin with the ELF magic; the literal is split because \x7FELF would be
    // read as one longer hex escape.
    const struct {
        const char *what;
        QString source;
        QByteArray bytes;
    } cases[] = {{"corrupt file", QString(),
                  "\x7F"
                  "ELF but nothing else"},
                 {"wrong embedded version", wrongVersion, {}}};
    for (const auto &c : cases) {
        QFile::remove(ReportPath());
        QFile::remove(PatchFile(ProgramFileName()));
        if (c.source.isEmpty()) {
            QFile file(PatchFile(ProgramFileName()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        } else {
            ASSERT_TRUE(QFile::copy(c.source, PatchFile(ProgramFileName())));
        }
        // Both cases announce kNew, so the service offers an update that the client must refuse
        // after downloading.
        QFile version(PatchFile(ProgramFileName()) + QStringLiteral(".version"));
        ASSERT_TRUE(version.open(QIODevice::WriteOnly));
        version.write(kNew.toLatin1());
        version.close();

        StartOldProgram({QStringLiteral("U001")});
        const QJsonObject report = WaitForStartReport();
        ASSERT_FALSE(report.isEmpty()) << c.what;
        // Refusal leaves the old version running, the regular file untouched and no new copy
        // behind.
        EXPECT_EQ(report.value(QStringLiteral("version")).toString(), kOld) << c.what;
        EXPECT_EQ(GetFileVersionText(InProgram(ProgramFileName())), kOld) << c.what;
        EXPECT_FALSE(QFileInfo::exists(InProgram(NewProgramFileName()))) << c.what;
    }
}

TEST_F(HandOffTest, SecondStartEndsWithoutAskingThePatchService)
{
    // The first instance keeps running (no report variable).
    QProcess first;
    first.setProcessEnvironment(Environment(false));
    first.start(InProgram(ProgramFileName()), {QStringLiteral("U001")});
    ASSERT_TRUE(first.waitForStarted(10000));
    // It has passed the update gate once it asked for the program version.
    QDeadlineTimer deadline(60000);
    // Waits up to a minute until the sandbox has logged one request for the program file from the
    // first instance.
    while (Requests(ProgramFileName()) < 1 && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(Requests(ProgramFileName()), 1);
    ASSERT_TRUE(IsInstanceRunning());
    // Requests for both files are summed, so any fetch by the second start would raise the total.
    const int before = Requests(QStringLiteral("Kovamind.db")) + Requests(ProgramFileName());

    QProcess second;
    second.setProcessEnvironment(Environment(true));
    // This start gets the report variable; if it reached the normal start, it would write the
    // report checked below.
    second.start(InProgram(ProgramFileName()), {QStringLiteral("U002")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ReportPath())); // it never reached a window
    EXPECT_EQ(Requests(QStringLiteral("Kovamind.db")) + Requests(ProgramFileName()), before);
    // The first instance is unaffected; it is killed here, and TearDown removes the lock and
    // socket files the kill leaves.
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
}

// A start with a stored account: the window fills its assistant list from the sandbox, and the
// start-up measurement hook reports the phases in order and ends the program.
TEST_F(HandOffTest, StoredAccountStartListsAssistantsAndReportsReady)
{
    // An E-Mail in Kovamind.ini gives this start a stored account.
    ASSERT_TRUE(
        TIniFile(InProgram(QStringLiteral("Kovamind.ini")))
            .Write(QStringLiteral("Setting"), QStringLiteral("E-Mail"), QStringLiteral("demo@kovamind.tw")));
    const QString readyPath = dir_.path() + QStringLiteral("/ready.txt");
    QProcessEnvironment env = Environment(false);
    env.insert(QStringLiteral("KOVAMIND_BENCH_READY_FILE"), readyPath);
    QProcess process;
    process.setProcessEnvironment(env);
    // Started with no arguments.
    process.start(InProgram(ProgramFileName()), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end after listing its assistants";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile ready(readyPath);
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly)) << "no ready report";
    QMap<QString, qint64> values;
    // The test eq > 0 skips empty lines and lines with nothing before '='; each kept value must
    // parse as a 64-bit integer.
    for (const QByteArray &line : ready.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) {
            bool ok = false;
            values.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toLongLong(&ok));
            EXPECT_TRUE(ok) << line.toStdString();
        }
    }
    EXPECT_GT(values.value(QStringLiteral("assistants")), 0);
    EXPECT_GT(values.value(QStringLiteral("enteredEpochUs")), 0);
    EXPECT_GE(values.value(QStringLiteral("readyEpochUs")), values.value(QStringLiteral("enteredEpochUs")));
    for (const char *phase : {"gateMs", "windowMs", "loadMs"}) {
        EXPECT_TRUE(values.contains(QString::fromLatin1(phase))) << phase;
        // A default of -1 makes a missing phase fail this check as well as the contains check.
        EXPECT_GE(values.value(QString::fromLatin1(phase), -1), 0) << phase;
    }
}
