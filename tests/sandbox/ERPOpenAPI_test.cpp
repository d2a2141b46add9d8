// The sandbox's ERP open API on the wire: a product service's request is served only with the
// application key, exactly; the refusal is the open API's error envelope and stores nothing.
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using kovamind::ojson;

namespace {

// One sandbox in one temporary folder serves the whole suite. The bill count carries over between
// tests, so each test compares against a count it took itself.
class ERPOpenAPI : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        box_ = new sandbox::TSandbox;
        QString error;
        ASSERT_TRUE(box_->Start({dir_->path(), 0, 0}, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // box_ is deleted first, while the folder it was started in still exists.
        delete box_;
        delete dir_;
    }

    // Posts a bill of the order service, with `key` as tav-appkey (none when empty optional).
    static ojson Post(const QByteArray &service, const std::optional<QByteArray> &key,
                      const QByteArray &orderBody = QByteArray())
    {
        kovamind::THttpRequest r;
        r.url = box_->Context().HttpsUrl(QString::fromLatin1(sandbox::kOAPPath));
        r.caFile = box_->CaFile();
        r.method = "POST";
        r.hasBody = true;
        // tav-service carries the service name inside a JSON header value. The data key and host
        // headers are the same on every call.
        r.headers = {{"Content-Type", "application/json"},
                     {"tav-service", "{\"prod\":\"KOVA\",\"name\":\"" + service + "\"}"},
                     {"tav-datakey", R"({"CompanyId":"KOVA01"})"},
                     {"tav-host", R"({"acct":"DS"})"}};
        // std::nullopt sends no tav-appkey header at all, while an empty QByteArray sends the
        // header with an empty value. The refusal test checks both.
        if (key)
            r.headers.append({"tav-appkey", *key});
        // The universal service always gets its fixed SQL body. Other services get orderBody, or
        // one default order line when orderBody is empty.
        if (service == "br.oapi.universal")
            r.body = R"({"std_data":{"parameter":{"method":"SimpleSql","params":[{"sql_statement":)"
                     R"("SELECT MB001 FROM TVRMB WHERE MB001 = N'KOVA01'","select_fields":"MB001"}]}}})";
        else if (!orderBody.isEmpty())
            r.body = orderBody;
        else
            r.body =
                QStringLiteral(R"({"std_data":{"parameter":{"master":{"TC003":"20240815","TC004":"C002"},)"
                               R"("detail":[{"TD004":"P-1002","TD008":"12"}]}}})")
                    .toUtf8();
        const kovamind::THttpResponse answer = kovamind::PerformHttp(r);
        // Refusals also come back with HTTP 200; whether a call passed shows only in the envelope.
        // A body that isn't JSON comes back as a null ojson.
        EXPECT_EQ(answer.status, 200);
        return kovamind::ParseJson(answer.body).value_or(ojson());
    }
    // Counts bills through the plain HTTP view. A body that isn't JSON counts as 0.
    static size_t Bills()
    {
        kovamind::THttpRequest r;
        r.url = box_->Context().HttpUrl(QStringLiteral("/sandbox/erp/bills"));
        return kovamind::ParseJson(kovamind::PerformHttp(r).body).value_or(ojson::array()).size();
    }

    static QTemporaryDir *dir_;
    static sandbox::TSandbox *box_;
};

QTemporaryDir *ERPOpenAPI::dir_ = nullptr;
sandbox::TSandbox *ERPOpenAPI::box_ = nullptr;

TEST_F(ERPOpenAPI, AProductServiceIsRefusedWithoutItsExactApplicationKey)
{
    const struct {
        const char *name;
        // The key must match byte for byte: an empty value, an extra character or a change of case
        // is refused just as a missing header is.
        std::optional<QByteArray> key;
    } refused[] = {
        {"no header", std::nullopt},
        {"empty", QByteArray()},
        {"other key", "kova-oap-other-key"},
        {"longer key", QByteArray(sandbox::kOAPAppKey) + "x"},
        {"upper case", QByteArray(sandbox::kOAPAppKey).toUpper()},
    };
    // Taken once before the loop, so a refusal that stored a bill shows up in the check after it.
    const size_t before = Bills();
    for (const auto &c : refused) {
        const ojson answer = Post("kovamind.cop.order.create", c.key);
        // Each refusal is the open API's error envelope: code "-1", the key failure description
        // and no result.
        EXPECT_EQ(answer["std_data"]["execution"]["code"], "-1") << c.name;
        EXPECT_EQ(answer["std_data"]["execution"]["description"], "應用程式金鑰驗證失敗") << c.name;
        EXPECT_FALSE(answer["std_data"]["parameter"].contains("result")) << c.name;
    }
    EXPECT_EQ(Bills(), before);

    // With the exact key the same request is accepted and adds exactly one bill.
    const ojson created = Post("kovamind.cop.order.create", QByteArray(sandbox::kOAPAppKey));
    EXPECT_EQ(created["std_data"]["execution"]["code"], "0");
    EXPECT_EQ(created["std_data"]["parameter"]["result"]["success"][0]["doc_type"], "220");
    EXPECT_EQ(Bills(), before + 1);
}

TEST_F(ERPOpenAPI, TheUniversalServiceTakesItsFixedHeadersWithoutAKeyButNotAWrongOne)
{
    // Its fixed header set carries no application key; a key that is sent must still be right.
    const ojson answer = Post("br.oapi.universal", std::nullopt);
    EXPECT_EQ(answer["std_data"]["execution"]["code"], "0");
    EXPECT_EQ(answer["std_data"]["parameter"]["result"]["success"]["data"][0]["MB001"], "KOVA01");
    // Sending a wrong key to the universal service is refused even though it needs no key.
    const ojson wrong = Post("br.oapi.universal", QByteArray("kova-oap-other-key"));
    EXPECT_EQ(wrong["std_data"]["execution"]["description"], "應用程式金鑰驗證失敗");
}

// As an ERP does, the service takes dates only as yyyyMMdd and numbers only without separators,
// and refuses the bill with the envelope's error list otherwise.
TEST_F(ERPOpenAPI, AnOrderWithADateOrNumberInAnotherFormIsRefused)
{
    // %1 to %4 fill the date, quantity, price and due date in that order through QString::arg.
    const QString order =
        QStringLiteral(R"({"std_data":{"parameter":{"master":{"TC003":"%1","TC004":"C002"},)"
                       R"("detail":[{"TD004":"P-1002","TD008":"%2","TD011":"%3","TD013":"%4"}]}}})");
    // A null message means the bill is created. data lists the offending field and value; errors
    // in a detail line also carry 序號 "0001".
    const struct {
        const char *date, *quantity, *price, *due;
        const char *message; // nullptr: created
        ojson data;
    } cases[] = {
        {"20240815", "1200", "18.5", "20240905", nullptr, {}},
        {"20240815", "1200", "18.5", "", nullptr, {}},
        {"2024/08/15", "1200", "18.5", "20240905", "日期格式錯誤，須為YYYYMMDD", {{"TC003", "2024/08/15"}}},
        {"20241345", "1200", "18.5", "20240905", "日期格式錯誤，須為YYYYMMDD", {{"TC003", "20241345"}}},
        {"20240815",
         "1200",
         "18.5",
         "2024/09/05",
         "日期格式錯誤，須為YYYYMMDD",
         {{"序號", "0001"}, {"TD013", "2024/09/05"}}},
        {"20240815",
         "1,200",
         "18.5",
         "20240905",
         "數值格式錯誤，不可含千分位或其他符號",
         {{"序號", "0001"}, {"TD008", "1,200"}}},
        {"20240815",
         "1200",
         "1,350.5",
         "20240905",
         "數值格式錯誤，不可含千分位或其他符號",
         {{"序號", "0001"}, {"TD011", "1,350.5"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.quantity + " " + c.price + " " + c.due);
        // Taken per case, so each case must add exactly one bill or none.
        const size_t before = Bills();
        const ojson answer = Post("kovamind.cop.order.create", QByteArray(sandbox::kOAPAppKey),
                                  order
                                      .arg(QString::fromUtf8(c.date), QString::fromUtf8(c.quantity),
                                           QString::fromUtf8(c.price), QString::fromUtf8(c.due))
                                      .toUtf8());
        // Even a refused bill gets execution code "0". The refusal sits in result.error, with
        // result.success left empty.
        EXPECT_EQ(answer["std_data"]["execution"]["code"], "0");
        const ojson &result = answer["std_data"]["parameter"]["result"];
        if (!c.message) {
            EXPECT_EQ(result["success"].size(), 1u);
            EXPECT_EQ(Bills(), before + 1);
            continue;
        }
        EXPECT_TRUE(result["success"].empty());
        // The whole error list must equal one entry holding one information item, so extra or
        // reordered fields fail the check.
        const ojson expected = ojson::array(
            {ojson{{"information", ojson::array({ojson{{"message", c.message}, {"data", c.data}}})}}});
        EXPECT_EQ(result["error"], expected);
        EXPECT_EQ(Bills(), before);
    }
}

} // namespace
