#pragma once

#include "services/HttpClient.h"

#include <QList>

namespace kovamind::fuzz {

// The fuzz targets link this in place of the libcurl transport: every request gets the next
// prepared answer (then an empty, failed one), so the real readers see the fuzzer's bytes exactly
// as a service would have sent them.
void SetFakeAnswers(const QList<THttpResponse> &answers);
// An answer that arrived in full with `status` and `body`.
THttpResponse FakeAnswer(const QByteArray &body, long status = 200);
// The requests made since the last SetFakeAnswers.
const QList<THttpRequest> &FakeRequests();

} // namespace kovamind::fuzz
