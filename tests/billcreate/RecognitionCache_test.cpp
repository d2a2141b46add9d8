// The recognition cache: one answer per file name and modification time, purged after 144 hours.
#include "billcreate/RecognitionCache.h"
#include "core/DatabaseError.h"
#include "tests/billcreate/BillCreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kovamind;

namespace {

// Converts UTF-8 literals, including the Chinese file names, to QString.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Parses local date and time to the minute; text in any other form gives an invalid QDateTime.
QDateTime At(const char *text)
{
    return QDateTime::fromString(U(text), U("yyyy-MM-dd HH:mm"));
}

// Each test builds a fresh cache over the fixture's database db_, created only after the base
// SetUp has run.
class RecognitionCacheTest : public BillCreateDatabaseTest {
protected:
    void SetUp() override
    {
        BillCreateDatabaseTest::SetUp();
        cache_ = std::make_unique<TRecognitionCache>(*db_);
    }
    // A picture file with a fixed modification time.
    QString Picture(const QString &relative, const QDateTime &modified)
    {
        const QString path = dir_.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        // file.close() would also flush, so the explicit flush comes before setFileTime; otherwise
        // a later write could undo the fixed time.
        file.flush(); // a later flush would stamp the file with the current time again
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
    QString Lookup(const QString &name, const QString &path, bool enable = true)
    {
        QString answer;
        return cache_->LookupRecognitionCache(enable, name, path, answer) ? answer : U("<none>");
    }

    std::unique_ptr<TRecognitionCache> cache_;
};

} // namespace

// 144 hours is six days. 2024-08-15 10:00 less six days is 2024-08-09, written yyyyMMdd; the time
// of day never moves the date, and the month and year roll back across 29 February and New Year.
TEST(RecognitionCacheDates, PurgeDateIsNowLess144Hours)
{
    struct Case {
        const char *now;
        const char *date;
    } cases[] = {
        {"2024-08-15 10:00", "20240809"},
        {"2024-08-15 00:30", "20240809"},
        {"2024-03-06 12:00", "20240229"}, // across a leap day
        {"2025-01-03 08:00", "20241228"}, // across the year
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecognitionPurgeDate(At(c.now)), U(c.date)) << c.now;
}

// The text is local time with seconds. The same moment given in UTC gives the same text, and one
// second later gives different text, so even a file touched within the same minute counts as
// changed.
TEST(RecognitionCacheDates, FileTimeIsLocalShortDateAndLongTime)
{
    const QDateTime when = At("2024-08-15 09:05").addSecs(7);
    const QLocale locale = QLocale::system();
    EXPECT_EQ(FileTimeText(when), locale.toString(when.date(), QLocale::ShortFormat) + U(" ") +
                                      locale.toString(when.time(), QLocale::LongFormat));
    EXPECT_EQ(FileTimeText(when.toUTC()), FileTimeText(when));
    EXPECT_NE(FileTimeText(when), FileTimeText(when.addSecs(1)));
}

// Loading on 2024-08-15 10:00 gives purge date 20240809. Only the 20240808 row goes: edge.png's
// row from 00:00 on the 9th is more than 144 hours old, but it stays because only RecognitionDate
// is compared.
TEST_F(RecognitionCacheTest, OpeningPurgesRowsOlderThan144HoursAndLoadsTheRest)
{
    Exec(U("INSERT INTO RecognitionData VALUES ('old.png', ' t1 ', '/d/old.png', '20240808', "
           "'2024-08-08T23:59:00', 'old')"));
    Exec(U("INSERT INTO RecognitionData VALUES ('edge.png', 't2', '/d/edge.png', '20240809', "
           "'2024-08-09T00:00:00', 'edge')"));
    Exec(U("INSERT INTO RecognitionData VALUES (' new.png ', 't3', '/d/new.png', '20240815', "
           "'2024-08-15T08:00:00', 'new')"));
    cache_->LoadRecognitionCache(At("2024-08-15 10:00"));
    EXPECT_EQ(Rows(U("SELECT FileName FROM RecognitionData ORDER BY FileName")),
              (QStringList{U(" new.png "), U("edge.png")}));
    // Dictionary keys are the trimmed file name and the trimmed file time joined by "||"; the
    // table itself keeps " new.png " untrimmed.
    const QHash<QString, QString> expected{{U("edge.png||t2"), U("edge")}, {U("new.png||t3"), U("new")}};
    EXPECT_EQ(cache_->RecognitionData(), expected);
}

// The key is the file name plus its modification time text, so a copy with the same name and time
// in another folder still hits.
TEST_F(RecognitionCacheTest, AnswersAreFoundByNameAndModificationTimeWhateverTheFolder)
{
    const QDateTime modified = At("2024-08-14 16:20");
    const QString path = Picture(U("in/訂單1.png"), modified);
    // Stored with now = 2024-08-15 10:00, so the row's recognition date is 20240815.
    cache_->StoreRecognitionResult(U("訂單1.png"), path, U("{\"master\":{\"客戶名稱\":\"大同\"}}"),
                                   At("2024-08-15 10:00"));

    const QString sameElsewhere = Picture(U("elsewhere/訂單1.png"), modified);
    const QString touched = Picture(U("touched/訂單1.png"), modified.addSecs(60));
    const QString renamed = Picture(U("in/訂單2.png"), modified);
    // A name with spaces around it is trimmed before lookup. A file that no longer exists has no
    // modification time, so it never matches.
    struct Case {
        QString name;
        QString path;
        bool enable;
        QString answer;
    } cases[] = {
        {U("訂單1.png"), path, true, U("{\"master\":{\"客戶名稱\":\"大同\"}}")},
        {U(" 訂單1.png "), path, true, U("{\"master\":{\"客戶名稱\":\"大同\"}}")},
        {U("訂單1.png"), sameElsewhere, true, U("{\"master\":{\"客戶名稱\":\"大同\"}}")},
        {U("訂單1.png"), path, false, U("<none>")},                              // reuse switched off
        {U("訂單1.png"), touched, true, U("<none>")},                            // modified since
        {U("訂單2.png"), renamed, true, U("<none>")},                            // renamed
        {U("訂單1.png"), dir_.path() + U("/gone/訂單1.png"), true, U("<none>")}, // no longer there
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lookup(c.name, c.path, c.enable), c.answer) << c.path.toStdString();

    // Rows joins each row's columns with "|": the name, the FileTimeText of the modification time,
    // the full path, the date, then the JSON.
    EXPECT_EQ(Rows(U("SELECT FileName, FileTime, FilePath, RecognitionDate, JsonData FROM RecognitionData")),
              QStringList{U("訂單1.png|") + FileTimeText(modified) + U("|") + path +
                          U("|20240815|{\"master\":{\"客戶名稱\":\"大同\"}}")});

    // The next window finds it in the table.
    TRecognitionCache next(*db_);
    // Loaded a day later, the purge date is 20240810, so the 20240815 row survives and the new
    // cache reads it from the table.
    next.LoadRecognitionCache(At("2024-08-16 09:00"));
    QString answer;
    EXPECT_TRUE(next.LookupRecognitionCache(true, U("訂單1.png"), path, answer));
}

// The second store for the same key replaces the row, and its date and time come from the second
// now.
TEST_F(RecognitionCacheTest, RecognisingAgainLeavesOneRowWithTheNewerAnswerAndDates)
{
    const QString path = Picture(U("a.png"), At("2024-08-10 08:00"));
    cache_->StoreRecognitionResult(U("a.png"), path, U("first"), At("2024-08-11 09:00"));
    cache_->StoreRecognitionResult(U("a.png"), path, U("second"), At("2024-08-15 10:30"));
    // substr keeps RecognitionTime to the minute in ISO form, so the seconds the write added do
    // not matter.
    EXPECT_EQ(
        Rows(U("SELECT RecognitionDate, substr(RecognitionTime, 1, 16), JsonData FROM RecognitionData")),
        QStringList{U("20240815|2024-08-15T10:30|second")});
    EXPECT_EQ(Lookup(U("a.png"), path), U("second"));
}

// The trigger makes every insert abort. The error reaches the caller as TDatabaseError, while the
// answer stays "first" both in memory and in the table, so a failed write neither loses the old
// row nor changes the dictionary.
TEST_F(RecognitionCacheTest, AFailedStoreRaisesAndKeepsTheDictionaryEqualToTheTable)
{
    const QString path = Picture(U("a.png"), At("2024-08-10 08:00"));
    cache_->StoreRecognitionResult(U("a.png"), path, U("first"));
    Exec(U("CREATE TRIGGER RefuseCache BEFORE INSERT ON RecognitionData BEGIN SELECT RAISE(ABORT, 'disk is "
           "full'); END"));
    EXPECT_THROW(cache_->StoreRecognitionResult(U("a.png"), path, U("second")), TDatabaseError);
    EXPECT_EQ(Lookup(U("a.png"), path), U("first"));
    EXPECT_EQ(Rows(U("SELECT JsonData FROM RecognitionData")), QStringList{U("first")});
}

// Document pages are stored under the name, "/" and the page number. Storing page 2 twice leaves
// one row with the later answer, and page 0 looks up the bare name, which none of these rows use.
TEST_F(RecognitionCacheTest, EachPageOfADocumentHasItsOwnAnswer)
{
    const QDateTime modified = At("2024-08-14 16:20");
    const QString pdf = Picture(U("in/PO-1234.pdf"), modified);
    const QDateTime now = At("2024-08-15 10:00");
    cache_->StoreRecognitionResult(U("PO-1234.pdf"), 2, pdf, U("page two"), now);
    cache_->StoreRecognitionResult(U("PO-1234.pdf"), 1, pdf, U("page one"), now);
    cache_->StoreRecognitionResult(U("PO-1234.pdf"), 2, pdf, U("page two again"), now);
    // A modification time one second later is already a miss, because FileTimeText includes
    // seconds.
    const QString touched = Picture(U("touched/PO-1234.pdf"), modified.addSecs(1));
    const struct {
        int page;
        QString path;
        const char *answer;
    } cases[] = {
        {1, pdf, "page one"},   {2, pdf, "page two again"},
        {3, pdf, "<none>"},     {0, pdf, "<none>"}, // the whole file was never recognised as one page
        {2, touched, "<none>"},
    };
    for (const auto &c : cases) {
        QString answer = U("<none>");
        cache_->LookupRecognitionCache(true, U("PO-1234.pdf"), c.page, c.path, answer);
        EXPECT_EQ(answer, U(c.answer)) << c.page;
    }
    EXPECT_EQ(Rows(U("SELECT FileName, FilePath, JsonData FROM RecognitionData ORDER BY FileName")),
              (QStringList{U("PO-1234.pdf/1|") + pdf + U("|page one"),
                           U("PO-1234.pdf/2|") + pdf + U("|page two again")}));

    // A picture, and a file that is one page, keep the key their rows always had.
    const QString picture = Picture(U("in/a.png"), modified);
    // Page 0 is stored under the bare file name, so the lookup without a page number finds it.
    cache_->StoreRecognitionResult(U("a.png"), 0, picture, U("picture"), now);
    EXPECT_EQ(Rows(U("SELECT FileName FROM RecognitionData WHERE JsonData = 'picture'")),
              QStringList{U("a.png")});
    EXPECT_EQ(Lookup(U("a.png"), picture), U("picture"));
    // A cache loaded the next day also finds page 1 through its "PO-1234.pdf/1" row.
    TRecognitionCache next(*db_);
    next.LoadRecognitionCache(At("2024-08-16 09:00"));
    QString answer;
    EXPECT_TRUE(next.LookupRecognitionCache(true, U("PO-1234.pdf"), 1, pdf, answer));
    EXPECT_EQ(answer, U("page one"));
}
