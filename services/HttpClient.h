#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kovamind {

// One part of a multipart/form-data body.
struct THttpFormPart final {
    QByteArray name;
    QByteArray data;
    QString fileName;      // set for a file part
    QByteArray mimeType;   // empty: libcurl's default
    QByteArray transferEncoding;  // e.g. "binary": sent as the part's Content-Transfer-Encoding
};

struct THttpRequest final {
    QString url;
    QByteArray method = "GET";                       // GET, POST, PUT, DELETE, ...
    QList<std::pair<QByteArray, QByteArray>> headers; // wire bytes, already encoded
    QByteArray body;
    bool hasBody = false;
    QList<THttpFormPart> form;                       // non-empty: multipart body instead of `body`
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 180000;                    // a dead service never holds a worker longer
    qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    QString caFile;                                  // empty: the process-wide CA file, if any
    // Service calls follow a few redirects (never from https to http); a download that must come
    // from the address it asked turns this off.
    bool followRedirects = true;
};

struct THttpResponse final {
    bool completed = false;   // an HTTP answer arrived in full
    long status = 0;          // 0 when no answer arrived
    QString statusText;
    QByteArray contentType;
    QByteArray body;
    QString error;            // transport error text when !completed
};

// Performs one request on its own libcurl handle over HTTP/1.1 (so every answer has its reason
// phrase). TLS 1.2 or newer, peer certificate and host name verified. Only the caller's headers go
// out besides Host, Accept and Content-Length: no default content type. Never throws.
THttpResponse PerformHttp(const THttpRequest &request);

// The CA bundle trusted besides the system's (for a site's or the sandbox's own CA). Set at start
// before any worker runs.
void SetHttpCAFile(const QString &path);
QString HttpCAFile();

}  // namespace kovamind
