// Knowledge upload benchmarks against the sandbox's knowledge service on loopback:
//  - BM_UploadKnowledgeFile: one 1 MB document through the client's upload call (stored and
//    indexed by the sandbox), beside BM_BareCurlMultipart: the same file as a bare libcurl
//    multipart POST with the same two parts and headers. Compare the per-file times.
//  - BM_PeakMemoryLargeUpload: a 200 MB file uploaded to a loopback receiver that discards the
//    body as it arrives; the counter "peak_above_idle_MB" is this process's peak resident memory
//    during the upload minus its resident memory before it.
#include "core/Defaults.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "services/KnowledgeService.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <thread>

using namespace kovamind;

namespace {

// The temporary dir is declared before the sandbox, so it is built first and destroyed last; the
// sandbox folder and the 1 MB file both live inside it.
struct Fixture {
    QTemporaryDir dir;
    sandbox::TSandbox box;
    TKnowledgeUploadContext context;
    QString file;
    Fixture()
    {
        box.Start({dir.path() + QStringLiteral("/sandbox"), 0, 0});
        SetDefaultsForTests(box.Context().clientDefaults);
        // The shared HTTP client gets the sandbox's CA file, the same file the bare run passes as
        // CURLOPT_CAINFO.
        SetHttpCAFile(box.CaFile());
        const auto &s = box.Context().clientSettings;
        context.uploadURL = s.value(QStringLiteral("FiloraKMOFileUpload"));
        // The token and auth app are stored base64-encoded in the client settings and are decoded
        // here for the request headers.
        context.token =
            QString::fromLatin1(QByteArray::fromBase64(s.value(QStringLiteral("Token")).toLatin1()));
        context.authApp =
            QString::fromLatin1(QByteArray::fromBase64(s.value(QStringLiteral("KBSAuthApp")).toLatin1()));
        context.appId = QStringLiteral("KOVA-SANDBOX");
        context.baseNo = QStringLiteral("KB001");
        context.classificationNo = QStringLiteral("SALES-QUOTE");
        context.classificationName = QStringLiteral("報價單助手");
        context.apiKey = KnowledgeApiKey();
        file = dir.path() + QStringLiteral("/one-megabyte.txt");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        const QByteArray line =
            QStringLiteral("報價條件：月結六十天，交期兩週，數量五千件以上另議。\n").toUtf8();
        // Whole lines are written until the size reaches 1 MiB. Each line is 26 three-byte
        // characters plus a newline, 79 bytes, so 13,274 lines give 1,048,646 bytes.
        while (f.size() < 1024 * 1024)
            f.write(line);
    }
};

// A function-local static starts the sandbox once, on first use, and every benchmark here shares
// it; it is torn down at process exit.
Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_UploadKnowledgeFile(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state) {
        QString error;
        if (!UploadKnowledgeFile(f.context, f.file, QString(), error, QStringLiteral("one-megabyte.txt"),
                                 QString(), QString()))
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(BM_UploadKnowledgeFile)->Iterations(100)->Unit(benchmark::kMillisecond);

size_t Discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void BM_BareCurlMultipart(benchmark::State &state)
{
    Fixture &f = Shared();
    const QByteArray url = f.context.uploadURL.toUtf8();
    const QByteArray ca = f.box.CaFile().toLocal8Bit();
    const QByteArray path = f.file.toLocal8Bit();
    // Built from the same context and the same file-name arguments as BM_UploadKnowledgeFile
    // passes, so both runs send the same extend_info text.
    const QByteArray info =
        KnowledgeUploadDescription(f.context, QString(), QStringLiteral("one-megabyte.txt"), QString(),
                                   QString())
            .toUtf8();
    const QByteArray h1 = "tav-kai-api-key: " + f.context.apiKey.toUtf8();
    const QByteArray h2 = "token: " + f.context.token.toUtf8();
    const QByteArray h3 = "tav-middleware-auth-app: " + f.context.authApp.toUtf8();
    // Each iteration makes a new easy handle, header list and MIME body and frees them, so no
    // connection is reused between files.
    for (auto _ : state) {
        CURL *h = curl_easy_init();
        curl_slist *headers = nullptr;
        headers = curl_slist_append(headers, h1.constData());
        headers = curl_slist_append(headers, h2.constData());
        headers = curl_slist_append(headers, h3.constData());
        headers = curl_slist_append(headers, "Accept-Language: zh-TW");
        // An empty "Expect:" removes libcurl's default Expect: 100-continue header, so the body
        // goes out without waiting for an interim response.
        headers = curl_slist_append(headers, "Expect:");
        curl_mime *mime = curl_mime_init(h);
        curl_mimepart *part = curl_mime_addpart(mime);
        curl_mime_name(part, "dw_file");
        curl_mime_filedata(part, path.constData());
        part = curl_mime_addpart(mime);
        curl_mime_name(part, "extend_info");
        curl_mime_data(part, info.constData(), size_t(info.size()));
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        // Without this callback libcurl would write the response body to stdout. Returning
        // size*count reports every byte as taken; any other value would abort the transfer.
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
        if (curl_easy_perform(h) != CURLE_OK)
            state.SkipWithError("bare upload failed");
        curl_mime_free(mime);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
}
BENCHMARK(BM_BareCurlMultipart)->Iterations(100)->Unit(benchmark::kMillisecond);

// Reads /proc/self/status. For "VmRSS:   123456 kB", mid drops the label, trimmed leaves "123456
// kB", and the first space-separated token gives 123456. Returns 0 when the field or the file is
// absent.
long ResidentKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLong();
    return 0;
}

void BM_PeakMemoryLargeUpload(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString big = dir.path() + QStringLiteral("/large.pdf");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // 200 blocks of 1 MiB make 209,715,200 bytes.
        const QByteArray block(1024 * 1024, 'k');
        for (int i = 0; i < 200; ++i)
            f.write(block);
    }
    httplib::Server receiver;
    receiver.Post(".*",
                  [](const httplib::Request &, httplib::Response &res, const httplib::ContentReader &reader) {
                      // Both callbacks return true for every part header and every chunk, so the
                      // body is read and dropped as it arrives instead of being gathered.
                      reader([](const httplib::MultipartFormData &) { return true; },
                             [](const char *, size_t) { return true; });
                      res.set_content(R"({"response":{"success":true}})", "application/json");
                  });
    // Binds to an OS-chosen port before the server thread starts, so the URL below is valid before
    // listen_after_bind runs.
    const int port = receiver.bind_to_any_port("127.0.0.1");
    std::thread serving([&receiver] { receiver.listen_after_bind(); });
    // Copies the shared context, starting the sandbox if needed, and keeps its keys and headers;
    // only the URL is pointed at the plain-HTTP loopback receiver.
    TKnowledgeUploadContext context = Shared().context;
    context.uploadURL = QStringLiteral("http://127.0.0.1:%1/upload").arg(port);
    for (auto _ : state) {
        const long idle = ResidentKilobytes("VmRSS:");
        QString error;
        if (!UploadKnowledgeFile(context, big, QString(), error, QStringLiteral("large.pdf"), QString(),
                                 QString()))
            state.SkipWithError(error.toUtf8().constData());
        // VmHWM is the highest resident size since the process started. For example, peak 350,000
        // kB and idle 120,000 kB give 230,000 / 1024 ≈ 224.6 MB.
        const long peak = ResidentKilobytes("VmHWM:");
        state.counters["peak_above_idle_MB"] = double(peak - idle) / 1024.0;
    }
    // stop() makes listen_after_bind return; without it the join below would wait forever.
    receiver.stop();
    serving.join();
}
BENCHMARK(BM_PeakMemoryLargeUpload)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs and kept until main returns, so the fixtures' Qt objects
    // have an application instance.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
