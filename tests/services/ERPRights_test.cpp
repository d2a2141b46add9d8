/*
 * Tests the ERP attachment rights check and the way answers and kept history are gated by it.
 * ERPRightsRowsAllow decides on rights rows, ERPRightsQuery builds the lookup SQL, and
 * CheckERPAttachmentRights runs it for every ERP piece of a sources text through a fake
 * TERPRightsAccess. That fake's simpleSql lambda records each query and returns canned rows.
 * PrepareShownAnswer, GateKeptRows and GateKeptHits take a check callback that the tests replace
 * with lambdas recording what they were asked. Pieces of a sources text are joined with "$$$$$$".
 */
#include "services/AnswerServices.h"
#include "services/ERPAttachmentRights.h"

#include "services/ERPAccess.h"
#include "services/KeptHistoryRights.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
// Builds one rights row holding only the four columns the decision reads. The case names in
// RowDecision treat MF001 as the user and MF005 as the document rights flag. MG002 is selected by
// the query but is not needed here.
TERPRow Row(const char *mf001, const char *mf005, const char *mg004, const char *mg010)
{
    return {{QStringLiteral("MF001"), QString::fromLatin1(mf001)},
            {QStringLiteral("MF005"), QString::fromLatin1(mf005)},
            {QStringLiteral("MG004"), QString::fromLatin1(mg004)},
            {QStringLiteral("MG010"), QString::fromLatin1(mg010)}};
}
// Fields are split by "-->". The fourth field is the company mapped to a database by
// companyDatabase. DOC001 and 0001 are what the fake simpleSql looks for in the query text.
const QString kPieceA = QStringLiteral("ERP-->DOC001-->0001-->HD01-->採購單.pdf-->20240315103000");
const QString kPieceB = QStringLiteral("ERP-->DOC002-->0003-->HD01-->合約.pdf-->20240316090000");
} // namespace

// Traced rules: an empty MF001 never grants, and flag "N" grants whatever MG004 and MG010 hold.
// Flag "Y" grants only with MG004 "Y" and an MG010 starting with "Y", so "YNN" passes and "NYY"
// does not. In the last case the blank first row is passed over, and the MARY row with MG004 "N"
// refuses before the later flag-"N" row is reached.
TEST(ERPRights, RowDecision)
{
    const struct {
        const char *name;
        QList<TERPRow> rows;
        bool allowed;
    } cases[] = {
        {"no rows", {}, false},
        {"no user row", {Row("", "N", "", "")}, false},
        {"user without document rights flag", {Row("MARY", "N", "", "")}, true},
        {"flag with rights", {Row("MARY", "Y", "Y", "YNN")}, true},
        {"flag without read", {Row("MARY", "Y", "Y", "NYY")}, false},
        {"flag, empty group", {Row("MARY", "Y", "", "")}, false},
        {"first user row decides",
         {Row("", "", "", ""), Row("MARY", "Y", "N", "YYY"), Row("MARY", "N", "", "")},
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ERPRightsRowsAllow(c.rows), c.allowed) << c.name;
}

// SqlQuote wraps the text in single quotes and doubles each embedded quote, so the injected user
// text stays inside one literal. Arguments are database, DocID, Revision and user, in that order.
TEST(ERPRights, QueryQuotesItsLiterals)
{
    EXPECT_EQ(SqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    const QString sql = ERPRightsQuery(QStringLiteral("HD01DB"), QStringLiteral("D'1"),
                                       QStringLiteral("0001"), QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(
        sql, QStringLiteral("SELECT MF001, MF005, MG002, MG004, MG010 From HD01DB..ADMMF Left join ATTACH on "
                            "DocID='D''1' and Revision='0001' Left Join HD01DB..ADMMG on MF001=MG001 and "
                            "MG002=ATTACH.Parent Where MF001='x'' OR ''1''=''1' "));
    // The database name goes into the SQL unquoted as "name..ADMMF", so a name like this one
    // yields an empty query instead.
    EXPECT_TRUE(ERPRightsQuery(QStringLiteral("db; DROP TABLE x"), QStringLiteral("d"), QStringLiteral("r"),
                               QStringLiteral("u"))
                    .isEmpty());
}

// DOC001 gets a flag-"N" row and is allowed, while any other document gets flag "Y" with MG004 "N"
// and is refused. One refused piece refuses the whole text in either order. A non-ERP piece such
// as DMC-1 passes unchecked, and an ERP piece with an empty revision field is refused.
TEST(ERPRights, EveryPieceMustBeAllowed)
{
    QStringList queries;
    TERPRightsAccess access;
    access.componentCreated = true;
    access.companyDatabase = [](const QString &company) {
        return company == QLatin1String("HD01") ? QStringLiteral("HD01DB") : QString();
    };
    access.erpUserID = QStringLiteral("MARY");
    access.simpleSql = [&queries](const QString &sql, const QString &fields, QList<TERPRow> &rows,
                                  QString &) {
        queries.append(sql);
        // The field list handed to simpleSql is comma-separated without spaces, unlike the SELECT
        // list.
        EXPECT_EQ(fields, QStringLiteral("MF001,MF005,MG002,MG004,MG010"));
        rows = {sql.contains(QLatin1String("DOC001")) ? Row("MARY", "N", "", "")
                                                      : Row("MARY", "Y", "N", "NNN")};
        return true;
    };
    const QString sep = QStringLiteral("$$$$$$");
    EXPECT_TRUE(CheckERPAttachmentRights(kPieceA + sep + QStringLiteral("DMC-1"), access).allowed);
    EXPECT_FALSE(CheckERPAttachmentRights(kPieceA + sep + kPieceB, access).allowed);
    EXPECT_FALSE(CheckERPAttachmentRights(kPieceB + sep + kPieceA, access).allowed);
    EXPECT_FALSE(CheckERPAttachmentRights(QStringLiteral("ERP-->DOC001-->-->HD01"), access).allowed);
    EXPECT_TRUE(CheckERPAttachmentRights(QStringLiteral("DMC-1"), access).allowed);

    // Without the ERP component an ERP piece is refused even though simpleSql would grant it.
    TERPRightsAccess noComponent = access;
    noComponent.componentCreated = false;
    EXPECT_FALSE(CheckERPAttachmentRights(kPieceA, noComponent).allowed);

    // When the SQL call fails, the result is refused and carries a fixed hint; the call's own
    // error text does not reach the hint.
    TERPRightsAccess failing = access;
    failing.simpleSql = [](const QString &, const QString &, QList<TERPRow> &, QString &error) {
        error = QStringLiteral("COM error");
        return false;
    };
    const TERPRightsResult r = CheckERPAttachmentRights(kPieceA, failing);
    EXPECT_FALSE(r.allowed);
    EXPECT_EQ(r.hint, QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行"));
}

// Queries come in piece order, each against the database of that piece's company.
TEST(ERPRights, EachReferenceIsCheckedInItsOwnCompanysDatabase)
{
    QStringList queries;
    TERPRightsAccess access;
    access.componentCreated = true;
    access.erpUserID = QStringLiteral("MARY");
    access.companyDatabase = [](const QString &company) {
        if (company == QLatin1String("HD01"))
            return QStringLiteral("HD01DB");
        if (company == QLatin1String("HD02"))
            return QStringLiteral("HD02DB");
        return QString();
    };
    access.simpleSql = [&queries](const QString &sql, const QString &, QList<TERPRow> &rows, QString &) {
        queries.append(sql);
        rows = {Row("MARY", "N", "", "")};
        return true;
    };
    const QString other = QStringLiteral("ERP-->DOC009-->0002-->HD02-->報價單.pdf-->20240317090000");
    EXPECT_TRUE(CheckERPAttachmentRights(kPieceA + QStringLiteral("$$$$$$") + other, access).allowed);
    ASSERT_EQ(queries.size(), 2);
    EXPECT_TRUE(
        queries[0].startsWith(QStringLiteral("SELECT MF001, MF005, MG002, MG004, MG010 From HD01DB..ADMMF ")))
        << queries[0].toStdString();
    EXPECT_TRUE(
        queries[1].startsWith(QStringLiteral("SELECT MF001, MF005, MG002, MG004, MG010 From HD02DB..ADMMF ")))
        << queries[1].toStdString();

    // A reference of a company the ERP does not know is refused without a query.
    queries.clear();
    const QString unknown = QStringLiteral("ERP-->DOC010-->0001-->ZZ99-->x.pdf-->20240317090000");
    EXPECT_FALSE(CheckERPAttachmentRights(kPieceA + QStringLiteral("$$$$$$") + unknown, access).allowed);
    // Only the HD01 piece was queried, because companyDatabase returned an empty name for ZZ99.
    EXPECT_EQ(queries.size(), 1);
}

// PrepareShownAnswer takes the answer, its sources list, the ERP user and a per-sources check. An
// empty answer becomes a fixed text, and empty sources entries are dropped. An ERP source with no
// ERP user replaces the answer and clears the sources. A refused check also clears the rich text,
// and allowed pieces are joined with "$$$$$$" in order.
TEST(ShownAnswer, ERPSourcesAndLinks)
{
    const auto allow = [](const QString &) { return true; };
    const auto refuse = [](const QString &) { return false; };
    TShownAnswer s = PrepareShownAnswer(QString(), {}, QString(), allow);
    EXPECT_EQ(s.answer, QStringLiteral("暫時無法回覆您的問題"));
    s = PrepareShownAnswer(QStringLiteral("詳見 HTTPS://hr.example"), {QString(), QStringLiteral("DMC-1")},
                           QString(), allow);
    EXPECT_EQ(s.richText, s.answer);
    EXPECT_EQ(s.sources, QStringLiteral("DMC-1"));
    s = PrepareShownAnswer(QStringLiteral("答案"), {kPieceA, QStringLiteral("DMC-1")}, QString(), allow);
    EXPECT_EQ(s.answer, QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!"));
    EXPECT_TRUE(s.sources.isEmpty());
    s = PrepareShownAnswer(QStringLiteral("見 https://erp.example/doc"), {kPieceA}, QStringLiteral("MARY"),
                           refuse);
    EXPECT_EQ(s.answer, QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!"));
    EXPECT_TRUE(s.sources.isEmpty());
    EXPECT_TRUE(s.richText.isEmpty()); // the refused answer's links are not shown either
    s = PrepareShownAnswer(QStringLiteral("答案"), {kPieceA, kPieceB}, QStringLiteral("MARY"), allow);
    EXPECT_EQ(s.sources, kPieceA + QStringLiteral("$$$$$$") + kPieceB);
}

// Kept rows are shown again only as the ERP user of this start may see them now.
TEST(KeptHistoryRights, RefusedAnswersAreHiddenAndTheirHitsDropped)
{
    auto row = [](int sender, const QString &text, const QString &sources) {
        THistoryRow r;
        r.Key = text;
        r.Sender = sender;
        r.Text = text;
        r.SuperObjects = text.contains(QLatin1String("https://")) ? text : QString();
        r.Sources = sources;
        r.MsgId = QStringLiteral("20240506093000001");
        return r;
    };
    const QString both = kPieceA + QStringLiteral("$$$$$$") + kPieceB;
    // The last row repeats kPieceA, yet every case asks for kPieceA only once. The check is thus
    // asked once per distinct sources text, and never for a non-ERP source such as DMC-1.
    const QList<THistoryRow> rows = {
        row(0, QStringLiteral("問題 ERP-->DOC001"), QString()), // the user's own question is never gated
        row(1, QStringLiteral("答案A https://erp.example/a"), kPieceA),
        row(1, QStringLiteral("答案B"), both),
        row(1, QStringLiteral("一般答案"), QStringLiteral("DMC-1")),
        row(1, QStringLiteral("答案A再一次"), kPieceA),
    };
    const QString refusedText = QStringLiteral("您的權限不足，無法回答您的問題，抱歉!!");
    const QString noERPText = QStringLiteral("要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!");
    const struct {
        const char *name;
        QString erpUserID;
        QStringList allowedSources; // what the check lets through
        QStringList texts;          // the rows as shown
        QStringList asked;          // the sources texts the check was asked, in order
    } cases[] = {
        {"every source allowed",
         QStringLiteral("DS"),
         {kPieceA, both},
         {QStringLiteral("問題 ERP-->DOC001"), QStringLiteral("答案A https://erp.example/a"),
          QStringLiteral("答案B"), QStringLiteral("一般答案"), QStringLiteral("答案A再一次")},
         {kPieceA, both}},
        {"one source refused",
         QStringLiteral("A001"),
         {kPieceA},
         {QStringLiteral("問題 ERP-->DOC001"), QStringLiteral("答案A https://erp.example/a"), refusedText,
          QStringLiteral("一般答案"), QStringLiteral("答案A再一次")},
         {kPieceA, both}},
        {"everything refused",
         QStringLiteral("A001"),
         {},
         {QStringLiteral("問題 ERP-->DOC001"), refusedText, refusedText, QStringLiteral("一般答案"),
          refusedText},
         {kPieceA, both}},
        {"no ERP user: nothing asked, every ERP answer hidden",
         QString(),
         {kPieceA, both},
         {QStringLiteral("問題 ERP-->DOC001"), noERPText, noERPText, QStringLiteral("一般答案"), noERPText},
         {}},
    };
    // The fake check grants only a sources text listed whole in allowedSources. With no ERP user
    // nothing is asked, and every ERP answer gets the no-ERP text even when the check would grant
    // it.
    for (const auto &c : cases) {
        QStringList asked;
        const TKeptRightsCheck check = [&](const QString &sources) {
            asked << sources;
            TERPRightsResult r;
            r.allowed = c.allowedSources.contains(sources);
            return r;
        };
        const TKeptRows gated = GateKeptRows(rows, c.erpUserID, check);
        QStringList texts;
        for (const THistoryRow &r : gated.rows)
            texts << r.Text;
        EXPECT_EQ(texts, c.texts) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        // Hidden rows lose Sources and SuperObjects, and every row keeps its Key.
        for (int i = 0; i < gated.rows.size(); ++i) {
            const bool hidden = gated.rows[i].Text == refusedText || gated.rows[i].Text == noERPText;
            // A hidden answer shows neither its sources nor its links; the rest stays as kept.
            EXPECT_EQ(gated.rows[i].Sources, hidden ? QString() : rows[i].Sources) << c.name << " " << i;
            EXPECT_EQ(gated.rows[i].SuperObjects, hidden ? QString() : rows[i].SuperObjects)
                << c.name << " " << i;
            EXPECT_EQ(gated.rows[i].Key, rows[i].Key) << c.name << " " << i;
        }

        // Hits are built from the ungated rows with Line set to Text. GateKeptHits must keep
        // exactly those whose row GateKeptRows left unchanged.
        QList<THistoryHit> hits;
        for (const THistoryRow &r : rows) {
            THistoryHit hit;
            hit.Row = r;
            hit.Line = r.Text;
            hits << hit;
        }
        asked.clear();
        QStringList found;
        for (const THistoryHit &hit : GateKeptHits(hits, c.erpUserID, check).hits)
            found << hit.Line;
        QStringList expected;
        for (int i = 0; i < rows.size(); ++i)
            if (c.texts[i] == rows[i].Text)
                expected << rows[i].Text;
        EXPECT_EQ(found, expected) << c.name;
    }

    // The failure of the ERP call itself comes back as the hint to show.
    const TKeptRows failed = GateKeptRows(rows, QStringLiteral("DS"), [](const QString &) {
        TERPRightsResult r;
        r.hint = QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行");
        return r;
    });
    EXPECT_EQ(failed.hint, QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行"));
    EXPECT_EQ(failed.rows[1].Text, refusedText);
}
