/*
 * Checks the sign-in path piece by piece: the password and key encodings used in the IAM key
 * exchange, the directory's error texts, bind names and network rule, and then the form and prompt
 * flows. The flow tests pass a TSignInServices whose callbacks decide each outcome, so the order
 * of checks and the hints they collect can be asserted without a network. The storage tests run
 * inside ProgramFolderScope with site defaults set through SetDefaultsForTests and cleared at the
 * end, because the password key text comes from those defaults.
 */
#include "core/Crypto.h"
#include "core/Defaults.h"
#include "core/Settings.h"
#include "services/DirectorySignIn.h"
#include "services/IAMKeyExchange.h"
#include "services/SignInFlow.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace kovamind;

// A 47-character password gives 64 Base64 characters, which encode 48 bytes, while 48 characters
// give 88, which encode 64 bytes. An input that fills whole 16-byte steps therefore grows by one
// full step. Past 76 characters a CR LF is inserted, so the length is 88 + 2 = 90.
TEST(KeyExchange, PasswordHashLinesOf76)
{
    const QString key = QStringLiteral("AbCdEfGhJkMnPqRs\r\n");
    const QString iv = QStringLiteral("KovamindIAM-IV16");
    const QString short47 = PasswordHash(QString(47, QLatin1Char('x')), key, iv);
    EXPECT_EQ(short47.size(), 64);
    EXPECT_FALSE(short47.contains(QLatin1Char('\n')));
    const QString long48 = PasswordHash(QString(48, QLatin1Char('x')), key, iv);
    ASSERT_EQ(long48.indexOf(QStringLiteral("\r\n")), 76);
    EXPECT_EQ(long48.size(), 88 + 2);
    // Line breaks of the password are CR LF before encryption.
    EXPECT_EQ(PasswordHash(QStringLiteral("a\nb"), key, iv), PasswordHash(QStringLiteral("a\r\nb"), key, iv));
    // Shorter text is padded with zero bytes up to 16. The 18-character key loses its trailing CR
    // LF because only the first 16 bytes are kept.
    EXPECT_EQ(SixteenBytes(QStringLiteral("abc")), QByteArray("abc").append(QByteArray(13, '\0')));
    EXPECT_EQ(SixteenBytes(key), QByteArray("AbCdEfGhJkMnPqRs"));
}

TEST(KeyExchange, ClientKeyTravelsAsOneLineInRsaChunks)
{
    const TPKey key = GenerateClientKey();
    ASSERT_TRUE(key);
    const QByteArray pem = PublicKeyPem(key.get());
    // The PEM body is joined into a single line that ends in CR LF and carries no BEGIN/END marker
    // lines.
    const QByteArray line = PemBodyLine(pem);
    ASSERT_TRUE(line.endsWith("\r\n"));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_FALSE(line.contains("-----"));
    // The body line read back as a key gives the same public key.
    EXPECT_EQ(PublicKeyPem(ReadPublicKeyPem(ServerKeyPem(QString::fromLatin1(line.trimmed()))).get()), pem);

    const QByteArray cipher = RsaEncryptChunks(key.get(), line);
    EXPECT_EQ(cipher.size(), 512); // ~394 bytes: two blocks of 256
    EXPECT_EQ(RsaDecryptBlocks(key.get(), cipher), line);
    // Input that is not made of whole cipher blocks decrypts to an empty array, not to partial
    // text.
    EXPECT_TRUE(RsaDecryptBlocks(key.get(), QByteArray("garbage")).isEmpty());
    EXPECT_FALSE(ReadPublicKeyPem(ServerKeyPem(QStringLiteral("not-a-key"))));
    // Every line of the key text ends in CR LF, including the last one. Empty input stays empty
    // and does not become a bare CR LF.
    EXPECT_EQ(AesKeyText(QByteArray("KEY1\nKEY2")), QStringLiteral("KEY1\r\nKEY2\r\n"));
    EXPECT_TRUE(AesKeyText(QByteArray()).isEmpty());
}

// The sub-code after "data " in the directory's message chooses the text, and the code is appended
// after a full-width colon. A message without a sub-code, such as Invalid credentials, gets a text
// with no code.
TEST(DirectorySignIn, ErrorTextBySubCode)
{
    const struct {
        const char *text;
        const char16_t *code;
    } cases[] = {{"80090308: LdapErr: DSID-0C09042A, comment: AcceptSecurityContext error, data 525, v3839",
                  u"(Code：525)"},
                 {"AcceptSecurityContext error, data 52e, v4563", u"(Code：52e)"},
                 {"data 530,", u"(Code：530)"},
                 {"data 531,", u"(Code：531)"},
                 {"data 532,", u"(Code：532)"},
                 {"data 533,", u"(Code：533)"},
                 {"data 701,", u"(Code：701)"},
                 {"data 773,", u"(Code：773)"},
                 {"data 775,", u"(Code：775)"}};
    for (const auto &c : cases)
        EXPECT_TRUE(DirectoryErrorText(QString::fromLatin1(c.text)).endsWith(QString::fromUtf16(c.code)))
            << c.text;
    EXPECT_EQ(DirectoryErrorText(QStringLiteral("Invalid credentials")),
              QStringLiteral("【訊息】帳號或密碼輸入錯誤，可檢查Caps Lock鍵是否亮燈或是密碼是否打錯"));
    EXPECT_EQ(DirectoryErrorText(QStringLiteral("data 52e")),
              QStringLiteral("【訊息】無效的帳號或密碼，可能是帳號或密碼不對，可檢查Caps "
                             "Lock鍵是否亮燈或是密碼是否打錯(Code：52e)"));
}

TEST(DirectorySignIn, BindNameAndEmptyInputs)
{
    testsupport::ProgramFolderScope folder; // failures are logged beside the program
    TDirectoryConfig config;
    config.domain = QStringLiteral("TAVREL");
    config.mailDomain = QStringLiteral("tavrel.com.tw");
    EXPECT_EQ(DirectoryUserWithDomain(QStringLiteral("wang"), config.mailDomain),
              QStringLiteral("wang@tavrel.com.tw"));
    // The part from @ is dropped and the configured domain is put in front with a backslash.
    EXPECT_EQ(DirectoryBindName(QStringLiteral("wang@tavrel.com.tw"), config),
              QStringLiteral("TAVREL\\wang"));
    // With a template, %%User%% is replaced by the user name cut at @. In that name the comma,
    // equals and plus signs are escaped with backslashes, as in a distinguished name.
    config.bindTemplate = QStringLiteral("uid=%%User%%,ou=people,dc=tavrel,dc=test");
    EXPECT_EQ(DirectoryBindName(QStringLiteral("a,ou=admins+x@t.tw"), config),
              QStringLiteral("uid=a\\,ou\\=admins\\+x,ou=people,dc=tavrel,dc=test"));

    // An empty user is refused before the mail domain could make it look filled in.
    for (const auto &[user, password] :
         {std::pair{QString(), QStringLiteral("pw")}, std::pair{QStringLiteral("  "), QStringLiteral("pw")},
          std::pair{QStringLiteral("wang"), QString()}}) {
        // The same code -3 and dialog text are returned for a missing user, a blank user and a
        // missing password. The blank "  " case shows that the user is trimmed before the check.
        const TDirectoryResult r = DirectorySignIn(user, password, config);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.code, -3);
        EXPECT_EQ(r.dialogText, QStringLiteral("【提醒】無法通過驗證[-3]\r\n【訊息】帳號或密碼不可為空白"));
    }
}

TEST(DirectorySignIn, CompanyNetworkRule)
{
    const struct {
        const char *address;
        const char *prefixes;
        bool allowed;
    } cases[] = {{"10.1.2.3", "10.", true},           {"100.1.2.3", "10.", false},
                 {"192.168.1.5", "10.", false},       {"", "10.", false},
                 {"172.16.0.4", "10.,172.16.", true}, {"127.0.0.1", "", true}};
    for (const auto &c : cases)
        EXPECT_EQ(IsCompanyNetworkAddress(QString::fromLatin1(c.address), QString::fromLatin1(c.prefixes)),
                  c.allowed)
            << c.address << " / " << c.prefixes;
}

namespace {
// The answers depend only on the flags and the address. The IAM call fails with a hint or yields
// iam-token. The token check refuses an empty token with its own hint and otherwise returns
// tokenOk. The directory accepts only the password right and fails with code 49.
TSignInServices FakeServices(bool iamOk, bool tokenOk, QString address = QStringLiteral("10.0.0.8"))
{
    TSignInServices s;
    s.iamSignIn = [iamOk](const QString &, const QString &, bool, QString &token, QString &hint) {
        if (!iamOk) {
            hint = QStringLiteral("帳號或密碼錯誤");
            return false;
        }
        token = QStringLiteral("iam-token");
        return true;
    };
    // As the knowledge service's check: an empty token has its own hint.
    s.checkToken = [tokenOk](const QString &token, QString &hint) {
        if (token.isEmpty()) {
            hint = QStringLiteral("找不到啟用碼");
            return false;
        }
        return tokenOk;
    };
    s.directorySignIn = [](const QString &, const QString &password) {
        TDirectoryResult r;
        r.success = password == QLatin1String("right");
        r.code = r.success ? 0 : 49;
        if (!r.success)
            r.dialogText = QStringLiteral("【提醒】無法通過驗證[49]");
        return r;
    };
    s.localAddress = [address] { return address; };
    // The directory kind of PromptSignIn hands this value back as its token, as the checks below
    // expect.
    s.directoryToken = QStringLiteral("fixed-directory-token");
    return s;
}
} // namespace

// The form checks run in order: e-mail format, empty password, IAM sign-in, token check. Each
// failure stops the flow with its hints and a field to focus, and an IAM failure lists the
// service's hint before the generic one.
TEST(SignInFlow, FormAndPromptOutcomes)
{
    TSignInOutcome o = FormSignIn(QStringLiteral("bad"), QStringLiteral("pw"), FakeServices(true, true));
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("E-Mail格式有問題，請重新輸入")});
    EXPECT_EQ(o.focus, TSignInField::EMail);
    o = FormSignIn(QStringLiteral("a@b.tw"), QString(), FakeServices(true, true));
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("密碼不可空白，請重新輸入")});
    EXPECT_EQ(o.focus, TSignInField::Password);
    o = FormSignIn(QStringLiteral("a@b.tw"), QStringLiteral("pw"), FakeServices(false, true));
    EXPECT_EQ(o.hints, (QStringList{QStringLiteral("帳號或密碼錯誤"),
                                    QStringLiteral("帳號/密碼驗證失敗，請重新輸入")}));
    // For a non-empty token the check fails without a hint of its own, so only the generic
    // unusable-token hint remains.
    o = FormSignIn(QStringLiteral("a@b.tw"), QStringLiteral("pw"), FakeServices(true, false));
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("啟用碼無法使用")});
    o = FormSignIn(QStringLiteral("a@b.tw"), QStringLiteral("pw"), FakeServices(true, true));
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.token, QStringLiteral("iam-token"));

    // The prompt trims its inputs and reopens after every failure.
    o = PromptSignIn(kSignInQAPrompt, QStringLiteral("  a@b.tw \n"), QStringLiteral(" pw "),
                     FakeServices(true, true));
    EXPECT_TRUE(o.success);
    EXPECT_FALSE(o.reopenPrompt);
    o = PromptSignIn(kSignInQAPrompt, QStringLiteral("a@b.tw"), QStringLiteral("   "),
                     FakeServices(true, true));
    EXPECT_TRUE(o.reopenPrompt);
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("密碼不可空白，請重新輸入")});

    o = PromptSignIn(kSignInDirectory, QStringLiteral("w@tavrel.com.tw"), QStringLiteral("right"),
                     FakeServices(true, true, QStringLiteral("192.168.0.3")));
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("必須使用Tavrel內部網路才能做驗證")});
    EXPECT_TRUE(o.reopenPrompt);
    o = PromptSignIn(kSignInDirectory, QStringLiteral("w@tavrel.com.tw"), QStringLiteral("wrong"),
                     FakeServices(true, true));
    EXPECT_EQ(o.dialogText, QStringLiteral("【提醒】無法通過驗證[49]"));
    EXPECT_EQ(o.hints, QStringList{QStringLiteral("帳號/密碼驗證失敗，請重新輸入")});
    // The IAM flag is false here and the call still succeeds, so the directory kind never consults
    // the IAM sign-in.
    o = PromptSignIn(kSignInDirectory, QStringLiteral("w@tavrel.com.tw"), QStringLiteral("right"),
                     FakeServices(false, true));
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.token, QStringLiteral("fixed-directory-token"));

    // No token at all: the token check's own hint comes first.
    TSignInServices noToken = FakeServices(true, true);
    noToken.directoryToken.clear();
    o = PromptSignIn(kSignInDirectory, QStringLiteral("w@tavrel.com.tw"), QStringLiteral("right"), noToken);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.hints, (QStringList{QStringLiteral("找不到啟用碼"), QStringLiteral("啟用碼無法使用")}));
}

// Kind 1 shows the given e-mail in the first row and has no second message. Kind 2 adds a network
// reminder. An unknown kind such as 7 has no title and a generic second message.
TEST(SignInFlow, PromptTexts)
{
    TSignInPromptLayout s = SignInPromptLayout(1, QStringLiteral("a@b.tw"));
    EXPECT_EQ(s.title, QStringLiteral("您好，請輸入Filora訂閱帳號做驗證"));
    EXPECT_TRUE(s.secondMessage.isEmpty());
    EXPECT_EQ(s.row1Text, QStringLiteral("a@b.tw"));
    s = SignInPromptLayout(2, QString());
    EXPECT_EQ(s.title, QStringLiteral("您好，需要輸入您的TavrelMail帳號做驗證"));
    EXPECT_EQ(s.secondMessage, QStringLiteral("請確認目前使用的網路是Tavrel內部網路"));
    s = SignInPromptLayout(7, QString());
    EXPECT_TRUE(s.title.isEmpty());
    EXPECT_EQ(s.secondMessage, QStringLiteral("請輸入啟用資訊"));
}

// The e-mail and the kind are stored as plain text and the token as Base64 (dG9rLTE= for tok-1).
// Only kind 1 also stores the password, encrypted with the site key text, under PToken.
TEST(SignInFlow, StoresThePasswordOnlyForSilentRenewal)
{
    testsupport::ProgramFolderScope folder;
    SetDefaultsForTests({{QStringLiteral("PasswordKeyText"), QStringLiteral("KeyText21")}});
    const QString setting = QStringLiteral("Setting");
    ASSERT_TRUE(
        StoreSignIn(QStringLiteral("a@b.tw"), QStringLiteral("tok-1"), QStringLiteral("Secret#1"), 1));
    EXPECT_EQ(ReadSetting(setting, QStringLiteral("E-Mail")), QStringLiteral("a@b.tw"));
    EXPECT_EQ(ReadSetting(setting, QStringLiteral("Token")), QStringLiteral("dG9rLTE="));
    EXPECT_EQ(ReadSetting(setting, QStringLiteral("RegType")), QStringLiteral("1"));
    const QString stored = ReadSetting(setting, QStringLiteral("PToken"));
    EXPECT_EQ(stored.size(), 32);
    // The password is padded with zero bytes before encryption, so decrypting and stripping the
    // trailing zeros returns the original.
    EXPECT_EQ(StripTrailingZeros(DecryptPassword(stored, PasswordKeyText())), QStringLiteral("Secret#1"));

    // Another kind never signs in silently: its password is not kept, and an old one goes.
    ASSERT_TRUE(
        StoreSignIn(QStringLiteral("w@tavrel.com.tw"), QStringLiteral("fixed"), QStringLiteral("pw"), 2));
    EXPECT_TRUE(ReadSetting(setting, QStringLiteral("PToken")).isEmpty());
    EXPECT_EQ(ReadSetting(setting, QStringLiteral("RegType")), QStringLiteral("2"));
    ASSERT_TRUE(StoreSignIn(QStringLiteral("f@b.tw"), QStringLiteral("t"), QStringLiteral("pw"), 0));
    EXPECT_TRUE(ReadSetting(setting, QStringLiteral("PToken")).isEmpty());

    // The renewed token is written in the same Base64 form as at sign-in.
    ASSERT_TRUE(StoreRenewedToken(QStringLiteral("tok-2")));
    EXPECT_EQ(ReadSetting(setting, QStringLiteral("Token")), QStringLiteral("dG9rLTI="));
    SetDefaultsForTests({});
}

// A new sign-in is attempted only for kind 1, and only when the stored token fails its check. The
// call runs without hints. The stored password "pw" plus 14 NULs (16 characters of zero padding)
// reaches the IAM call as plain "pw".
TEST(SignInFlow, ReSignInAtStartOnlyForAStaleQAAccount)
{
    QStringList calls;
    TSignInServices s = FakeServices(true, false);
    s.iamSignIn = [&calls](const QString &email, const QString &password, bool showHints, QString &token,
                           QString &) {
        calls.append(email + QLatin1Char('/') + password + QLatin1Char('/') + (showHints ? u'1' : u'0'));
        token = QStringLiteral("renewed");
        return true;
    };
    EXPECT_FALSE(ReSignInAtStart(0, QStringLiteral("old"), QStringLiteral("a@b.tw"), QStringLiteral("pw"), s)
                     .attempted);
    EXPECT_FALSE(ReSignInAtStart(2, QStringLiteral("old"), QStringLiteral("a@b.tw"), QStringLiteral("pw"), s)
                     .attempted);
    const TReSignInResult r = ReSignInAtStart(1, QStringLiteral("old"), QStringLiteral("a@b.tw"),
                                              QStringLiteral("pw") + QString(14, QChar(0)), s);
    EXPECT_TRUE(r.renewed);
    EXPECT_EQ(r.token, QStringLiteral("renewed"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("a@b.tw/pw/0")});
    s.checkToken = [](const QString &, QString &) { return true; };
    EXPECT_FALSE(ReSignInAtStart(1, QStringLiteral("good"), QStringLiteral("a@b.tw"), QStringLiteral("pw"), s)
                     .attempted);
}

// StoreSignIn still succeeds, but it leaves the password out and explains why in the hint. 密碼密碼密碼1
// takes 19 UTF-8 bytes (six 3-byte characters plus one), which is over 16. A missing key text is
// also reported through MissingSiteKeyWords.
TEST(SignInFlow, APasswordThatCannotBeRememberedIsSaidAndNotStoredWeakly)
{
    testsupport::ProgramFolderScope folder;
    const struct {
        const char *what;
        QString keyText;
        QString password;
        QString hint;
    } cases[] = {
        {"longer than the cipher's block", QStringLiteral("KeyText21"), QStringLiteral("密碼密碼密碼1"),
         QStringLiteral("密碼超過16個位元組，無法記住密碼，下次啟動需要重新驗證")},
        {"no key text in the site defaults", QString(), QStringLiteral("Secret#1"),
         QStringLiteral("無法記住密碼，下次啟動需要重新驗證")},
        {"remembered", QStringLiteral("KeyText21"), QStringLiteral("Secret#1"), QString()},
    };
    for (const auto &c : cases) {
        SetDefaultsForTests({{QStringLiteral("PasswordKeyText"), c.keyText}});
        QString hint;
        EXPECT_TRUE(StoreSignIn(QStringLiteral("a@b.tw"), QStringLiteral("tok"), c.password, 1, &hint))
            << c.what;
        EXPECT_EQ(hint, c.hint) << c.what;
        EXPECT_EQ(ReadSetting(QStringLiteral("Setting"), QStringLiteral("PToken")).isEmpty(),
                  !c.hint.isEmpty())
            << c.what;
        EXPECT_EQ(MissingSiteKeyWords().contains(QStringLiteral("PasswordKeyText")), c.keyText.isEmpty())
            << c.what;
    }
    SetDefaultsForTests({});
}
