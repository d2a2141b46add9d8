/*
 * Sends one JSON web request built from an address, a method word, a header string and a body,
 * then reads one value out of the JSON answer. BuildRequest shapes the request for both public
 * calls, and PerformHttp sends it. Problems met while reading the answer are thrown as CallError
 * and turned by ErrorResult into the result text. CallRESTService takes the value at a path;
 * CallRESTServiceChecked first requires a numeric status of 200 and also accepts the whole answer
 * or an "A->B" member.
 */
#include "services/RestCall.h"

#include "services/HeaderString.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"

#include <stdexcept>

namespace kovamind {
namespace {

// An error raised while the answer is read; its text becomes the result when no better one exists.
struct CallError final : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool BuildRequest(const QString &address, const QString &method, const QString &headers,
                  const QString &body, THttpRequest &request, QString &error)
{
    request.url = address;
    // Any word other than GET, in any case, becomes POST, so "put" or an empty method sends a
    // POST.
    request.method = method.toUpper() == QLatin1String("GET") ? QByteArray("GET") : QByteArray("POST");
    const bool hasBody = !body.isEmpty();
    for (const auto &[name, value] : ParseHeaderString(headers)) {
        // A header name or value with a line break fails the whole request before anything is
        // sent, and `error` names the offending header.
        if (HasLineBreak(name) || HasLineBreak(value)) {
            error = QStringLiteral("請求標頭含有換行字元，已拒絕送出：") + name.simplified();
            return false;
        }
        // The body's own content type and the JSON Accept below take the place of the same
        // headers in the header string.
        if (name.compare(QLatin1String("Accept"), Qt::CaseInsensitive) == 0)
            continue;
        if (hasBody && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            continue;
        // Names and values go through EncodeHeaderToken on their way into the request.
        request.headers.append({EncodeHeaderToken(name), EncodeHeaderToken(value)});
    }
    // Always appended after the caller's headers, so exactly one Accept header is ever sent.
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    if (hasBody) {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        request.body = body.toUtf8();
        request.hasBody = true;
    }
    return true;
}

// Result text after a failure: the error text when the service said 200 or said nothing, else the
// message of a JSON object answer.
QString ErrorResult(const THttpResponse &response, const QString &errorText, bool withErrorMessage)
{
    // A 200, or an empty body, leaves nothing better to show than the caught error text.
    if (response.status == 200 || response.body.isEmpty())
        return errorText;
    const auto answer = ParseJson(response.body);
    // A body that is not a JSON object gives empty text; the caught error is not used here.
    if (!answer || !answer->is_object())
        return {};
    if (const auto it = answer->find("message"); it != answer->end())
        return JsonValueText(*it);
    if (withErrorMessage)
        if (const auto it = answer->find("errorMessage"); it != answer->end())
            return JsonValueText(*it);
    return {};
}

const ojson &RequireAt(const ojson &root, const QString &path)
{
    const ojson *value = JsonAtPath(root, path);
    // A missing path is thrown, so both callers report it through ErrorResult with the path in the
    // text.
    if (!value)
        throw CallError(ToStd(QStringLiteral("回應中找不到欄位：") + path));
    return *value;
}

// A transport error text when the client gave one, otherwise a fixed "no answer" text.
QString TransportError(const THttpResponse &response)
{
    if (!response.error.isEmpty())
        return response.error;
    return QStringLiteral("服務沒有回應");
}

}  // namespace

bool CallRESTService(const QString &address, const QString &method, const QString &headers,
                     QString &result, const QString &resultPath, const QString &body)
{
    THttpRequest request;
    QString error;
    // A rejected header leaves its reason in `result`, and no request is sent.
    if (!BuildRequest(address, method, headers, body, request, error)) {
        result = error;
        return false;
    }
    const THttpResponse response = PerformHttp(request);
    try {
        if (!response.completed)
            throw CallError(ToStd(TransportError(response)));
        // This and the non-JSON case below return without going through ErrorResult, so no service
        // message is read.
        if (response.body.isEmpty())
            return false;  // nothing to read: the result stays as it was
        const auto answer = ParseJson(response.body);
        if (!answer) {
            result.clear();
            return false;
        }
        if (!answer->is_object())
            throw CallError("回應不是 JSON 物件");
        result = JsonValueText(RequireAt(*answer, resultPath));
        // A present but empty value counts as failure even though `result` was written.
        return !result.isEmpty();
    } catch (const std::exception &e) {
        result = ErrorResult(response, QString::fromUtf8(e.what()), false);
        return false;
    }
}

bool CallRESTServiceChecked(const QString &address, const QString &method, const QString &headers,
                            QString &result, const QString &resultPath, const QString &body)
{
    // Cleared first, unlike CallRESTService, so every false return without an error text leaves
    // `result` empty.
    result.clear();
    THttpRequest request;
    QString error;
    if (!BuildRequest(address, method, headers, body, request, error)) {
        result = error;
        return false;
    }
    const THttpResponse response = PerformHttp(request);
    try {
        if (!response.completed)
            throw CallError(ToStd(TransportError(response)));
        if (response.body.isEmpty())
            return false;
        const auto answer = ParseJson(response.body);
        if (!answer)
            return false;
        if (!answer->is_object())
            throw CallError("回應不是 JSON 物件");
        const ojson &status = RequireAt(*answer, QStringLiteral("status"));
        // Only the number 200 counts as success; "200" as a text does not. A real status is
        // compared as a real, never cast, so 1e300 is simply not 200.
        const bool ok = (status.is_number_integer() && status.get<long long>() == 200) ||
                        (status.is_number_float() && status.get<double>() == 200.0);
        if (!ok)
            return false;

        // Example: "data->items" reads member "items" of the object found at path "data".
        const qsizetype arrow = resultPath.indexOf(QLatin1String("->"));
        if (arrow < 0) {
            if (resultPath == QLatin1String("AllResponseData"))
                result = QString::fromUtf8(response.body);
            else
                result = JsonValueText(RequireAt(*answer, resultPath));
            return true;
        }
        const ojson &holder = RequireAt(*answer, resultPath.left(arrow));
        if (!holder.is_object())
            throw CallError(ToStd(QStringLiteral("回應欄位不是物件：") + resultPath.left(arrow)));
        const auto member = holder.find(ToStd(resultPath.mid(arrow + 2)));
        // A missing member still counts as success, with `result` left empty.
        if (member == holder.end())
            return true;
        if (member->is_object()) {
            const auto baseInfo = member->find("base_info");
            // An object member is never written as text: `result` becomes "NoData" when it is
            // empty or has no non-null base_info, and stays empty otherwise.
            if (member->empty() || baseInfo == member->end() || baseInfo->is_null())
                result = QStringLiteral("NoData");
        } else {
            result = JsonValueText(*member);
        }
        return true;
    } catch (const std::exception &e) {
        // Passes true, so the service's errorMessage is used when it gives no "message".
        result = ErrorResult(response, QString::fromUtf8(e.what()), true);
        return false;
    }
}

}  // namespace kovamind
