/*
 * Carries designer entries between the local database and the window: AppKey is unscrambled with
 * the site's scrambler word on load and scrambled on save, and bills and product services are
 * copied under fresh identifiers. Loads run the Select statements and rewrite each row's key in
 * place, while bill rows pass through unchanged. Saves copy the entry, replace its key, then run
 * the Update statement. An empty key stays an empty text in both directions.
 */
#include "designer/OCRSettingData.h"

#include "core/Crypto.h"
#include "core/DatabaseError.h"
#include "core/LocalStatements.h"
#include "designer/OCRSettingRules.h"

namespace kovamind {
namespace {

QString PlainKey(const QString &stored)
{
    return stored.isEmpty() ? QString(QLatin1String("")) : DecryptValue(ScramblerKeyWord(), stored);
}

QString StoredKey(const QString &plain)
{
    // KeyStorageProblem is checked before EncryptValue. A non-empty key with no scrambler word
    // throws here, before the caller reaches its Update statement, so nothing is written.
    if (const QString problem = KeyStorageProblem(plain); !problem.isEmpty())
        throw TDatabaseError(problem);
    return plain.isEmpty() ? QString(QLatin1String("")) : EncryptValue(ScramblerKeyWord(), plain);
}

} // namespace

QString KeyStorageProblem(const QString &plainKey)
{
    return !plainKey.isEmpty() && ScramblerKeyWord().isEmpty() ? designertext::KeyNotScrambled() : QString();
}

QList<TEngineDataRow> LoadEngineEntries(TLocalDatabase &db)
{
    QList<TEngineDataRow> rows = SelectEngineData(db);
    for (TEngineDataRow &row : rows)
        row.AppKey = PlainKey(row.AppKey);
    return rows;
}

QList<TProductServiceDataRow> LoadProductServiceEntries(TLocalDatabase &db)
{
    QList<TProductServiceDataRow> rows = SelectProductServiceData(db);
    for (TProductServiceDataRow &row : rows)
        row.AppKey = PlainKey(row.AppKey);
    return rows;
}

QList<TBillDataRow> LoadBillEntries(TLocalDatabase &db)
{
    return SelectBillData(db);
}

void SaveEngineEntry(TLocalDatabase &db, const TEngineDataRow &entry)
{
    TEngineDataRow stored = entry;
    stored.AppKey = StoredKey(entry.AppKey);
    UpdateEngineData(db, stored);
}

void SaveProductServiceEntry(TLocalDatabase &db, const TProductServiceDataRow &entry)
{
    TProductServiceDataRow stored = entry;
    stored.AppKey = StoredKey(entry.AppKey);
    UpdateProductServiceData(db, stored);
}

TBillDataRow CopyBillEntry(TLocalDatabase &db, const TBillDataRow &source, const QString &newName)
{
    TBillDataRow copy = source;
    // The identifier is chosen from every bill ID now in the table. With none, FirstBillID gives
    // B001; otherwise NewIdentifier steps past the highest, e.g. B001 and B002 give B003.
    copy.BillID = NewIdentifier(SelectBillIDs(db), FirstBillID());
    copy.BillName = newName;
    CopyBillData(db, source.BillID, copy.BillID, newName);
    return copy;
}

TProductServiceDataRow CopyProductServiceEntry(TLocalDatabase &db, const TProductServiceDataRow &source,
                                               const QString &newName)
{
    TProductServiceDataRow copy = source;
    copy.ID = NewIdentifier(SelectProductServiceIDs(db), FirstProductServiceID());
    copy.Name = newName;
    CopyProductServiceData(db, source.ID, copy.ID, newName);
    return copy;
}

} // namespace kovamind
