#pragma once

#include "billcreate/BillCreateInfo.h"
#include "billcreate/Recognition.h"
#include "billcreate/Submission.h"
#include "core/LocalTables.h"

namespace kovamind {

// What recognition and submission take from a bill type read from the local database (the join of
// the bill type with its engine and product service). The only place the columns are mapped.

// The engine's templates and the prompt, carriage returns and line feeds removed from the prompt.
TEngineTemplate EngineTemplateOf(const TBillTypeJoinRow &row);
// The product service's templates and the bill type's need lists, as stored.
TProductTemplate ProductTemplateOf(const TBillTypeJoinRow &row);
// The same from the bill window's record of the selected bill type (prompt already without breaks).
TEngineTemplate EngineTemplateOf(const TOneBillCreateInfo &info);
TProductTemplate ProductTemplateOf(const TOneBillCreateInfo &info);
// The stored (scrambled) key of the engine and of the product service, plain: the values of
// %%EngineAppKey%% and %%ProductAppKey%%. Empty when none is stored. `keyWord` empty means the
// configured scrambler key word.
void ApplyBillTypeKeys(const TBillTypeJoinRow &row, TProcessValues &values,
                       const QString &keyWord = QString());

} // namespace kovamind
