/*
 * Tests the bill-making steps that run after recognition. Template lines are filtered for empty
 * values, and the master and detail texts are filled from recognised grids. Entry answers are
 * merged, source files are moved aside, and a bill is posted to the sandbox's ERP open API. The
 * failure cases check how a refused, malformed or unreachable call becomes the result's message,
 * its raised flag and the entry's next status.
 */
#include "billcreate/Submission.h"

#include "billcreate/BillCreateRuns.h"

#include "services/JsonText.h"
#include "services/Placeholders.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <QDir>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace kovamind;
using servicetest::U;

namespace {

// A JSON string that fails to parse is reported as a non-fatal failure, and the grids are returned
// as they stand.
TBillGrids Grids(const char *json)
{
    TBillGrids grids;
    QString error;
    EXPECT_TRUE(TBillGrids::FromJson(U(json), grids, error)) << error.toStdString();
    return grids;
}

} // namespace

// A line is dropped when its value is an empty text or a missing number, unless its member is
// named in the need list. A needed missing number becomes 0. The need list may be separated by
// commas, spaces or CRLF line breaks.
TEST(BillLineFilter, KeepsValuesAndNeededEmptiesOnly)
{
    const struct {
        const char *line;
        const char *need;
        const char *expected; // "" = dropped
    } cases[] = {
        {"\"TC004\":\"C001\",", "", "\"TC004\":\"C001\","},
        {"\"TC012\":\"\",", "", ""},
        {"\"TC012\":\"\",", "TC012", "\"TC012\":\"\","},
        {"\"TD008\":,", "", ""},
        {"\"TD008\":,", "TD008", "\"TD008\":0,"},
        {"\"TD008\" : ,", "TD011,TD008", "\"TD008\" :0 ,"},
        // The designer stores a memo's lines each followed by a line break.
        {"\"TD008\":,", "TD004\r\nTD008\r\n", "\"TD008\":0,"},
        {"\"TD008\":,", " TD008 ,", "\"TD008\":0,"},
        {"  {", "", "  {"},
        {"}", "", "}"},
        {"\"TC003\":20240815,", "", "\"TC003\":20240815,"},
        // A text ending in an (escaped) double quote is a value, not an empty text.
        {"\"TD005\":\"PVC 1/2\\\"\",", "", "\"TD005\":\"PVC 1/2\\\"\","},
        {"\"TD005\":\"\\\"\"", "", "\"TD005\":\"\\\"\""},
        {"\"TD005\":\"\" ,", "TD005", "\"TD005\":\"\" ,"},
    };
    // A failure prints the line and the need list.
    for (const auto &c : cases)
        EXPECT_EQ(FilterNeedLines(U(c.line), U(c.need)), U(c.expected)) << c.line << " / " << c.need;
}

// Whatever member comes out empty, the section put between braces is valid JSON.
TEST(BillLineFilter, DroppingTheLastMemberKeepsTheObjectValid)
{
    // This is a detail object with three slots; arg fills them with item, quantity and due date.
    const QString templ =
        U("{\n\"TD003\":\"0001\",\n\"TD004\":\"%1\",\n\"TD008\":%2,\n\"TD013\":\"%3\"\n}\n");
    const struct {
        const char *item, *quantity, *due, *need, *expected;
    } cases[] = {
        {"P-1", "5", "", "", "{\n\"TD003\":\"0001\",\n\"TD004\":\"P-1\",\n\"TD008\":5\n}"},
        {"P-1", "", "", "", "{\n\"TD003\":\"0001\",\n\"TD004\":\"P-1\"\n}"},
        {"", "", "", "", "{\n\"TD003\":\"0001\"\n}"},
        {"P-1", "", "", "TD008", "{\n\"TD003\":\"0001\",\n\"TD004\":\"P-1\",\n\"TD008\":0\n}"},
        {"P-1", "5", "", "TD013",
         "{\n\"TD003\":\"0001\",\n\"TD004\":\"P-1\",\n\"TD008\":5,\n\"TD013\":\"\"\n}"},
        {"PVC 1/2\\\"", "", "", "", "{\n\"TD003\":\"0001\",\n\"TD004\":\"PVC 1/2\\\"\"\n}"},
    };
    // Each result is checked both as exact text and as parseable JSON. For example, with item
    // "P-1" and the other two empty, the TD008 and TD013 lines are dropped and the comma after
    // "P-1" goes with them.
    for (const auto &c : cases) {
        const QString filtered = FilterNeedLines(templ.arg(U(c.item), U(c.quantity), U(c.due)), U(c.need));
        EXPECT_EQ(filtered, U(c.expected)) << c.item << "/" << c.quantity << "/" << c.need;
        EXPECT_TRUE(ParseJson(filtered).has_value()) << filtered.toStdString();
    }
    // The master section has no braces of its own: its last line is the object's last member.
    const QString master = FilterNeedLines(U("\"TC003\":\"20240815\",\n\"TC012\":\"\""), QString());
    EXPECT_EQ(master, U("\"TC003\":\"20240815\""));
    // The master only parses once the caller wraps it in braces, as the body template does.
    EXPECT_TRUE(ParseJson(U("{") + master + U("}")).has_value());
}

TEST(BillTexts, MasterAndDetailFromTheTemplates)
{
    // The template's placeholders name grid captions between %% marks. TC015 has an empty 備註 value
    // and is not needed, so it is dropped. TC099 is needed, so its empty value becomes 0.
    TProductTemplate product;
    product.ProductMaster =
        U("\"TC004\":\"%%客戶名稱%%\",\r\n\"TC003\":\"%%單據日期%%\",\r\n\"TC012\":\"%%採購單號%%\",\r\n"
          "\"TC008\":\"%%幣別%%\",\r\n\"TC015\":\"%%備註%%\",\r\n\"TC099\":%%件數%%,\r\n\"TC100\":\"%%"
          "NowDate%%\"\r\n");
    // The need list ends with a CRLF, as the designer stores it.
    product.MasterNeedFields = U("TC099\r\n");
    product.ProductDetail =
        U("{\"TD003\":\"%%SeqNo%%\",\"TD004\":\"%%品號%%\",\r\n\"TD008\":\"%%採購數量%%\",\r\n"
          "\"TD013\":\"%%預交日期%%\"\r\n}");
    // NowDate fills %%NowDate%% in the template, but not the same text arriving as a grid value
    // under 採購單號.
    TProcessValues values;
    values.NowDate = U("20240901");
    const TBillGrids grids = Grids(
        R"({"master":{"客戶名稱":"大同\"精密","單據日期":"2024/08/15","採購單號":"%%NowDate%%",)"
        R"("備註":"","件數":""},"detail":[{"品號":"P-1001","採購數量":"1,200","預交日期":"2024-09-05"},)"
        R"({"採購數量":"5","品號":"P-1002","預交日期":""}]})");
    // The quoted value is escaped, the date keeps its digits, a value holding a placeholder name
    // stays literal, an unknown field keeps its placeholder, the needed empty number becomes 0.
    EXPECT_EQ(BuildMasterText(grids, product, values),
              U("\"TC004\":\"大同\\\"精密\",\r\n\"TC003\":\"20240815\",\r\n\"TC012\":\"%%NowDate%%\",\r\n"
                "\"TC008\":\"%%幣別%%\",\r\n\"TC099\":0,\r\n\"TC100\":\"20240901\"\r\n"));
    // Each row gets a four-digit sequence number, 0001 and 0002, and rows are joined by a CRLF and
    // a comma. The second row has no due date, so its TD013 line is dropped and TD008 loses its
    // comma. The quantity "1,200" is left as text here.
    QString error;
    // Values go under their own members' captions even when the second row lists them in another order.
    EXPECT_EQ(BuildDetailText(grids, product, values, error),
              U("{\"TD003\":\"0001\",\"TD004\":\"P-1001\",\r\n\"TD008\":\"1,200\",\r\n\"TD013\":"
                "\"20240905\"\r\n}\r\n,"
                "{\"TD003\":\"0002\",\"TD004\":\"P-1002\",\r\n\"TD008\":\"5\"\r\n}\r\n"));
    EXPECT_TRUE(error.isEmpty());

    // Row 2 gets a fourth value with no caption to go under. The error names the last caption, the
    // row (2) and the value's position (4).
    TBillGrids extra = grids;
    extra.detailRows[1].append(U("多出來的值"));
    BuildDetailText(extra, product, values, error);
    EXPECT_EQ(error, U("預交日期:第2筆明細的第4個值沒有對應的欄位"));

    // A master template of only whitespace, or an empty detail template, gives empty text.
    TProductTemplate empty = product;
    empty.ProductMaster = U("  \r\n");
    empty.ProductDetail = QString();
    EXPECT_EQ(BuildMasterText(grids, empty, values), QString());
    EXPECT_EQ(BuildDetailText(grids, empty, values, error), QString());
}

TEST(BillMerge, KeepsTheFirstMasterAndAllRowsAndRefusesNonObjects)
{
    QString merged, error;
    // With no merged text yet, the first answer is taken as it stands, once the json code fence
    // around it is removed.
    ASSERT_TRUE(MergeEntryJson(
        QString(), U("```json\n{\"master\":{\"a\":\"1\"},\"detail\":[{\"x\":\"1\"}]}\n```"), merged, error));
    ASSERT_TRUE(MergeEntryJson(
        merged, U("{\"master\":{\"a\":\"2\"},\"detail\":[{\"x\":\"2\"},{\"x\":\"3\"}]}"), merged, error));
    // The first answer's master is kept, and every detail row of both answers is appended in
    // order.
    EXPECT_EQ(merged, U("{\"master\":{\"a\":\"1\"},\"detail\":[{\"x\":\"1\"},{\"x\":\"2\"},{\"x\":\"3\"}]}"));
    // The merge is refused when the answer is not JSON, and the error says so.
    EXPECT_FALSE(MergeEntryJson(merged, U("not json"), merged, error));
    EXPECT_EQ(error, U("辨識結果不是 JSON 資料"));
}

TEST(BillBackup, MovesTheFileAndReplacesAnOlderCopy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(U("採購單.png"));
    // An older copy is placed in Backup first, to show that the move overwrites it.
    QDir().mkpath(dir.filePath(U("Backup")));
    for (const auto &[path, text] :
         {std::pair{file, "new"}, std::pair{dir.filePath(U("Backup/採購單.png")), "old"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(MoveToBackup(file));
    EXPECT_FALSE(QFile::exists(file));
    QFile moved(dir.filePath(U("Backup/採購單.png")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "new");
    // An empty path is refused.
    EXPECT_FALSE(MoveToBackup(QString()));
}

// Header lines are name=value pairs whose placeholders are filled from the service name, the
// company and the ERP user. The body receives the filtered master and detail texts at
// %%BodyMaster%% and %%BodyDetail%%.
TEST(BillSubmit, PostsToTheOpenAPIAndReadsTheReference)
{
    auto &box = servicetest::SharedSandbox::Get();
    TProcessValues values = box.Apply();
    values.ERPUserID = U("DS");
    values.CompanyID = U("KOVA01");
    TProductTemplate product;
    product.ProductServiceName = U("kovamind.cop.order.create");
    product.ProductURL = box.Ctx().clientDefaults.value(U("OAPServiceURL"));
    product.ProductHeader =
        U("Content-Type=application/json\ntav-service={\"prod\":\"KOVA\",\"name\":\"%%ServiceName%%\"}\n"
          "tav-appkey=kova-oap-sandbox-key\ntav-datakey={\"CompanyId\":\"%%CompanyID%%\"}\n"
          "tav-host={\"acct\":\"%%UserID%%\"}");
    product.ProductBody =
        U("{\"std_data\":{\"parameter\":{\"master\":{%%BodyMaster%%},\"detail\":[%%BodyDetail%%]}}}");
    product.ProductMaster =
        U("\"TC003\":\"%%單據日期%%\",\n\"TC004\":\"%%客戶名稱%%\",\n\"TC012\":\"%%採購單號%%\"");
    product.ProductDetail =
        U("{\"TD004\":\"%%品號%%\",\n\"TD008\":\"%%採購數量%%\",\n\"TD011\":\"%%採購單價%%\"}");
    const TBillGrids grids =
        Grids(R"({"master":{"客戶名稱":"永豐電子材料有限公司","單據日期":"2024/08/20","採購單號":"PO-1"},)"
              R"("detail":[{"品號":"P-1002","採購數量":"1200","採購單價":"18.5"}]})");
    const TSubmitResult ok = SubmitBill(grids, product, values);
    ASSERT_TRUE(ok.success) << ok.message.toStdString();
    const kovamind::ojson bills = box.View(U("/sandbox/erp/bills"));
    // The reference is the document type 220, a dash, and the bill number the ERP stored.
    EXPECT_EQ(ok.reference, U("220-") + JsonValueText(bills.back()["TC002"]));
    EXPECT_EQ(bills.back()["TC004"], "C002");
    EXPECT_EQ(bills.back()["TC012"], "PO-1");
    // The quantity was quoted in the template, yet the stored bill holds the number 1200.
    EXPECT_EQ(bills.back()["detail"][0]["TD008"], 1200.0);

    // The ERP takes numbers without separators: a quantity read as "1,200" is refused, with its row.
    TBillGrids grouped = grids;
    // Column 1 of a detail row is 採購數量, the second caption in the answer.
    grouped.detailRows[0][1] = U("1,200");
    const TSubmitResult notPlain = SubmitBill(grouped, product, values);
    EXPECT_FALSE(notPlain.success);
    EXPECT_EQ(notPlain.message,
              U("呼叫服務有問題：單據新增失敗: \r\n[1]數值格式錯誤，不可含千分位或其他符號\r\n"
                "序號: 0001\r\nTD008: 1,200"));

    // A required field that came out empty is dropped by the filter and refused by the service.
    TBillGrids noDate = grids;
    // Master pair 1 is 單據日期. Clearing it makes the filter drop the TC003 line, so the service
    // reports the field as missing.
    noDate.master[1].second.clear();
    const TSubmitResult refused = SubmitBill(noDate, product, values);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, U("呼叫服務有問題：單據新增失敗: \r\n[1]必要欄位不可空白\r\nTC003: "));

    TProductTemplate unreachable = product;
    // Nothing listens on port 1, so the call fails before any answer. That is the Transport case,
    // which sets raised.
    unreachable.ProductURL = U("https://127.0.0.1:1/oap/api");
    const TSubmitResult down = SubmitBill(grids, unreachable, values);
    EXPECT_FALSE(down.success);
    EXPECT_TRUE(down.message.startsWith(U("呼叫服務有問題：呼叫OAP服務有問題：")))
        << down.message.toStdString();
    // The ERP may have created the bill before the connection failed: the message says so.
    EXPECT_TRUE(down.message.endsWith(U("（ERP 可能已建立單據，請先到 ERP 確認再重新生單）")))
        << down.message.toStdString();
    // The message must be longer than the prefix and suffix together, so the connection error's
    // own text is included.
    EXPECT_GT(
        down.message.size(),
        QString(U("呼叫服務有問題：呼叫OAP服務有問題：（ERP 可能已建立單據，請先到 ERP 確認再重新生單）"))
            .size());
    EXPECT_TRUE(down.raised);
}

// Whether a failed call left the bill in doubt is told by the call's error kind, never by how its
// message is worded.
TEST(BillSubmit, OnlyACallWithoutAnAnswerLeavesTheEntryWaiting)
{
    const struct {
        const char *message;
        TOAPErrorKind kind;
        const char *shown;
        TEntryStatus status;
    } cases[] = {
        {"連線逾時", TOAPErrorKind::Transport,
         "呼叫服務有問題：連線逾時（ERP 可能已建立單據，請先到 ERP 確認再重新生單）",
         TEntryStatus::PendingBill},
        {"呼叫OAP服務有問題：資料庫鎖定", TOAPErrorKind::Answer,
         "呼叫服務有問題：呼叫OAP服務有問題：資料庫鎖定", TEntryStatus::Problem},
        {"請求標頭含有換行字元，已拒絕送出：tav-host", TOAPErrorKind::Request,
         "呼叫服務有問題：請求標頭含有換行字元，已拒絕送出：tav-host", TEntryStatus::Problem},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // FailedSubmission builds the result from the message and the error kind alone. Only
        // Transport sets raised, appends the warning that the ERP may already hold the bill, and
        // leaves the entry PendingBill. Answer and Request failures become Problem.
        const TSubmitResult result = FailedSubmission(U(c.message), c.kind);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.raised, c.kind == TOAPErrorKind::Transport);
        EXPECT_EQ(SubmitMessage(result), U(c.shown));
        EXPECT_EQ(StatusAfterSubmit(result), c.status);
    }

    // A refusal that happens to read like a failed connection, from a real call.
    testsupport::LoopbackServer erp;
    // The server answers every POST with code -1 and a description worded like the transport
    // prefix. Because an answer arrived, the result must not be raised.
    erp.Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            R"({"std_data":{"execution":{"code":"-1","description":"呼叫OAP服務有問題：資料庫鎖定"}}})",
            "application/json");
    });
    erp.Start();
    TProductTemplate product;
    product.ProductServiceName = U("svc");
    product.ProductURL = erp.Url(U("/oap"));
    product.ProductHeader = U("tav-service=x");
    product.ProductBody = U("{}");
    // Empty grids and values are enough, since the route accepts any body.
    const TSubmitResult refused = SubmitBill(TBillGrids(), product, TProcessValues());
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.raised);
    EXPECT_EQ(refused.message, U("呼叫服務有問題：呼叫OAP服務有問題：資料庫鎖定"));
}
