// The ERP open-API answer table of CallOAPService: product-service mode and both universal modes.
// Part 0: its first byte chooses the mode; part 1: the answer body.
#include "services/ERPAccess.h"
#include "tests/fuzz/FakeHttp.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kovamind;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    // 0 is product-service mode, 1 is universal NewSimpleSql and 2 is universal Query. An empty
    // part 0 gives mode 0.
    const int mode = input.Choice(0, 3);
    TProcessValues values;
    values.CompanyID = QStringLiteral("KOVA01");
    values.DatabaseID = QStringLiteral("KOVA01DB");
    values.ERPUserID = QStringLiteral("DS");
    TOAPService service;
    service.URL = QStringLiteral("https://oap.test/oap/api");
    service.Header = QStringLiteral("tav-appkey=%%ProductAppKey%%\ntav-service=kovamind.cop.order.create");

    QStringList result;
    // One answer is queued, so any further request within this call gets an empty, failed answer.
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(1))});
    bool ok = false;
    // Product-service mode passes no statement list and a "{}" body. The universal modes pass a
    // statement list and an action name, with no body.
    if (mode == 0)
        ok = CallOAPService(values, service, QStringLiteral("kovamind.cop.order.create"), result, {},
                            QString(), QStringLiteral("{}"));
    else
        ok = CallOAPService(values, service, QStringLiteral("br.oapi.universal"), result,
                            {QStringLiteral("select 1"), QString(), QStringLiteral("F1")},
                            mode == 1 ? QStringLiteral("NewSimpleSql") : QStringLiteral("Query"), QString());
    // A failed call must leave a non-empty first entry in the result, so the caller always has a
    // message to show.
    if (!ok)
        FUZZ_CHECK(!result.isEmpty() && !result.first().isEmpty());
    return 0;
}
