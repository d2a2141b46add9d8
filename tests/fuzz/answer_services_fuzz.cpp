// The answers of the document-QA, on-premise and custom services, their clean-up
// (CleanAnswerMarkdown, the HTML decoding) and the member search of a custom answer.
// Part 0: its first byte chooses the service's form, the rest is the answer member name;
// part 1: the answer body; part 2: its first byte chooses the HTTP status.
#include "services/AnswerServices.h"
#include "services/AnswerText.h"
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
    static const long kStatuses[] = {200, 500, 404};
    const long status = kStatuses[input.Choice(2, 3)];
    const int form = input.Choice(0, 4);
    const QString tagName = input.Text(0).mid(1);
    const QByteArray body = input.Bytes(1);
    const QString text = QString::fromUtf8(body);

    TAnswerServiceConfig record;
    record.URL = QStringLiteral("https://qa.test/ask");
    record.AppURL = QStringLiteral("https://custom.test/answer");
    record.ApiUseType = QString::number(1 + form); // 1, 2: document QA; 3, 4: on-premise
    record.AppType = QStringLiteral("0");
    record.AnswerTagName = tagName;
    record.Body = QStringLiteral("question=%%Question%%");

    // Document QA (then the custom service for a general-knowledge skill) or on-premise.
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body, status), fuzz::FakeAnswer(body, status)});
    ThinkAnswer(record, QStringLiteral("採購單金額超過五十萬元要由誰簽核？"));
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body, status)});
    AskCustomService(record, QStringLiteral("問題"));

    CleanAnswerMarkdown(text);
    CleanDocumentAnswer(text);
    DecodeHtmlReferences(text);
    QString value;
    FindAnswerMember(text, tagName.isEmpty() ? QStringLiteral("answer") : tagName, value);
    return 0;
}
