// The answer rules of CallRESTService and CallRESTServiceChecked with their result paths.
// Part 0: the result path; part 1: the answer body; part 2: its first byte chooses the HTTP status.
#include "services/RestCall.h"
#include "tests/fuzz/FakeHttp.h"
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
    static const long kStatuses[] = {200, 400, 401, 404, 500, 0};
    const long status = kStatuses[input.Choice(2, 6)];
    const QString path = input.Text(0);
    const QByteArray body = input.Bytes(1);

    QString result;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body, status)});
    CallRESTServiceChecked(QStringLiteral("https://service.test/api"), QStringLiteral("POST"),
                           QStringLiteral("Content-Type;;application/json"), result, path,
                           QStringLiteral("{}"));
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body, status)});
    CallRESTService(QStringLiteral("https://service.test/api"), QStringLiteral("GET"), QString(), result,
                    path, QString());
    return 0;
}
