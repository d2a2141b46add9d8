#pragma once

#include "core/LocalDatabase.h"
#include "core/LocalTables.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace kovamind {

// Every statement the program runs on the local database, one function each, parameters bound by
// name. All throw TDatabaseError when the statement fails.

// The statement texts, for checking a database file against them.
QStringList LocalStatementTexts();

QList<TBillDataRow> SelectBillData(TLocalDatabase &db);
QList<TEngineDataRow> SelectEngineData(TLocalDatabase &db);
QList<TProductServiceDataRow> SelectProductServiceData(TLocalDatabase &db);
// The first row of the bill type named `billName` joined with its engine and product service.
std::optional<TBillTypeJoinRow> SelectBillTypeJoin(TLocalDatabase &db, const QString &billName);

// Saves PromptID, PromptWord, MasterNeedFields, DetailNeedFields, UseServiceName and UseEngineName
// of the bill type `row.BillID`.
void UpdateBillData(TLocalDatabase &db, const TBillDataRow &row);
// Saves URL, AppKey, Header and Body of the engine `row.EngineID`.
void UpdateEngineData(TLocalDatabase &db, const TEngineDataRow &row);
// Saves URL, AppKey, ServiceName, Header, Body, MasterData, DetailData and the call-back columns of
// the product service `row.ID`.
void UpdateProductServiceData(TLocalDatabase &db, const TProductServiceDataRow &row);

// The highest identifier as text (Max over text), or none when the table is empty.
std::optional<QString> SelectMaxBillID(TLocalDatabase &db);
std::optional<QString> SelectMaxProductServiceID(TLocalDatabase &db);
// Every identifier, in the order the table returns them.
QStringList SelectBillIDs(TLocalDatabase &db);
QStringList SelectProductServiceIDs(TLocalDatabase &db);
// Copies the row `sourceID` under `newID` and `newName`; the other columns are taken over.
void CopyBillData(TLocalDatabase &db, const QString &sourceID, const QString &newID, const QString &newName);
void CopyProductServiceData(TLocalDatabase &db, const QString &sourceID, const QString &newID,
                            const QString &newName);
void DeleteBillData(TLocalDatabase &db, const QString &billID);
void DeleteProductServiceData(TLocalDatabase &db, const QString &id);

// Learned corrections, longest source word first.
QList<TLearnDataRow> SelectLearnData(TLocalDatabase &db);
void DeleteLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                     const QString &sourceWord);
// IntelligentLevel 1, DataLength the number of characters of `sourceWord`.
void InsertLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                     const QString &sourceWord, const QString &correctWord);
// Delete then insert in one transaction: on failure the previous correction stays.
void ReplaceLearnData(TLocalDatabase &db, const QString &billID, const QString &fieldName,
                      const QString &sourceWord, const QString &correctWord);
void DeleteAllLearnData(TLocalDatabase &db);

// Deletes the cache rows whose RecognitionDate is lower than `date` ("YYYYMMDD").
void PurgeRecognitionData(TLocalDatabase &db, const QString &date);
QList<TRecognitionDataRow> SelectRecognitionData(TLocalDatabase &db);
void DeleteRecognitionData(TLocalDatabase &db, const QString &fileName, const QString &fileTime);
void InsertRecognitionData(TLocalDatabase &db, const TRecognitionDataRow &row);
// Delete then insert in one transaction: on failure the previous answer stays.
void ReplaceRecognitionData(TLocalDatabase &db, const TRecognitionDataRow &row);
void DeleteAllRecognitionData(TLocalDatabase &db);

} // namespace kovamind
