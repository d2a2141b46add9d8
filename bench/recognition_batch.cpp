// Recognising a batch of seeded documents through the bill window, N files at a time: wall time
// from the "辨識" click to the end of the run, and the process's memory before and during the run.
// Run by hand (see bench/README.md, bench/recognition-batch); nothing here asserts.
//
// The window is the real one, over a fresh copy of the seeded database whose Kovamind engine
// points at the engine measured against:
//   --engine stand-in  (default) a child process answering in the Kovamind engine's form, each
//                      answer held until --delay ms after its request came in, with the reading of
//                      a seeded document. It reads nothing, so only the client and the wait count.
//   --engine sandbox   kovamind-sandbox started with --engine-delay: its engines read every
//                      picture with Tesseract, one picture at a time, before the delay is served.
// The documents are the sandbox's two seeded batches, rendered and written under --files names
// (cycling through the ten). Each of --rounds rounds (2) reads them all; later rounds in the same
// window, as a user's second batch would.
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/ProcessValues.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "sandbox/PurchaseDocuments.h"
#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kovamind;

namespace {

struct TOptions final {
    int files = 16;
    int concurrency = 4;
    int delayMs = 2000;
    int rounds = 2;
    bool sandbox = false;
};

bool ParseOptions(int argc, char **argv, TOptions &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = [&](int &value) {
            if (i + 1 >= argc)
                return false;
            value = std::atoi(argv[++i]);
            return value >= 0;
        };
        bool ok = true;
        if (arg == "--files")
            ok = number(options.files) && options.files > 0;
        else if (arg == "--concurrency")
            ok = number(options.concurrency) && options.concurrency > 0;
        else if (arg == "--delay")
            ok = number(options.delayMs);
        else if (arg == "--rounds")
            ok = number(options.rounds) && options.rounds > 0;
        else if (arg == "--engine" && i + 1 < argc)
            options.sandbox = std::string(argv[++i]) == "sandbox";
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--files N] [--concurrency N] [--delay MS] [--rounds N] [--engine "
                         "stand-in|sandbox]\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

// Kilobytes of a "VmXXX:" line of /proc/self/status.
long StatusKB(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

pid_t gEngine = 0;

// The stand-in engine, in a child process started before any thread exists. Prints nothing; the
// port comes back through a pipe. GET /stats gives the most requests it held at once.
int StartStandInEngine(int delayMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    gEngine = fork();
    if (gEngine == 0) {
        close(fds[0]);
        const std::string answer =
            R"({"result":[)" + sandbox::PurchaseDocuments(1).front().Truth().dump() + "]}";
        std::atomic<int> held{0}, most{0};
        httplib::Server server;
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.Post("/recognize", [&](const httplib::Request &, httplib::Response &res) {
            const auto arrived = std::chrono::steady_clock::now();
            const int now = ++held;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_until(arrived + std::chrono::milliseconds(delayMs));
            --held;
            res.set_content(answer, "application/json");
        });
        server.Get("/stats", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::to_string(most.load()), "text/plain");
        });
        server.set_payload_max_length(256 * 1024 * 1024);
        int port = server.bind_to_any_port("127.0.0.1");
        if (write(fds[1], &port, sizeof port) != sizeof port)
            _exit(1);
        close(fds[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port)
        port = 0;
    close(fds[0]);
    return port;
}

// Starts kovamind-sandbox with the engines' delay; its addresses and CA go into the program folder.
bool StartSandbox(QProcess &process, const QString &data, const QString &program, int delayMs,
                  QString &httpsOrigin)
{
    process.setProgram(QStringLiteral(KOVAMIND_SANDBOX_PROGRAM));
    process.setArguments({QStringLiteral("--data"), data, QStringLiteral("--client-folder"), program,
                          QStringLiteral("--engine-delay"), QString::number(delayMs)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    QByteArray out;
    while (process.waitForReadyRead(120000)) {
        out += process.readAllStandardOutput();
        const qsizetype ready = out.indexOf("READY http=");
        if (ready >= 0 && out.indexOf('\n', ready) > 0) {
            const QByteArray line = out.mid(ready, out.indexOf('\n', ready) - ready);
            httpsOrigin = QStringLiteral("https://localhost:") +
                          QString::fromLatin1(line.mid(line.indexOf("https=") + 6)).trimmed();
            return true;
        }
    }
    return false;
}

bool SetEngineURL(const QString &database, const QString &url)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(database);
        QSqlQuery q(db);
        done =
            db.open() && q.prepare(QStringLiteral("update EngineData set URL=? where EngineName='Kovamind'"));
        q.addBindValue(url);
        done = done && q.exec();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QStringList WriteDocuments(const QString &folder, int count, qint64 &largest)
{
    QList<sandbox::TPurchaseDocument> documents =
        sandbox::PurchaseDocuments(1) + sandbox::PurchaseDocuments(2);
    QStringList paths;
    largest = 0;
    for (int i = 0; i < count; ++i) {
        const sandbox::TPurchaseDocument &doc = documents[i % documents.size()];
        QFile file(folder + QStringLiteral("/%1-").arg(i + 1, 2, 10, QLatin1Char('0')) + doc.fileName);
        const QByteArray bytes = sandbox::RenderPurchaseDocument(doc);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        largest = std::max<qint64>(largest, bytes.size());
        paths.append(file.fileName());
    }
    return paths;
}

int Run(const TOptions &options, int enginePort)
{
    QTemporaryDir program, data, pictures;
    if (!program.isValid() || !data.isValid() || !pictures.isValid()) {
        std::fprintf(stderr, "cannot make the temporary folders\n");
        return 1;
    }
    // The shipped site defaults, with the concurrency measured.
    const QString defaults = program.filePath(QStringLiteral("Kovamind.defaults.ini"));
    QFile::copy(QStringLiteral(KOVAMIND_SOURCE_DIR "/app/Kovamind.defaults.ini"), defaults);
    QFile::setPermissions(defaults, QFile::ReadOwner | QFile::WriteOwner);
    TIniFile(defaults).Write(QStringLiteral("Defaults"), QStringLiteral("RecognitionConcurrency"),
                             QString::number(options.concurrency));
    SetProgramFolder(program.path());

    QProcess sandboxProcess;
    QString baseUrl = QStringLiteral("https://localhost:1");
    if (options.sandbox &&
        !StartSandbox(sandboxProcess, data.path(), program.path(), options.delayMs, baseUrl)) {
        std::fprintf(stderr, "cannot start %s\n", KOVAMIND_SANDBOX_PROGRAM);
        return 1;
    }
    ReloadDefaults();
    if (options.sandbox)
        SetHttpCAFile(TIniFile(program.filePath(QStringLiteral("Kovamind.ini")))
                          .Read(QStringLiteral("Setting"), QStringLiteral("CAFile")));
    WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
    ProcessValues().EnableRecognition = QStringLiteral("1");

    QString error;
    const QString database = testsupport::MakeSeededDatabase(program.path(), &error, baseUrl);
    if (database.isEmpty() ||
        (!options.sandbox &&
         !SetEngineURL(database, QStringLiteral("http://127.0.0.1:%1/recognize").arg(enginePort)))) {
        std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
        return 1;
    }
    qint64 largest = 0;
    const QStringList paths = WriteDocuments(pictures.path(), options.files, largest);
    if (paths.size() != options.files) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }

    TLocalDatabase db(database);
    TfrmBillCreate window(db);
    window.Init(paths);
    window.show();
    window.cbSelectAll->click();
    window.cbSelectAll->click(); // every entry ticked
    const double ideal =
        double(options.files) * options.delayMs / 1000.0 / std::min(options.concurrency, options.files);
    std::printf("engine %s, answer after %d ms; %d documents (largest %.0f KiB), %d at a time\n",
                options.sandbox ? "sandbox (Tesseract)" : "stand-in", options.delayMs, options.files,
                largest / 1024.0, options.concurrency);
    for (int round = 1; round <= options.rounds; ++round) {
        // Later rounds read the same files again in the same window (its workers' malloc arenas
        // and the like already made).
        for (int row = 0; row < window.FileList()->Count(); ++row)
            window.FileList()->SetStatus(row, TEntryStatus::PendingRecognition);
        Wait(1000);
        const long idleKB = StatusKB("VmRSS:");
        ResetPeak();

        QElapsedTimer timer;
        timer.start();
        window.sfnOCR->click();
        while (window.sfnOCR->property("tag").toInt() != 0 || WaitingShowCount() > 0)
            Wait(10);
        const double seconds = timer.elapsed() / 1000.0;
        const long peakKB = StatusKB("VmHWM:");

        int recognised = 0, failed = 0;
        for (const TFileEntry &e : window.FileList()->Entries()) {
            recognised += e.Status == TEntryStatus::PendingVerification;
            failed += e.Status == TEntryStatus::Problem;
        }
        int heldAtOnce = -1;
        if (!options.sandbox) {
            THttpRequest stats;
            stats.url = QStringLiteral("http://127.0.0.1:%1/stats").arg(enginePort);
            std::thread([&] { heldAtOnce = PerformHttp(stats).body.toInt(); }).join();
        }
        std::printf("  round %d: recognised %d, failed %d", round, recognised, failed);
        if (heldAtOnce >= 0)
            std::printf(", most requests with the engine at once %d", heldAtOnce);
        std::printf("\n    wall %.2f s; files x delay / N = %.2f s; ratio %.2f\n", seconds, ideal,
                    seconds / ideal);
        std::printf("    RSS idle %.1f MiB, peak %.1f MiB, peak above idle %.1f MiB (N x largest file %.1f "
                    "MiB)\n",
                    idleKB / 1024.0, peakKB / 1024.0, (peakKB - idleKB) / 1024.0,
                    options.concurrency * largest / 1048576.0);
        for (const TFileEntry &e : window.FileList()->Entries())
            if (e.Status == TEntryStatus::Problem) {
                std::printf("    first failure: %s: %s\n", qPrintable(e.FileName), qPrintable(e.Message));
                break;
            }
    }
    std::fflush(stdout);
    window.close();
    if (sandboxProcess.state() != QProcess::NotRunning) {
        sandboxProcess.terminate();
        sandboxProcess.waitForFinished(10000);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    const int enginePort = options.sandbox ? 0 : StartStandInEngine(options.delayMs); // before any thread
    if (!options.sandbox && enginePort <= 0) {
        std::fprintf(stderr, "cannot start the stand-in engine\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 1;
    {
        QApplication app(argc, argv);
        result = Run(options, enginePort);
    }
    if (gEngine > 0) {
        kill(gEngine, SIGTERM);
        waitpid(gEngine, nullptr, 0);
    }
    return result;
}
