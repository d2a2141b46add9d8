// Addresses the sandbox keeps and hands out: stored without a port, served with the running one.
#include "sandbox/SandboxAddresses.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using sandbox::TSandboxAddresses;

namespace {

struct TAddressCase {
    const char *name;
    const char *text;
    // Stored() keeps an address as it is unless both its scheme and its port match this run;
    // StoredFromAnyRun() needs only the sandbox's scheme-and-host form.
    const char *stored; // Stored() on a sandbox with http 8080 and https 8443
    const char *anyRun; // StoredFromAnyRun()
};

// By the expected columns, the sandbox's forms are https on localhost and http on 127.0.0.1. The
// port must match in full: 84430 is not 8443 for Stored().
const TAddressCase kCases[] = {
    {"this run's https", "https://localhost:8443/answer/onpremise/erp-helper",
     "{sandbox-https}/answer/onpremise/erp-helper", "{sandbox-https}/answer/onpremise/erp-helper"},
    {"this run's http", "http://127.0.0.1:8080/x?q=1", "{sandbox-http}/x?q=1", "{sandbox-http}/x?q=1"},
    {"origin alone", "https://localhost:8443", "{sandbox-https}", "{sandbox-https}"},
    {"an earlier run", "https://localhost:40123/answer/custom/tax-helper",
     "https://localhost:40123/answer/custom/tax-helper", "{sandbox-https}/answer/custom/tax-helper"},
    {"a longer port of the same host", "https://localhost:84430/a", "https://localhost:84430/a",
     "{sandbox-https}/a"},
    {"another host", "https://help.kovamind.tw/skills/KM-APP-0001",
     "https://help.kovamind.tw/skills/KM-APP-0001", "https://help.kovamind.tw/skills/KM-APP-0001"},
    {"https on the IP address is not the sandbox's", "https://127.0.0.1:8443/a", "https://127.0.0.1:8443/a",
     "https://127.0.0.1:8443/a"},
    {"empty", "", "", ""},
};

class AddressForms : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(AddressForms, StoredAndServedForms)
{
    const TAddressCase &c = GetParam();
    // Stands for the run that wrote the values: http on 8080, https on 8443.
    const TSandboxAddresses run(8080, 8443);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(run.Stored(text), QString::fromUtf8(c.stored));
    EXPECT_EQ(TSandboxAddresses::StoredFromAnyRun(text), QString::fromUtf8(c.anyRun));
    // Whatever was stored comes back as this run's address, or unchanged.
    const TSandboxAddresses next(9090, 9443);
    QString expected = QString::fromUtf8(c.anyRun);
    expected.replace(QStringLiteral("{sandbox-https}"), QStringLiteral("https://localhost:9443"))
        .replace(QStringLiteral("{sandbox-http}"), QStringLiteral("http://127.0.0.1:9090"));
    EXPECT_EQ(next.Served(TSandboxAddresses::StoredFromAnyRun(text)), expected);
}

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore; "this run's https" becomes this_run_s_https.
INSTANTIATE_TEST_SUITE_P(Sandbox, AddressForms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TAddressCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SandboxAddressColumns, UnpinAndRepointRewriteOnlyTheGivenColumnsOfEveryRow)
{
    // A unique connection name keeps this database apart from any other QSqlDatabase connection in
    // the process.
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE engines (name TEXT, url TEXT, note TEXT)")));
        // Row a holds an earlier-port address in both columns, b already holds a placeholder, c
        // holds a foreign host and d holds NULLs.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO engines VALUES ('a', 'https://localhost:1111/ocr', 'https://localhost:1111/ocr'), "
            "('b', '{sandbox-http}/llm', NULL), ('c', 'https://engine.example/v1', 'x'), ('d', NULL, "
            "NULL)")));
        const auto column = [&](const char *sql) {
            QStringList values;
            QSqlQuery s(db);
            EXPECT_TRUE(s.exec(QString::fromLatin1(sql)));
            while (s.next())
                values << (s.value(0).isNull() ? QStringLiteral("<null>") : s.value(0).toString());
            return values;
        };

        // Row a's url becomes a placeholder, b and c stay as they were, and d stays NULL.
        ASSERT_TRUE(TSandboxAddresses::UnpinColumns(db, QStringLiteral("engines"), {QStringLiteral("url")}));
        EXPECT_EQ(column("SELECT url FROM engines ORDER BY name"),
                  (QStringList{QStringLiteral("{sandbox-https}/ocr"), QStringLiteral("{sandbox-http}/llm"),
                               QStringLiteral("https://engine.example/v1"), QStringLiteral("<null>")}));
        // A column not named stays as it was.
        EXPECT_EQ(column("SELECT note FROM engines WHERE name = 'a'"),
                  QStringList{QStringLiteral("https://localhost:1111/ocr")});

        // Row a's note still holds the port-1111 address, yet it comes out on 3333: RepointColumns
        // rewrites earlier-port addresses as well as placeholders. A NULL note stays NULL and
        // shows as "-".
        ASSERT_TRUE(TSandboxAddresses(2222, 3333)
                        .RepointColumns(db, QStringLiteral("engines"),
                                        {QStringLiteral("url"), QStringLiteral("note")}));
        EXPECT_EQ(
            column("SELECT url || ' ' || IFNULL(note, '-') FROM engines WHERE url IS NOT NULL ORDER BY name"),
            (QStringList{QStringLiteral("https://localhost:3333/ocr https://localhost:3333/ocr"),
                         QStringLiteral("http://127.0.0.1:2222/llm -"),
                         QStringLiteral("https://engine.example/v1 x")}));
        // An unknown table makes the call return false.
        EXPECT_FALSE(
            TSandboxAddresses::UnpinColumns(db, QStringLiteral("no_such_table"), {QStringLiteral("url")}));
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace
