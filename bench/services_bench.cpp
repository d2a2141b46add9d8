// Service-access benchmarks: placeholder expansion over template size, and the client's per-call
// overhead against a bare libcurl request to the same loopback server.
#include "services/Placeholders.h"
#include "services/RestCall.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <thread>

using namespace kovamind;

namespace {

// Appends JSON-like records, each naming the next of the 14 placeholders in turn, until the text
// reaches bytes. The last record can overshoot; a record with %%UserID%% is 42 characters.
QString MakeTemplate(qsizetype bytes)
{
    static const char *names[] = {"%%EngineAppKey%%", "%%UserID%%",    "%%CompanyId%%",  "%%CompanyID%%",
                                  "%%DatabaseID%%",   "%%EMail%%",     "%%IP%%",         "%%ServiceName%%",
                                  "%%NowDate%%",      "%%NowTime%%",   "%%TimeStamp%%",  "%%GUID%%",
                                  "%%ProductAppKey%%", "%%SeqNo%%"};
    QString out;
    int i = 0;
    while (out.size() < bytes) {
        out += QStringLiteral("{\"field\":\"") + QString::fromLatin1(names[i++ % 14]) + QStringLiteral("\",\"pad\":\"abcdefghij\"},");
    }
    return out;
}

void BM_ExpandPlaceholders(benchmark::State &state)
{
    TProcessValues v;
    v.ERPUserID = QStringLiteral("u01");
    v.CompanyID = QStringLiteral("DEMO");
    v.EMail = QStringLiteral("demo@kovamind.tw");
    // The values and the submission time are fixed once before the loop, so every iteration
    // expands the same template with the same values.
    StampSubmissionTime(v);
    const QString templ = MakeTemplate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandPlaceholders(templ, v));
    // Each QChar is two bytes, so throughput is reported over the template's UTF-16 size.
    state.SetBytesProcessed(int64_t(state.iterations()) * templ.size() * 2);
}
BENCHMARK(BM_ExpandPlaceholders)->Arg(64 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// A loopback server that always answers with the same small JSON. The constructor binds a free
// port, listens on its own thread and waits until it is running, so no benchmark connects too
// early.
struct Server {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    Server()
    {
        http.Post("/call", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"token":"abcdef","status":200})", "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // http.stop must come first so listen_after_bind returns and the join can finish.
    ~Server()
    {
        http.stop();
        thread.join();
    }
};

Server &TheServer()
{
    // Started on first use by whichever benchmark runs first, then shared by both, so both measure
    // the same server. It is torn down at program exit.
    static Server server;
    return server;
}

// A libcurl write callback that keeps only the body's length, as spaces. Returning size * n tells
// libcurl that every byte was taken.
size_t Discard(char *, size_t size, size_t n, void *out)
{
    static_cast<std::string *>(out)->append(size * n, ' ');
    return size * n;
}

void BM_CallRESTService(benchmark::State &state)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/call").arg(TheServer().port);
    for (auto _ : state) {
        QString result;
        // Sends the same body as the bare libcurl benchmark, with its Content-Type and token
        // headers. A failed call stops this benchmark with an error.
        if (!CallRESTService(url, QStringLiteral("POST"), QStringLiteral("Content-Type;;application/json$$token;;x"),
                             result, QStringLiteral("token"), QStringLiteral("{\"q\":1}")))
            state.SkipWithError("call failed");
    }
}
BENCHMARK(BM_CallRESTService)->Unit(benchmark::kMicrosecond);

void BM_BareLibcurl(benchmark::State &state)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(TheServer().port) + "/call";
    for (auto _ : state) {
        // Each iteration makes and frees its own handle and header list, so no connection is
        // reused between iterations. The result of curl_easy_perform is not checked.
        CURL *h = curl_easy_init();
        std::string body;
        curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, "token: x");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "{\"q\":1}");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(h);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
}
BENCHMARK(BM_BareLibcurl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
