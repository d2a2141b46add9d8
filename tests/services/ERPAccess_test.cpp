/*
 * Exercises the ERP access layer against a shared sandbox that stands in as the ERP, its document
 * store and its open API service. The fixture applies the sandbox's process values, sets a fixed
 * company, user and address, and releases its component holder after each test. The tests cover
 * key conditions, installation detection, component creation and reuse, and queries. They also
 * cover account checks, document check-out into private folders and its removal, and recorded
 * program calls. Further tests check failures without the ERP or on the UI thread, and the open
 * API service's request templates, answer table and failure kinds.
 */
#include "services/ERPAccess.h"

#include "core/UIThreadCalls.h"

#include "tests/services/ServiceSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>

#include <thread>

using namespace kovamind;
using servicetest::SharedSandbox;
using servicetest::U;
using testsupport::LoopbackServer;

namespace {

// Each test gets a fresh holder, so any component a test makes is its own.
class ERPAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Apply returns the sandbox's process values. The three overrides fix the company, user
        // and address that later checks expect, such as acct and ip in the universal request's
        // tav-host header.
        values = SharedSandbox::Get().Apply();
        values.CompanyID = U("KOVA01");
        values.ERPUserID = U("DS");
        values.IPAddress = U("192.168.1.20");
    }
    void TearDown() override
    {
        // Releases whatever component the test made and empties the defaults, so neither reaches
        // the next test.
        holder.Release();
        SetDefaultsForTests({});
    }
    testsupport::ProgramFolderScope folder;
    TProcessValues values;
    TERPComponentHolder holder;
};

} // namespace

TEST(ERPKeyCondition, FieldsAndValuesArePairedAndQuoted)
{
    // Each field is prefixed with the program's first three letters plus the field's own first
    // two, so COPI06 with TC001 gives COPTC.TC001. Fields and values split on "||" and pair by
    // position. An empty field drops its value ("skipped"), and a missing value becomes N''. Each
    // single quote in a value is doubled so it stays inside its literal, and no fields give an
    // empty condition.
    const struct {
        const char *program, *fields, *values, *expected;
    } cases[] = {
        {"COPI06", "TC001||TC002", "A01||0001", "(COPTC.TC001=N'A01') and (COPTC.TC002=N'0001')"},
        {"ABC123", "XY001||XY002", "K01||K'02", "(ABCXY.XY001=N'K01') and (ABCXY.XY002=N'K''02')"},
        {"COPI06", "TC001||||TC002", "A||skipped||B", "(COPTC.TC001=N'A') and (COPTC.TC002=N'B')"},
        {"COPI06", "TC001||TC002", "A01", "(COPTC.TC001=N'A01') and (COPTC.TC002=N'')"},
        {"COPI06", "TC001", "x') or ('1'='1", "(COPTC.TC001=N'x'') or (''1''=''1')"},
        {"CO", "", "A", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildKeyCondition(U(c.program), U(c.fields), U(c.values)), U(c.expected)) << c.expected;
}

TEST_F(ERPAccessTest, InstalledERPIsDetectedAndAnswersQueries)
{
    // Detection reads the sandbox's installation, whose client folder ends in /erp/client.
    const TERPInstallation erp = DetectERPInstallation();
    EXPECT_TRUE(erp.ERPInstalled);
    EXPECT_TRUE(erp.ERPServerPath.endsWith(U("/erp/client")));

    QString error;
    ASSERT_TRUE(CreateERPComponent(holder, U("HelmC"), error)) << error.toStdString();
    TERPComponent *first = holder.component.get();
    // Asking again for the same component on a holder that already has one keeps the existing
    // object.
    EXPECT_TRUE(CreateERPComponent(holder, U("HelmC"), error));
    EXPECT_EQ(holder.component.get(), first); // reused

    // QueryERP returns each row's values in the order of the field list, not of the SELECT. Index
    // 1 is CompanyID and index 2 is ADMMBMB002, and with CompanyID sorted descending the largest
    // ID comes first.
    const TERPRows rows = QueryERP(holder,
                                   U("SELECT distinct CompanyID, TVRMB.MB002 as TVRMBMB002, Parent, "
                                     "ADMMB.MB002 as ADMMBMB002, FileName FROM "
                                     "ATTACH Left join ADMMB on ADMMB.MB001=Parent Left join TVRMB on "
                                     "TVRMB.MB001=CompanyID Where TVRMB.MB001 "
                                     "is not NULL and ADMMB.MB001 is Not Null   and TVRMB.MB002 <>'' and "
                                     "ADMMB.MB002 <>'' Order by CompanyID  "
                                     "desc "),
                                   U("Parent,CompanyID,ADMMBMB002,FileName,TVRMBMB002"));
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0].size(), 5);
    EXPECT_EQ(rows[0][1], U("KOVA02"));
    EXPECT_EQ(rows[0][2], U("客戶訂單建立作業"));

    // The rights query of an answer's attachment, in the ERP's own dialect.
    TProcessValues v = values;
    // The lookup returns the company's database name and also stores it in v.DatabaseID.
    EXPECT_EQ(GetCompanyDatabase(holder, v, U("KOVA01")), U("KOVADEMO"));
    EXPECT_EQ(v.DatabaseID, U("KOVADEMO"));
    const TERPRows rights = QueryERP(holder,
                                     U("SELECT MF001, MF005, MG002, MG004, MG010 From KOVADEMO..ADMMF Left "
                                       "join ATTACH on DocID=N'DOC000001' and "
                                       "Revision='0001' Left Join KOVADEMO..ADMMG on MF001=MG001 and "
                                       "MG002=ATTACH.Parent Where MF001='A001' "),
                                     U("MF001,MF005,MG002,MG004,MG010"));
    ASSERT_EQ(rights.size(), 1);
    EXPECT_EQ(rights[0], (QStringList{U("A001"), U("Y"), U("COPI06"), U("Y"), U("YYY")}));

    QString queryError;
    // A failing query returns no rows and reports the failure through the optional error argument.
    EXPECT_TRUE(QueryERP(holder, U("SELECT nothing FROM NoSuchTable"), U("x"), &queryError).isEmpty());
    EXPECT_FALSE(queryError.isEmpty());
}

TEST_F(ERPAccessTest, CompanyDatabaseLookupQuotesTheIdAndFallsBack)
{
    QString error;
    ASSERT_TRUE(CreateERPComponent(holder, U("HelmC"), error));
    TProcessValues v = values;
    v.DatabaseID = U("PREVIOUS");
    // An unknown ID and an ID containing quotes both come back unchanged and leave DatabaseID as
    // it was. The quoted ID matching nothing shows that its quote did not widen the WHERE clause.
    EXPECT_EQ(GetCompanyDatabase(holder, v, U("NOPE")), U("NOPE"));
    EXPECT_EQ(GetCompanyDatabase(holder, v, U("x' OR MB001<>'")), U("x' OR MB001<>'"));
    EXPECT_EQ(v.DatabaseID, U("PREVIOUS"));
    TERPComponentHolder empty;
    EXPECT_EQ(GetCompanyDatabase(empty, v, U("KOVA01")), U("KOVA01")); // no launcher: the query fails
}

TEST_F(ERPAccessTest, AccountChecksAndDocumentCheckOut)
{
    QString error;
    ASSERT_TRUE(CreateERPComponent(holder, U("HelmC"), error));
    const struct {
        const char *user, *password;
        int expected;
    } cases[] = {
        {"DS", "ds1234", 1},      {"DS", "wrong", -1},      {"NOBODY", "x", -1},
        {"B002", "b002pass", -3}, {"C003", "c003pass", -2}, {"AD01", "wrong", -4},
    };
    // Each user and password pair must give its own fixed result code; only the right password for
    // DS gives 1.
    for (const auto &c : cases) {
        QString user = U(c.user);
        QVariant r1, r2;
        EXPECT_EQ(holder.Launcher()->CheckUserAndDevice(user, U(c.password), false, r1, r2, &error),
                  c.expected)
            << c.user;
    }

    TERPComponentHolder documents;
    // Documents come from a separate DmsC component held in its own holder.
    ASSERT_TRUE(CreateERPComponent(documents, U("DmsC"), error)) << error.toStdString();
    QVariantList result;
    ASSERT_EQ(documents.Documents()->CheckOut({U("DS"), U("R"), U("DOC000001"), U("0001"), QString()}, result,
                                              &error),
              0);
    // On success, the first result entry is the path of the checked-out copy.
    const QString copy = result.value(0).toString();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(U("PO-88017")));
    file.close();
    // The attachment's own name, in a folder of this check-out alone that only the user can enter.
    const QFileInfo copied(copy);
    EXPECT_EQ(copied.fileName(), U("大同精密訂購單_20240801.txt"));
    const QFileDevice::Permissions rights = QFile::permissions(copied.absolutePath());
    EXPECT_EQ(rights & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(rights.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Checking the same revision out again must use a new folder, so removing one copy cannot
    // touch the other.
    QVariantList again;
    ASSERT_EQ(documents.Documents()->CheckOut({U("DS"), U("R"), U("DOC000001"), U("0001"), QString()}, again,
                                              &error),
              0);
    EXPECT_NE(QFileInfo(again.value(0).toString()).absolutePath(), copied.absolutePath());
    // Removing a checked-out file deletes its folder too. A file outside any check-out folder is
    // refused, and its folder is left in place.
    EXPECT_TRUE(RemoveCheckedOutFile(copy));
    EXPECT_FALSE(QFileInfo::exists(copied.absolutePath()));
    EXPECT_TRUE(RemoveCheckedOutFile(again.value(0).toString()));
    const QTemporaryDir elsewhere;
    const QString notCheckedOut = elsewhere.filePath(U("a.txt"));
    EXPECT_FALSE(RemoveCheckedOutFile(notCheckedOut));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path()));
    // An unknown document makes CheckOut return -3016.
    EXPECT_EQ(
        documents.Documents()->CheckOut({U("DS"), U("R"), U("DOC999"), U("0001"), QString()}, result, &error),
        -3016);
    // The holder is reset inline before asking for a component name that does not exist, which
    // must fail.
    EXPECT_FALSE(CreateERPComponent(documents = TERPComponentHolder(), U("Nope"), error));
}

TEST_F(ERPAccessTest, ACheckOutReadsOnlyTheDocumentStoreAndRemovesOnlyItsOwnFolders)
{
    // A readable file outside the store, named by stored records as an absolute path and as a
    // way up out of the store.
    const QTemporaryDir outside;
    // A file outside the document store, which a check-out must never copy.
    const QString secret = outside.filePath(U("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not for the knowledge base");
    }
    // A unique connection name keeps this direct database handle apart from any other connection.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(U("QSQLITE"), name);
        db.setDatabaseName(SharedSandbox::Get().Ctx().dataFolder + U("/erp/erp.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // INSERT OR REPLACE overwrites a row with the same key, so the records can be written
        // again on a later run against the same database.
        ASSERT_TRUE(q.prepare(U("INSERT OR REPLACE INTO DMS VALUES (?, '0001', 'x.txt', ?, 'N')")));
        for (const auto &[doc, stored] :
             {std::pair{U("ABS-1"), secret}, std::pair{U("UP-1"), U("../../../../../../../..") + secret}}) {
            q.addBindValue(doc);
            q.addBindValue(stored);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    // Called after the scope has closed, when no QSqlDatabase or QSqlQuery for this connection
    // remains, as Qt requires before removing it.
    QSqlDatabase::removeDatabase(name);

    QString error;
    TERPComponentHolder documents;
    ASSERT_TRUE(CreateERPComponent(documents, U("DmsC"), error)) << error.toStdString();
    for (const char *doc : {"ABS-1", "UP-1"}) {
        QVariantList result;
        // Both stored paths must be refused with -2, no copy path and the refusal text as the
        // second entry.
        EXPECT_EQ(
            documents.Documents()->CheckOut({U("DS"), U("R"), U(doc), U("0001"), QString()}, result, &error),
            -2)
            << doc;
        EXPECT_EQ(result.value(0).toString(), QString()) << doc;
        EXPECT_EQ(result.value(1).toString(), U("附件的存放位置不在文件庫內，已拒絕讀取")) << doc;
    }

    // A folder that only looks like a check-out folder is not this program's to remove.
    const QTemporaryDir lookalike(QDir::tempPath() + U("/kovamind-dms-XXXXXX"));
    const QString planted = lookalike.filePath(U("a.txt"));
    QFile(planted).open(QIODevice::WriteOnly);
    EXPECT_FALSE(IsCheckedOutFile(planted));
    EXPECT_FALSE(RemoveCheckedOutFile(planted));
    EXPECT_TRUE(QFileInfo::exists(planted));
}

TEST_F(ERPAccessTest, ProgramCallsAreRecordedAndReportTheERPCodes)
{
    QString message;
    // The key text "220-20240801001" splits at "-" to pair with the Key fields, here separated by
    // 、, which gives the condition recorded below.
    EXPECT_TRUE(CallERPProgram(holder, values, 4242, U("1"), U("COPI06"), message, U("220-20240801001"),
                               U("Key=TC001,TC002")));
    ASSERT_TRUE(CallERPProgram(holder, values, 4242, U("0"), U("COPI06"), message, U("220-20240801001"),
                               U("Mode=1\r\nKey=TC001、TC002")))
        << message.toStdString();
    // No component is left in the holder after a program call.
    EXPECT_TRUE(holder.IsEmpty());
    // The sandbox records each program call; the last entry is this call, with the window handle
    // stored as text.
    const ojson log = SharedSandbox::Get().View(U("/sandbox/erp/execwork"));
    ASSERT_TRUE(log.is_array() && !log.empty());
    EXPECT_EQ(log.back()["ProgramID"], "COPI06");
    EXPECT_EQ(log.back()["Condition"], "(COPTC.TC001=N'220') and (COPTC.TC002=N'20240801001')");
    EXPECT_EQ(log.back()["UserID"], "DS");
    EXPECT_EQ(log.back()["WindowHandle"], "4242");

    // Each refusal sets message: an unknown program, a user without rights to PURI07, and an empty
    // user ID.
    EXPECT_FALSE(CallERPProgram(holder, values, 1, U("0"), U("XXXI99"), message, U("1"), U("Key=XX001")));
    EXPECT_EQ(message, U("沒找到作業執行檔"));
    TProcessValues restricted = values;
    restricted.ERPUserID = U("A001");
    EXPECT_FALSE(CallERPProgram(holder, restricted, 1, U("0"), U("PURI07"), message, U("1"), U("Key=TD001")));
    EXPECT_EQ(message, U("無執行作業權限"));
    restricted.ERPUserID.clear();
    EXPECT_FALSE(CallERPProgram(holder, restricted, 1, U("0"), U("COPI06"), message, U("1"), U("Key=TC001")));
    EXPECT_EQ(message, U("尚未建立連線"));
}

TEST_F(ERPAccessTest, ComponentsFailClearlyWithoutTheERP)
{
    // Pointing the registry at a file that does not exist makes the ERP look absent. Every check
    // here is an EXPECT, so the path reset at the end always runs.
    SetRegistryFilePath(folder.path() + U("/NoRegistry.ini"));
    EXPECT_FALSE(DetectERPInstallation().ERPInstalled);
    QString error;
    EXPECT_FALSE(CreateERPComponent(holder, U("HelmC"), error));
    // The error names the component identifier that could not be created.
    EXPECT_TRUE(error.contains(U("HelmWorkCenter.Manager")));
    QString message;
    EXPECT_FALSE(CallERPProgram(holder, values, 1, U("0"), U("COPI06"), message, U("1"), U("Key=TC001")));
    EXPECT_TRUE(message.startsWith(U("無法呼叫ERP元件:")));
    EXPECT_TRUE(QueryERP(holder, U("SELECT 1"), U("a")).isEmpty());
    SetRegistryFilePath(QString());
}

TEST_F(ERPAccessTest, ComponentsAreRefusedOnTheUIThreadAndMadeOnAWorker)
{
    // In strict mode the test's own thread counts as the UI thread. Making a component here is
    // refused with the fixed text and leaves the holder empty.
    SetUIThreadCallsStrict(true);
    QString error;
    EXPECT_FALSE(CreateERPComponent(holder, U("HelmC"), error));
    EXPECT_EQ(error, kERPOnUIThreadText);
    EXPECT_EQ(holder.component, nullptr);
    QString workerError;
    bool made = false;
    // The same call succeeds from a worker thread. Strict mode is switched off right after the
    // join so it cannot reach later tests.
    std::thread([&] { made = CreateERPComponent(holder, U("HelmC"), workerError); }).join();
    SetUIThreadCallsStrict(false);
    EXPECT_TRUE(made) << workerError.toStdString();
    holder.Release();
}

TEST_F(ERPAccessTest, OpenAPIPostsBillsAndReportsRefusedOnes)
{
    TOAPService service;
    // The service address comes from the sandbox's client defaults.
    service.URL = SharedSandbox::Get().Ctx().clientDefaults.value(U("OAPServiceURL"));
    // Header lines are name=value pairs separated by CRLF, with %%...%% placeholders filled from
    // the process values. The last line has an empty name.
    service.Header =
        U("Content-Type=application/json\r\ntav-service={\"prod\":\"KOVA\",\"name\":\"%%ServiceName%%\"}\r\n"
          "tav-appkey=kova-oap-sandbox-key\r\ntav-datakey={\"CompanyId\":\"%%CompanyID%%\"}\r\n"
          "tav-host={\"acct\":\"%%UserID%%\"}\r\n=ignored");
    values.ServiceName = U("kovamind.cop.order.create");
    QStringList result;
    ASSERT_TRUE(CallOAPService(
        values, service, values.ServiceName, result, {}, QString(),
        U("{\"std_data\":{\"parameter\":{\"master\":{\"TC003\":\"20240815\",\"TC004\":\"C002\"},"
          "\"detail\":[{\"TD004\":\"P-1002\",\"TD008\":\"120\",\"TD011\":\"18.5\"}]}}}")))
        << result.join(U("|")).toStdString();
    // A created bill answers with its document type and number. The number must match TC002 of the
    // newest bill the sandbox stored.
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], U("220"));
    const ojson bills = SharedSandbox::Get().View(U("/sandbox/erp/bills"));
    EXPECT_EQ(JsonValueText(bills.back()["TC002"]), result[1]);
    EXPECT_EQ(bills.back()["TC004"], "C002");

    ASSERT_FALSE(
        CallOAPService(values, service, values.ServiceName, result, {}, QString(),
                       U("{\"std_data\":{\"parameter\":{\"master\":{\"TC004\":\"C999\"},\"detail\":[]}}}")));
    // Each refusal is numbered and followed by the field and value it concerns; a refusal without
    // data has no field line.
    EXPECT_EQ(result[0],
              U("單據新增失敗: \r\n[1]客戶代號不存在\r\nTC004: C999\r\n[2]必要欄位不可空白\r\nTC003: "
                "\r\n[3]單身資料不可空白"));

    // The application key is required and compared exactly.
    const struct {
        const char *name;
        const char *from;
        const char *to;
    } wrongKeys[] = {
        {"other key", "tav-appkey=kova-oap-sandbox-key", "tav-appkey=other"},
        {"no key line", "tav-appkey=kova-oap-sandbox-key\r\n", ""},
        {"key with more after it", "tav-appkey=kova-oap-sandbox-key", "tav-appkey=kova-oap-sandbox-key2"},
    };
    for (const auto &c : wrongKeys) {
        // Each variant changes only the key line, as ASSERT_NE confirms, so the refusal comes from
        // the key alone.
        TOAPService wrongKey = service;
        wrongKey.Header.replace(U(c.from), U(c.to));
        ASSERT_NE(wrongKey.Header, service.Header) << c.name;
        EXPECT_FALSE(CallOAPService(values, wrongKey, values.ServiceName, result, {}, QString(), U("{}")))
            << c.name;
        EXPECT_EQ(result.value(0), U("應用程式金鑰驗證失敗")) << c.name;
    }
    // A bare line (no "=") is no header at all for a product service.
    TOAPService bareLine = service;
    bareLine.Header.replace(U("tav-appkey=kova-oap-sandbox-key"), U("tav-appkey"));
    EXPECT_FALSE(CallOAPService(values, bareLine, values.ServiceName, result, {}, QString(), U("{}")));
    EXPECT_EQ(result.value(0), U("應用程式金鑰驗證失敗"));

    // Universal mode against the ERP data.
    values.DatabaseID = U("KOVADEMO");
    ASSERT_TRUE(CallOAPService(
        values, service, U("br.oapi.universal"), result,
        {U("SELECT MB001, MB002 FROM $$TVRMB WHERE MB001 = N'KOVA01'"), QString(), U("MB001,MB002")},
        U("SimpleSql"), QString()))
        << result.join(U("|")).toStdString();
    EXPECT_EQ(result, QStringList{U("KOVA01;;可瓦示範股份有限公司;;")});
    // A universal call with no parameters and no method fails with some message.
    EXPECT_FALSE(CallOAPService(values, service, U("br.oapi.universal"), result, {}, QString(), QString()));
    EXPECT_FALSE(result.value(0).isEmpty());

    // A placeholder value with a line break never becomes a second header.
    values.ERPUserID = U("DS\r\nX-Injected: 1");
    // A user ID containing CR LF is refused before the request is sent, and the message mentions
    // the line break.
    EXPECT_FALSE(CallOAPService(values, service, values.ServiceName, result, {}, QString(), U("{}")));
    EXPECT_TRUE(result[0].contains(U("換行")));
}

TEST_F(ERPAccessTest, OpenAPIAnswerTable)
{
    // Two error entries, each with information messages numbered from [1] and followed by their
    // data as field: value lines. Empty or missing data adds no line.
    const std::string detailError =
        R"({"std_data":{"execution":{"code":"0","description":""},"parameter":{"result":{"success":[],"error":[)"
        R"({"information":[{"message":"客戶不存在","data":{"TC004":"C9"}},{"message":"幣別錯誤","data":{}}]},)"
        R"({"information":[{"message":"品號不存在","data":{"序號":"0001","TD004":"X"}},{"message":"數量為零"}]}]}}}})";
    // A success returns the first success entry's values as text in order: 220, 001, 5. A non-200
    // status, an empty body and a body that is not the expected object each get their own fixed
    // text. With code -1, the first error message wins over the description, and the description
    // is used when there is no error message. A generic text is used when neither exists. Code 0
    // with nothing in success or error counts as a data problem.
    const struct {
        int status;
        std::string body;
        bool universal;
        const char *method;
        bool ok;
        QStringList expected;
    } cases[] = {
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":[{"doc_type":"220","doc_no":"001","n":5}],"error":[]}}}})",
         false,
         "",
         true,
         {U("220"), U("001"), U("5")}},
        {200,
         detailError,
         false,
         "",
         false,
         {U("單據新增失敗: \r\n[1]客戶不存在\r\nTC004: C9\r\n[2]幣別錯誤\r\n[1]品號不存在\r\n序號: "
            "0001\r\nTD004: X\r\n[2]數量為零")}},
        {500, R"({"std_data":{}})", false, "", false, {U("呼叫OAP服務有問題")}},
        {200, "", false, "", false, {U("呼叫OAP服務取不到資料")}},
        {200, "<html>", false, "", false, {U("呼叫OAP服務解析資料問題")}},
        {200, "[1]", false, "", false, {U("呼叫OAP服務解析資料問題")}},
        {200, R"({"std_data":{}})", false, "", false, {U("呼叫OAP服務解析資料問題")}},
        {200,
         R"({"std_data":{"execution":{"code":"-1","description":"d"},"parameter":{"result":{"error":[{"message":"m1"},{"message":"m2"}]}}}})",
         false,
         "",
         false,
         {U("m1")}},
        {200,
         R"({"std_data":{"execution":{"code":"-1","description":"服務逾時"}}})",
         false,
         "",
         false,
         {U("服務逾時")}},
        {200,
         R"({"std_data":{"execution":{"code":"-1","description":"錯誤說明"},"parameter":{"result":{}}}})",
         false,
         "",
         false,
         {U("錯誤說明")}},
        {200,
         R"({"std_data":{"execution":{"code":"-1"},"parameter":{"result":{"error":[]}}}})",
         false,
         "",
         false,
         {U("呼叫OAP服務有問題")}},
        // An answer worded like a failed connection is still an answer.
        {200,
         R"({"std_data":{"execution":{"code":"-1","description":"呼叫OAP服務有問題：資料庫鎖定"}}})",
         false,
         "",
         false,
         {U("呼叫OAP服務有問題：資料庫鎖定")}},
        {200,
         R"({"std_data":{"execution":{"code":"9","description":"維護中"}}})",
         false,
         "",
         false,
         {U("維護中")}},
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":[],"error":[]}}}})",
         false,
         "",
         false,
         {U("呼叫OAP服務資料有問題")}},
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":[{"data":["[1,2]","x"]}]}}}})",
         true,
         "NewSimpleSql",
         true,
         {U("[1,2]")}},
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":[]}}}})",
         true,
         "NEWSIMPLESQL",
         false,
         {U("呼叫OAP服務取不到資料")}},
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":{"data":[{"a":"1","b":2},{"a":"3","b":null}]}}}}})",
         true,
         "SimpleSql",
         true,
         {U("1;;2;;"), U("3;;;;")}},
        {200,
         R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":{"data":[]}}}}})",
         true,
         "SimpleSql",
         false,
         {U("呼叫OAP服務取不到資料")}},
    };
    // Each case gets its own loopback server that answers with the case's status and body.
    for (const auto &c : cases) {
        LoopbackServer server;
        server.Route("POST", ".*", [&c](const httplib::Request &, httplib::Response &res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
        server.Start();
        TOAPService service{server.Url(U("/oap")), U("tav-service=x")};
        QStringList result;
        // kind starts at Transport, so only a value set by the call can match the expected None or
        // Answer.
        TOAPErrorKind kind = TOAPErrorKind::Transport;
        // For SimpleSql rows {"a":"1","b":2} and {"a":"3","b":null} with select fields a,b, each
        // value is followed by ";;". A number becomes its text and null becomes empty, giving
        // "1;;2;;" and "3;;;;".
        const bool ok = CallOAPService(values, service, c.universal ? U("br.oapi.universal") : U("svc"),
                                       result, {U("'1'"), U("p2"), U("a,b")}, U(c.method), U("{}"), &kind);
        EXPECT_EQ(ok, c.ok) << c.body;
        EXPECT_EQ(result, c.expected) << c.body << " -> " << result.join(U("|")).toStdString();
        // Every one of these came back from the service.
        EXPECT_EQ(kind, c.ok ? TOAPErrorKind::None : TOAPErrorKind::Answer) << c.body;
    }
}

// A call that gets no answer is told from one the service answered, and from one never sent.
TEST_F(ERPAccessTest, OpenAPICallsWithoutAnAnswer)
{
    // A server started and destroyed inside its own scope leaves behind an address that refuses
    // connections.
    QString closed;
    {
        LoopbackServer gone;
        gone.Start();
        closed = gone.Url(U("/oap"));
    }
    const struct {
        const char *name;
        const char *header;
        const char *user; // a line break in a header value stops the request before it is sent
        TOAPErrorKind kind;
        const char *messageStart;
    } cases[] = {
        {"refused", "tav-service=x", "DS", TOAPErrorKind::Transport, "呼叫OAP服務有問題："},
        {"never sent", "tav-host=%%UserID%%", "DS\r\nX-Injected: 1", TOAPErrorKind::Request,
         "請求標頭含有換行字元，已拒絕送出："},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TProcessValues sent = values;
        sent.ERPUserID = U(c.user);
        QStringList result;
        // kind starts at None, so a failing call must set it for the check to pass.
        TOAPErrorKind kind = TOAPErrorKind::None;
        EXPECT_FALSE(CallOAPService(sent, TOAPService{closed, U(c.header)}, U("svc"), result, {}, QString(),
                                    U("{}"), &kind));
        EXPECT_EQ(kind, c.kind);
        ASSERT_EQ(result.size(), 1);
        EXPECT_TRUE(result[0].startsWith(U(c.messageStart))) << result[0].toStdString();
        // Each message must carry detail after its fixed prefix.
        EXPECT_GT(result[0].size(), QString(U(c.messageStart)).size());
    }
}

TEST_F(ERPAccessTest, UniversalRequestIsBuiltFromTheFixedTemplates)
{
    LoopbackServer server;
    server.Route("POST", ".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            R"({"std_data":{"execution":{"code":"0"},"parameter":{"result":{"success":[{"data":["1"]}]}}}})",
            "application/json");
    });
    server.Start();
    // The quote in the company ID must come out escaped in the tav-datakey JSON.
    values.CompanyID = U("KO\"VA");
    values.TimeStamp = U("20240815101010123");
    values.GUID = U("{11111111-2222-3333-4444-555555555555}");
    values.DatabaseID = U("KOVADEMO");
    QStringList result;
    const TOAPService service{server.Url(U("/oap")), QString()};
    // For NewSimpleSql the first parameter, quotes included, becomes the param_1 array. The second
    // call's result is not checked, only the request it sends.
    ASSERT_TRUE(CallOAPService(values, service, U("br.oapi.universal"), result, {U("\"SELECT 1\"")},
                               U("NewSimpleSql"), QString()));
    CallOAPService(values, service, U("br.oapi.universal"), result,
                   {U("SELECT \"x\" FROM $$TVRMB"), U("v1"), U("MB001")}, U("SimpleSql"), QString());
    // Waits until both requests have reached the server before comparing them.
    auto seen = servicetest::SeenAtLeast(server, 2);
    ASSERT_EQ(seen.size(), 2u);
    // Requests are recorded as their connections finish: put the first call first.
    if (seen[0].body.find("NewSimpleSql") == std::string::npos)
        std::swap(seen[0], seen[1]);
    // Bodies are compared byte for byte, spaces included, so any change to the template text fails
    // here.
    EXPECT_EQ(seen[0].body, "{\"std_data\": {     \"parameter\": {       \"method\": \"NewSimpleSql\",       "
                            " \"params\": [          {  "
                            "          \"param_1\": [\"SELECT 1\"]         }        ]      }    }  }");
    // SimpleSql adds a fixed class name and escapes the quotes in the statement. It puts the
    // database ID and ".." in place of $$, and fills sql_values and select_fields from the second
    // and third parameters.
    EXPECT_EQ(
        seen[1].body,
        "{\"std_data\": {     \"parameter\": {       \"method\": \"SimpleSql\",        \"class_name\" : "
        "\"ADOTallyS.Class1\",        \"params\": [          {            \"sql_statement\": \"SELECT "
        "\\\"x\\\" "
        "FROM KOVADEMO..TVRMB\",           \"sql_values\": [\"v1\"],           \"select_fields\": \"MB001\"  "
        " "
        "      }        ]      }    }  }");
    // These headers come from fixed templates even though the service header is empty. tav-reqid
    // is the GUID, and tav-host carries the address, user and time stamp set above.
    EXPECT_EQ(seen[0].header("tav-datakey"), "{\"EntId\":\"\",\"CompanyId\":\"KO\\\"VA\"}");
    EXPECT_EQ(seen[0].header("tav-reqid"), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(
        seen[0].header("tav-host"),
        "{\"ver\":\"5.7\",\"prod\":\"TavrelKovamind\",\"ip\":\"192.168.1.20\",\"id\":\"\",\"lang\":\"zh_TW\","
        "\"acct\":\"DS\",\"timestamp\":\"20240815101010123\"}");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json;charset=utf-8");
}
