#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kovamind {

using ojson = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused: no answer of any service comes near it,
// and writing or searching such a value again would exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// Parses UTF-8 JSON text; nullopt when it is not JSON or is nested deeper than kMaxJsonDepth.
std::optional<ojson> ParseJson(const QByteArray &text);
std::optional<ojson> ParseJson(const QString &text);

// The text of a JSON value: a string as it is, numbers and booleans as written, null as empty,
// objects and arrays compact.
QString JsonValueText(const ojson &value);

// Looks up a path of member names separated by "." (a member may carry an index, "rows[0]").
// Returns nullptr when any step is missing.
const ojson *JsonAtPath(const ojson &root, const QString &path);

// The JSON text of a string value, without the surrounding quotes: what a value must become
// before it is put between quotes in a JSON template. Ordinary values pass unchanged.
QString JsonEscape(const QString &value);

QString ToQString(const std::string &s);
std::string ToStd(const QString &s);

}  // namespace kovamind
