// The platform server's answers: GetUserInfo filling TUserInfo, GetAppStore filling the catalogue,
// and the result of the conversation methods.
// Part 0: its first byte chooses the subscription state and account kind; part 1: the answer.
#include "services/PlatformServer.h"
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
    const int choice = input.Choice(0, 4);
    const QByteArray answer = input.Bytes(1);

    TProcessValues values;
    values.ServerServiceURLBySSL = QStringLiteral("https://platform.test");
    values.ServerServiceURL = QStringLiteral("http://platform.test");
    values.RegType = choice & 1 ? 2 : 1;
    // Subscriptions known: no settings file is written.
    values.AppStoreSubcribed = choice & 2 ? QStringLiteral("APP001$$APP002$$") : QString();
    values.FiloraSubcribed = QStringLiteral("KB$$");

    TUserInfo user;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(answer)});
    // A refusal may still carry the record: success is the result code alone.
    GetUserInfo(values, QStringLiteral("demo@kovamind.tw"), user);

    static TAppStoreList list = NewAppStoreList();
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(answer)});
    const TAppStoreResult storeResult = GetAppStore(values, QStringLiteral("demo@kovamind.tw"), list);
    FUZZ_CHECK(int(list.size()) == AppStoreCapacity);
    FUZZ_CHECK(AppStoreCount(list) <= AppStoreCapacity);
    (void)storeResult;

    fuzz::SetFakeAnswers({fuzz::FakeAnswer(answer)});
    RecordConversation(values, QStringLiteral("問題"), QStringLiteral("回答"), 3,
                       QStringLiteral("20240101120000"));
    return 0;
}
