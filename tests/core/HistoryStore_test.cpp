// The store of kept conversations: the file and its permissions, pages of one assistant, search in
// Chinese and Latin text, accounts and ERP users kept apart, files of the earlier layout, ratings,
// and clearing that leaves nothing behind.
#include "core/HistoryStore.h"
#include "core/HistoryWriter.h"
#include "tests/common/TestSupport.h"
#include "tests/conversation/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

using namespace kovamind;

namespace {

// Builds QStrings from UTF-8 literals so the Chinese test texts keep their characters.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Two accounts, so each test can show that one account never reads the other's rows.
const QString kDemo = QStringLiteral("demo@kovamind.tw");
const QString kChen = QStringLiteral("chen.meiling@hengda-tech.com.tw");
// The base time of every row; Row adds one minute per step, so later rows have later send times.
const QDateTime kStart(QDate(2024, 5, 6), QTime(9, 30, 0));

THistoryRow Row(const QString &account, const QString &assistant, int sender, const QString &text,
                int minute = 0, const QString &msgId = QStringLiteral("1"))
{
    THistoryRow row;
    // The key joins assistant and minute, e.g. "k-A1-3", so rows of one assistant made in
    // different minutes get different keys.
    row.Key = QStringLiteral("k-%1-%2").arg(assistant).arg(minute);
    row.Account = account;
    row.AssistantID = assistant;
    // Only "A1" gets the first name; every other assistant ID, such as "A2", gets the second.
    row.AssistantName = assistant == QStringLiteral("A1") ? U("文件總結助手") : U("流程助手");
    row.PageKind = 0;
    row.MsgId = msgId;
    row.SendTime = kStart.addSecs(60 * minute);
    row.Sender = sender;
    row.Text = text;
    return row;
}

QStringList Texts(const QList<THistoryRow> &rows)
{
    QStringList texts;
    for (const THistoryRow &r : rows)
        texts << r.Text;
    return texts;
}

// Each test gets a fresh store in its own temporary folder, opened before the test body runs.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The "data/Kovamind" folders do not exist yet, so a successful Open has to create them.
        path_ = dir_.path() + QStringLiteral("/data/Kovamind/KovamindHistory.db");
        store_ = std::make_unique<THistoryStore>(path_);
        QString error;
        ASSERT_TRUE(store_->Open(&error)) << error.toStdString();
    }

    void Add(THistoryRow row)
    {
        QString error;
        ASSERT_TRUE(store_->Add(row, &error)) << error.toStdString();
    }

    // Searches one account with no ERP user or company, returning at most 50 hit texts in the
    // order the store gives them.
    QStringList HitTexts(const QString &account, const QString &text)
    {
        QStringList texts;
        for (const THistoryHit &hit : store_->Search(THistoryOwner{account}, text, 50))
            texts << hit.Row.Text;
        return texts;
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<THistoryStore> store_;
};

TEST_F(HistoryStoreTest, FileIsMadeInItsFolderForItsOwnerOnly)
{
    const QFileInfo file(path_);
    ASSERT_TRUE(file.isFile());
    // No group or other read or write bit may be set on the file, while the owner must be able to
    // write it.
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(file.permissions() & QFile::WriteOwner);
    const QFileInfo folder(file.absolutePath());
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
              QFile::Permissions());
    // Opening again keeps what is there.
    Add(Row(kDemo, QStringLiteral("A1"), 0, U("你好")));
    // The first store is destroyed before the second opens the same path, so the count of 1 comes
    // from the file.
    store_.reset();
    THistoryStore again(path_);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Count(THistoryOwner{kDemo}), 1);
}

TEST_F(HistoryStoreTest, PagesComeNewestFirstInBatchesOldestFirstWithin)
{
    // Seven A1 rows, m0 to m6, one minute apart, with senders alternating between 0 and 1.
    for (int i = 0; i < 7; ++i)
        Add(Row(kDemo, QStringLiteral("A1"), i % 2, QStringLiteral("m%1").arg(i), i));
    Add(Row(kDemo, QStringLiteral("A2"), 0, QStringLiteral("other assistant"), 8));
    Add(Row(kChen, QStringLiteral("A1"), 0, QStringLiteral("other account"), 9));

    // A start id of 0 asks for the newest rows; with a limit of 3 that gives m4 to m6, listed
    // oldest first.
    const QList<THistoryRow> newest = store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, 0, 3);
    EXPECT_EQ(Texts(newest), (QStringList{QStringLiteral("m4"), QStringLiteral("m5"), QStringLiteral("m6")}));
    // Passing the id of the first row of the last page asks for the rows before it: m1 to m3, then
    // only m0, then none.
    const QList<THistoryRow> older =
        store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, newest.first().Id, 3);
    EXPECT_EQ(Texts(older), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
    const QList<THistoryRow> oldest =
        store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, older.first().Id, 3);
    EXPECT_EQ(Texts(oldest), QStringList{QStringLiteral("m0")});
    EXPECT_TRUE(store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, oldest.first().Id, 3).isEmpty());
    // Two assistants sharing a page.
    EXPECT_EQ(Texts(store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1"), QStringLiteral("A2")}, 0, 2)),
              (QStringList{QStringLiteral("m6"), QStringLiteral("other assistant")}));
    // From returns the rows from the given id onward: starting at m3's id it gives m3 through m6,
    // so the given row is included.
    EXPECT_EQ(Texts(store_->From(THistoryOwner{kDemo}, {QStringLiteral("A1")}, older.last().Id)),
              (QStringList{QStringLiteral("m3"), QStringLiteral("m4"), QStringLiteral("m5"),
                           QStringLiteral("m6")}));

    // Every field comes back as it went in.
    THistoryRow full = Row(kDemo, QStringLiteral("A2"), 1, U("答案 https://example.com/a?b=1&c=2"), 10,
                           QStringLiteral("20240506094000123"));
    // The non-default fields are set so that a value dropped or swapped on the way through the
    // store would show.
    full.PageKind = 1;
    full.SuperObjects = full.Text;
    full.Sources = QStringLiteral("ERP-->DOC000005-->1-->KOVA01-->採購規範.pdf$$$$$$D2");
    Add(full);
    // A start of 0 and a limit of 1 return the newest A2 row, which is this one rather than "other
    // assistant".
    const THistoryRow back = store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A2")}, 0, 1).value(0);
    EXPECT_EQ(back.Key, full.Key);
    EXPECT_EQ(back.AssistantName, U("流程助手"));
    EXPECT_EQ(back.PageKind, 1);
    EXPECT_EQ(back.MsgId, QStringLiteral("20240506094000123"));
    EXPECT_EQ(back.SendTime, full.SendTime);
    EXPECT_EQ(back.Sender, 1);
    EXPECT_EQ(back.SuperObjects, full.Text);
    EXPECT_EQ(back.Sources, full.Sources);
    // A rating that was never set reads back as an empty QString.
    EXPECT_EQ(back.Rating, QString());
}

TEST_F(HistoryStoreTest, SearchFindsWordsInsideSentencesAndLatinInAnyCase)
{
    Add(Row(kDemo, QStringLiteral("A1"), 0, U("採購單金額超過五十萬元要由誰簽核？"), 0));
    Add(Row(kDemo, QStringLiteral("A2"), 1, U("依規定由總經理簽核。\nSee the Purchase Policy, chapter 3."),
            1));
    // Percent, underscore and double quotes are in the text so the cases below can search for them
    // literally.
    Add(Row(kDemo, QStringLiteral("A1"), 1, U("100% 完成_率 與 \"引號\""), 2));
    Add(Row(kChen, QStringLiteral("A1"), 0, U("總經理簽核的金額"), 3));

    struct Case {
        const char *query;
        QStringList texts; // newest first
    } cases[] = {
        {"五十萬", {U("採購單金額超過五十萬元要由誰簽核？")}},
        {"簽核",
         {U("依規定由總經理簽核。\nSee the Purchase Policy, chapter 3."),
          U("採購單金額超過五十萬元要由誰簽核？")}},
        {"總經理簽核", {U("依規定由總經理簽核。\nSee the Purchase Policy, chapter 3.")}},
        {"purchase policy", {U("依規定由總經理簽核。\nSee the Purchase Policy, chapter 3.")}},
        {"POLICY", {U("依規定由總經理簽核。\nSee the Purchase Policy, chapter 3.")}},
        {"金", {U("採購單金額超過五十萬元要由誰簽核？")}},
        {"0%", {U("100% 完成_率 與 \"引號\"")}},
        {"_率", {U("100% 完成_率 與 \"引號\"")}},
        {"\"引號\"", {U("100% 完成_率 與 \"引號\"")}},
        {"%", {U("100% 完成_率 與 \"引號\"")}},
        {"成 率", {}},
        {"不存在的字", {}},
        {"   ", {}},
    };
    // "成 率" finds nothing although both characters are in the text, and a query of spaces finds
    // nothing at all.
    for (const Case &c : cases)
        EXPECT_EQ(HitTexts(kDemo, U(c.query)), c.texts) << c.query;
    // The other account finds only its own.
    EXPECT_EQ(HitTexts(kChen, U("簽核")), QStringList{U("總經理簽核的金額")});
    // An account with no rows gets an empty list rather than rows of another account.
    EXPECT_TRUE(HitTexts(QStringLiteral("nobody@kovamind.tw"), U("簽核")).isEmpty());
}

TEST_F(HistoryStoreTest, HitLineIsTheLineOfTheMatchCutAroundIt)
{
    struct Case {
        const char *text;
        const char *needle;
        const char *line;
        int width;
        int start;
        int length;
    } cases[] = {
        {"first line\r\nSee the Purchase Policy\r\nlast", "policy", "See the Purchase Policy", 80, 17, 6},
        {"只有一行的答案", "一行", "只有一行的答案", 80, 2, 2},
        // A third of the room before the match, the rest after it.
        {"0123456789abcdefghijKLMNOPqrstuvwxyz0123456789", "kLm", "…efghijKLMNOPqrstuvwx…", 20, 7, 3},
        {"0123456789abcdefghijKLMNOPqrstuvwxyz", "012", "0123456789abcdefghij…", 20, 0, 3},
        {"no match here", "xyz", "no match here", 80, 0, 0},
    };
    for (const Case &c : cases) {
        // With width 20, "kLm" at position 20 of the text keeps 6 characters before it and 14 from
        // the match on, and an ellipsis at each cut, so the match starts at 7 in the line.
        const THistoryHit hit = MakeHitLine(U(c.text), U(c.needle), c.width);
        EXPECT_EQ(hit.Line, U(c.line)) << c.text;
        // In the first case only the line holding the match is kept, so the start of 17 counts
        // within "See the Purchase Policy"; when nothing matches, start and length are both 0.
        EXPECT_EQ(hit.MatchStart, c.start) << c.text;
        EXPECT_EQ(hit.MatchLength, c.length) << c.text;
    }
}

TEST_F(HistoryStoreTest, EachERPUserOfACompanySeesOnlyItsOwnRows)
{
    // An owner is account, ERP user and company; the second and third owners differ from the first
    // only in ERP user or in company.
    const THistoryOwner ds{kDemo, QStringLiteral("DS"), QStringLiteral("KOVA01")};
    const THistoryOwner a001{kDemo, QStringLiteral("A001"), QStringLiteral("KOVA01")};
    const THistoryOwner dsOther{kDemo, QStringLiteral("DS"), QStringLiteral("KOVA02")};
    const THistoryOwner noERP{kDemo};
    // Every row gets the same message id, so the rating below must be told apart by owner, not by
    // message id.
    auto add = [&](const THistoryOwner &owner, const QString &text, int minute) {
        THistoryRow row =
            Row(owner.Account, QStringLiteral("A1"), 1, text, minute, QStringLiteral("20240506093000001"));
        row.ERPUserID = owner.ERPUserID;
        row.CompanyID = owner.CompanyID;
        Add(row);
    };
    add(ds, U("DS的簽核答案"), 0);
    add(a001, U("A001的簽核答案"), 1);
    add(dsOther, U("另一公司的簽核答案"), 2);
    add(noERP, U("未從ERP啟動的簽核答案"), 3);

    struct Case {
        THistoryOwner owner;
        QString text;
    } cases[] = {{ds, U("DS的簽核答案")},
                 {a001, U("A001的簽核答案")},
                 {dsOther, U("另一公司的簽核答案")},
                 {noERP, U("未從ERP啟動的簽核答案")}};
    for (const Case &c : cases) {
        // Names the owner in failure messages; for the owner without an ERP user this is just "/".
        const std::string who = (c.owner.ERPUserID + QLatin1Char('/') + c.owner.CompanyID).toStdString();
        const QList<THistoryRow> rows = store_->Page(c.owner, {QStringLiteral("A1")}, 0, 10);
        EXPECT_EQ(Texts(rows), QStringList{c.text}) << who;
        EXPECT_EQ(rows.value(0).ERPUserID, c.owner.ERPUserID) << who;
        EXPECT_EQ(rows.value(0).CompanyID, c.owner.CompanyID) << who;
        // From with id 0 returns every row of the owner for that assistant, here again only its
        // own one.
        EXPECT_EQ(Texts(store_->From(c.owner, {QStringLiteral("A1")}, 0)), QStringList{c.text}) << who;
        EXPECT_EQ(store_->Count(c.owner), 1) << who;
        QStringList found;
        // The four-character query and the two-character query below must both find only the
        // owner's own row.
        for (const THistoryHit &hit : store_->Search(c.owner, U("簽核答案"), 50))
            found << hit.Row.Text;
        EXPECT_EQ(found, QStringList{c.text}) << who;
        // The short search walks rows instead of the index: the same owner rule.
        found.clear();
        for (const THistoryHit &hit : store_->Search(c.owner, U("答案"), 50))
            found << hit.Row.Text;
        EXPECT_EQ(found, QStringList{c.text}) << who;
    }
    // CountAccount counts the rows of an account under every ERP user and company, so all four
    // rows are counted.
    EXPECT_EQ(store_->CountAccount(kDemo), 4);

    // A rating and a clear of one ERP user touch no other.
    ASSERT_TRUE(store_->SetRating(a001, QStringLiteral("20240506093000001"), QStringLiteral("1")));
    EXPECT_EQ(store_->Page(a001, {QStringLiteral("A1")}, 0, 1).value(0).Rating, QStringLiteral("1"));
    EXPECT_EQ(store_->Page(ds, {QStringLiteral("A1")}, 0, 1).value(0).Rating, QString());
    // Clearing a001 removes exactly one of the account's four rows and leaves the DS row in place.
    ASSERT_TRUE(store_->Clear(a001));
    EXPECT_EQ(store_->Count(a001), 0);
    EXPECT_EQ(store_->CountAccount(kDemo), 3);
    EXPECT_EQ(store_->Count(ds), 1);
}

TEST_F(HistoryStoreTest, AFileKeptBeforeERPUsersWereRecordedBelongsToNoERPUser)
{
    // Closes the fixture's store so that only the older-layout file below is opened in this test.
    store_.reset();
    const QString path = dir_.path() + QStringLiteral("/old/KovamindHistory.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The table, index and triggers as the earlier version made them, with one kept answer.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-history"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : {
                 "CREATE TABLE bubbles (id INTEGER PRIMARY KEY AUTOINCREMENT, bubble_key TEXT NOT NULL,"
                 " account TEXT NOT NULL, assistant_id TEXT NOT NULL, assistant_name TEXT NOT NULL DEFAULT "
                 "'',"
                 " page_kind INTEGER NOT NULL DEFAULT 0, msg_id TEXT NOT NULL DEFAULT '',"
                 " send_time INTEGER NOT NULL, sender INTEGER NOT NULL, text TEXT NOT NULL,"
                 " super_objects TEXT NOT NULL DEFAULT '', sources TEXT NOT NULL DEFAULT '',"
                 " rating TEXT NOT NULL DEFAULT '')",
                 "CREATE INDEX bubbles_page ON bubbles(account, assistant_id, id)",
                 "CREATE INDEX bubbles_msg ON bubbles(account, msg_id)",
                 "CREATE VIRTUAL TABLE bubbles_text USING fts5(text, content='bubbles', content_rowid='id',"
                 " tokenize='trigram')",
                 "CREATE TRIGGER bubbles_ai AFTER INSERT ON bubbles BEGIN"
                 " INSERT INTO bubbles_text(rowid, text) VALUES (new.id, new.text); END",
                 "CREATE TRIGGER bubbles_ad AFTER DELETE ON bubbles BEGIN"
                 " INSERT INTO bubbles_text(bubbles_text, rowid, text) VALUES ('delete', old.id, old.text); "
                 "END",
             })
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        ASSERT_TRUE(q.exec(
            QStringLiteral("INSERT INTO bubbles (bubble_key, account, assistant_id, send_time, sender, text, "
                           "sources, rating)"
                           " VALUES ('old', 'demo@kovamind.tw', 'A1', 1714959000000, 1, '舊的簽核答案',"
                           " 'ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf', '1')")));
        db.close();
    }
    // The QSqlDatabase handle went out of scope with the block above, so the named connection can
    // be removed while nothing holds it.
    QSqlDatabase::removeDatabase(QStringLiteral("old-history"));

    // Opening must keep the kept row and leave the file usable for rows that carry an ERP user and
    // company.
    THistoryStore store(path);
    QString error;
    ASSERT_TRUE(store.Open(&error)) << error.toStdString();
    const THistoryOwner noERP{kDemo};
    const THistoryOwner ds{kDemo, QStringLiteral("DS"), QStringLiteral("KOVA01")};
    const QList<THistoryRow> rows = store.Page(noERP, {QStringLiteral("A1")}, 0, 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Text, U("舊的簽核答案"));
    EXPECT_EQ(rows[0].Sources, U("ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf"));
    EXPECT_EQ(rows[0].Rating, QStringLiteral("1"));
    // The kept row reads with empty ERP user and company, which is why it belongs to the owner
    // made from the account alone.
    EXPECT_EQ(rows[0].ERPUserID, QString());
    EXPECT_EQ(rows[0].CompanyID, QString());
    EXPECT_EQ(store.Search(noERP, U("簽核答案"), 10).size(), 1);
    // No ERP user reads it under its own key.
    EXPECT_TRUE(store.Page(ds, {QStringLiteral("A1")}, 0, 10).isEmpty());
    EXPECT_TRUE(store.Search(ds, U("簽核答案"), 10).isEmpty());
    // New rows go on beside the old one, and the index finds both.
    THistoryRow row = Row(kDemo, QStringLiteral("A1"), 0, U("新的簽核問題"), 5);
    row.ERPUserID = ds.ERPUserID;
    row.CompanyID = ds.CompanyID;
    ASSERT_TRUE(store.Add(row, &error)) << error.toStdString();
    EXPECT_EQ(Texts(store.Page(ds, {QStringLiteral("A1")}, 0, 10)), QStringList{U("新的簽核問題")});
    EXPECT_EQ(store.Search(ds, U("簽核問題"), 10).size(), 1);
    // CountAccount sees the kept row and the new one together: 2.
    EXPECT_EQ(store.CountAccount(kDemo), 2);
}

TEST_F(HistoryStoreTest, RatingIsKeptOnTheAnswerOfItsAccount)
{
    Add(Row(kDemo, QStringLiteral("A1"), 0, U("問題"), 0, QStringLiteral("1")));
    Add(Row(kDemo, QStringLiteral("A1"), 1, U("答案"), 0, QStringLiteral("20240506093000001")));
    Add(Row(kChen, QStringLiteral("A1"), 1, U("別人的答案"), 0, QStringLiteral("20240506093000001")));
    ASSERT_TRUE(
        store_->SetRating(THistoryOwner{kDemo}, QStringLiteral("20240506093000001"), QStringLiteral("0")));
    // Row "1" is a question with sender 0; SetRating still returns true, but the check below shows
    // the question keeps an empty rating.
    ASSERT_TRUE(store_->SetRating(THistoryOwner{kDemo}, QStringLiteral("1"),
                                  QStringLiteral("1"))); // own questions are never rated
    const QList<THistoryRow> demo = store_->Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, 0, 10);
    ASSERT_EQ(demo.size(), 2);
    // Rows come oldest first within a page, so the question is first and the rated answer second.
    EXPECT_EQ(demo[0].Rating, QString());
    EXPECT_EQ(demo[1].Rating, QStringLiteral("0"));
    // The other account's answer has the same message id and stays unrated.
    EXPECT_EQ(store_->Page(THistoryOwner{kChen}, {QStringLiteral("A1")}, 0, 10).value(0).Rating, QString());
}

TEST_F(HistoryStoreTest, ClearLeavesNoTextOfTheAccountInTheFiles)
{
    const QString secret = U("機密報價單號ZX-99187的內容");
    // Fifty rows share the same secret text with a number added, with senders alternating between
    // 0 and 1.
    for (int i = 0; i < 50; ++i)
        Add(Row(kDemo, QStringLiteral("A1"), i % 2, secret + QString::number(i), i));
    Add(Row(kChen, QStringLiteral("A1"), 0, U("陳小姐自己的問題"), 60));
    QString error;
    ASSERT_TRUE(store_->Clear(THistoryOwner{kDemo}, &error)) << error.toStdString();
    EXPECT_EQ(store_->Count(THistoryOwner{kDemo}), 0);
    EXPECT_TRUE(HitTexts(kDemo, U("報價單")).isEmpty());
    EXPECT_EQ(HitTexts(kChen, U("自己的")), QStringList{U("陳小姐自己的問題")});
    // Neither the database nor its journal keeps the removed text, in any encoding SQLite uses.
    for (const QString &name : QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files)) {
        QFile file(QFileInfo(path_).absolutePath() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The text is looked for as UTF-8 bytes, both as whole phrases and as a short piece from
        // the middle.
        EXPECT_FALSE(bytes.contains(QStringLiteral("ZX-99187").toUtf8())) << name.toStdString();
        EXPECT_FALSE(bytes.contains(U("機密報價").toUtf8())) << name.toStdString();
        EXPECT_FALSE(bytes.contains(U("報價單").toUtf8())) << name.toStdString();
    }
}

TEST_F(HistoryStoreTest, WriterKeepsInOrderAndAFailedWriteDisturbsNothing)
{
    // The fixture's store is closed so the writer alone has the file open while it writes.
    store_.reset();
    {
        // The writer lives only in this block; the reader below opens the file after the writer is
        // destroyed.
        THistoryWriter writer(path_);
        writer.Add(Row(kDemo, QStringLiteral("A1"), 0, U("第一個問題"), 0));
        writer.Add(
            Row(kDemo, QStringLiteral("A1"), 1, U("第一個答案"), 0, QStringLiteral("20240506093000001")));
        writer.SetRating(THistoryOwner{kDemo}, QStringLiteral("20240506093000001"), QStringLiteral("1"));
        QList<THistoryHit> hits;
        bool answered = false;
        QObject context;
        // Starts with text so that an empty error afterwards can only come from the callback.
        QString searchError = QStringLiteral("not answered");
        writer.Search(THistoryOwner{kDemo}, U("問題"), 10, &context,
                      [&](const QList<THistoryHit> &h, const QString &error) {
                          hits = h;
                          searchError = error;
                          answered = true;
                      });
        writer.Flush();
        // The answer comes through the event loop, so the wait keeps events running for up to ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        ASSERT_TRUE(answered);
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits[0].Row.Text, U("第一個問題"));
        EXPECT_EQ(searchError, QString());
    }
    THistoryStore reader(path_);
    ASSERT_TRUE(reader.Open());
    const QList<THistoryRow> rows = reader.Page(THistoryOwner{kDemo}, {QStringLiteral("A1")}, 0, 10);
    // Both rows are kept in the order they were given, and the rating set through the writer is on
    // the answer.
    EXPECT_EQ(Texts(rows), (QStringList{U("第一個問題"), U("第一個答案")}));
    EXPECT_EQ(rows.value(1).Rating, QStringLiteral("1"));

    // A folder that cannot hold the file: writes are dropped quietly (and logged).
    QFile blocker(dir_.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    THistoryWriter broken(dir_.path() + QStringLiteral("/blocker/KovamindHistory.db"));
    // Add and Flush report nothing back; the test only needs them to return.
    broken.Add(Row(kDemo, QStringLiteral("A1"), 0, U("寫不進去"), 0));
    broken.Flush();
    // A clear the user asked for is answered all the same, with the reason.
    QObject context;
    bool answered = false;
    // Starts true so that a false result can only come from the callback.
    bool cleared = true;
    QString reason;
    broken.Clear(THistoryOwner{kDemo, {}, {}}, &context, [&](bool ok, const QString &error) {
        answered = true;
        cleared = ok;
        reason = error;
    });
    QTRY_VERIFY(answered);
    EXPECT_FALSE(cleared);
    // The expected reason names the folder that could not be made, the path of the blocking file.
    const QString cannotOpen = QStringLiteral("無法建立資料夾：") + dir_.path() + QStringLiteral("/blocker");
    EXPECT_EQ(reason, cannotOpen);
    // So is a search: no hits, and why.
    answered = false;
    // Starts with one hit so that an empty list afterwards shows the callback replaced it.
    QList<THistoryHit> found{THistoryHit()};
    broken.Search(THistoryOwner{kDemo, {}, {}}, U("問題"), 10, &context,
                  [&](const QList<THistoryHit> &hits, const QString &error) {
                      answered = true;
                      found = hits;
                      reason = error;
                  });
    QTRY_VERIFY(answered);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(reason, cannotOpen);
}

} // namespace
