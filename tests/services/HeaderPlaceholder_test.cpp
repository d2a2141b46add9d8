/*
 * Tests three text helpers used to build service calls. ParseHeaderString reads "$$"-separated
 * "name;;value" entries, and ParseHeaderLines reads "name=value" lines, with TBareHeaderLine
 * choosing what a bare line becomes. EncodeHeaderToken percent-encodes a header value for the
 * wire. ExpandPlaceholders fills %%Name%% tokens from TProcessValues, whose date, time, stamp and
 * GUID fields StampSubmissionTime sets from one moment.
 */
#include "services/HeaderString.h"
#include "services/Placeholders.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
// Decodes UTF-8 so the Chinese literal below becomes a single character.
QString Q(const char *s)
{
    return QString::fromUtf8(s);
}
}  // namespace

TEST(HeaderString, Grammar)
{
    struct Case {
        const char *text;
        THeaderList expected;
    };
    // Empty entries from "$$$$" or a trailing "$$" are skipped, and an entry with an empty name is
    // dropped. Only the first ";;" splits, so "x;;y" stays the value, and an entry without ";;"
    // gets an empty value.
    const Case cases[] = {
        {"Content-Type;;application/json$$token;;",
         {{Q("Content-Type"), Q("application/json")}, {Q("token"), Q("")}}},
        {"$$A;;1", {{Q("A"), Q("1")}}},
        {"A;;x;;y", {{Q("A"), Q("x;;y")}}},
        {"A;;1$$$$B;;2$$", {{Q("A"), Q("1")}, {Q("B"), Q("2")}}},
        {"NoValue", {{Q("NoValue"), Q("")}}},
        {";;orphan$$C;;3", {{Q("C"), Q("3")}}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseHeaderString(Q(c.text)), c.expected) << c.text;

    // Names and values as written; a bare line is a header with an empty value for the engines and
    // no header at all for the product services.
    const QString text = Q("Content-Type=application/json\r\nx-key = a=b\n\nbare\n=nameless\r x =");
    const THeaderList engine{{Q("Content-Type"), Q("application/json")},
                             {Q("x-key "), Q(" a=b")},
                             {Q("bare"), Q("")},
                             {Q(" x "), Q("")}};
    const THeaderList product{
        {Q("Content-Type"), Q("application/json")}, {Q("x-key "), Q(" a=b")}, {Q(" x "), Q("")}};
    EXPECT_EQ(ParseHeaderLines(text, TBareHeaderLine::EmptyValue), engine);
    EXPECT_EQ(ParseHeaderLines(text, TBareHeaderLine::Skipped), product);
}

TEST(HeaderString, WireEncoding)
{
    struct Case {
        const char *text;
        const char *wire;
    };
    // Letters, digits, '-', '.' and '_' pass through. '/', '+', space, '~' and '*' become
    // uppercase %XX, and a non-ASCII character becomes its UTF-8 bytes.
    const Case cases[] = {
        {"zh-TW", "zh-TW"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_-", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_-"},
        {"application/json", "application%2Fjson"},
        {"a+b c", "a%2Bb%20c"},
        {"中", "%E4%B8%AD"},
        {"~*", "%7E%2A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeHeaderToken(Q(c.text)), QByteArray(c.wire)) << c.text;
    EXPECT_TRUE(HasLineBreak(Q("a\r\nb")));
    EXPECT_TRUE(HasLineBreak(Q("a\nb")));
    EXPECT_FALSE(HasLineBreak(Q("a b")));
}

TEST(Placeholders, AllFourteenInTableOrder)
{
    TProcessValues v;
    v.EngineAppKey = Q("ek");
    v.ERPUserID = Q("u01");
    v.CompanyID = Q("C01");
    v.DatabaseID = Q("DB01");
    v.EMail = Q("a@b.tw");
    v.IPAddress = Q("10.0.0.5");
    v.ServiceName = Q("svc");
    v.NowDate = Q("20240305");
    v.NowTime = Q("130102");
    v.TimeStamp = Q("20240305130102123");
    v.GUID = Q("{G}");
    v.ProductAppKey = Q("pk");
    v.SeqNo = Q("0001");
    // UserID takes ERPUserID, IP takes IPAddress, and both CompanyId and CompanyID take CompanyID.
    // Names are case-sensitive, so "companyid" and unknown names stay as written. In "%%%UserID%%"
    // the extra leading '%' is kept, and a lone '%' is untouched.
    const QString templ = Q("%%EngineAppKey%%|%%UserID%%|%%CompanyId%%|%%CompanyID%%|%%DatabaseID%%|%%EMail%%|"
                            "%%IP%%|%%ServiceName%%|%%NowDate%%|%%NowTime%%|%%TimeStamp%%|%%GUID%%|"
                            "%%ProductAppKey%%|%%SeqNo%%|%%companyid%%|%%Unknown%%|%%%UserID%%|100%");
    EXPECT_EQ(ExpandPlaceholders(templ, v),
              Q("ek|u01|C01|C01|DB01|a@b.tw|10.0.0.5|svc|20240305|130102|20240305130102123|{G}|pk|0001|"
                "%%companyid%%|%%Unknown%%|%u01|100%"));
}

// Expansion is one pass over the template, so a value holding a token is inserted as plain text.
TEST(Placeholders, InsertedValuesAreNeverExpandedAgain)
{
    TProcessValues v;
    v.EMail = Q("%%ProductAppKey%%");
    v.ERPUserID = Q("%%EMail%%");
    v.ProductAppKey = Q("secret");
    EXPECT_EQ(ExpandPlaceholders(Q("{\"m\":\"%%EMail%%\",\"u\":\"%%UserID%%\"}"), v),
              Q("{\"m\":\"%%ProductAppKey%%\",\"u\":\"%%EMail%%\"}"));
    EXPECT_EQ(ExpandPlaceholders(Q(""), v), Q(""));
    EXPECT_EQ(ExpandPlaceholders(Q("%%IP%%"), v), Q(""));  // empty value, empty text
}

TEST(Placeholders, SubmissionStampForms)
{
    TProcessValues v;
    // 7:08:09.045 gives NowTime "070809" and a TimeStamp ending "045", zero-padded. GUID is braced
    // uppercase 8-4-4-4-12 hex.
    StampSubmissionTime(v, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45)));
    EXPECT_EQ(v.NowDate, Q("20240305"));
    EXPECT_EQ(v.NowTime, Q("070809"));
    EXPECT_EQ(v.TimeStamp, Q("20240305070809045"));
    static const QRegularExpression guid(
        Q("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(guid.match(v.GUID).hasMatch()) << v.GUID.toStdString();
}
