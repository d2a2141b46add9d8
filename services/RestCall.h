#pragma once

#include <QString>

namespace kovamind {

// One JSON web call: POST unless `method` is "GET" (any case); headers in the header-string form;
// a non-empty body goes as "application/json". True when the answer is a JSON object whose value
// at `resultPath` is a non-empty text, which `result` then holds; on failure `result` holds the
// error text (or the service's "message").
bool CallRESTService(const QString &address, const QString &method, const QString &headers,
                     QString &result, const QString &resultPath, const QString &body);

// Like CallRESTService for services that report "status": 200 inside the answer. `resultPath` may
// be "AllResponseData" (the whole answer), a member path, or "A->B" (member B of the object at A,
// "NoData" when B is an object without a usable "base_info").
bool CallRESTServiceChecked(const QString &address, const QString &method, const QString &headers,
                            QString &result, const QString &resultPath, const QString &body);

}  // namespace kovamind
