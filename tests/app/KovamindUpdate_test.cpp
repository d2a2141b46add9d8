/*
 * Tests the update client in three layers. The patch requests are checked for exact bytes, URL and
 * answer parsing against capture and loopback servers. Pure helpers are tested for version
 * comparison, hand-off arguments, PE bitness and the self-update sequence, the last driven through
 * injected TSelfUpdateHooks. PatchServiceTest runs downloads against the sandbox's patch service.
 * Each server test points PatchServiceBaseURL at its server through SetDefaultsForTests or the
 * client's defaults file, and HTTPS servers need their CA set with SetHttpCAFile. Results are read
 * from the program folder, the sandbox's PatchRequests table and the day's log text.
 */
#include "app/KovamindUpdate.h"
#include "app/StartArguments.h"
#include "core/Crypto.h"
#include "core/Defaults.h"
#include "core/FileVersion.h"
#include "core/IniFile.h"
#include "core/LocalDatabase.h"
#include "core/LocalStatements.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "sandbox/PatchService.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// A missing or unreadable file reads as empty, so a comparison with non-empty content also catches
// absence.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE here returns only from this helper, so a failed open is reported but the calling
// test goes on.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Reads the file LogFilePath names for the current date; checks use contains, so lines written by
// earlier tests that day are read too.
QString LogText()
{
    return QString::fromUtf8(
        ReadAll(LogFilePath(QStringLiteral("Kovamind"), QStringLiteral("D"), QDateTime::currentDateTime())));
}

// A version later than the one this source builds.
const QString kNewer = QStringLiteral("99.0.0.0");

} // namespace

TEST(PatchRequest, BodiesAreByteExact)
{
    EXPECT_EQ(
        PatchRequestBody(QStringLiteral("Kovamind"), QStringLiteral("1.0.0.1"), QStringLiteral("1")),
        QByteArray(
            R"({ "PatchFileName":"Kovamind", "WhichFile":"", "LocalVersion":"1.0.0.1", "OnlyGetVersion":"1" } )"));
    EXPECT_EQ(
        PatchRequestBody(QStringLiteral("Kovamind.db"), QStringLiteral("0.0.0.0"), QStringLiteral("0")),
        QByteArray(
            R"({ "PatchFileName":"Kovamind.db", "WhichFile":"", "LocalVersion":"0.0.0.0", "OnlyGetVersion":"0" } )"));
    EXPECT_EQ(
        DownloadRequestBody(QStringLiteral("UploadBridge(X64).exe")),
        QByteArray(
            R"({ "PatchFileName":"UploadBridge(X64).exe", "WhichFile":"", "LocalVersion":"0.0.0.0", "OnlyGetVersion":"0" } )"));
    // The service URL is the base plus a fixed path ending in GetFileVersion/; the next test shows
    // the file name appended per request.
    SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), QStringLiteral("https://patch.test/")}});
    EXPECT_EQ(GetPatchServiceURL(), QStringLiteral("https://patch.test/PatchFileService/PatchFileService.dll/"
                                                   "datasnap/rest/TServerMethods1/GetFileVersion/"));
}

TEST(PatchRequest, VersionCheckOnTheWire)
{
    // Answers every request with this body and keeps the raw head and body it received.
    testsupport::RawCaptureServer server(
        R"({"result":[{"PatchVersion":"99.0.0.0","FilePathName":"Patch\\Kovamind"}]})");
    SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), server.Url(QString())}});
    QString version;
    EXPECT_TRUE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_EQ(version, kNewer);
    const std::string head = server.Head();
    // An rfind at position 0 is a starts-with check: a POST to the service path with Kovamind
    // appended.
    EXPECT_EQ(head.rfind("POST "
                         "/PatchFileService/PatchFileService.dll/datasnap/rest/TServerMethods1/"
                         "GetFileVersion/Kovamind HTTP/1.1\r\n",
                         0),
              0u)
        << head;
    EXPECT_NE(head.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(head.find("Accept: application/json\r\n"), std::string::npos);
    EXPECT_EQ(QByteArray::fromStdString(server.Body()),
              PatchRequestBody(QStringLiteral("Kovamind"), BuiltVersionText(), QStringLiteral("1")));
}

TEST(PatchRequest, MalformedAnswersMeanNoUpdate)
{
    // The answers are: not JSON, a top-level array, a result that is not an array, no result, an
    // empty result, an item that is not an object, and a three-part version. Each means no update.
    for (const char *answer : {"not json", "[]", R"({"result":{}})", R"({"nothing":1})", R"({"result":[]})",
                               R"({"result":["text"]})", R"({"result":[{"PatchVersion":"99.0.1"}]})"}) {
        testsupport::RawCaptureServer server(answer);
        SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), server.Url(QString())}});
        QString version = QStringLiteral("stale");
        EXPECT_FALSE(CheckNeedToUpdateKovamind(version, QStringLiteral("1"))) << answer;
        // The version may be cleared or left at the three-part text, but the stale value must not
        // survive.
        EXPECT_TRUE(version.isEmpty() || version == QStringLiteral("99.0.1")) << answer;
        server.Head();
    }
    // Port 1 on loopback refuses the connection, which gives no update and an empty version.
    SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), QStringLiteral("http://127.0.0.1:1")}});
    QString version;
    EXPECT_FALSE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_TRUE(version.isEmpty());
}

TEST(PatchRequest, RedirectsAreNotFollowed)
{
    // A program file comes from the patch service's own address or not at all.
    testsupport::LoopbackServer server;
    // The service path answers with a 307 to /elsewhere, which serves a well-formed answer; the
    // client must stop at the redirect.
    server.Route("POST", ".*/GetFileVersion/.*", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/elsewhere", 307);
    });
    server.Route("POST", "/elsewhere", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"result":[{"PatchVersion":"9.9.9.9","FilePathName":"","Data":""}]})",
                        "application/json");
    });
    server.Start();
    SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), server.Url(QString())}});
    const TPatchAnswer answer = RequestPatchService(QStringLiteral("Kovamind.db"), QByteArray("{}"));
    EXPECT_FALSE(answer.ok);
    // The redirect comes back as a failed answer with its status and reason text, and the server's
    // log shows /elsewhere was never requested.
    EXPECT_EQ(answer.status, 307);
    EXPECT_EQ(answer.statusText, QStringLiteral("Temporary Redirect"));
    for (const auto &seen : server.Requests())
        EXPECT_NE(seen.path, "/elsewhere");
    // Cleared so later tests do not reach this server after it is gone.
    SetDefaultsForTests({});
}

TEST(Versions, NewerIsNumericAndNeedsFourParts)
{
    const struct {
        const char *remote;
        const char *local;
        bool newer;
    } cases[] = {
        {"1.0.0.10", "1.0.0.9", true}, {"1.0.1", "1.0.0.1", false},   {"1.0.0.1", "1.0.0.1", false},
        {"2.0.0.0", "1.9.9.9", true},  {"1.0.0.0", "1.0.0.1", false}, {"1.0.0.2", "", false},
        {"1.0.x.1", "1.0.0.0", true},  {"1.0.x.1", "1.0.0.1", false}, {"1.0.0.0.1", "1.0.0.0", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.remote), QString::fromLatin1(c.local)), c.newer)
            << c.remote << " vs " << c.local;
}

TEST(CallKovamind, ArgumentsDropAndRestoreTheMarker)
{
    // SelfUpdate sits in the middle; flag 1 moves it to the front, flag 0 drops it, and the other
    // arguments keep their order and blanks.
    const QStringList current = {QStringLiteral("A"), QStringLiteral("SelfUpdate"), QStringLiteral("B C")};
    EXPECT_EQ(CallKovamindArguments(current, 1),
              QStringList({QStringLiteral("SelfUpdate"), QStringLiteral("A"), QStringLiteral("B C")}));
    EXPECT_EQ(CallKovamindArguments(current, 0), QStringList({QStringLiteral("A"), QStringLiteral("B C")}));
    // Each argument is quoted and followed by one blank, trailing blank included.
    EXPECT_EQ(QuotedArgumentText(CallKovamindArguments(current, 1)),
              QStringLiteral("\"SelfUpdate\" \"A\" \"B C\" "));
    // Another spelling of the marker is an ordinary argument and is passed on.
    EXPECT_EQ(CallKovamindArguments({QStringLiteral("selfupdate")}, 0),
              QStringList({QStringLiteral("selfupdate")}));

    // ProgramFolderScope gives the two calls below an empty program folder.
    testsupport::ProgramFolderScope folder;
    EXPECT_FALSE(CallKovamind(1, current)); // no Kovamind_New: nothing starts
    EXPECT_FALSE(CallKovamind(0, current));
}

TEST(ExecutableBitness, ReadsTheMachineOfPEHeaders)
{
    QTemporaryDir dir;
    // Builds ntOffset + ntSize zero bytes with magic at 0 and ntOffset at byte 60, the PE format's
    // offset field. When there is room, it writes the PE signature at ntOffset and the machine
    // value right after.
    auto pe = [](quint16 machine, quint32 ntOffset = 0x80, int ntSize = 248, QByteArray magic = "MZ") {
        QByteArray data(int(ntOffset) + ntSize, '\0');
        data.replace(0, 2, magic);
        qToLittleEndian<quint32>(ntOffset, data.data() + 60);
        if (ntOffset != 0 && ntSize >= 6) {
            data.replace(int(ntOffset), 4, QByteArray("PE\0\0", 4));
            qToLittleEndian<quint16>(machine, data.data() + ntOffset + 4);
        }
        return data;
    };
    // Expected: 32 for 0x014C and 64 for 0x8664 in .exe, .dll and .bpl files and a name with no
    // suffix. Every other row gives -1: another machine value, a wrong magic, a zero offset, an NT
    // part of 100 bytes, a file cut before the NT offset, plain text, a .txt name and a bare MZ.
    const struct {
        const char *name;
        QByteArray content;
        int expected;
    } cases[] = {{"bridge32.exe", pe(0x014C), 32},
                 {"bridge64.dll", pe(0x8664), 64},
                 {"package.bpl", pe(0x8664), 64},
                 {"lower.exe", pe(0x014C), 32},
                 {"UploadBridge(X64)", pe(0x8664), 64},
                 {"arm.exe", pe(0xAA64), -1},
                 {"nomz.exe", pe(0x014C, 0x80, 248, "ZM"), -1},
                 {"zerooffset.exe", pe(0x014C, 0), -1},
                 {"shortnt.exe", pe(0x014C, 0x80, 100), -1},
                 {"beyond.exe", pe(0x014C, 0x80, 248).left(100) + QByteArray(0, '\0'), -1},
                 {"notes.dll", "just some text, no header at all", -1},
                 {"program.txt", pe(0x014C), -1},
                 {"tiny.exe", "MZ", -1}};
    for (const auto &c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        WriteAll(path, c.content);
        EXPECT_EQ(GetExecutableBitness(path), c.expected) << c.name;
    }
    // A missing file gives -1, the same as an unreadable header.
    EXPECT_EQ(GetExecutableBitness(dir.path() + QStringLiteral("/missing.exe")), -1);
}

TEST(SelfUpdateSteps, WaitsStopsOrKeepsTheOldVersion)
{
    // Each row describes one run of SelfUpdate: when the old instance stops, whether terminating
    // works and ends it, its process id, and whether the replace works. It then gives the expected
    // result, the message and the count of 200 ms polls.
    struct TCase {
        const char *what;
        int endsAfterPolls; // -1: never ends by itself
        bool killWorks;
        bool endsWhenKilled;
        qint64 pid;
        bool replaceWorks;
        bool result;
        const char *message;
        int polls;
    };
    // Thirty polls of 200 ms make the six seconds waited before terminating. A pid of 0, or an
    // instance still there after terminate, keeps the old version. A failed terminate shows its
    // error text.
    const TCase cases[] = {
        {"already gone", 0, true, true, 42, true, true, "", 0},
        {"ends while waiting", 3, true, true, 42, true, true, "", 3},
        {"stopped after six seconds", -1, true, true, 42, true, true, "", 30},
        {"cannot be stopped", -1, false, false, 42, true, false, "無法更新程式：Operation not permitted", 30},
        {"stopped but still there", -1, true, false, 42, true, false, "無法做版本更新，保持舊版本執行", 30},
        {"no process id", -1, true, true, 0, true, false, "無法做版本更新，保持舊版本執行", 30},
        {"copy fails", 0, true, true, 42, false, false, "無法做版本更新，保持舊版本執行", 0},
    };
    for (const TCase &c : cases) {
        int polls = 0;
        bool killed = false;
        bool replaced = false;
        QString message;
        TSelfUpdateHooks hooks;
        // Before a terminate the instance runs until endsAfterPolls polls have passed, or for good
        // when it is -1; afterwards it runs on only if endsWhenKilled is false.
        hooks.oldInstanceRunning = [&] {
            if (killed)
                return !c.endsWhenKilled;
            return c.endsAfterPolls < 0 || polls < c.endsAfterPolls;
        };
        hooks.oldInstanceProcessId = [&] { return c.pid; };
        hooks.terminate = [&](qint64 pid, QString *error) {
            EXPECT_EQ(pid, c.pid);
            if (!c.killWorks) {
                *error = QStringLiteral("Operation not permitted");
                return false;
            }
            killed = true;
            return true;
        };
        // Only waits before a terminate are counted, and each must be 200 ms; waits after it are
        // left free.
        hooks.sleepMs = [&](int ms) {
            if (!killed) {
                EXPECT_EQ(ms, 200);
                ++polls;
            }
        };
        hooks.showMessage = [&](const QString &text) { message = text; };
        hooks.replaceProgramFile = [&](QString *error) {
            replaced = c.replaceWorks;
            if (!c.replaceWorks)
                *error = QStringLiteral("disk full");
            return c.replaceWorks;
        };
        // Because replaced must equal the result, the replace hook may not be called when the old
        // instance stays.
        EXPECT_EQ(SelfUpdate(hooks), c.result) << c.what;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(polls, c.polls) << c.what;
        EXPECT_EQ(replaced, c.result) << c.what;
    }
}

TEST(SelfUpdateSteps, ReplaceKeepsTheOldFileWhenTheNewOneIsMissing)
{
    QTemporaryDir dir;
    const QString program = ProgramFileIn(dir.path(), ProgramFileName());
    WriteAll(program, "old program");
    QString error;
    // Without a new copy the replace fails and the old program file is left as it was.
    EXPECT_FALSE(ReplaceProgramFile(dir.path(), &error));
    EXPECT_EQ(ReadAll(program), QByteArray("old program"));

    WriteAll(ProgramFileIn(dir.path(), NewProgramFileName()), "new program");
    // The old file is made read-only; the replace still succeeds, keeps the new copy and leaves
    // only the two files.
    QFile::setPermissions(program, QFileDevice::ReadOwner); // read-only, as an installer may leave it
    EXPECT_TRUE(ReplaceProgramFile(dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(program), QByteArray("new program"));
    EXPECT_EQ(ReadAll(ProgramFileIn(dir.path(), NewProgramFileName())), QByteArray("new program"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

// ---- Against the sandbox's patch service -------------------------------------------------------

class PatchServiceTest : public ::testing::Test {
protected:
    // Client files go into the program folder before ReloadDefaults, so the defaults read include
    // what the sandbox wrote, its signing key among them; the sandbox's CA lets HTTPS to it
    // verify.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(box_.Start({dir_.path() + QStringLiteral("/sandbox"), 0, 0}, &error))
            << error.toStdString();
        ASSERT_TRUE(box_.WriteClientFiles(folder_.path()));
        ReloadDefaults();
        SetHttpCAFile(box_.CaFile());
    }
    void TearDown() override
    {
        // Reset so later tests start without this sandbox's CA or defaults.
        SetHttpCAFile(QString());
        SetDefaultsForTests({});
    }
    // Places a file in the sandbox's patch folder; announced, when given, goes into a .version
    // file beside it as the version offered.
    void Serve(const QString &name, const QByteArray &data, const QString &announced = QString())
    {
        const QString path = sandbox::PatchFilesFolder(box_.Context().dataFolder) + QLatin1Char('/') + name;
        WriteAll(path, data);
        if (!announced.isEmpty())
            WriteAll(path + QStringLiteral(".version"), announced.toLatin1());
    }
    // The running test program stamped with another version: a real executable of this machine.
    QByteArray StampedProgram(const QString &version)
    {
        // A copy of the running test binary, so the stamped file is a real executable of this
        // machine.
        const QString copy = dir_.path() + QStringLiteral("/stamped");
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(ProgramFilePath(), copy));
        EXPECT_TRUE(WriteFileVersionText(copy, version));
        return ReadAll(copy);
    }
    int Requests(const QString &fileName)
    {
        QSqlQuery query(box_.Context().store->Db());
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM PatchRequests WHERE FileName = :name"));
        query.bindValue(QStringLiteral(":name"), fileName);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
    void SetClientDefault(const QString &key, const QString &value)
    {
        // Written to the client's defaults file and reloaded at once, so the next call uses the
        // new value.
        TIniFile(folder_.path() + QStringLiteral("/Kovamind.defaults.ini"))
            .Write(QStringLiteral("Defaults"), key, value);
        ReloadDefaults();
    }
    QString InProgram(const QString &name) const { return folder_.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir_;
    testsupport::ProgramFolderScope folder_;
    sandbox::TSandbox box_;
};

TEST_F(PatchServiceTest, MissingSideFilesAreFetchedIntoTheProgramFolder)
{
    Serve(QStringLiteral("Kovamind.db"), "SQLite format 3\0 demo", QString());
    // Started from another working folder that holds a file of the same name: that file is the
    // user's, not ours, and stays as it is.
    QTemporaryDir elsewhere;
    WriteAll(elsewhere.path() + QStringLiteral("/Kovamind.db"), "someone else's data");
    const QString previous = QDir::currentPath();
    // Switching to the folder with the same-named file shows the fetch writes into the program
    // folder only.
    QDir::setCurrent(elsewhere.path());
    EXPECT_TRUE(CheckDownloadFile());
    // Restored right after the call, so the rest of the test sees the usual working folder.
    QDir::setCurrent(previous);
    EXPECT_EQ(ReadAll(InProgram(QStringLiteral("Kovamind.db"))), QByteArray("SQLite format 3\0 demo"));
    EXPECT_EQ(ReadAll(elsewhere.path() + QStringLiteral("/Kovamind.db")), QByteArray("someone else's data"));
    // One request for the side file; the second call below finds it present and asks nothing.
    EXPECT_EQ(Requests(QStringLiteral("Kovamind.db")), 1);

    // Present: not asked for again.
    EXPECT_TRUE(CheckDownloadFile());
    EXPECT_EQ(Requests(QStringLiteral("Kovamind.db")), 1);
}

TEST_F(PatchServiceTest, AStartWithoutTheDatabaseFetchesTheSeededOneOfThisSandbox)
{
    const QString path = InProgram(QStringLiteral("Kovamind.db"));
    TLocalDatabase before(path);
    QString message;
    // Without the file the connection check fails, so it is the fetch below that creates the
    // database.
    EXPECT_FALSE(before.CheckDBConnection(message));

    EXPECT_TRUE(CheckDownloadFile());
    TLocalDatabase db(path);
    ASSERT_TRUE(db.CheckDBConnection(message)) << message.toStdString();
    QStringList names;
    for (const TBillDataRow &row : SelectBillData(db))
        names.append(row.BillName);
    // The sandbox's seeded bill kinds in stored order; the first one's URLs point at this
    // sandbox's HTTPS address.
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("訂單"), QString::fromUtf8("採購單"), QString::fromUtf8("請購單"),
                                  QString::fromUtf8("委外採購單")}));
    const auto order = SelectBillTypeJoin(db, QString::fromUtf8("訂單"));
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->EngineURL, box_.Context().HttpsUrl(QStringLiteral("/engine/kovamind/v1/recognize")));
    EXPECT_EQ(order->ProductURL, box_.Context().HttpsUrl(QStringLiteral("/oap/api")));
    // The keys read back with the key word the client is configured with.
    EXPECT_EQ(DecryptValue(QString(), order->EngineAppKey), QLatin1String(sandbox::kKovamindEngineKey));
    EXPECT_EQ(DecryptValue(QString(), order->ProductAppKey), QLatin1String(sandbox::kOAPAppKey));
}

TEST_F(PatchServiceTest, UnsignedOrPlainHttpFilesAreNeverWritten)
{
    Serve(QStringLiteral("Kovamind.db"), "database");
    // A key the service did not sign with.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> other(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                              EVP_PKEY_free);
    // A freshly made ED25519 public key, DER-encoded and then Base64-encoded, that the service did
    // not sign with.
    unsigned char *der = nullptr;
    const int size = i2d_PUBKEY(other.get(), &der);
    const QString otherKey = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), size).toBase64());
    OPENSSL_free(der);
    const QString realKey = DefaultSetting(QStringLiteral("PatchSigningPublicKey"));
    ASSERT_FALSE(realKey.isEmpty());

    // With the wrong key the signature check fails and nothing is written.
    SetClientDefault(QStringLiteral("PatchSigningPublicKey"), otherKey);
    EXPECT_FALSE(DirectDownloadFile(QStringLiteral("Kovamind.db")));
    EXPECT_FALSE(QFileInfo::exists(InProgram(QStringLiteral("Kovamind.db"))));

    // The real key is restored first, so the plain-HTTP attempt fails for its scheme alone.
    SetClientDefault(QStringLiteral("PatchSigningPublicKey"), realKey);
    SetClientDefault(QStringLiteral("PatchServiceBaseURL"), box_.Context().HttpUrl());
    EXPECT_FALSE(DirectDownloadFile(QStringLiteral("Kovamind.db")));
    EXPECT_FALSE(QFileInfo::exists(InProgram(QStringLiteral("Kovamind.db"))));

    SetClientDefault(QStringLiteral("PatchServiceBaseURL"), box_.Context().HttpsUrl());
    EXPECT_TRUE(DirectDownloadFile(QStringLiteral("Kovamind.db")));
    // A file the service does not have is refused and leaves nothing behind.
    EXPECT_FALSE(DirectDownloadFile(QStringLiteral("NoSuchFile.db")));
    EXPECT_FALSE(QFileInfo::exists(InProgram(QStringLiteral("NoSuchFile.db"))));
}

TEST_F(PatchServiceTest, NewerProgramIsWrittenCheckedAndBackedUp)
{
    Serve(ProgramFileName(), StampedProgram(kNewer));
    QString version;
    // Asking only, with OnlyGetVersion 1, reports the version without writing any file.
    EXPECT_TRUE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_EQ(version, kNewer);
    EXPECT_FALSE(QFileInfo::exists(InProgram(NewProgramFileName()))); // only asked

    // The download writes the new copy with its stamp and execute bit, and backs up the running
    // program byte for byte as the old copy.
    EXPECT_TRUE(DownloadUpdateKovamind());
    EXPECT_EQ(GetFileVersionText(InProgram(NewProgramFileName())), kNewer);
    EXPECT_TRUE(QFileInfo(InProgram(NewProgramFileName())).isExecutable());
    EXPECT_EQ(ReadAll(InProgram(OldProgramFileName())), ReadAll(ProgramFilePath()));
}

TEST_F(PatchServiceTest, CorruptWrongOrOldProgramFilesAreRefused)
{
    const struct {
        const char *what;
        QByteArray data;
        QString announced;
    } cases[] = {{"corrupt", "this is not a program", kNewer},
                 {"embedded version differs", StampedProgram(QStringLiteral("99.0.0.1")), kNewer},
                 {"not newer", StampedProgram(BuiltVersionText()), QString()}};
    for (const auto &c : cases) {
        Serve(ProgramFileName(), c.data, c.announced.isEmpty() ? BuiltVersionText() : c.announced);
        EXPECT_FALSE(DownloadUpdateKovamind()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(InProgram(NewProgramFileName()))) << c.what;
        // A refused download leaves neither the new copy nor the backup.
        EXPECT_FALSE(QFileInfo::exists(InProgram(OldProgramFileName()))) << c.what;
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("新版程式未採用")));
}

TEST(PatchDownload, AnnouncedVersionWithoutDataIsNoUpdate)
{
    testsupport::ProgramFolderScope folder;
    testsupport::LoopbackServer server(true);
    server.Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"result":[{"PatchVersion":"99.0.0.0","FilePathName":"","Data":""}]})",
                        "application/json");
    });
    server.Start();
    // This server's CA is trusted only for this test and reset at its end.
    SetHttpCAFile(testsupport::LoopbackServer::CaFile());
    SetDefaultsForTests({{QStringLiteral("PatchServiceBaseURL"), server.Url(QString())}});
    QString version;
    EXPECT_TRUE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_FALSE(DownloadUpdateKovamind());
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QLatin1Char('/') + NewProgramFileName()));
    SetHttpCAFile(QString());
}

TEST_F(PatchServiceTest, DownloadPatchFileWritesTheTargetAndLogsFailures)
{
    Serve(QStringLiteral("UploadBridge(X64).exe"), "MZ bridge");
    const QString target = dir_.path() + QStringLiteral("/bridge/UploadBridge(X64).exe");
    QDir().mkpath(dir_.path() + QStringLiteral("/bridge"));
    // The target may lie outside the program folder; its folder is made beforehand.
    EXPECT_TRUE(DownloadPatchFile(QStringLiteral("UploadBridge(X64).exe"), target));
    EXPECT_EQ(ReadAll(target), QByteArray("MZ bridge"));
    EXPECT_FALSE(
        DownloadPatchFile(QStringLiteral("Missing.exe"), dir_.path() + QStringLiteral("/missing.exe")));
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/missing.exe")));

    testsupport::LoopbackServer failing(true);
    failing.Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) {
        // A 500 answer is logged with its status code and reason text.
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    failing.Start();
    SetHttpCAFile(testsupport::LoopbackServer::CaFile());
    SetClientDefault(QStringLiteral("PatchServiceBaseURL"), failing.Url(QString()));
    EXPECT_FALSE(DownloadPatchFile(QStringLiteral("x.exe"), dir_.path() + QStringLiteral("/x.exe")));
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("[486]下載檔案有問題：StatusCode--->500,StatusText--->Internal Server Error")))
        << LogText().toStdString();

    // A refused connection is logged under its own prefix and writes nothing.
    SetClientDefault(QStringLiteral("PatchServiceBaseURL"), QStringLiteral("https://127.0.0.1:1"));
    EXPECT_FALSE(DownloadPatchFile(QStringLiteral("x.exe"), dir_.path() + QStringLiteral("/x.exe")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("[492]：")));
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + QStringLiteral("/x.exe")));
}

TEST_F(PatchServiceTest, AVersionThatCouldNotBePutInPlaceIsNotFetchedAgain)
{
    Serve(ProgramFileName(), "this is not a program", kNewer);
    EXPECT_FALSE(DownloadUpdateKovamind());
    EXPECT_EQ(FailedUpdateVersion(), kNewer);

    // The next starts: the same version is no update, and its file is not downloaded again.
    QString version;
    // The remembered version is no longer an update and is not downloaded again; the log records
    // the skip.
    EXPECT_FALSE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_FALSE(DownloadUpdateKovamind());
    EXPECT_FALSE(QFileInfo::exists(InProgram(NewProgramFileName())));
    EXPECT_TRUE(LogText().contains(QStringLiteral("版本99.0.0.0先前無法更新，不再下載")));

    // A newer version is taken again.
    const QString newest = QStringLiteral("99.0.0.1");
    // A version newer than the failed one is offered, checked and downloaded as usual.
    Serve(ProgramFileName(), StampedProgram(newest), newest);
    EXPECT_TRUE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    EXPECT_TRUE(DownloadUpdateKovamind());
    EXPECT_EQ(GetFileVersionText(InProgram(NewProgramFileName())), newest);
}

TEST_F(PatchServiceTest, AProgramFileThatCannotBeReplacedIsNotFetchedAgainAtTheNextStart)
{
    Serve(ProgramFileName(), StampedProgram(kNewer), kNewer);
    ASSERT_TRUE(DownloadUpdateKovamind());
    // The hand-off cannot put the new file in place: a folder holds the program file's name.
    ASSERT_TRUE(QDir().mkpath(InProgram(ProgramFileName()) + QStringLiteral("/in-use")));
    QString message;
    // The system hooks capture the message and report the old instance gone, so SelfUpdate goes
    // straight to the replace, which fails on the folder.
    TSelfUpdateHooks hooks = SystemSelfUpdateHooks([&message](const QString &text) { message = text; });
    hooks.oldInstanceRunning = [] { return false; };
    EXPECT_FALSE(SelfUpdate(hooks));
    EXPECT_EQ(message, QStringLiteral("無法做版本更新，保持舊版本執行"));
    // A failed replace marks kNewer as failed, just as a refused download does.
    EXPECT_EQ(FailedUpdateVersion(), kNewer);

    // The old program's next start finds no update to take: nothing is downloaded or handed off.
    const int asked = Requests(ProgramFileName());
    QString version;
    EXPECT_FALSE(CheckNeedToUpdateKovamind(version, QStringLiteral("1")));
    // The next check still asks the service once, but finds only the failed version and reports no
    // update.
    EXPECT_EQ(Requests(ProgramFileName()), asked + 1);
    EXPECT_TRUE(LogText().contains(QStringLiteral("版本99.0.0.0先前無法更新，不再下載")));
}

TEST_F(PatchServiceTest, WithoutASigningKeyEveryUpdateSaysSoInTheLog)
{
    const QString line =
        QStringLiteral("未設定修補檔驗章金鑰（PatchSigningPublicKey），檔案未驗證簽章即採用");
    // The sandbox wrote its key beside the client, so the signed path is the one walked.
    ASSERT_FALSE(DefaultSetting(QStringLiteral("PatchSigningPublicKey")).isEmpty());
    // A signed download with a key configured writes no warning line.
    Serve(QStringLiteral("Kovamind.db"), "database");
    ASSERT_TRUE(DirectDownloadFile(QStringLiteral("Kovamind.db")));
    EXPECT_FALSE(LogText().contains(line));

    // With an empty key, each of the two downloads below logs the warning once, hence the count of
    // 2.
    SetClientDefault(QStringLiteral("PatchSigningPublicKey"), QString());
    ASSERT_TRUE(DirectDownloadFile(QStringLiteral("Kovamind.db")));
    const QString target = dir_.path() + QStringLiteral("/bridge.exe");
    Serve(QStringLiteral("bridge.exe"), "MZ bridge");
    ASSERT_TRUE(DownloadPatchFile(QStringLiteral("bridge.exe"), target));
    EXPECT_EQ(LogText().count(line), 2) << LogText().toStdString();
}

TEST_F(PatchServiceTest, FetchedSideFilesAreReadableByTheUserOnly)
{
    const testsupport::UmaskScope mask(022); // a usual mask leaves new files readable by all
    Serve(QStringLiteral("Kovamind.db"), "database");
    ASSERT_TRUE(CheckDownloadFile());
    // The fetched file is 0600 despite the 022 mask.
    EXPECT_EQ(testsupport::FileMode(InProgram(QStringLiteral("Kovamind.db"))), 0600);

    // Fetched over a file that others could read: the fetched one is the user's alone.
    const QString target = dir_.path() + QStringLiteral("/Kovamind.db");
    WriteAll(target, "older");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(testsupport::FileMode(target), 0644);
    // Fetching over an existing 0644 file replaces both content and mode, leaving 0600.
    ASSERT_TRUE(DownloadPatchFile(QStringLiteral("Kovamind.db"), target));
    EXPECT_EQ(ReadAll(target), QByteArray("database"));
    EXPECT_EQ(testsupport::FileMode(target), 0600);
}
