#pragma once

#include "core/LocalTables.h"
#include "core/ProcessValues.h"

#include <QString>

#include <optional>

namespace kovamind {

// The bill type chosen in the bill window joined with its engine and product service. One for the
// process: recognition and submission read it; every change of the bill type overwrites it.
struct TOneBillCreateInfo final {
    QString BillID;
    QString BillName;
    QString PromptID;
    QString PromptWord; // carriage returns and line feeds removed
    QString MasterNeedFields;
    QString DetailNeedFields;
    QString UseEngineName;
    QString UseServiceName;
    QString EngineName;
    QString EngineURL;
    QString EngineAppKey; // as stored (scrambled)
    QString EngineHeader;
    QString EngineBody;
    QString EngineReturnData;
    QString EngineReturnMessage;
    int EngineIsDefault = 0;
    QString ProductName;
    int ProductType = 0;
    QString ProductURL;
    QString ProductAppKey; // as stored (scrambled)
    QString ProductServiceName;
    QString ProductHeader;
    QString ProductBody;
    QString ProductMaster;
    QString ProductDetail;
    QString ProductCallERPType;
    QString ProductCallERPProg;
    QString ProductCallERPParam;

    // A bill type whose join found no row leaves the record empty.
    bool IsEmpty() const { return BillName.isEmpty(); }
};

// The join row with every one-value field trimmed of blanks and line breaks at its ends: the
// designer stores memos line by line, each line followed by a line break, so an address, a
// service name, a program id or a key may end in one. Templates (headers, bodies, sections,
// parameters, prompt, need lists) are kept as stored. Every reader of the join goes through this.
TBillTypeJoinRow WithSingleValuesTrimmed(TBillTypeJoinRow row);

// The process-wide record. UI thread only; workers take a copy when they start.
TOneBillCreateInfo &OneBillCreateInfo();

// Fills `info` from the join's first row, or clears it when the join returned none (an empty record
// makes recognition and submission refuse instead of using the previous type's engine). Puts the
// decrypted keys into %%EngineAppKey%% and %%ProductAppKey%% (empty when none is stored).
void ApplyBillTypeJoin(const std::optional<TBillTypeJoinRow> &row, TOneBillCreateInfo &info,
                       TProcessValues &values);

// Why recognition or submission cannot run with `info`; empty when they can.
QString BillTypeNotReadyMessage(const TOneBillCreateInfo &info);

} // namespace kovamind
