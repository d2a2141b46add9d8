/*
 * Holds every SQL text run on the local database and the functions that run them through
 * TLocalDatabase::Run, turning result rows into row structs by column name. Values always travel
 * as named bound parameters, with text passed through Bound. Readers drain the shared statement
 * and finish it before returning, because the next Run reuses that same object. The two Replace
 * functions pair a delete with an insert inside one transaction, so a failure rolls back the
 * delete too. Every failure surfaces as TDatabaseError thrown from Run, Begin or Commit.
 */
#include "core/LocalStatements.h"

#include "core/DatabaseError.h"

#include <QSqlRecord>

namespace kovamind {
namespace {

// Select * works because the readers pick columns by name, so the column order in the table does
// not matter.
const QString kSelectBillData = QStringLiteral("Select * from BillData");
const QString kSelectEngineData = QStringLiteral("Select * from EngineData");
const QString kSelectProductServiceData = QStringLiteral("Select * from ProductServiceData");
// Engine and product columns get prefixed aliases because the three tables share names such as
// URL, AppKey, Header and Body. The left joins keep the bill row even when its engine or service
// name matches nothing, leaving those columns NULL, which Text and Number read back as empty text
// and zero.
const QString kSelectBillTypeJoin = QStringLiteral(
    "Select A.*, B.EngineName EngineName, B.URL EngineURL,B.AppKey EngineAppKey,B.Header EngineHeader,"
    "B.Body EngineBody,B.ReturnData EngineReturnData,B.ReturnMessage EngineReturnMessage,"
    "B.IsDefault EngineIsDefault, C.Name ProductName, C.Type ProductType, C.URL ProductURL,"
    "C.AppKey ProductAppKey,C.ServiceName ProductServiceName,C.Header ProductHeader,C.Body ProductBody,"
    "C.MasterData  ProductMasterData,C.DetailData ProductDetailData, C.CallERPType CallERPType, "
    "C.CallERPProg CallERPProg, C.CallERPParam CallERPParam from BillData A "
    "Left join EngineData B on A.UseEngineName=B.EngineName "
    "Left join ProductServiceData C on A.UseServiceName=C.Name Where A.BillName=:BillName");
// BillName, KeyWord and Description are not changed; BillID only selects the row, and an ID
// matching no row updates nothing without an error.
const QString kUpdateBillData = QStringLiteral(
    "Update BillData set PromptID=:PromptID, PromptWord=:PromptWord, MasterNeedFields=:MasterNeedFields, "
    "DetailNeedFields=:DetailNeedFields, UseServiceName=:UseServiceName, UseEngineName=:UseEngineName "
    "Where BillID=:BillID");
// Only the connection fields change; name, description, return fields and the default flag keep
// their stored values.
const QString kUpdateEngineData = QStringLiteral(
    "Update EngineData set URL=:URL, AppKey=:AppKey, Header=:Header, Body=:Body Where EngineID=:EngineID");
// Name, Type and Description are not changed here; the row is selected by ID.
const QString kUpdateProductServiceData = QStringLiteral(
    "Update ProductServiceData set URL=:URL, AppKey=:AppKey, ServiceName=:ServiceName, Header=:Header, "
    "Body=:Body, MasterData=:MasterData, DetailData=:DetailData, CallERPType=:CallERPType, "
    "CallERPProg=:CallERPProg, CallERPParam=:CallERPParam Where ID=:ID");
// On an empty table Max still gives one row, whose value is NULL, and FirstText turns that into
// nullopt.
const QString kSelectMaxBillID = QStringLiteral("Select Max(BillID) as BillID from BillData");
// The new identifier is bound like every other value, never pasted into the statement text.
const QString kCopyBillData = QStringLiteral(
    "Insert into BillData (BillID, BillName, KeyWord, PromptID, PromptWord, MasterNeedFields, "
    "DetailNeedFields, UseServiceName, UseEngineName, Description)  Select :NewBillID as BillID, :BillName, "
    "KeyWord, PromptID, PromptWord, MasterNeedFields, DetailNeedFields, UseServiceName, UseEngineName, "
    "Description  From BillData Where BillID=:BillID");
// Every identifier, for finding the highest one by number and checking a new one is free.
const QString kSelectBillIDs = QStringLiteral("Select BillID from BillData");
// The product service counterpart of kSelectBillIDs, returning every ID in the table.
const QString kSelectProductServiceIDs = QStringLiteral("Select ID from ProductServiceData");
const QString kSelectMaxProductServiceID = QStringLiteral("Select Max(ID) as ID from ProductServiceData");
// As with the bill copy, every column of the source row is copied except the ID and name, which
// come from bound values. A source ID matching no row inserts nothing and raises no error.
const QString kCopyProductServiceData = QStringLiteral(
    "Insert into ProductServiceData (ID, Name, Type, URL, AppKey, ServiceName, Header, Body, MasterData, "
    "DetailData, Description, CallERPType, CallERPProg, CallERPParam)  Select :NewID as ID, :Name, Type, "
    "URL, "
    "AppKey, ServiceName, Header, Body, MasterData, DetailData, Description, CallERPType, CallERPProg, "
    "CallERPParam  From ProductServiceData Where ID=:ID");
// Deleting an ID that is not there affects no rows and is not an error.
const QString kDeleteBillData = QStringLiteral("Delete from BillData Where BillID=:BillID");
const QString kDeleteProductServiceData = QStringLiteral("Delete from ProductServiceData Where ID=:ID");
// Longest source words come first, by the stored DataLength that InsertLearnData sets from the
// source word.
const QString kSelectLearnData = QStringLiteral("Select * from LearnData order by DataLength desc");
// A learned correction is identified by bill, field and source word together, the same three
// values ReplaceLearnData deletes by.
const QString kDeleteLearnData = QStringLiteral(
    "Delete from LearnData Where BillID=:BillID and FieldName=:FieldName and SourceWord=:SourceWord");
// A new correction always starts with IntelligentLevel 1.
const QString kInsertLearnData = QStringLiteral(
    "Insert into LearnData (BillID,FieldName,SourceWord,CorrectWord,IntelligentLevel,DataLength) Values "
    "(:BillID,:FieldName,:SourceWord,:CorrectWord,1,:DataLength)");
const QString kDeleteAllLearnData = QStringLiteral("Delete from LearnData");
// Removes rows whose RecognitionDate sorts before the bound value, so the comparison follows
// SQLite's ordering of the stored values against the given text.
const QString kPurgeRecognitionData =
    QStringLiteral("Delete from RecognitionData Where RecognitionDate<:RecognitionDate");
const QString kSelectRecognitionData = QStringLiteral("Select * from RecognitionData");
// A recognition result is identified by file name and file time together, the pair
// ReplaceRecognitionData deletes by.
const QString kDeleteRecognitionData =
    QStringLiteral("Delete from RecognitionData Where FileName=:FileName and FileTime=:FileTime");
const QString kInsertRecognitionData =
    QStringLiteral("Insert into RecognitionData "
                   "(FileName,FileTime,FilePath,RecognitionDate,RecognitionTime,JsonData) Values "
                   "(:FileName,:FileTime,:FilePath,:RecognitionDate,:RecognitionTime,:JsonData)");
const QString kDeleteAllRecognitionData = QStringLiteral("Delete from RecognitionData");

// A NULL value reads as an empty string, and a column name absent from the result gives an invalid
// QVariant, so a misspelt name yields empty text rather than an error.
QString Text(const QSqlQuery &q, const char *column)
{
    return q.value(QString::fromLatin1(column)).toString();
}

// NULL and non-numeric values give 0, as QVariant::toInt does.
int Number(const QSqlQuery &q, const char *column)
{
    return q.value(QString::fromLatin1(column)).toInt();
}

// A text value bound as text even when it is empty (an empty key is stored empty, not NULL).
QVariant Bound(const QString &text)
{
    // Qt binds a null QString as SQL NULL, so a null one is swapped for a non-null empty string;
    // any other text passes through unchanged.
    return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
}

// Reads only BillData columns, so the same reader serves a plain BillData row and the A.* part of
// the join.
TBillDataRow ReadBill(const QSqlQuery &q)
{
    TBillDataRow row;
    row.BillID = Text(q, "BillID");
    row.BillName = Text(q, "BillName");
    row.KeyWord = Text(q, "KeyWord");
    row.PromptID = Text(q, "PromptID");
    row.PromptWord = Text(q, "PromptWord");
    row.MasterNeedFields = Text(q, "MasterNeedFields");
    row.DetailNeedFields = Text(q, "DetailNeedFields");
    row.UseServiceName = Text(q, "UseServiceName");
    row.UseEngineName = Text(q, "UseEngineName");
    row.Description = Text(q, "Description");
    return row;
}

// An empty result gives an empty list. The finish after the loop releases the shared statement's
// result before the caller runs another statement.
template <typename T, typename Reader> QList<T> ReadAll(QSqlQuery &q, Reader read)
{
    QList<T> rows;
    while (q.next())
        rows.append(read(q));
    q.finish();
    return rows;
}

// Gives nullopt both for no row and for a NULL first value; any other value is returned as text
// whatever its column type.
std::optional<QString> FirstText(QSqlQuery &q)
{
    std::optional<QString> result;
    if (q.next() && !q.value(0).isNull())
        result = q.value(0).toString();
    q.finish();
    return result;
}

// An exception from work or from Commit rolls back and is rethrown to the caller. A failed Begin
// throws before the try, so no rollback is attempted for a transaction that never started.
template <typename Work> void InTransaction(TLocalDatabase &db, Work work)
{
    db.Begin();
    try {
        work();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

} // namespace

// Lists each statement text defined above exactly once, in a fixed order.
QStringList LocalStatementTexts()
{
    return {kSelectBillData,           kSelectEngineData,      kSelectProductServiceData,
            kSelectBillTypeJoin,       kUpdateBillData,        kUpdateEngineData,
            kUpdateProductServiceData, kSelectMaxBillID,       kSelectBillIDs,
            kSelectProductServiceIDs,  kCopyBillData,          kSelectMaxProductServiceID,
            kCopyProductServiceData,   kDeleteBillData,        kDeleteProductServiceData,
            kSelectLearnData,          kDeleteLearnData,       kInsertLearnData,
            kDeleteAllLearnData,       kPurgeRecognitionData,  kSelectRecognitionData,
            kDeleteRecognitionData,    kInsertRecognitionData, kDeleteAllRecognitionData};
}

QList<TBillDataRow> SelectBillData(TLocalDatabase &db)
{
    // Run throws on a failed connect or statement, so a caller never gets a partial list.
    return ReadAll<TBillDataRow>(db.Run(kSelectBillData), ReadBill);
}

QList<TEngineDataRow> SelectEngineData(TLocalDatabase &db)
{
    return ReadAll<TEngineDataRow>(db.Run(kSelectEngineData), [](const QSqlQuery &q) {
        TEngineDataRow row;
        row.EngineID = Text(q, "EngineID");
        row.EngineName = Text(q, "EngineName");
        row.Description = Text(q, "Description");
        row.URL = Text(q, "URL");
        row.AppKey = Text(q, "AppKey");
        row.Header = Text(q, "Header");
        row.Body = Text(q, "Body");
        row.ReturnData = Text(q, "ReturnData");
        row.ReturnMessage = Text(q, "ReturnMessage");
        // IsDefault is read as a number; NULL or non-numeric gives 0.
        row.IsDefault = Number(q, "IsDefault");
        return row;
    });
}

QList<TProductServiceDataRow> SelectProductServiceData(TLocalDatabase &db)
{
    return ReadAll<TProductServiceDataRow>(db.Run(kSelectProductServiceData), [](const QSqlQuery &q) {
        TProductServiceDataRow row;
        row.ID = Text(q, "ID");
        row.Name = Text(q, "Name");
        // Type is read as a number, so a NULL or non-numeric Type gives 0.
        row.Type = Number(q, "Type");
        row.URL = Text(q, "URL");
        row.AppKey = Text(q, "AppKey");
        row.ServiceName = Text(q, "ServiceName");
        row.Header = Text(q, "Header");
        row.Body = Text(q, "Body");
        row.MasterData = Text(q, "MasterData");
        row.DetailData = Text(q, "DetailData");
        row.Description = Text(q, "Description");
        row.CallERPType = Text(q, "CallERPType");
        row.CallERPProg = Text(q, "CallERPProg");
        row.CallERPParam = Text(q, "CallERPParam");
        return row;
    });
}

std::optional<TBillTypeJoinRow> SelectBillTypeJoin(TLocalDatabase &db, const QString &billName)
{
    // When several bills share a name only the first row returned is read; finish then drops the
    // rest.
    QSqlQuery &q = db.Run(kSelectBillTypeJoin, {{QStringLiteral("BillName"), Bound(billName)}});
    std::optional<TBillTypeJoinRow> result;
    if (q.next()) {
        TBillTypeJoinRow row;
        row.Bill = ReadBill(q);
        row.EngineName = Text(q, "EngineName");
        row.EngineURL = Text(q, "EngineURL");
        row.EngineAppKey = Text(q, "EngineAppKey");
        row.EngineHeader = Text(q, "EngineHeader");
        row.EngineBody = Text(q, "EngineBody");
        row.EngineReturnData = Text(q, "EngineReturnData");
        row.EngineReturnMessage = Text(q, "EngineReturnMessage");
        row.EngineIsDefault = Number(q, "EngineIsDefault");
        row.ProductName = Text(q, "ProductName");
        row.ProductType = Number(q, "ProductType");
        row.ProductURL = Text(q, "ProductURL");
        row.ProductAppKey = Text(q, "ProductAppKey");
        row.ProductServiceName = Text(q, "ProductServiceName");
        row.ProductHeader = Text(q, "ProductHeader");
        row.ProductBody = Text(q, "ProductBody");
        row.ProductMasterData = Text(q, "ProductMasterData");
        row.ProductDetailData = Text(q, "ProductDetailData");
        row.CallERPType = Text(q, "CallERPType");
        row.CallERPProg = Text(q, "CallERPProg");
        row.CallERPParam = Text(q, "CallERPParam");
        result = row;
    }
    // Finished whether or not a row was found, so the shared statement is free for the next Run.
    q.finish();
    return result;
}

void UpdateBillData(TLocalDatabase &db, const TBillDataRow &row)
{
    // Every SET column is bound, empty text included, so an empty field overwrites the stored
    // value instead of leaving it.
    db.Run(kUpdateBillData, {{QStringLiteral("PromptID"), Bound(row.PromptID)},
                             {QStringLiteral("PromptWord"), Bound(row.PromptWord)},
                             {QStringLiteral("MasterNeedFields"), Bound(row.MasterNeedFields)},
                             {QStringLiteral("DetailNeedFields"), Bound(row.DetailNeedFields)},
                             {QStringLiteral("UseServiceName"), Bound(row.UseServiceName)},
                             {QStringLiteral("UseEngineName"), Bound(row.UseEngineName)},
                             {QStringLiteral("BillID"), Bound(row.BillID)}});
}

void UpdateEngineData(TLocalDatabase &db, const TEngineDataRow &row)
{
    db.Run(kUpdateEngineData, {{QStringLiteral("URL"), Bound(row.URL)},
                               {QStringLiteral("AppKey"), Bound(row.AppKey)},
                               {QStringLiteral("Header"), Bound(row.Header)},
                               {QStringLiteral("Body"), Bound(row.Body)},
                               {QStringLiteral("EngineID"), Bound(row.EngineID)}});
}

void UpdateProductServiceData(TLocalDatabase &db, const TProductServiceDataRow &row)
{
    db.Run(kUpdateProductServiceData, {{QStringLiteral("URL"), Bound(row.URL)},
                                       {QStringLiteral("AppKey"), Bound(row.AppKey)},
                                       {QStringLiteral("ServiceName"), Bound(row.ServiceName)},
                                       {QStringLiteral("Header"), Bound(row.Header)},
                                       {QStringLiteral("Body"), Bound(row.Body)},
                                       {QStringLiteral("MasterData"), Bound(row.MasterData)},
                                       {QStringLiteral("DetailData"), Bound(row.DetailData)},
                                       {QStringLiteral("CallERPType"), Bound(row.CallERPType)},
                                       {QStringLiteral("CallERPProg"), Bound(row.CallERPProg)},
                                       {QStringLiteral("CallERPParam"), Bound(row.CallERPParam)},
                                       {QStringLiteral("ID"), Bound(row.ID)}});
}

// Returns the value text as stored, or nullopt when the table has no bills.
std::optional<QString> SelectMaxBillID(TLocalDatabase &db)
{
    return FirstText(db.Run(kSelectMaxBillID));
}

std::optional<QString> SelectMaxProductServiceID(TLocalDatabase &db)
{
    return FirstText(db.Run(kSelectMaxProductServiceID));
}

namespace {
// Reads the first column of each row; a NULL value reads as an empty string.
QStringList AllTexts(QSqlQuery &q)
{
    QStringList values;
    while (q.next())
        values.append(q.value(0).toString());
    q.finish();
    return values;
}
} // namespace

QStringList SelectBillIDs(TLocalDatabase &db)
{
    return AllTexts(db.Run(kSelectBillIDs));
}

QStringList SelectProductServiceIDs(TLocalDatabase &db)
{
    return AllTexts(db.Run(kSelectProductServiceIDs));
}

void CopyBillData(TLocalDatabase &db, const QString &sourceID, const QString &newID, const QString &newName)
{
    // sourceID selects the row to copy, while newID and newName replace its ID and name in the
    // inserted copy.
    db.Run(kCopyBillData, {{QStringLiteral("NewBillID"), Bound(newID)},
                           {QStringLiteral("BillName"), Bound(newName)},
                           {QStringLiteral("BillID"), Bound(sourceID)}});
}

void CopyProductServiceData(TLocalDatabase &db, const QString &sourceID, const QString &newID,
                            const QString &newName)
{
    db.Run(kCopyProductServiceData, {{QStringLiteral("NewID"), Bound(newID)},
                                     {QStringLiteral("Name"), Bound(newName)},
                                     {QStringLiteral("ID"), Bound(sourceID)}});
}

void DeleteBillData(TLocalDatabase &db, const QString &billID)
{
    db.Run(kDeleteBillData, {{QStringLiteral("BillID"), Bound(billID)}});
}

void DeleteProductServiceData(TLocalDatabase &db, const QString &id)
{
    db.Run(kDeleteProductServiceData, {{QStringLiteral("ID"), Bound(id)}});
}

QList<TLearnDataRow> SelectLearnData(TLocalDatabase &db)
{
    return ReadAll<TLearnDataRow>(db.Run(kSelectLearnData), [](const QSqlQuery &q) {
        TLearnDataRow row;
        row.BillID = Text(q, "BillID");
        row.FieldName = Text(q, "FieldName");
        row.SourceWord = Text(q, "SourceWord");
        row.CorrectWord = Text(q, "CorrectWord");
        row.IntelligentLevel = Number(q, "IntelligentLevel");
        row.DataLength = Number(q, "DataLength");
        return row;
    });
}

void DeleteLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                     const QString &sourceWord)
{
    // Removes the existing correction for this bill, field and source word, if there is one.
    db.Run(kDeleteLearnData, {{QStringLiteral("BillID"), Bound(billID)},
                              {QStringLiteral("FieldName"), Bound(fieldName)},
                              {QStringLiteral("SourceWord"), Bound(sourceWord)}});
}

void InsertLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                     const QString &sourceWord, const QString &correctWord)
{
    // DataLength is the source word's size in UTF-16 code units, the value kSelectLearnData sorts
    // by, longest first.
    db.Run(kInsertLearnData, {{QStringLiteral("BillID"), Bound(billID)},
                              {QStringLiteral("FieldName"), Bound(fieldName)},
                              {QStringLiteral("SourceWord"), Bound(sourceWord)},
                              {QStringLiteral("CorrectWord"), Bound(correctWord)},
                              {QStringLiteral("DataLength"), QVariant(int(sourceWord.size()))}});
}

// Delete then insert in one transaction, so an existing correction for the same key is replaced,
// and a failed insert restores the deleted row.
void ReplaceLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                      const QString &sourceWord, const QString &correctWord)
{
    InTransaction(db, [&] {
        DeleteLearnData(db, billID, fieldName, sourceWord);
        InsertLearnData(db, billID, fieldName, sourceWord, correctWord);
    });
}

void DeleteAllLearnData(TLocalDatabase &db)
{
    // Removes every learned correction for every bill in one statement.
    db.Run(kDeleteAllLearnData);
}

void PurgeRecognitionData(TLocalDatabase &db, const QString &date)
{
    // Rows dated exactly on the given value stay, because the statement compares with less-than.
    db.Run(kPurgeRecognitionData, {{QStringLiteral("RecognitionDate"), Bound(date)}});
}

QList<TRecognitionDataRow> SelectRecognitionData(TLocalDatabase &db)
{
    return ReadAll<TRecognitionDataRow>(db.Run(kSelectRecognitionData), [](const QSqlQuery &q) {
        TRecognitionDataRow row;
        row.FileName = Text(q, "FileName");
        row.FileTime = Text(q, "FileTime");
        row.FilePath = Text(q, "FilePath");
        row.RecognitionDate = Text(q, "RecognitionDate");
        // RecognitionTime is read as a date-time, matching the QDateTime that
        // InsertRecognitionData binds.
        row.RecognitionTime = q.value(QStringLiteral("RecognitionTime")).toDateTime();
        row.JsonData = Text(q, "JsonData");
        return row;
    });
}

void DeleteRecognitionData(TLocalDatabase &db, const QString &fileName, const QString &fileTime)
{
    db.Run(kDeleteRecognitionData,
           {{QStringLiteral("FileName"), Bound(fileName)}, {QStringLiteral("FileTime"), Bound(fileTime)}});
}

void InsertRecognitionData(TLocalDatabase &db, const TRecognitionDataRow &row)
{
    // RecognitionTime is bound as a date-time value, and all other fields go through Bound as
    // text.
    db.Run(kInsertRecognitionData, {{QStringLiteral("FileName"), Bound(row.FileName)},
                                    {QStringLiteral("FileTime"), Bound(row.FileTime)},
                                    {QStringLiteral("FilePath"), Bound(row.FilePath)},
                                    {QStringLiteral("RecognitionDate"), Bound(row.RecognitionDate)},
                                    {QStringLiteral("RecognitionTime"), QVariant(row.RecognitionTime)},
                                    {QStringLiteral("JsonData"), Bound(row.JsonData)}});
}

// Delete then insert in one transaction, so a result for the same file name and time is replaced
// rather than duplicated.
void ReplaceRecognitionData(TLocalDatabase &db, const TRecognitionDataRow &row)
{
    InTransaction(db, [&] {
        DeleteRecognitionData(db, row.FileName, row.FileTime);
        InsertRecognitionData(db, row);
    });
}

void DeleteAllRecognitionData(TLocalDatabase &db)
{
    // Removes every recognition result, whatever its date.
    db.Run(kDeleteAllRecognitionData);
}

} // namespace kovamind
