// The readers of values kept in the local database and the settings file by the bill window and the
// designer: a stored recognition result read into the grids and rebuilt, the default detail
// captions, a bill type's templates and scrambled keys, the bill type setting, the identifiers a
// copy is numbered after, the memo texts and the call-back kind.
// Part 0: a stored result; part 1: the detail captions; part 2: identifiers, one a line; part 3: a
// memo; part 4: a setting; part 5: a stored key.
#include "billcreate/BillGridContent.h"
#include "billcreate/BillTypeTemplates.h"
#include "billcreate/BillWindowRules.h"
#include "designer/OCRSettingRules.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

#include <nlohmann/json.hpp>

using namespace kovamind;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);

    // A stored result read into the grids; what the grids give back is a JSON object that reads
    // into the same grids.
    TBillGridContent content;
    QString error;
    const auto same = [](const QString &, const QString &value) { return value; };
    const TGridLoad load = LoadGridContent(input.Text(0), same, content, error);
    for (const QStringList &row : content.MasterRows)
        FUZZ_CHECK(row.size() == 2);
    for (const QStringList &row : content.DetailRows)
        FUZZ_CHECK(row.size() <= content.DetailColumns.size());
    if (load == TGridLoad::Loaded) {
        const QString rebuilt = RebuildEntryJson(content);
        FUZZ_CHECK(nlohmann::ordered_json::parse(rebuilt.toStdString(), nullptr, false).is_object());
        TBillGridContent again;
        FUZZ_CHECK(LoadGridContent(rebuilt, same, again, error) != TGridLoad::NotObject);
    }
    const TBillGridContent empty = EmptyGridContent(input.Text(1));
    for (const QString &caption : empty.DetailColumns)
        FUZZ_CHECK(!caption.isEmpty());

    // Identifiers: the next one is never the same, a copy's is never taken.
    const QStringList ids = input.Text(2).split(QLatin1Char('\n'));
    for (const QString &id : ids.mid(0, 16))
        FUZZ_CHECK(NextIdentifier(id) != id);
    const QString fresh = NewIdentifier(ids, QStringLiteral("B001"));
    FUZZ_CHECK(!fresh.isEmpty());

    // Memos: a stored value in line form comes back unchanged.
    const QString stored = input.Text(3);
    const QString memo = MemoText(stored);
    if (!stored.contains(QLatin1Char('\r')) && (stored.isEmpty() || stored.endsWith(QLatin1Char('\n'))))
        FUZZ_CHECK(MemoValue(memo) == stored || (stored == QLatin1String("\n") && memo.isEmpty()));

    const QString setting = input.Text(4);
    const int index = BillCreateTypeIndex(setting, 3);
    FUZZ_CHECK(index >= 0 && index < 3);
    const int button = CallERPTypeButton(setting);
    FUZZ_CHECK(button >= 0 && button <= 4);
    CallERPTypeValue(button);
    UnlockAccepted(setting, QStringLiteral("KOVA"), QDate(2024, 5, 6));

    TBillTypeJoinRow row;
    row.Bill.PromptWord = input.Text(0);
    row.Bill.MasterNeedFields = input.Text(1);
    row.EngineAppKey = input.Text(5);
    row.ProductAppKey = input.Text(5).left(64);
    const TEngineTemplate engine = EngineTemplateOf(row);
    FUZZ_CHECK(!engine.PromptWord.contains(QLatin1Char('\n')) &&
               !engine.PromptWord.contains(QLatin1Char('\r')));
    ProductTemplateOf(row);
    TProcessValues values;
    ApplyBillTypeKeys(row, values, QStringLiteral("key-word"));
    return 0;
}
