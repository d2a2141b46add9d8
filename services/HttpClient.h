#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace kovamind {

// One part of a multipart/form-data body.
struct THttpFormPart final {
    QByteArray name;
    QByteArray data;
    QString filePath;            // set: the part's content is streamed from this file instead of `data`
    QString fileName;            // set for a file part
    QByteArray mimeType;         // empty: libcurl's default
    QByteArray transferEncoding; // e.g. "binary": sent as the part's Content-Transfer-Encoding
};

struct THttpRequest final {
    QString url;
    QByteArray method = "GET";                        // GET, POST, PUT, DELETE, ...
    QList<std::pair<QByteArray, QByteArray>> headers; // wire bytes, already encoded
    QByteArray body;
    bool hasBody = false;
    QList<THttpFormPart> form; // non-empty: multipart body instead of `body`
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 180000; // a dead service never holds a worker longer; 0: none
    // Both set: the transfer fails when it stays under `lowSpeedBytesPerSecond` for
    // `lowSpeedSeconds` (for long uploads, where a total limit would cut off a slow but live one).
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    // Called on the calling thread while the request body goes out (bytes sent, bytes to send).
    std::function<void(qint64, qint64)> uploadProgress;
    qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    QString caFile; // empty: the process-wide CA file, if any
    // Service calls follow a few redirects (never from https to http); a download that must come
    // from the address it asked turns this off. Headers other than Accept, Accept-Language,
    // Accept-Encoding, Cache-Control and User-Agent (keys, tokens, Authorization) go only to the
    // host the request was meant for. A request that sends data (a body, a form, any method but
    // GET) fails on a redirect, except a 307 or 308 to the same host: 301, 302 and 303 would turn
    // it into a GET without its data, and another host may not receive the data.
    bool followRedirects = true;
};

struct THttpResponse final {
    bool completed = false; // an HTTP answer arrived in full
    long status = 0;        // 0 when no answer arrived
    QString statusText;
    QByteArray contentType;
    QByteArray body;
    QString error; // transport error text when !completed
    // The secure connection could not be set up: the TLS handshake, the peer's certificate or its
    // host name failed. Whoever answered cannot be trusted with the request.
    bool tlsFailed = false;
};

// Performs one request on its own libcurl handle over HTTP/1.1 (so every answer has its reason
// phrase). TLS 1.2 or newer, peer certificate and host name verified. Only the caller's headers go
// out besides Host, Accept and Content-Length: no default content type. Never throws. Refused (and
// logged) on the UI thread while its event loop runs: see BlockingCallRefusedHere.
THttpResponse PerformHttp(const THttpRequest &request);

// Ends every call in flight at once and refuses new ones: the program is closing and waits for
// nobody. ResumeHttpCalls undoes it (tests).
void AbortHttpCalls();
void ResumeHttpCalls();
inline const QString kHttpAbortedText = QStringLiteral("程式結束中，連線已中止");
inline const QString kHttpOnUIThreadText = QStringLiteral("不可在畫面執行緒呼叫網路服務");

// Loads the web-call library (libcurl) when no thread has yet, or waits for the thread loading it;
// false when it cannot be loaded, in which case every call fails with the reason. The first call
// loads it otherwise.
bool HttpLibraryLoaded();

// The CA bundle trusted besides the system's (for a site's or the sandbox's own CA). Set at start
// before any worker runs.
void SetHttpCAFile(const QString &path);
QString HttpCAFile();

} // namespace kovamind
