/*
 * Checks the pure rules behind a chat bubble: how a shown line is classified and split, and how
 * ERP source references are picked apart. It covers which link targets a click may open and how
 * feedback is worded, sent and answered. It also covers how an ERP account check and an ERP
 * attachment launch report their outcome, and how picture bytes are recognised. Calls that reach
 * outside the program go through function members of TBubbleActions, which the tests replace with
 * lambdas that record their arguments and return a prepared answer. Hints for the user arrive
 * through a callback, collected into a list so their order and count can be checked.
 */
#include "conversation/TalkMsgRules.h"
#include "tests/conversation/Printers.h"

#include "services/ERPAccess.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kovamind;

TEST(DisplayLines, KindsAreTestedPictureFileLinkInThatOrder)
{
    // The picture marker is tested first, then the file marker, then the link marker. A line with
    // both link and picture markers is therefore a picture. Markers match case-sensitively.
    EXPECT_EQ(ClassifyLine(QStringLiteral("a[Msg_URL]b[Msg_Image]")), TLineKind::Picture);
    EXPECT_EQ(ClassifyLine(QStringLiteral("a[Msg_URL]b[Msg_File]")), TLineKind::File);
    EXPECT_EQ(ClassifyLine(QStringLiteral("a[Msg_URL]b")), TLineKind::Link);
    EXPECT_EQ(ClassifyLine(QStringLiteral("[msg_url] is not a marker")), TLineKind::Text);
    // Only the first marker splits: the target is everything before it, and the caption keeps any
    // later marker.
    const TLinkLine link = SplitLinkLine(QStringLiteral("https://x.example[Msg_URL]看[Msg_URL]這"));
    EXPECT_EQ(link.Target, QStringLiteral("https://x.example"));
    EXPECT_EQ(link.Caption, QStringLiteral("看[Msg_URL]這"));
    // Here a picture line gets 120, while another line gets the width minus the second argument
    // minus 40: 600 - 45 - 40 = 515.
    EXPECT_DOUBLE_EQ(MaxContentWidth(QStringLiteral("x [Msg_Image]"), 600, 45), 120);
    EXPECT_DOUBLE_EQ(MaxContentWidth(QStringLiteral("x"), 600, 45), 600 - 45 - 40);
}

TEST(ERPReferences, PiecesTooltipsAndVisibility)
{
    // Pieces are separated by runs of $$$$$$. Only those that begin with ERP--> count, so the file
    // name, the empty pieces and the one with a leading x are dropped.
    const QString sources = QStringLiteral("$$$$$$doc.pdf$$$$$$ERP-->D1-->A-->B-->採購單.pdf-->C$$$$$$$$$$$$"
                                           "ERP-->D2-->A$$$$$$xERP-->D3$$$$$$ERP-->D4-->a-->b--> -->c");
    EXPECT_EQ(ERPPieces(sources),
              (QStringList{QStringLiteral("ERP-->D1-->A-->B-->採購單.pdf-->C"),
                           QStringLiteral("ERP-->D2-->A"), QStringLiteral("ERP-->D4-->a-->b--> -->c")}));
    // The tooltip is the fifth --> field when there is one and it is not empty. The short piece
    // and the one with an empty fifth field show the whole piece.
    EXPECT_EQ(ERPLinkTooltip(QStringLiteral("ERP-->D1-->A-->B-->採購單.pdf-->C")),
              QStringLiteral("採購單.pdf"));
    EXPECT_EQ(ERPLinkTooltip(QStringLiteral("ERP-->D2-->A")), QStringLiteral("ERP-->D2-->A"));
    EXPECT_EQ(ERPLinkTooltip(QStringLiteral("ERP-->D5-->a-->b-->-->c")),
              QStringLiteral("ERP-->D5-->a-->b-->-->c"));
    // Links show only when there is a reference string and the flag is on.
    EXPECT_TRUE(ShowsERPLinks(sources, true));
    EXPECT_FALSE(ShowsERPLinks(sources, false));
    EXPECT_FALSE(ShowsERPLinks(QString(), true));
    // The document ID is the second field, quotes kept, and it is found also when nothing follows
    // it.
    EXPECT_EQ(DocIDOfPiece(QStringLiteral("ERP-->D'1-->x")), QStringLiteral("D'1"));
    EXPECT_EQ(DocIDOfPiece(QStringLiteral("ERP-->D9")), QStringLiteral("D9"));
}

TEST(Clicks, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char *target;
        bool opens;
    };
    const Case cases[] = {
        {"https://erp.kovamind.com.tw/a?b=1&c=2", true},
        {"HTTP://EXAMPLE.COM", true},
        {"mailto:help@kovamind.com.tw", true},
        {"file:///C:/Windows/System32/cmd.exe", false},
        {"C:\\Windows\\notepad.exe", false},
        {"calc.exe", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsOpenableLinkTarget(QString::fromUtf8(c.target)), c.opens) << c.target;
    // The copied text is wrapped in brackets with spaces before the fixed message.
    EXPECT_EQ(CopyHintText(QStringLiteral("文字")), QStringLiteral("[ 文字 ]已複製到剪貼簿"));
}

TEST(Feedback, ValuesBodyAndReply)
{
    // Like maps to "1" and Dislike to "0".
    EXPECT_EQ(FeedbackValue(QStringLiteral("Like")), QStringLiteral("1"));
    EXPECT_EQ(FeedbackValue(QStringLiteral("Dislike")), QStringLiteral("0"));
    // Feedback is sent only when both the e-mail and the value are non-empty.
    EXPECT_FALSE(SendsFeedback(QString(), QStringLiteral("1")));
    EXPECT_FALSE(SendsFeedback(QStringLiteral("a@b.tw"), QString()));
    EXPECT_TRUE(SendsFeedback(QStringLiteral("a@b.tw"), QStringLiteral("1")));
    EXPECT_EQ(FeedbackHint(true), QStringLiteral("謝謝您的回饋"));
    EXPECT_EQ(FeedbackHint(false), QStringLiteral("抱歉，暫時無法留下回饋資料"));
    // A failure appends a non-blank detail, trimmed, in parentheses; a blank detail adds nothing,
    // and success ignores any detail.
    EXPECT_EQ(FeedbackHint(false, QStringLiteral(" 無法與雲端服務連接 ")),
              QStringLiteral("抱歉，暫時無法留下回饋資料(無法與雲端服務連接)"));
    EXPECT_EQ(FeedbackHint(false, QStringLiteral("  ")), QStringLiteral("抱歉，暫時無法留下回饋資料"));
    EXPECT_EQ(FeedbackHint(true, QStringLiteral("OK")), QStringLiteral("謝謝您的回饋"));
    // The body keeps the key order EMail, TimeTag, Feedback and escapes the quote inside the
    // e-mail.
    EXPECT_EQ(UpdateConversationBody(QStringLiteral("a\"b@c.tw"), QStringLiteral("20260508154612345"),
                                     QStringLiteral("1")),
              QStringLiteral(R"({"EMail":"a\"b@c.tw","TimeTag":"20260508154612345","Feedback":"1"})"));

    struct Case {
        const char *reply;
        bool ok;
        const char *message;
    };
    // Success needs "result" to be a non-empty array whose first entry has ResultCode, Message and
    // OtherInfo, even when OtherInfo is null. The message is then filled, and success means a code
    // of 0, as string or number. An entry without OtherInfo and every other shape fail with an
    // empty message.
    const Case cases[] = {
        {R"({"result":[{"ResultCode":"0","Message":"成功","OtherInfo":""}]})", true, "成功"},
        {R"({"result":[{"ResultCode":0,"Message":"ok","OtherInfo":null}]})", true, "ok"},
        {R"({"result":[{"ResultCode":"1","Message":"失敗","OtherInfo":""}]})", false, "失敗"},
        {R"({"result":[{"ResultCode":"0","Message":"x"}]})", false, ""},
        {R"({"result":[]})", false, ""},
        {R"({"result":{}})", false, ""},
        {R"([1,2])", false, ""},
        {R"(not json)", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        QString message;
        EXPECT_EQ(InterpretUpdateConversationReply(QString::fromUtf8(c.reply), message), c.ok) << c.reply;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.reply;
    }
}

// Every negative result refuses, and only -4, -3 and -2 carry a hint text; zero and any positive
// result accept.
TEST(ERPSignIn, EveryNegativeAnswerRefusesTheAccount)
{
    struct Case {
        int result;
        bool accepted;
        const char *hint;
    };
    const Case cases[] = {
        {-4, false, "AD認證失敗"},
        {-3, false, "帳戶已鎖定"},
        {-2, false, "帳戶已過期"},
        {-1, false, ""},
        {-5, false, ""},
        {-99, false, ""},
        {0, true, ""},
        {1, true, ""},
        {7, true, ""},
    };
    for (const Case &c : cases) {
        QString hint;
        EXPECT_EQ(AcceptsCheckUserResult(c.result, hint), c.accepted) << c.result;
        EXPECT_EQ(hint, QString::fromUtf8(c.hint)) << c.result;
    }
    // The account is checked before the password, and an empty hint means the input may go ahead.
    EXPECT_EQ(ERPLoginInputHint(QString(), QString()), QStringLiteral("帳號不可空白，請重新輸入"));
    EXPECT_EQ(ERPLoginInputHint(QStringLiteral("a"), QString()), QStringLiteral("密碼不可空白，請重新輸入"));
    EXPECT_TRUE(ERPLoginInputHint(QStringLiteral("a"), QStringLiteral("b")).isEmpty());
}

TEST(ERPSignIn, VerifyThroughTheLauncherAndWhatFollows)
{
    TBubbleActions actions;
    QString errorText;
    QStringList hints;
    auto hint = [&](const QString &h) { hints.append(h); };
    // no launcher at all: a component error
    EXPECT_FALSE(VerifyERPAccount(actions, QStringLiteral("u"), QStringLiteral("p"), errorText, hint));
    EXPECT_FALSE(errorText.isEmpty());

    QString seenAccount, seenPassword;
    TCheckUserResult answer;
    // The fake records the credentials it received and returns whatever answer holds at call time,
    // so the steps below change answer between calls.
    actions.CheckUserAndDevice = [&](const QString &a, const QString &p) {
        seenAccount = a;
        seenPassword = p;
        return answer;
    };
    // Created false means the component could not be made, and its ErrorText is passed through.
    // The follow-up neither signs in nor prompts again, and gives a general retry-later hint.
    answer.Created = false;
    answer.ErrorText = QStringLiteral("Class not registered");
    EXPECT_FALSE(VerifyERPAccount(actions, QStringLiteral("u"), QStringLiteral("p"), errorText, hint));
    EXPECT_EQ(errorText, QStringLiteral("Class not registered"));
    TERPLoginNext next = AfterVerifyERPAccount(false, errorText);
    EXPECT_FALSE(next.SignedIn);
    EXPECT_FALSE(next.PromptAgain);
    EXPECT_EQ(next.Hint, QStringLiteral("系統驗證過程有問題，請稍後再試試"));

    // A created check answering -3 clears errorText and sends the refusal hint to the callback.
    // The follow-up then asks for the account again with its own hint.
    answer = TCheckUserResult{true, QString(), -3};
    EXPECT_FALSE(VerifyERPAccount(actions, QStringLiteral("amy"), QStringLiteral("pw"), errorText, hint));
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_EQ(hints.last(), QStringLiteral("帳戶已鎖定"));
    EXPECT_EQ(seenAccount, QStringLiteral("amy"));
    EXPECT_EQ(seenPassword, QStringLiteral("pw"));
    next = AfterVerifyERPAccount(false, errorText);
    EXPECT_TRUE(next.PromptAgain);
    EXPECT_EQ(next.Hint, QStringLiteral("帳密驗證有問題"));

    answer = TCheckUserResult{true, QString(), -6}; // unknown refusal
    EXPECT_FALSE(VerifyERPAccount(actions, QStringLiteral("amy"), QStringLiteral("pw"), errorText, hint));
    // A result of 0 accepts, and the follow-up signs in with no hint.
    answer = TCheckUserResult{true, QString(), 0};
    EXPECT_TRUE(VerifyERPAccount(actions, QStringLiteral("amy"), QStringLiteral("pw"), errorText, hint));
    next = AfterVerifyERPAccount(true, QString());
    EXPECT_TRUE(next.SignedIn);
    EXPECT_TRUE(next.Hint.isEmpty());
}

TEST(ERPAttachment, LookupTextQuotesTheDocIDAndTheConditionQuotesValues)
{
    // Each single quote is doubled and the whole value wrapped in quotes: a'b''c becomes
    // 'a''b''''c'.
    EXPECT_EQ(SqlQuote(QStringLiteral("a'b''c")), QStringLiteral("'a''b''''c'"));
    // The DocID goes through SqlQuote, so its quotes stay inside one string literal.
    EXPECT_EQ(AttachInfoSql(QStringLiteral("1' OR '1'='1")),
              QStringLiteral("SELECT Parent,CompanyID,UserID,KeyFields,KeyValues FROM ATTACH WHERE DocID ="
                             "'1'' OR ''1''=''1'"));
    // The table is the program ID's first three characters followed by a field's first two, so
    // ABC123 and XY001 give ABCXY. Values are N-quoted with their quotes doubled.
    EXPECT_EQ(BuildKeyCondition(QStringLiteral("ABC123"), QStringLiteral("XY001||XY002"),
                                QStringLiteral("K01||K'02")),
              QStringLiteral("(ABCXY.XY001=N'K01') and (ABCXY.XY002=N'K''02')"));
    // Fields and values pair by position. The empty field between ||||, with its value 2, is
    // skipped, and a missing value becomes N''.
    EXPECT_EQ(
        BuildKeyCondition(QStringLiteral("PUR"), QStringLiteral("TA001||||TA002"), QStringLiteral("1||2||3")),
        QStringLiteral("(PURTA.TA001=N'1') and (PURTA.TA002=N'3')"));
    EXPECT_EQ(BuildKeyCondition(QStringLiteral("PUR"), QStringLiteral("TA001||TA002"), QStringLiteral("1")),
              QStringLiteral("(PURTA.TA001=N'1') and (PURTA.TA002=N'')"));
    // Codes -1 to -8 and -10 have texts; -9, -11, zero and positives give none.
    const int codes[] = {-1, -2, -3, -4, -5, -6, -7, -8, -10};
    const char *texts[] = {"沒找到作業執行檔", "載入作業失敗",   "建立公用元件錯誤",
                           "取作業權限錯誤",   "無執行作業權限", "作業起始化錯誤",
                           "不知原因的錯誤",   "尚未建立連線",   "作業執行中斷"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ERPProgramErrorText(codes[i]), QString::fromUtf8(texts[i]));
    for (int silent : {-9, -11, 0, 1, 5})
        EXPECT_TRUE(ERPProgramErrorText(silent).isEmpty()) << silent;
}

TEST(ERPAttachment, OpensTheProgramOrTellsWhyNot)
{
    TBubbleActions actions;
    TAttachLookup lookup;
    QString seenSql, seenFields;
    actions.GetAttachInfo = [&](const QString &sql, const QString &fields) {
        seenSql = sql;
        seenFields = fields;
        return lookup;
    };
    std::vector<TExecWorkRequest> launched;
    TExecWorkResult launch;
    actions.ExecWork = [&](const TExecWorkRequest &r) {
        launched.push_back(r);
        return launch;
    };
    QStringList hints;
    auto hint = [&](const QString &h) { hints.append(h); };
    const QString piece = QStringLiteral("ERP-->DOC'7-->x-->y-->採購單.pdf");

    // A failed call gives a hint to check the ERP component. The lookup text ends with the quoted
    // document ID taken from the piece's second field, and names the five columns read.
    lookup.Status = TAttachLookup::TStatus::CallFailed;
    OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    EXPECT_EQ(hints, QStringList{QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行")});
    EXPECT_TRUE(seenSql.endsWith(QStringLiteral("DocID ='DOC''7'")));
    EXPECT_EQ(seenFields, QStringLiteral("Parent,CompanyID,UserID,KeyFields,KeyValues"));

    hints.clear();
    // No component and no row end silently, with no hint and no launch.
    for (auto status : {TAttachLookup::TStatus::NoComponent, TAttachLookup::TStatus::NoRow})
        lookup.Status = status, OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    EXPECT_TRUE(hints.isEmpty());

    // The row is read as program, company, user, key fields and key values. With the key fields
    // empty, nothing is launched and a missing-data hint is given.
    lookup.Status = TAttachLookup::TStatus::Found;
    lookup.FirstRow = {QStringLiteral("PURI07"), QStringLiteral("KOVA"), QStringLiteral("amy"), QString(),
                       QStringLiteral("X")};
    OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    EXPECT_EQ(hints, QStringList{QStringLiteral("無法呼叫作業，可能是附件資料已經不存在")});
    EXPECT_TRUE(launched.empty());

    hints.clear();
    // With keys present, the launch carries the user passed in, since the row's user is empty
    // here. It also carries the row's company and program, the window handle and the built
    // condition. A result of 0 with no error gives no hint.
    lookup.FirstRow = {QStringLiteral("PURI07"), QStringLiteral("KOVA"), QString(),
                       QStringLiteral("TC001||TC002"), QStringLiteral("330A||2024'01")};
    launch = TExecWorkResult{false, QString(), 0};
    OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].ERPUserID, QStringLiteral("amy"));
    EXPECT_EQ(launched[0].CompanyID, QStringLiteral("KOVA"));
    EXPECT_EQ(launched[0].ProgramID, QStringLiteral("PURI07"));
    EXPECT_EQ(launched[0].WindowHandle, 77);
    EXPECT_EQ(launched[0].Condition, QStringLiteral("(PURTC.TC001=N'330A') and (PURTC.TC002=N'2024''01')"));
    EXPECT_TRUE(hints.isEmpty());

    // A negative result is reported through ERPProgramErrorText. A call error shows its text after
    // a fixed prefix, and the hints arrive in call order.
    launch = TExecWorkResult{false, QString(), -5};
    OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    launch = TExecWorkResult{true, QStringLiteral("RPC 伺服器無法使用"), 0};
    OpenERPAttachment(actions, piece, QStringLiteral("amy"), 77, hint);
    EXPECT_EQ(hints, (QStringList{QStringLiteral("無執行作業權限"),
                                  QStringLiteral("無法呼叫作業，問題點：RPC 伺服器無法使用")}));
}

TEST(PictureData, TheFormatIsNamedByTheFirstBytesAndUnknownDataNamesNone)
{
    // The PNG is encoded here, so its leading bytes come from a real encoder rather than being
    // typed by hand.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // A RIFF container names a format only when it is WebP. Two bytes of a bitmap signature are
    // too short, and text formats such as SVG and empty data name nothing.
    const struct {
        const char *name;
        QByteArray data;
        const char *format;
    } cases[] = {
        {"png made here", png, "png"},
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "jpg"},
        {"gif 89a", "GIF89a\x01\x00", "gif"},
        {"gif 87a", "GIF87a\x01\x00", "gif"},
        {"bmp", QByteArray("BM") + QByteArray(20, '\0'), "bmp"},
        {"webp", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "webp"},
        {"riff that is not webp", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), ""},
        {"svg text", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ""},
        {"two bytes of a bmp", "BM", ""},
        {"empty", QByteArray(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureDataFormat(c.data), QByteArray(c.format)) << c.name;
    // The picture is read by its format; data of no known format is still tried.
    EXPECT_EQ(PictureFromData(png).size(), QSize(4, 3));
    // Reading a pixel shows the bytes were decoded, not only sized.
    EXPECT_EQ(PictureFromData(png).pixelColor(1, 1), QColor(Qt::red));
    // Data that no reader accepts gives a null image.
    EXPECT_TRUE(PictureFromData("not a picture").isNull());
    // A BMP encoded here must decode to its fill colour, covering the bitmap path end to end.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
    }
    EXPECT_EQ(PictureFromData(bmp).pixelColor(0, 0), QColor(Qt::blue));
}
