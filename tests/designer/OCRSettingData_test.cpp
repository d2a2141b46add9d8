/*
 * Tests how the designer's data layer loads, saves and copies engine, product service and bill
 * rows in the seeded database. Keys are scrambled with the ScramblerKeyWord default on save and
 * come back plain on load; without that word a non-empty key is refused with TDatabaseError and
 * the row is left unchanged. Copies take the next identifier after the highest one, names are
 * stored as given, and a failing statement reaches the caller as TDatabaseError carrying the
 * database's message.
 */
#include "designer/OCRSettingData.h"

#include "core/Crypto.h"
#include "core/DatabaseError.h"
#include "core/Defaults.h"
#include "sandbox/SandboxKeys.h"
#include "tests/designer/DesignerDatabase.h"

using namespace kovamind;

namespace {

using DesignerData = DesignerDatabaseTest;

// Rows come back in table order, with AppKey already turned back into the plain sandbox key.
TEST_F(DesignerData, LoadsEnginesAndProductServicesWithPlainKeysInTableOrder)
{
    const QList<TEngineDataRow> engines = LoadEngineEntries(*db_);
    ASSERT_EQ(engines.size(), 4);
    const QStringList names{engines[0].EngineName, engines[1].EngineName, engines[2].EngineName,
                            engines[3].EngineName};
    EXPECT_EQ(names, (QStringList{QStringLiteral("Kovamind"), QStringLiteral("Gemini"),
                                  QStringLiteral("Filora"), QStringLiteral("OpenAI")}));
    EXPECT_EQ(engines[0].AppKey, QString::fromLatin1(sandbox::kKovamindEngineKey));
    EXPECT_EQ(engines[3].AppKey, QString::fromLatin1(sandbox::kOpenAIEngineKey));

    const QList<TProductServiceDataRow> products = LoadProductServiceEntries(*db_);
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(products[0].ID, QStringLiteral("OAP-000001"));
    EXPECT_EQ(products[0].AppKey, QString::fromLatin1(sandbox::kOAPAppKey));

    // An empty stored key loads empty, not as the scrambled "(null)".
    Exec(QStringLiteral("Update EngineData set AppKey='' Where EngineID='E002'"));
    EXPECT_EQ(LoadEngineEntries(*db_)[1].AppKey, QString());
}

// SaveEngineEntry stores EncryptValue of the scrambler word and the key, never the key itself; an
// empty key is stored as an empty text value rather than null.
TEST_F(DesignerData, SavedKeysAreScrambledAndAnEmptyKeyIsStoredEmpty)
{
    TEngineDataRow engine = LoadEngineEntries(*db_)[0];
    engine.AppKey = QStringLiteral("new-engine-key");
    SaveEngineEntry(*db_, engine);
    EXPECT_EQ(One(QStringLiteral("Select AppKey from EngineData Where EngineID='E001'")),
              EncryptValue(QStringLiteral("KovamindScrambleWord1"), QStringLiteral("new-engine-key")));
    EXPECT_NE(One(QStringLiteral("Select AppKey from EngineData Where EngineID='E001'")),
              QStringLiteral("new-engine-key"));

    engine.AppKey.clear();
    SaveEngineEntry(*db_, engine);
    // The value and its SQL type are joined, so "|text" means an empty string of type text.
    EXPECT_EQ(
        One(QStringLiteral("Select AppKey || '|' || typeof(AppKey) from EngineData Where EngineID='E001'")),
        QStringLiteral("|text"));

    TProductServiceDataRow product = LoadProductServiceEntries(*db_)[1];
    product.AppKey = QStringLiteral("oap-key-2");
    SaveProductServiceEntry(*db_, product);
    EXPECT_EQ(One(QStringLiteral("Select AppKey from ProductServiceData Where ID='OAP-000002'")),
              EncryptValue(QStringLiteral("KovamindScrambleWord1"), QStringLiteral("oap-key-2")));
    EXPECT_EQ(LoadProductServiceEntries(*db_)[1].AppKey, QStringLiteral("oap-key-2"));
}

// Without the site's scrambler word a key would be stored as plain Base64: it is refused instead,
// nothing of the row changes, and an empty key can still be saved.
TEST_F(DesignerData, AKeyIsNotStoredWithoutTheScramblerWord)
{
    // Replaces the defaults so only the unlock word remains and no scrambler word is set.
    SetDefaultsForTests({{QStringLiteral("PromptUnlockWord"), QStringLiteral("KM")}});
    // Both columns come back joined by "|", as the last expectation of this test shows.
    const QString stored = One(QStringLiteral("Select AppKey, URL from EngineData Where EngineID='E001'"));
    TEngineDataRow engine = LoadEngineEntries(*db_)[0];
    engine.AppKey = QStringLiteral("new-engine-key");
    engine.URL = QStringLiteral("https://changed.example\n");
    // KeyStorageProblem gives the same text the save throws, so a caller can check before saving.
    EXPECT_EQ(KeyStorageProblem(engine.AppKey), QStringLiteral("未設定加密字詞，App Key 無法加密儲存"));
    try {
        SaveEngineEntry(*db_, engine);
        ADD_FAILURE() << "the key was stored";
    } catch (const TDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("未設定加密字詞，App Key 無法加密儲存"));
    }
    // The URL change was not written either: nothing of the refused row reaches the table.
    EXPECT_EQ(One(QStringLiteral("Select AppKey, URL from EngineData Where EngineID='E001'")), stored);

    TProductServiceDataRow product = LoadProductServiceEntries(*db_)[0];
    product.AppKey = QStringLiteral("oap-key");
    EXPECT_THROW(SaveProductServiceEntry(*db_, product), TDatabaseError);

    engine.AppKey.clear();
    EXPECT_EQ(KeyStorageProblem(engine.AppKey), QString());
    // An empty key needs no scrambling, so this save goes through and writes the changed URL as
    // well.
    SaveEngineEntry(*db_, engine);
    EXPECT_EQ(One(QStringLiteral("Select AppKey, URL from EngineData Where EngineID='E001'")),
              QStringLiteral("|https://changed.example\n"));
}

// Inserting B009 first makes the next free identifier B010, which shows the copy looks at the
// highest identifier and not the source's. Every column but the identifier and name comes from the
// source, which stays unchanged.
TEST_F(DesignerData, CopyTakesTheNextFreeIdentifierAndLeavesTheSourceAlone)
{
    const QString columns =
        QStringLiteral("KeyWord, PromptID, PromptWord, MasterNeedFields, DetailNeedFields, "
                       "UseServiceName, UseEngineName, Description");
    Exec(QStringLiteral("Insert into BillData Select 'B009', 'B9', ") + columns +
         QStringLiteral(" From BillData Where BillID='B001'"));
    const QString sourceBefore = One(QStringLiteral("Select * from BillData Where BillID='B003'"));
    const TBillDataRow source = LoadBillEntries(*db_)[2];
    ASSERT_EQ(source.BillID, QStringLiteral("B003"));

    const TBillDataRow copy = CopyBillEntry(*db_, source, QStringLiteral("請購單二"));
    EXPECT_EQ(copy.BillID, QStringLiteral("B010"));
    EXPECT_EQ(copy.BillName, QStringLiteral("請購單二"));
    EXPECT_EQ(copy.PromptWord, source.PromptWord);
    EXPECT_EQ(One(QStringLiteral("Select * from BillData Where BillID='B003'")), sourceBefore);
    EXPECT_EQ(One(QStringLiteral("Select BillName, ") + columns +
                  QStringLiteral(" from BillData Where BillID='B010'")),
              One(QStringLiteral("Select '請購單二', ") + columns +
                  QStringLiteral(" from BillData Where BillID='B003'")));

    // B1000 beside B999: the next is B1001, not B1000 again.
    Exec(QStringLiteral("Insert into BillData (BillID, BillName) Values ('B999', 'x'), ('B1000', 'y')"));
    // Passes only if identifiers are ordered by their number; compared as text, B999 would sort
    // last and B1000 would be handed out again.
    EXPECT_EQ(CopyBillEntry(*db_, source, QStringLiteral("n")).BillID, QStringLiteral("B1001"));

    const TProductServiceDataRow product = LoadProductServiceEntries(*db_)[0];
    const TProductServiceDataRow productCopy = CopyProductServiceEntry(*db_, product, QStringLiteral("副本"));
    // Product identifiers keep their six-digit zero padding: after OAP-000002 comes OAP-000003.
    EXPECT_EQ(productCopy.ID, QStringLiteral("OAP-000003"));
    EXPECT_EQ(One(QStringLiteral(
                  "Select Name, Type, AppKey, CallERPProg from ProductServiceData Where ID='OAP-000003'")),
              One(QStringLiteral(
                  "Select '副本', Type, AppKey, CallERPProg from ProductServiceData Where ID='OAP-000001'")));
}

// Leaves only a row whose identifier has no digits, then empties the product table, where the copy
// gets OAP-000001.
TEST_F(DesignerData, CopyIntoAnEmptyTableStartsAtTheFirstIdentifier)
{
    const TBillDataRow source = LoadBillEntries(*db_)[0];
    Exec(QStringLiteral("Delete from BillData Where BillID<>'B001'"));
    Exec(QStringLiteral("Update BillData set BillID='X' Where BillID='B001'"));
    TBillDataRow renamed = source;
    renamed.BillID = QStringLiteral("X");
    // "X" has no digits: it is the highest identifier and gives "X2".
    EXPECT_EQ(CopyBillEntry(*db_, renamed, QStringLiteral("n")).BillID, QStringLiteral("X2"));

    Exec(QStringLiteral("Delete from ProductServiceData"));
    TProductServiceDataRow gone;
    gone.ID = QStringLiteral("OAP-000001");
    EXPECT_EQ(CopyProductServiceEntry(*db_, gone, QStringLiteral("n")).ID, QStringLiteral("OAP-000001"));
}

TEST_F(DesignerData, NamesAreStoredAsGivenWhateverTheyContain)
{
    // Quotes, a statement separator, a comment marker and %% markers must land in BillName
    // verbatim, and the table must hold 5 rows afterwards, the 4 before plus the copy, so no part
    // of the name ran as SQL.
    const QString name = QStringLiteral("a'); Delete from BillData; --%%BillID%%");
    const TBillDataRow copy = CopyBillEntry(*db_, LoadBillEntries(*db_)[0], name);
    EXPECT_EQ(One(QStringLiteral("Select BillName from BillData Where BillID='") + copy.BillID +
                  QStringLiteral("'")),
              name);
    EXPECT_EQ(Rows(QStringLiteral("Select BillID from BillData")).size(), 5);
}

TEST_F(DesignerData, AFailingStatementReachesTheCallerWithTheDatabaseMessage)
{
    // A trigger aborts every insert into BillData, so the copy fails and TDatabaseError must begin
    // with the trigger's message.
    Exec(QStringLiteral(
        "Create Trigger NoCopies Before Insert On BillData Begin Select Raise(Abort, '不得新增'); End"));
    try {
        CopyBillEntry(*db_, LoadBillEntries(*db_)[0], QStringLiteral("n"));
        FAIL() << "the copy should have failed";
    } catch (const TDatabaseError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("不得新增"))) << error.Message().toStdString();
    }
}

} // namespace
