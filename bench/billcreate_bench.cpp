// Bill creation on the client side:
// - recognising one 10 MB picture (read, Base64, request, answer handling) against an engine that
//   answers at once; the engine runs in a child process so its copy of the request is not counted.
//   Counter "peak_MB" is the growth of the process's resident peak during one call.
// - submitting entries to the sandbox's ERP open API (SubmitBill) beside the bare round trip of
//   the same filled request through the HTTP client.
#include "billcreate/BillTypeTemplates.h"
#include "core/Defaults.h"
#include "core/LocalStatements.h"
#include "sandbox/ClientDatabase.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "services/Placeholders.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace kovamind;

namespace {

// Port of the engine child, or 0 when it could not be started; the recognition benchmark builds
// its engine URL from it.
int gEnginePort = 0;
// The child's process id, kept so main can stop it and reap it after the benchmarks. It stays 0
// when the pipe fails and is -1 when fork fails.
pid_t gEngine = 0;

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
    // Writing to clear_refs resets the process's resident peak (VmHWM), so the next VmHWM read
    // covers only what runs after this call.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// An engine in the Kovamind form that answers as soon as the request is in.
int StartEngineProcess()
{
    // The pipe carries the port from the child, which binds any free port, back to the parent. The
    // function returns 0 when the pipe, the child's write or the parent's read fails.
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    gEngine = fork();
    if (gEngine == 0) {
        close(fds[0]);
        httplib::Server server;
        // The same fixed answer is sent for any request body.
        server.Post("/recognize", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"result":[{"master":{"客戶名稱":"大同"},"detail":[{"品號":"P-1"}]}]})",
                            "application/json");
        });
        // The limit is raised so a 10 MiB picture, about 13.3 MiB once Base64-encoded plus the
        // JSON around it, is accepted.
        server.set_payload_max_length(64 * 1024 * 1024);
        // The port is written only after binding, so the parent never gets a port that does not
        // yet accept connections.
        int port = server.bind_to_any_port("127.0.0.1");
        if (write(fds[1], &port, sizeof port) != sizeof port)
            _exit(1);
        close(fds[1]);
        server.listen_after_bind();
        // _exit skips the exit handlers and static destructors the child copied from the parent.
        _exit(0);
    }
    close(fds[1]);
    int port = 0;
    // A short or failed read keeps port 0.
    if (read(fds[0], &port, sizeof port) != sizeof port)
        port = 0;
    close(fds[0]);
    return port;
}

void BM_RecognizeTenMegabytePicture(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
        // Seeded bytes give the same picture on every run. fillRange fills quint32 words, hence
        // size / 4: 10 MiB gives 2,621,440 words.
        QByteArray bytes(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    // The URL points at the child engine on its bound port. The header and body texts carry %%…%%
    // placeholders, and values.EngineAppKey supplies the key one.
    const TEngineTemplate engine{
        QStringLiteral("Kovamind"), QStringLiteral("http://127.0.0.1:%1/recognize").arg(gEnginePort),
        QStringLiteral("Content-Type=application/json\nkova-api-key=%%EngineAppKey%%"),
        QStringLiteral("{\"prompt\":\"%%Text%%\",\"image\":\"%%Base64%%\"}"),
        QStringLiteral("幫我把內容擷取出來，以Json格式做為回覆資料")};
    TProcessValues values;
    values.EngineAppKey = QStringLiteral("key");
    double peakMB = 0;
    for (auto _ : state) {
        // Resetting the peak and reading VmRSS stay outside the timed region. peak_MB is the
        // largest VmHWM minus the starting VmRSS over all iterations. For example, 300 MB before
        // and a 360 MB peak give 60.
        state.PauseTiming();
        ResetPeak();
        const long before = StatusKB("VmRSS:");
        state.ResumeTiming();
        const TRecognitionResult r = RecognizeFile(path, engine, values, TFiloraService());
        state.PauseTiming();
        peakMB = std::max(peakMB, (StatusKB("VmHWM:") - before) / 1024.0);
        // A failed recognition marks the benchmark as errored with the returned message.
        if (!r.success)
            state.SkipWithError(qPrintable(r.message));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peakMB;
    state.counters["file_MB"] = 10;
}
BENCHMARK(BM_RecognizeTenMegabytePicture)->Unit(benchmark::kMillisecond)->Iterations(10);

// The sandbox with a seeded database, the order bill type and a three-row answer in the grids.
struct TSubmission final {
    // Declared first, so it is destroyed last, after the sandbox and the database that keep files
    // inside it.
    QTemporaryDir dir;
    sandbox::TSandbox box;
    TBillTypeJoinRow row;
    TProcessValues values;
    TBillGrids grids;
    // Set only at the end of a fully successful constructor; any early return leaves it false, and
    // both submission benchmarks then skip.
    bool ready = false;
    TSubmission()
    {
        QString error;
        if (!box.Start({dir.filePath(QStringLiteral("sandbox")), 0, 0}, &error))
            return;
        SetDefaultsForTests(box.Context().clientDefaults);
        SetHttpCAFile(box.CaFile());
        const QString db = dir.filePath(QStringLiteral("Kovamind.db"));
        // The client database is made against the sandbox's HTTPS URL and scrambler word; the
        // order bill type is then read from it.
        if (!sandbox::MakeClientDatabase(db, box.Context().HttpsUrl(), sandbox::SandboxScramblerKeyWord(),
                                         &error))
            return;
        TLocalDatabase database(db);
        const auto joined = SelectBillTypeJoin(database, QStringLiteral("訂單"));
        if (!joined)
            return;
        row = *joined;
        values.ERPUserID = QStringLiteral("DS");
        values.CompanyID = QStringLiteral("KOVA01");
        ApplyBillTypeKeys(row, values);
        // The three detail rows and the master fields are parsed into the grids; ready is the
        // parse result.
        ready = TBillGrids::FromJson(
            QStringLiteral(
                R"({"master":{"客戶名稱":"大同精密工業股份有限公司","採購單號":"PO-24000",)"
                R"("單據日期":"2024/08/04","交易幣別":"NTD"},"detail":[)"
                R"({"品號":"P-1001","採購數量":"50","採購單價":"2.5","採購金額":"125","預交日期":"2024/09/05"},)"
                R"({"品號":"P-1004","採購數量":"100","採購單價":"0.35","採購金額":"35","預交日期":"2024/09/08"},)"
                R"({"品號":"P-2002","採購數量":"150","採購單價":"135","採購金額":"20250","預交日期":"2024/09/11"}]})"),
            grids, error);
    }
};

TSubmission &Submission()
{
    // A function-local static builds the sandbox once, on first use, and both submission
    // benchmarks share it.
    static TSubmission s;
    return s;
}

void BM_SubmitBill(benchmark::State &state)
{
    TSubmission &s = Submission();
    if (!s.ready) {
        state.SkipWithError("sandbox not ready");
        return;
    }
    const TProductTemplate product = ProductTemplateOf(s.row);
    for (auto _ : state) {
        const TSubmitResult r = SubmitBill(s.grids, product, s.values);
        if (!r.success)
            state.SkipWithError(qPrintable(r.message));
    }
}
BENCHMARK(BM_SubmitBill)->Unit(benchmark::kMillisecond)->Iterations(100);

// The same bill's request, filled once, posted again and again: the open API's own round trip.
void BM_BareOpenAPIRoundTrip(benchmark::State &state)
{
    TSubmission &s = Submission();
    if (!s.ready) {
        state.SkipWithError("sandbox not ready");
        return;
    }
    const TProductTemplate product = ProductTemplateOf(s.row);
    TProcessValues values = s.values;
    // The request is filled once, before the loop: time stamp, service name and placeholders, then
    // the master and detail texts replace their markers in the body. The loop times only
    // PerformHttp.
    StampSubmissionTime(values);
    values.ServiceName = product.ProductServiceName;
    QString detailError;
    QString body = ExpandPlaceholders(product.ProductBody, values);
    body.replace(QStringLiteral("%%BodyMaster%%"), BuildMasterText(s.grids, product, values));
    body.replace(QStringLiteral("%%BodyDetail%%"), BuildDetailText(s.grids, product, values, detailError));
    THttpRequest request;
    request.method = "POST";
    request.url = product.ProductURL;
    request.body = body.toUtf8();
    request.hasBody = true;
    // Header lines have the form name=value. A line with no '=', or with '=' first, is dropped,
    // and only the value is trimmed. For example, "Content-Type=application/json" gives the name
    // Content-Type and the value application/json.
    for (QString line : ExpandPlaceholders(product.ProductHeader, values).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            request.headers.append({line.left(eq).toUtf8(), line.mid(eq + 1).trimmed().toUtf8()});
    }
    for (auto _ : state) {
        const THttpResponse r = PerformHttp(request);
        // A round counts as successful only with status 200 and a "doc_no" field in the body;
        // otherwise the first 200 bytes of the body become the error text.
        if (r.status != 200 || !r.body.contains("\"doc_no\""))
            state.SkipWithError(r.body.left(200).constData());
    }
}
BENCHMARK(BM_BareOpenAPIRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    // Forking copies only the calling thread, so the child is started before QGuiApplication or
    // the benchmark library can start any thread.
    gEnginePort = StartEngineProcess(); // before any thread exists
    // The offscreen platform is used unless a platform is set, so the benchmarks run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only a positive id is signalled and then waited for, so the child does not outlive the run.
    if (gEngine > 0) {
        kill(gEngine, SIGTERM);
        waitpid(gEngine, nullptr, 0);
    }
    return 0;
}
