/*
 * Stands in for the HTTP transport: SetFakeAnswers queues responses and clears recorded requests,
 * then each PerformHttp call records its request and returns the next queued response in order.
 * All state lives in one mutex-guarded function-local static.
 */
#include "tests/fuzz/FakeHttp.h"

#include <mutex>

namespace kovamind {
namespace {

struct TFakeState final {
    std::mutex mutex;
    QList<THttpResponse> answers;
    QList<THttpRequest> requests;
    QString caFile;
};

TFakeState &State()
{
    static TFakeState state;
    return state;
}

} // namespace

// The transport's interface, answered from the prepared list.
THttpResponse PerformHttp(const THttpRequest &request)
{
    TFakeState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.requests.append(request);
    // Once the queue is empty, each further call gets a response with only the error text set.
    if (s.answers.isEmpty()) {
        THttpResponse none;
        none.error = QStringLiteral("no answer");
        return none;
    }
    return s.answers.takeFirst();
}

void SetHttpCAFile(const QString &path)
{
    TFakeState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.caFile = path;
}

QString HttpCAFile()
{
    TFakeState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.caFile;
}

namespace fuzz {

void SetFakeAnswers(const QList<THttpResponse> &answers)
{
    TFakeState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answers = answers;
    // Clearing here ties the recorded requests to this batch of answers.
    s.requests.clear();
}

THttpResponse FakeAnswer(const QByteArray &body, long status)
{
    THttpResponse response;
    response.completed = true;
    response.status = status;
    // Any status other than 200, such as 201 or 404, gets the text Error.
    response.statusText = status == 200 ? QStringLiteral("OK") : QStringLiteral("Error");
    response.contentType = "application/json";
    response.body = body;
    return response;
}

const QList<THttpRequest> &FakeRequests()
{
    return State().requests;
}

} // namespace fuzz
} // namespace kovamind
