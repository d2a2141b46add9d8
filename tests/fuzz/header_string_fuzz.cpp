// The header-string grammar, percent-encoding and placeholder expansion.
// Part 0: a header string (also read as header lines and as a template); part 1: the value every
// process placeholder gets.
#include "services/HeaderString.h"
#include "services/Placeholders.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kovamind;

namespace {

// True only when every byte is an ASCII letter, a digit, '-', '.', '_' or '%'; an empty array
// passes.
bool OnlyTokenBytes(const QByteArray &encoded)
{
    for (const char c : encoded) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '%';
        if (!plain)
            return false;
    }
    return true;
}

void CheckToken(const QString &text)
{
    // Both checks together mean any other character, such as a space, must come out
    // percent-escaped and decode back to the exact UTF-8 of the text.
    const QByteArray encoded = EncodeHeaderToken(text);
    FUZZ_CHECK(OnlyTokenBytes(encoded));
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encoded) == text.toUtf8());
    (void)HasLineBreak(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    const QString text = input.Text(0);
    // Every pair the parser yields must have a name, and both the name and the value must survive
    // the encoding round trip.
    for (const auto &[name, value] : ParseHeaderString(text)) {
        FUZZ_CHECK(!name.isEmpty());
        CheckToken(name);
        CheckToken(value);
    }
    // Both bare-line modes must keep the same properties as ParseHeaderString.
    for (const TBareHeaderLine bare : {TBareHeaderLine::EmptyValue, TBareHeaderLine::Skipped}) {
        for (const auto &[name, value] : ParseHeaderLines(text, bare)) {
            FUZZ_CHECK(!name.isEmpty());
            CheckToken(name);
            CheckToken(value);
        }
    }

    const QString value = input.Text(1);
    TProcessValues values;
    // Every process placeholder gets the same part-1 value, so any placeholder in the template
    // expands to fuzzed text.
    values.EngineAppKey = values.ERPUserID = values.CompanyID = values.DatabaseID = value;
    values.EMail = values.IPAddress = values.ServiceName = values.NowDate = value;
    values.NowTime = values.TimeStamp = values.GUID = values.ProductAppKey = values.SeqNo = value;
    const QString expanded = ExpandPlaceholders(text, values);
    // Without "%%" the text holds no placeholder, so expansion must leave it unchanged whatever
    // the values are.
    if (!text.contains(QStringLiteral("%%")))
        FUZZ_CHECK(expanded == text);
    return 0;
}
