// The local database against a fresh copy of the seeded file: connecting, every statement, and the
// replacements that must never lose a row.
#include "core/DatabaseError.h"
#include "core/LocalDatabase.h"
#include "core/LocalStatements.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Literals in this file hold UTF-8 Chinese text, so they go through fromUtf8 rather than Latin-1.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A second, independent connection to look at the file as it is on disk.
class TRawFile final {
public:
    // A fresh UUID names each connection, so several TRawFile objects and the database under test
    // never share a Qt connection name. A failed open is not checked here; it shows up as failed
    // queries in Rows and Exec.
    explicit TRawFile(const QString &path) : FName(QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(path);
        db.open();
    }
    // database(FName, false) looks the connection up without opening it again, and the connection
    // is closed before its name is removed.
    ~TRawFile()
    {
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
    // The rows of `sql` as texts, columns joined with "|".
    QStringList Rows(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            // Columns are read until value(i) is no longer valid, which happens once i passes the
            // last column, so the column count need not be known.
            for (int i = 0; q.value(i).isValid(); ++i)
                values.append(q.value(i).toString());
            rows.append(values.join(QLatin1Char('|')));
        }
        return rows;
    }
    void Exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        // An ASSERT failure here returns from Exec only, not from the calling test.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

private:
    QString FName;
};

// Each test gets its own seeded copy in a fresh temporary folder and a connected TLocalDatabase,
// so no change carries over to another test.
class LocalDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        path_ = testsupport::MakeSeededDatabase(dir_.path(), &error);
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
        db_ = std::make_unique<TLocalDatabase>(path_);
        QString message;
        ASSERT_TRUE(db_->CheckDBConnection(message)) << message.toStdString();
    }

    // dir_ is declared before db_, so db_ is destroyed first and the database is released before
    // the temporary folder is removed.
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TLocalDatabase> db_;
};

} // namespace

TEST(LocalDatabaseConnection, MissingOrDamagedFilesFailWithAClearMessageAndAreNeverCreated)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/Kovamind.db");
    const QString damaged = dir.path() + QStringLiteral("/damaged.db");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' carry no SQLite header, so opening fails. The size check at the end
        // shows that the file was left as it was.
        file.write(QByteArray(4096, 'x'));
    }
    // The damaged case's prefix ends at the full-width opening parenthesis, so only the part
    // before the driver's reason is compared.
    struct Case {
        QString path;
        QString prefix;
    } cases[] = {
        {missing, U("找不到本機資料庫檔案：") + missing},
        {damaged, U("本機資料庫檔案無法開啟：") + damaged + U("（")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TLocalDatabase db(c.path);
        QString message;
        EXPECT_FALSE(db.CheckDBConnection(message));
        EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
        EXPECT_FALSE(db.Connected());
        // A statement reports the same reason instead of running on an empty database.
        try {
            SelectBillData(db);
            ADD_FAILURE() << "no error";
        } catch (const TDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(c.prefix)) << e.Message().toStdString();
        }
    }
    // Neither attempt may create or touch a file: the missing path stays absent and the damaged
    // file keeps its 4096 bytes.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QFileInfo(damaged).size(), 4096);
}

TEST(LocalDatabaseConnection, ResolvesInTheProgramFolder)
{
    testsupport::ProgramFolderScope folder;
    EXPECT_EQ(LocalDatabasePath(), folder.path() + QStringLiteral("/Kovamind.db"));
}

TEST_F(LocalDatabaseTest, EveryStatementPreparesAgainstTheSeededFile)
{
    TRawFile raw(path_);
    // Each text gets a connection of its own that is opened and removed inside the loop, so one
    // text that fails to prepare leaves nothing behind for the next.
    for (const QString &text : LocalStatementTexts()) {
        SCOPED_TRACE(text.toStdString());
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare-check"));
        db.setDatabaseName(path_);
        ASSERT_TRUE(db.open());
        {
            // The query is scoped so that it is destroyed before the connection closes.
            QSqlQuery q(db);
            EXPECT_TRUE(q.prepare(text)) << q.lastError().text().toStdString();
        }
        db.close();
        // The handle is dropped before removeDatabase, since Qt warns when a connection is removed
        // while still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("prepare-check"));
    }
}

TEST_F(LocalDatabaseTest, SeededBillTypesJoinTheirEngineAndProductService)
{
    QStringList names;
    for (const TBillDataRow &row : SelectBillData(*db_))
        names.append(row.BillID + U(":") + row.BillName + U(":") + row.UseEngineName);
    // The comparison is ordered, so SelectBillData must return the bills from B001 to B004.
    EXPECT_EQ(names, (QStringList{U("B001:訂單:Kovamind"), U("B002:採購單:Gemini"), U("B003:請購單:OpenAI"),
                                  U("B004:委外採購單:Filora")}));

    const auto order = SelectBillTypeJoin(*db_, U("訂單"));
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->Bill.BillID, U("B001"));
    EXPECT_TRUE(order->Bill.PromptWord.startsWith(U("使用者提供的採購單憑證圖檔，")));
    EXPECT_TRUE(order->Bill.PromptWord.endsWith(U("回覆內容只要Json資料即可，不用前後說明資料\n")));
    // The stored prompt holds two line feeds, so multi-line memo text comes back unchanged.
    EXPECT_EQ(order->Bill.PromptWord.count(QLatin1Char('\n')), 2);
    EXPECT_EQ(order->EngineName, U("Kovamind"));
    EXPECT_EQ(order->EngineURL, U("https://localhost:1/engine/kovamind/v1/recognize"));
    // The body comes back with its %% placeholders unfilled.
    EXPECT_EQ(order->EngineBody,
              U("{\"prompt\":\"%%Text%%\",\"image\":\"%%Base64%%\",\"mimeType\":\"%%MimeType%%\"}\n"));
    EXPECT_EQ(order->ProductName, U("訂單建立服務"));
    EXPECT_EQ(order->ProductURL, U("https://localhost:1/oap/api"));
    EXPECT_EQ(order->ProductServiceName, U("kovamind.cop.order.create"));
    EXPECT_EQ(order->ProductType, 1);
    EXPECT_EQ(order->CallERPType, U("0"));
    EXPECT_EQ(order->CallERPProg, U("COPI06"));
    EXPECT_FALSE(order->EngineAppKey.isEmpty());

    EXPECT_FALSE(SelectBillTypeJoin(*db_, U("不存在的單據")).has_value());
    // A bill type naming an engine that does not exist still loads, without engine columns.
    TBillDataRow edited = order->Bill;
    edited.UseEngineName = U("已刪除的引擎");
    UpdateBillData(*db_, edited);
    const auto orphan = SelectBillTypeJoin(*db_, U("訂單"));
    ASSERT_TRUE(orphan.has_value());
    // The engine columns read as empty, while the product columns of the same row still resolve.
    EXPECT_EQ(orphan->EngineURL, QString());
    EXPECT_EQ(orphan->ProductURL, U("https://localhost:1/oap/api"));
}

TEST_F(LocalDatabaseTest, SavesChangeOnlyTheirColumnsAndEmptyKeysStayEmpty)
{
    TBillDataRow bill = SelectBillData(*db_).front();
    // The surrounding spaces in PromptID must survive the save.
    bill.PromptID = U(" A09 ");
    bill.PromptWord = U("新的提示詞\n");
    bill.MasterNeedFields = U("TC004\n");
    bill.DetailNeedFields = QString(); // unset memo: stored empty
    bill.UseServiceName = U("採購單轉訂單服務");
    bill.UseEngineName = U("Gemini");
    // KeyWord and Description are changed here but not written by the update, so the raw row still
    // shows the seeded values for them.
    bill.KeyWord = U("not saved");
    bill.Description = U("not saved");
    UpdateBillData(*db_, bill);

    TEngineDataRow engine = SelectEngineData(*db_).front();
    engine.URL = U("https://ocr.example.com/v1");
    // A null AppKey must be stored as empty text rather than NULL; typeof in the raw query reads
    // "text".
    engine.AppKey = QString();
    engine.Header = U("A=B\n");
    engine.Body = U("{}\n");
    engine.Description = U("not saved");
    UpdateEngineData(*db_, engine);

    TProductServiceDataRow product = SelectProductServiceData(*db_).front();
    product.AppKey = U("");
    product.CallERPType = U("4");
    product.CallERPProg = U("https://erp.example.com/open?id=");
    product.CallERPParam = U("Key=TC001,TC002\n");
    product.Name = U("not saved");
    UpdateProductServiceData(*db_, product);

    TRawFile raw(path_);
    // The empty field between "TC004\n" and "text" is DetailNeedFields, and typeof confirms it was
    // stored as text.
    EXPECT_EQ(
        raw.Rows(
            U("SELECT PromptID, PromptWord, MasterNeedFields, DetailNeedFields, typeof(DetailNeedFields), "
              "UseServiceName, UseEngineName, KeyWord, Description FROM BillData WHERE BillID='B001'")),
        QStringList{U(
            " A09 |新的提示詞\n|TC004\n||text|採購單轉訂單服務|Gemini|訂單|客戶寄來的訂購單據，辨識後新增為 "
            "ERP 客戶訂單。")});
    EXPECT_EQ(
        raw.Rows(U("SELECT URL, AppKey, typeof(AppKey), Header, Body, Description FROM EngineData WHERE "
                   "EngineID='E001'")),
        QStringList{U(
            "https://ocr.example.com/v1||text|A=B\n|{}\n|Kovamind 文件辨識引擎：以圖檔與提示詞辨識單據，回覆 "
            "result 陣列。")});
    EXPECT_EQ(raw.Rows(U("SELECT Name, AppKey, typeof(AppKey), CallERPType, CallERPProg, CallERPParam FROM "
                         "ProductServiceData WHERE ID='OAP-000001'")),
              QStringList{U("訂單建立服務||text|4|https://erp.example.com/open?id=|Key=TC001,TC002\n")});
}

TEST_F(LocalDatabaseTest, CopiesTakeEveryColumnButIdentifierAndNameAndBindBoth)
{
    // The seeded file's highest identifiers come back as text. The copies below pass their new
    // identifiers explicitly.
    EXPECT_EQ(SelectMaxBillID(*db_), std::optional<QString>(U("B004")));
    EXPECT_EQ(SelectMaxProductServiceID(*db_), std::optional<QString>(U("OAP-000002")));

    // A name and an identifier with quotes are values, never statement text.
    CopyBillData(*db_, U("B002"), U("B005'x"), U("採購單 'A' (請修改)"));
    CopyProductServiceData(*db_, U("OAP-000001"), U("OAP-000003"), U("訂單建立服務(請修改)"));

    TRawFile raw(path_);
    const QString billColumns =
        U("KeyWord, PromptID, PromptWord, MasterNeedFields, DetailNeedFields, UseServiceName, "
          "UseEngineName, Description");
    // In the raw query the quote in B005'x is doubled to form an SQL literal. The copy must equal
    // the source row in every listed column after its own name.
    EXPECT_EQ(
        raw.Rows(U("SELECT BillName, ") + billColumns + U(" FROM BillData WHERE BillID='B005''x'")),
        QStringList{U("採購單 'A' (請修改)|") +
                    raw.Rows(U("SELECT ") + billColumns + U(" FROM BillData WHERE BillID='B002'")).value(0)});
    // The source row keeps its identifier and name.
    EXPECT_EQ(raw.Rows(U("SELECT BillID, BillName FROM BillData WHERE BillID='B002'")),
              QStringList{U("B002|採購單")});
    const QString productColumns =
        U("Type, URL, AppKey, ServiceName, Header, Body, MasterData, DetailData, Description, "
          "CallERPType, CallERPProg, CallERPParam");
    EXPECT_EQ(
        raw.Rows(U("SELECT Name, ") + productColumns + U(" FROM ProductServiceData WHERE ID='OAP-000003'")),
        QStringList{U("訂單建立服務(請修改)|") + raw.Rows(U("SELECT ") + productColumns +
                                                          U(" FROM ProductServiceData WHERE ID='OAP-000001'"))
                                                     .value(0)});

    // Copying onto an identifier that exists fails and changes nothing.
    EXPECT_THROW(CopyBillData(*db_, U("B001"), U("B002"), U("重複")), TDatabaseError);
    // Still five rows: the failed copy onto B002 added none.
    EXPECT_EQ(raw.Rows(U("SELECT count(*) FROM BillData")), QStringList{U("5")});

    DeleteBillData(*db_, U("B005'x"));
    DeleteProductServiceData(*db_, U("OAP-000003"));
    EXPECT_EQ(raw.Rows(U("SELECT count(*) FROM BillData")), QStringList{U("4")});
    EXPECT_EQ(raw.Rows(U("SELECT count(*) FROM ProductServiceData")), QStringList{U("2")});
    for (const TBillDataRow &row : SelectBillData(*db_))
        DeleteBillData(*db_, row.BillID);
    // With every bill deleted, the highest identifier is no value at all, not an empty string.
    EXPECT_EQ(SelectMaxBillID(*db_), std::nullopt);
}

TEST_F(LocalDatabaseTest, ReplacingACorrectionLeavesOneRowWithTheNewerWord)
{
    // Two replacements with the same bill, field and source word leave one row holding the later
    // word, while another field keeps a row of its own. DataLength is 6 for " 大同精密 ": four
    // characters plus both spaces, so the spaces are kept and the length counts characters, not
    // UTF-8 bytes.
    ReplaceLearnData(*db_, U("訂單"), U("Header"), U(" 大同精密 "), U("大同精密工業股份有限公司"));
    ReplaceLearnData(*db_, U("訂單"), U("Header"), U(" 大同精密 "), U("大同精密工業(股)公司"));
    ReplaceLearnData(*db_, U("訂單"), U("Detail"), U(" 大同精密 "), U("P-1001"));
    TRawFile raw(path_);
    EXPECT_EQ(
        raw.Rows(U("SELECT BillID, FieldName, SourceWord, CorrectWord, IntelligentLevel, DataLength FROM "
                   "LearnData ORDER BY FieldName")),
        (QStringList{U("訂單|Detail| 大同精密 |P-1001|1|6"),
                     U("訂單|Header| 大同精密 |大同精密工業(股)公司|1|6")}));

    // A-1 has DataLength 3, less than the 6 of the other rows, so it must come last.
    ReplaceLearnData(*db_, U("訂單"), U("Header"), U("A-1"), U("A-100"));
    QStringList loaded;
    for (const TLearnDataRow &row : SelectLearnData(*db_))
        loaded.append(row.SourceWord + U("→") + row.CorrectWord + U(":") + QString::number(row.DataLength));
    EXPECT_EQ(loaded.last(), U("A-1→A-100:3")); // longest source word first

    DeleteAllLearnData(*db_);
    EXPECT_EQ(raw.Rows(U("SELECT count(*) FROM LearnData")), QStringList{U("0")});
}

TEST_F(LocalDatabaseTest, AFailedReplacementKeepsTheOldRow)
{
    ReplaceLearnData(*db_, U("訂單"), U("Header"), U("大同"), U("大同精密"));
    // One row in each table gives each failing replacement below an existing row to keep.
    TRecognitionDataRow answer{U("a.png"),
                               U("2024/8/15 10:00:00"),
                               U("/docs/a.png"),
                               U("20240815"),
                               QDateTime(QDate(2024, 8, 15), QTime(10, 0)),
                               U("{\"master\":{}}")};
    ReplaceRecognitionData(*db_, answer);
    {
        TRawFile raw(path_);
        // The triggers make an insert fail only for the value 'boom'. Each table's old row can
        // therefore survive only if the failed replacement leaves the table as it was.
        raw.Exec(U("CREATE TRIGGER RefuseLearn BEFORE INSERT ON LearnData WHEN NEW.CorrectWord = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
        raw.Exec(U("CREATE TRIGGER RefuseCache BEFORE INSERT ON RecognitionData WHEN NEW.JsonData = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    }
    try {
        ReplaceLearnData(*db_, U("訂單"), U("Header"), U("大同"), U("boom"));
        ADD_FAILURE() << "no error";
    } catch (const TDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(U("refused by test"))) << e.Message().toStdString();
    }
    TRecognitionDataRow failing = answer;
    failing.JsonData = U("boom");
    EXPECT_THROW(ReplaceRecognitionData(*db_, failing), TDatabaseError);

    TRawFile raw(path_);
    EXPECT_EQ(raw.Rows(U("SELECT SourceWord, CorrectWord FROM LearnData")), QStringList{U("大同|大同精密")});
    EXPECT_EQ(raw.Rows(U("SELECT FileName, JsonData FROM RecognitionData")),
              QStringList{U("a.png|{\"master\":{}}")});
    // The connection is usable afterwards (no transaction left open).
    ReplaceLearnData(*db_, U("訂單"), U("Header"), U("大同"), U("大同工業"));
    EXPECT_EQ(raw.Rows(U("SELECT CorrectWord FROM LearnData")), QStringList{U("大同工業")});
}

TEST_F(LocalDatabaseTest, CacheRowsAreReplacedByFileAndPurgedByDate)
{
    // Every row shares the same second text, which is also used when one row is deleted below.
    // RecognitionTime is the row's date at 09:00.
    const auto row = [](const char *name, const char *date, const char *json) {
        return TRecognitionDataRow{U(name),
                                   U("2024/8/1 09:00:00"),
                                   U("/docs/") + U(name),
                                   U(date),
                                   QDateTime(QDate::fromString(U(date), U("yyyyMMdd")), QTime(9, 0)),
                                   U(json)};
    };
    ReplaceRecognitionData(*db_, row("old.png", "20240808", "{}"));
    ReplaceRecognitionData(*db_, row("edge.png", "20240809", "{}"));
    ReplaceRecognitionData(*db_, row("new.png", "20240810", "{\"v\":1}"));
    // A second row for new.png replaces the first, so only the row with v 2 remains.
    ReplaceRecognitionData(*db_, row("new.png", "20240815", "{\"v\":2}"));

    // Only old.png goes: the row dated the day before 20240809 is removed, and the row dated on
    // that day stays.
    PurgeRecognitionData(*db_, U("20240809"));
    QStringList rows;
    for (const TRecognitionDataRow &r : SelectRecognitionData(*db_))
        rows.append(r.FileName + U("|") + r.RecognitionDate + U("|") + r.JsonData + U("|") +
                    r.RecognitionTime.toString(U("yyyyMMddHHmm")));
    // The rows are sorted so that the comparison does not depend on the order the select returns.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{U("edge.png|20240809|{}|202408090900"),
                                 U("new.png|20240815|{\"v\":2}|202408150900")}));

    // The delete is given both the file name and the shared second text, and one row is left.
    DeleteRecognitionData(*db_, U("edge.png"), U("2024/8/1 09:00:00"));
    EXPECT_EQ(SelectRecognitionData(*db_).size(), 1);
    DeleteAllRecognitionData(*db_);
    EXPECT_TRUE(SelectRecognitionData(*db_).isEmpty());
}
