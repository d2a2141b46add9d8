#include "billcreate/CellEditState.h"

#include "services/TextHelpers.h"

namespace kovamind {

void TCellEditState::StartEditing(const QString &fieldKind, const QString &value)
{
    FFieldName = fieldKind;
    FBeforeEditData = value;
}

TEditOutcome TCellEditState::StopEditing(const QString &value)
{
    FAfterEditData = value;
    TEditOutcome outcome;
    outcome.Changed = FAfterEditData != FBeforeEditData;
    // Numeric-like values (amounts, dates, quantities) and emptied or filled-in cells teach nothing.
    outcome.Learn = outcome.Changed && !IsNumericText(FBeforeEditData) && !FBeforeEditData.isEmpty() &&
                    !FAfterEditData.isEmpty();
    return outcome;
}

} // namespace kovamind
