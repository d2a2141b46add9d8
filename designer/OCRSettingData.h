#pragma once

#include "core/LocalDatabase.h"
#include "core/LocalTables.h"

#include <QList>
#include <QString>

namespace kovamind {

// The designer's work on the local database. Entries carry their row as loaded, with AppKey in
// plain text; keys are scrambled only on the way into the table. Every function throws
// TDatabaseError when a statement fails.

// Engines and product services with their keys unscrambled (an empty key stays empty).
QList<TEngineDataRow> LoadEngineEntries(TLocalDatabase &db);
QList<TProductServiceDataRow> LoadProductServiceEntries(TLocalDatabase &db);
QList<TBillDataRow> LoadBillEntries(TLocalDatabase &db);

// Why `plainKey` cannot be stored: a key is only ever stored scrambled, and without the site's
// scrambler word it would be plain Base64. Empty when it can (an empty key is stored empty).
QString KeyStorageProblem(const QString &plainKey);

// Saves an entry whose AppKey is plain: a non-empty key is stored scrambled, an empty one empty.
// A key that cannot be scrambled stores nothing and throws TDatabaseError with the reason.
void SaveEngineEntry(TLocalDatabase &db, const TEngineDataRow &entry);
void SaveProductServiceEntry(TLocalDatabase &db, const TProductServiceDataRow &entry);

// The first identifiers of empty tables.
inline QString FirstBillID()
{
    return QStringLiteral("B001");
}
inline QString FirstProductServiceID()
{
    return QStringLiteral("OAP-000001");
}

// Copies `source` under a new free identifier and `newName`; returns the new entry (the source's
// values with the new identifier and name).
TBillDataRow CopyBillEntry(TLocalDatabase &db, const TBillDataRow &source, const QString &newName);
TProductServiceDataRow CopyProductServiceEntry(TLocalDatabase &db, const TProductServiceDataRow &source,
                                               const QString &newName);

} // namespace kovamind
