#include "services/HttpClient.h"

#include "core/Log.h"
#include "core/UIThreadCalls.h"

#include <QFile>
#include <QUrl>
#include <QtGlobal>

#include "services/CurlLibrary.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kovamind {
namespace {

constexpr long kMaxRedirects = 5;

std::mutex &CAMutex()
{
    static std::mutex m;
    return m;
}
QString &CAFileValue()
{
    static QString value;
    return value;
}

std::atomic<bool> gAborted{false};

// libcurl asks this between transfers of data and at least once a second while waiting: it ends
// the call when the program is closing and reports how much of an upload has been sent.
int TransferProgress(void *user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    if (gAborted.load())
        return 1;
    const auto *progress = static_cast<const std::function<void(qint64, qint64)> *>(user);
    if (progress && *progress) {
        try {
            (*progress)(qint64(uploaded), qint64(uploadTotal));
        } catch (...) {
            // A progress display that fails must not end the transfer.
        }
    }
    return 0;
}

// Loads and initialises libcurl once; false when it cannot be loaded.
bool GlobalInit()
{
    return CurlLibrary() != nullptr;
}

struct Sink final {
    QByteArray *body;
    qint64 limit;
    bool tooLarge = false;
};

size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    if (sink->body->size() + qint64(n) > sink->limit) {
        sink->tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    sink->body->append(data, qsizetype(n));
    return n;
}

size_t ReadHeader(char *data, size_t size, size_t count, void *user)
{
    auto *response = static_cast<THttpResponse *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 200 OK": a new status line (after a redirect or 100 Continue) starts over.
        const qsizetype firstSpace = line.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
        response->statusText = secondSpace < 0 ? QString() : QString::fromUtf8(line.mid(secondSpace + 1));
        response->contentType.clear();
    } else if (line.toLower().startsWith("content-type:")) {
        response->contentType = line.mid(13).trimmed();
    }
    return n;
}

bool IsTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Easy handles kept between calls. A handle keeps its connections alive after a call (HTTP/1.1
// keep-alive), with their TLS sessions, so the next call to the same host reuses the connection:
// no new TCP connection, TLS context, CA file read or handshake. One call uses one handle at a
// time; a call on another thread while this one runs takes another handle (libcurl does not
// support one connection cache shared by concurrent threads). A handle given back is reset to
// libcurl's defaults, so every call sets all of its own options as a fresh handle would; a
// connection is reused only for the same host, port and TLS settings (CA file, verification).
class THandlePool final {
public:
    static THandlePool &Instance()
    {
        // Never destroyed: a worker may still give a handle back while the process ends.
        static THandlePool *pool = new THandlePool;
        return *pool;
    }
    CURL *Take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                CURL *h = idle_.back();
                idle_.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }
    void Give(CURL *h)
    {
        if (!h)
            return;
        curl_easy_reset(h);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!gAborted.load() && idle_.size() < kMaxIdle) {
                idle_.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }

private:
    static constexpr size_t kMaxIdle = 8;
    std::mutex mutex_;
    std::vector<CURL *> idle_;
};

struct CurlDeleter final {
    void operator()(CURL *h) const { THandlePool::Instance().Give(h); }
};
struct SlistDeleter final {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct MimeDeleter final {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

} // namespace

void SetHttpCAFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(CAMutex());
    CAFileValue() = path;
}

QString HttpCAFile()
{
    std::lock_guard<std::mutex> lock(CAMutex());
    return CAFileValue();
}

bool HttpLibraryLoaded()
{
    return CurlLibrary() != nullptr;
}

void AbortHttpCalls()
{
    gAborted = true;
}

void ResumeHttpCalls()
{
    gAborted = false;
}

namespace {

bool IsRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int PortOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// The host a request was meant for: the same name and port, or the same name reached over https
// instead of http on the usual ports.
bool SameHost(const QUrl &origin, const QUrl &target)
{
    if (origin.host().compare(target.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (PortOf(origin) == PortOf(target))
        return true;
    return origin.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && PortOf(origin) == 80 &&
           target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && PortOf(target) == 443;
}

// A request that delivers something: a body, a form, or a method other than GET.
bool SendsData(const THttpRequest &request)
{
    return request.hasBody || !request.form.isEmpty() || request.method.toUpper() != "GET";
}

// Headers that may follow a redirect to another host: none of them carries a key, a token or an
// account. Every other header (token, tav-*-key, Authorization, x-goog-api-key, ...) stays behind.
bool IsPublicHeader(const QByteArray &name)
{
    for (const char *allowed :
         {"Accept", "Accept-Language", "Accept-Encoding", "Cache-Control", "User-Agent"})
        if (name.compare(allowed, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// One exchange on its own handle; a redirect is not followed but its absolute target goes to
// `location`. `headers` replace the request's own (fewer of them go to another host).
THttpResponse PerformOnce(const THttpRequest &request, const QString &address,
                          const QList<std::pair<QByteArray, QByteArray>> &headers, QString *location)
{
    THttpResponse response;
    try {
        if (!GlobalInit()) {
            response.error = QStringLiteral("無法載入連線元件");
            return response;
        }
        std::unique_ptr<CURL, CurlDeleter> handle(THandlePool::Instance().Take());
        if (!handle) {
            response.error = QStringLiteral("無法建立連線物件");
            return response;
        }
        CURL *h = handle.get();
        const QByteArray url = address.toUtf8();
        char errorBuffer[CURL_ERROR_SIZE] = {0};

        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray caFile = (request.caFile.isEmpty() ? HttpCAFile() : request.caFile).toLocal8Bit();
        if (!caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
        if (request.lowSpeedBytesPerSecond > 0 && request.lowSpeedSeconds > 0) {
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytesPerSecond);
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
        }
        // HTTP/2 has no reason phrase; the services' other clients speak HTTP/1.1.
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // Redirects are followed by PerformHttp, one exchange at a time, so it decides what goes on.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request.uploadProgress);

        std::unique_ptr<curl_slist, SlistDeleter> headerList;
        auto addHeader = [&headerList](const QByteArray &line) {
            curl_slist *next = curl_slist_append(headerList.get(), line.constData());
            if (next) {
                (void)headerList.release();
                headerList.reset(next);
            }
        };
        bool hasContentType = false;
        for (const auto &[name, value] : headers) {
            // "Name;" is libcurl's way to send a header with an empty value.
            addHeader(value.isEmpty() ? name + ';' : name + ": " + value);
            hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        }
        addHeader("Expect:");
        // A body posted without a content type of the caller's goes without one ("Name:" removes
        // libcurl's form content type).
        if (!hasContentType && request.form.isEmpty())
            addHeader("Content-Type:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

        std::unique_ptr<curl_mime, MimeDeleter> mime;
        const QByteArray method = request.method.toUpper();
        if (!request.form.isEmpty()) {
            mime.reset(curl_mime_init(h));
            for (const THttpFormPart &part : request.form) {
                curl_mimepart *p = curl_mime_addpart(mime.get());
                curl_mime_name(p, part.name.constData());
                if (!part.filePath.isEmpty()) {
                    // Streamed from disk: a large file is never held in memory.
                    const QByteArray path = QFile::encodeName(part.filePath);
                    if (curl_mime_filedata(p, path.constData()) != CURLE_OK) {
                        response.error = QStringLiteral("無法讀取檔案：") + part.filePath;
                        return response;
                    }
                } else {
                    curl_mime_data(p, part.data.constData(), size_t(part.data.size()));
                }
                if (!part.fileName.isEmpty())
                    curl_mime_filename(p, part.fileName.toUtf8().constData());
                if (!part.mimeType.isEmpty())
                    curl_mime_type(p, part.mimeType.constData());
                if (!part.transferEncoding.isEmpty())
                    curl_mime_encoder(p, part.transferEncoding.constData());
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
            if (method != "POST")
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
        } else if (method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            if (request.hasBody) {
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
            }
        } else {
            if (request.hasBody || method == "POST") {
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            }
            if (method != "POST")
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());
        }

        Sink sink{&response.body, request.maxAnswerBytes};
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);

        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        response.status = status;
        if (code == CURLE_OK) {
            response.completed = true;
            char *target = nullptr;
            if (location && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
                *location = QString::fromUtf8(target);
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            response.error = kHttpAbortedText;
        } else if (sink.tooLarge) {
            response.error = QStringLiteral("回應內容過大");
        } else {
            response.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
            response.tlsFailed = IsTlsFailure(code);
        }
    } catch (const std::exception &e) {
        response.completed = false;
        response.error = QString::fromUtf8(e.what());
    } catch (...) {
        response.completed = false;
        response.error = QStringLiteral("未知的連線錯誤");
    }
    return response;
}

} // namespace

THttpResponse PerformHttp(const THttpRequest &request)
{
    if (BlockingCallRefusedHere()) {
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("[602]") + kHttpOnUIThreadText,
                 QStringLiteral("D"));
        Q_ASSERT_X(false, "PerformHttp", "a web call on the UI thread");
        THttpResponse refused;
        refused.error = kHttpOnUIThreadText;
        return refused;
    }
    const QUrl origin(request.url);
    QString address = request.url;
    QList<std::pair<QByteArray, QByteArray>> headers = request.headers;
    for (int redirects = 0;; ++redirects) {
        if (gAborted) {
            THttpResponse aborted;
            aborted.error = kHttpAbortedText;
            return aborted;
        }
        QString location;
        THttpResponse response = PerformOnce(request, address, headers, &location);
        if (!request.followRedirects || !response.completed || !IsRedirectStatus(response.status) ||
            location.isEmpty())
            return response;
        const QUrl target(location);
        const QString scheme = target.scheme().toLower();
        auto fail = [&response](const QString &text) {
            response.completed = false;
            response.body.clear();
            response.contentType.clear();
            response.error = text;
            return response;
        };
        if (redirects == kMaxRedirects)
            return fail(QStringLiteral("轉址次數過多"));
        // Never from https to http, nor anywhere but http and https.
        const bool secure = origin.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
                            QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (scheme != QLatin1String("https") && (scheme != QLatin1String("http") || secure))
            return fail(QStringLiteral("拒絕轉址到非加密或不支援的位址"));
        const bool sameHost = SameHost(origin, target);
        if (SendsData(request)) {
            // 301, 302 and 303 would turn the request into a GET without its data, and the page
            // that follows would pass for the answer; 307 and 308 resend the data, which only the
            // host it was meant for may receive.
            const bool keepsData = response.status == 307 || response.status == 308;
            if (!keepsData || !sameHost)
                return fail(QStringLiteral("服務回應轉址（HTTP ") + QString::number(response.status) +
                            QStringLiteral("），資料未送到新位址"));
        }
        // Keys, tokens, Authorization and the client's words stay with the host they were meant for.
        headers.clear();
        for (const auto &header : request.headers)
            if (sameHost || IsPublicHeader(header.first))
                headers.append(header);
        address = location;
    }
}

} // namespace kovamind
