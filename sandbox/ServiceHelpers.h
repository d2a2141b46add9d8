#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <string>

namespace httplib {
struct Response;
}

namespace sandbox {

using json = nlohmann::ordered_json;

void ReplyJson(httplib::Response &res, const json &body, int status = 200);
QString Q(const std::string &s);
std::string S(const QString &s);
// Parses a request body; a discarded value when it is not JSON.
json ParseBody(const std::string &body);
// A prepared statement with its values bound in order; false (with the error logged to stderr)
// when it fails.
bool Exec(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
// Runs the statements when `table` is empty (seed data).
bool SeedWhenEmpty(QSqlDatabase db, const QString &table, const QStringList &statements);
// A small PNG picture as Base64 text (a coloured square), for seed icons.
QString SeedPictureBase64(int colourIndex);

}  // namespace sandbox
