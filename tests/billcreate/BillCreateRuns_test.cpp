// The worker runs of the bill window: which entries are sent, stopping, merged bills, the
// "Backup" move at the end.
#include "billcreate/BillCreateRuns.h"

#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <httplib.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/QtTry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace kovamind;
using servicetest::U;

namespace {

// The answer the loopback engines return inside {"result":[…]}; the runs hand it back to the
// finished callback verbatim, so the logs below expect exactly this text.
const char *kAnswer = R"({"master":{"a":"1"},"detail":[{"x":"1"}]})";

// Writes `bytes` to `name` under `dir` and returns the full path; the file is closed when `file`
// goes out of scope. A name with a folder part, such as "Backup/done.png", needs that folder made
// first. A failed open is only recorded as a test failure, and the path is still returned.
QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes = "picture")
{
    QFile file(dir.filePath(U(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Fills %%Base64%% with the file's bytes in Base64 and %%Text%% with the last field. For example,
// file bytes "AAA" give the body {"prompt":"讀取","image":"QUFB"}.
TEngineTemplate LoopbackEngine(const testsupport::LoopbackServer &server)
{
    return {U("Kovamind"), server.Url(U("/recognize")), U("Content-Type=application/json"),
            U("{\"prompt\":\"%%Text%%\",\"image\":\"%%Base64%%\"}"), U("讀取")};
}

// The product service of the seeded order bill type, posting to the shared sandbox.
TProductTemplate OrderService()
{
    // Header lines are name=value pairs separated by \n. The %%…%% names in the master and detail
    // parts are keys of the answer's "master" and "detail" objects, as Answer builds them, so 採購單號
    // "PO-A" lands in TC012.
    TProductTemplate p;
    p.ProductServiceName = U("kovamind.cop.order.create");
    p.ProductURL = servicetest::SharedSandbox::Get().Ctx().clientDefaults.value(U("OAPServiceURL"));
    p.ProductHeader = U("Content-Type=application/json\ntav-service={\"name\":\"%%ServiceName%%\"}\n"
                        "tav-appkey=kova-oap-sandbox-key\ntav-datakey={\"CompanyId\":\"%%CompanyID%%\"}\n"
                        "tav-host={\"acct\":\"%%UserID%%\"}");
    p.ProductBody = U("{\"std_data\":{\"parameter\":{\"master\":{\r\n%%BodyMaster%%},\"detail\":[\r\n"
                      "%%BodyDetail%%]}}}");
    p.ProductMaster =
        U("\"TC003\":\"%%單據日期%%\",\n\"TC004\":\"%%客戶名稱%%\",\n\"TC012\":\"%%採購單號%%\"");
    p.ProductDetail = U("{\n\"TD004\":\"%%品號%%\",\n\"TD008\":\"%%採購數量%%\"\n}");
    return p;
}

// A recognition answer in the shape OrderService reads: a fixed customer and date, the given order
// number, and one detail row with the given item number and quantity.
QString Answer(const char *order, const char *item, const char *quantity)
{
    return U(R"({"master":{"客戶名稱":"大同精密工業股份有限公司","單據日期":"2024/08/04","採購單號":")") +
           U(order) + U(R"("},"detail":[{"品號":")") + U(item) + U(R"(","採購數量":")") + U(quantity) +
           U(R"("}]})");
}

// Parses an answer into bill grids; on a parse error the failure is recorded and empty grids are
// returned.
TBillGrids GridsOf(const QString &text)
{
    TBillGrids grids;
    QString error;
    EXPECT_TRUE(TBillGrids::FromJson(text, grids, error)) << error.toStdString();
    return grids;
}

} // namespace

// Runs with concurrency 1, so entries are taken one at a time in list order, and the log order is
// exact.
TEST(RecognitionRun, SendsEachCopiedEntryAndStopsBeforeTheNextFile)
{
    testsupport::LoopbackServer server;
    server.Route("POST", "/recognize", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(R"({"result":[)") + kAnswer + "]}", "application/json");
    });
    server.Start();
    QTemporaryDir dir;
    // The fields are identity, title, file path and answer. The identities are out of order on
    // purpose. The log shows the run reports by identity, not by position. "gone.png" is never
    // written, so it fails with 檔案不存在 and sends no request.
    const QList<TRunEntry> entries{{0, U("a.png"), WriteFile(dir, "a.png", "AAA"), {}},
                                   {2, U("gone.png"), dir.filePath(U("gone.png")), {}},
                                   {7, U("deleted.png"), WriteFile(dir, "deleted.png", "DDD"), {}},
                                   {3, U("c.png"), WriteFile(dir, "c.png", "CCC"), {}}};
    std::atomic<bool> stop{false};
    QStringList log;
    // The entry with identity 7 was deleted from the list: skipped, its file not sent.
    const auto starting = [&](const TRunEntry &e) {
        log.append(U("show %1").arg(e.Id));
        // Returning false skips the entry: the log has "show 7" and nothing after it, and no
        // request is made for it.
        return e.Id != 7;
    };
    const auto finished = [&](const TRunEntry &e, const TRecognitionResult &r) {
        log.append(
            U("%1 %2 %3").arg(e.Id).arg(r.success ? U("12") : U("15"), r.success ? r.answer : r.message));
    };
    RunRecognition(entries, 1, stop, LoopbackEngine(server), {}, {}, starting, finished);
    EXPECT_EQ(log, (QStringList{U("show 0"), U("0 12 ") + U(kAnswer), U("show 2"), U("2 15 檔案不存在"),
                                U("show 7"), U("show 3"), U("3 12 ") + U(kAnswer)}));
    // Only a.png and c.png reached the engine; the missing and skipped files did not.
    ASSERT_EQ(server.Requests().size(), 2u);
    // "AAA" and "CCC" are sent as Base64 "QUFB" and "Q0ND".
    EXPECT_EQ(server.Requests()[0].body, R"({"prompt":"讀取","image":"QUFB"})");
    EXPECT_EQ(server.Requests()[1].body, R"({"prompt":"讀取","image":"Q0ND"})");

    // Stopping while a file is in flight: that file gets its result, no further one is sent.
    log.clear();
    // Sets the stop flag from within the first result callback. With one worker, no second file is
    // taken after it.
    const auto stopAfterFirst = [&](const TRunEntry &e, const TRecognitionResult &r) {
        finished(e, r);
        stop = true;
    };
    // `stop` is still false here, because the first run never set it.
    RunRecognition(entries, 1, stop, LoopbackEngine(server), {}, {}, starting, stopAfterFirst);
    EXPECT_EQ(log, (QStringList{U("show 0"), U("0 12 ") + U(kAnswer)}));
    // The request count is cumulative on the server: the two from the first run plus one.
    EXPECT_EQ(server.Requests().size(), 3u);
}

// Ends a worker run however the test ends: nothing held, the run joined.
struct TRunJoin final {
    std::function<void()> end;
    ~TRunJoin() { end(); }
};

// An engine that holds each file (known by its Base64 in the body) until the test lets it go;
// the file "CCC" is refused.
class HeldEngine final {
public:
    HeldEngine()
    {
        // The 9 skips the text `"image":"`, and 4 Base64 characters are exactly 3 file bytes. The
        // image is recorded as arrived before the wait, so the test can see requests in flight
        // while each server thread blocks until its image is released.
        server_.Route("POST", "/recognize", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string image = req.body.substr(req.body.find("\"image\":\"") + 9, 4);
            std::unique_lock<std::mutex> lock(mutex_);
            arrived_.push_back(image);
            released_cv_.wait(lock, [&] { return released_.count(image) > 0; });
            // "CCC" is refused with a 503 and an error message, which the run turns into a failed
            // result.
            if (image == "Q0ND") {
                res.status = 503;
                res.set_content(R"({"error":{"message":"引擎忙碌"}})", "application/json");
            } else {
                res.set_content(std::string(R"({"result":[)") + kAnswer + "]}", "application/json");
            }
        });
        server_.Start();
    }
    // Releasing everything lets any handler still waiting return before the members and the server
    // are destroyed.
    ~HeldEngine() { ReleaseAll(); }
    TEngineTemplate Engine() const { return LoopbackEngine(server_); }
    void Release(const std::string &image)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_.insert(image);
        released_cv_.notify_all();
    }
    void ReleaseAll()
    {
        // The Base64 forms of the six files "AAA" through "FFF" used by the tests.
        for (const char *image : {"QUFB", "QkJC", "Q0ND", "RERE", "RUVF", "RkZG"})
            Release(image);
    }
    // Returns a copy taken under the lock, because handlers append to it from server threads.
    std::vector<std::string> Arrived()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

private:
    testsupport::LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    std::set<std::string> released_;
    std::vector<std::string> arrived_;
};

TEST(RecognitionRun, SendsUpToNFilesAtOnceAndTakesEachAnswerAsItArrives)
{
    HeldEngine engine;
    QTemporaryDir dir;
    // Files AAA … FFF, Base64 QUFB, QkJC, Q0ND, RERE, RUVF, RkZG.
    QList<TRunEntry> entries;
    // Identities are the character codes (65 for 'A'), and the file contents are three of that
    // letter.
    for (char c = 'A'; c <= 'F'; ++c) {
        const QByteArray name = QByteArray(1, c).toLower() + ".png";
        entries.append({quint64(c), U(name), WriteFile(dir, name.constData(), QByteArray(3, c)), {}});
    }
    std::atomic<bool> stop{false};
    std::mutex logMutex;
    QStringList started, finished;
    const auto starting = [&](const TRunEntry &e) {
        std::lock_guard<std::mutex> lock(logMutex);
        started.append(e.FileName);
        return true;
    };
    const auto done = [&](const TRunEntry &e, const TRecognitionResult &r) {
        std::lock_guard<std::mutex> lock(logMutex);
        finished.append(e.FileName + U(r.success ? " 12" : " 15 ") + r.message);
    };
    const auto log = [&](QStringList &list) {
        std::lock_guard<std::mutex> lock(logMutex);
        return list;
    };
    // The run blocks until every taken file is answered, so it runs on its own thread while the
    // test releases answers.
    std::thread run([&] { RunRecognition(entries, 4, stop, engine.Engine(), {}, {}, starting, done); });
    const TRunJoin join{[&] {
        stop = true;
        engine.ReleaseAll();
        if (run.joinable())
            run.join();
    }};

    // Four files with the engine at once, the first four of the list (taken in list order, sent in
    // whichever order the workers get there); the fifth waits.
    QTRY_VERIFY_WITH_TIMEOUT(engine.Arrived().size() == 4, 30000);
    // Sorted because arrival order depends on the workers. Byte order puts digits before uppercase
    // before lowercase, hence "Q0ND" < "QUFB" < "QkJC".
    std::vector<std::string> arrived = engine.Arrived();
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string>{"Q0ND", "QUFB", "QkJC", "RERE"}));
    // Sorted as well, for the same reason.
    QStringList first = log(started);
    first.sort();
    EXPECT_EQ(first, (QStringList{U("a.png"), U("b.png"), U("c.png"), U("d.png")}));
    // Nothing is finished yet, because every request is still held.
    EXPECT_TRUE(log(finished).isEmpty());

    // The fourth answers first and is taken first; its worker sends the fifth file.
    engine.Release("RERE");
    // The worker freed by d.png takes the next file in list order, e.png ("RUVF").
    QTRY_VERIFY_WITH_TIMEOUT(engine.Arrived().size() == 5, 30000);
    EXPECT_EQ(engine.Arrived().back(), "RUVF");
    EXPECT_EQ(log(finished), QStringList{U("d.png 12")});
    // A refused file fails alone; its worker goes on with the sixth.
    engine.Release("Q0ND");
    QTRY_VERIFY_WITH_TIMEOUT(engine.Arrived().size() == 6, 30000);
    // The refusal's error message is wrapped as 服務呼叫有問題：… and fails only c.png.
    EXPECT_EQ(log(finished), (QStringList{U("d.png 12"), U("c.png 15 服務呼叫有問題：引擎忙碌")}));

    // Stopped with four in flight: each still gets its answer, in the order they come.
    stop = true;
    // Released one at a time, each waited for, so the finished order below is deterministic: f, b,
    // a, e.
    for (const char *image : {"RkZG", "QkJC", "QUFB", "RUVF"}) {
        const qsizetype before = log(finished).size();
        engine.Release(image);
        QTRY_VERIFY_WITH_TIMEOUT(log(finished).size() == before + 1, 30000);
    }
    run.join();
    EXPECT_EQ(log(finished), (QStringList{U("d.png 12"), U("c.png 15 服務呼叫有問題：引擎忙碌"),
                                          U("f.png 12"), U("b.png 12"), U("a.png 12"), U("e.png 12")}));
    // Six requests for six files: no file was sent twice, and none after the stop.
    EXPECT_EQ(engine.Arrived().size(), 6u);
}

TEST(RecognitionRun, StoppedWithFilesInFlightSendsNoFurtherFile)
{
    HeldEngine engine;
    QTemporaryDir dir;
    QList<TRunEntry> entries;
    for (char c = 'A'; c <= 'F'; ++c) {
        const QByteArray name = QByteArray(1, c).toLower() + ".png";
        entries.append({quint64(c), U(name), WriteFile(dir, name.constData(), QByteArray(3, c)), {}});
    }
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::thread run([&] {
        RunRecognition(
            entries, 4, stop, engine.Engine(), {}, {}, [](const TRunEntry &) { return true; },
            [&](const TRunEntry &, const TRecognitionResult &) { ++finished; });
    });
    const TRunJoin join{[&] {
        stop = true;
        engine.ReleaseAll();
        if (run.joinable())
            run.join();
    }};
    // All four workers are busy, and e.png and f.png have not been sent.
    QTRY_VERIFY_WITH_TIMEOUT(engine.Arrived().size() == 4, 30000);
    // `stop` is set before the release, so each worker sees it before taking another file.
    stop = true;
    engine.ReleaseAll();
    run.join();
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(engine.Arrived().size(), 4u);
}

TEST(RecognitionRun, AnErrorEscapingAFileEndsTheRunAfterTheFilesInFlight)
{
    testsupport::LoopbackServer server;
    server.Route("POST", "/recognize", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(R"({"result":[)") + kAnswer + "]}", "application/json");
    });
    server.Start();
    QTemporaryDir dir;
    QList<TRunEntry> entries;
    // Eight files over two workers, so after b.png fails, files remain that must not all be sent.
    for (char c = 'A'; c <= 'H'; ++c) {
        const QByteArray name = QByteArray(1, c).toLower() + ".png";
        entries.append({quint64(c), U(name), WriteFile(dir, name.constData(), QByteArray(3, c)), {}});
    }
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    // The hand-back of the second file fails (a window call that raised): raised to the caller
    // once the other worker has ended, instead of ending the program.
    const auto starting = [](const TRunEntry &e) {
        // Any exception from a hand-back callback stands in for a failing window call.
        if (e.FileName == U("b.png"))
            throw std::runtime_error("hand-back failed");
        return true;
    };
    EXPECT_THROW(RunRecognition(entries, 2, stop, LoopbackEngine(server), {}, {}, starting,
                                [&](const TRunEntry &, const TRecognitionResult &) { ++finished; }),
                 std::runtime_error);
    // Fewer than the seven sendable files were sent, so the run stopped taking files after the
    // throw.
    EXPECT_LT(server.Requests().size(), 7u);
    // Every file that was sent got its finished callback before the exception reached the caller.
    EXPECT_EQ(size_t(finished.load()), server.Requests().size());
}

TEST(RecognitionRun, ConcurrencyComesFromTheSiteDefaults)
{
    const struct {
        const char *value;
        int expected;
    } cases[] = {{nullptr, 4}, {"1", 1},   {"3", 3},    {" 8 ", 8}, {"0", 1},
                 {"-2", 1},    {"40", 16}, {"many", 4}, {"", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        QMap<QString, QString> defaults;
        if (c.value)
            defaults.insert(U("RecognitionConcurrency"), U(c.value));
        SetDefaultsForTests(defaults);
        EXPECT_EQ(RecognitionConcurrency(), c.expected);
    }
    // Clears the test defaults so later tests see the absent case.
    SetDefaultsForTests({});
}

TEST(BillCreateRun, OneBillPerEntryOrOneMergedBillWithEveryRow)
{
    auto &box = servicetest::SharedSandbox::Get();
    // Process values that point at the sandbox. The user and company set next fill %%UserID%% and
    // %%CompanyID%% in the header.
    TProcessValues values = box.Apply();
    values.ERPUserID = U("DS");
    values.CompanyID = U("KOVA01");
    const QList<TRunEntry> entries{{1, U("a.png"), U("/x/a.png"), Answer("PO-A", "P-1001", "50")},
                                   {4, U("b.png"), U("/x/b.png"), Answer("PO-B", "P-1002", "1200")},
                                   {5, U("c.png"), U("/x/c.png"), Answer("PO-C", "P-3001", "7")}};
    std::atomic<bool> stop{false};
    QStringList log;
    TBillCreateHandBacks hand;
    // Returns grids, an error text and a flag. The cases below show that a set flag ends the run,
    // and an error text fails just that entry.
    hand.showAndRead = [&](const TRunEntry &e) {
        log.append(U("show %1").arg(e.Id));
        return TGridsRead{GridsOf(e.ResultText), QString(), false};
    };
    // Reports the identity of the merged entry it adds through `id`; 6 follows the test's entries.
    hand.addMerged = [&](const QString &merged, bool, quint64 &id) {
        id = 6;
        log.append(U("merged"));
        return TGridsRead{GridsOf(merged), QString(), false};
    };
    hand.finished = [&](const QList<quint64> &ids, const TSubmitResult &r) {
        for (quint64 id : ids)
            log.append(U("%1 %2 %3").arg(id).arg(int(StatusAfterSubmit(r))).arg(SubmitMessage(r)));
    };
    hand.select = [&](quint64 id) { log.append(U("select %1").arg(id)); };

    const auto bills = [&] { return box.View(U("/sandbox/erp/bills")); };
    const size_t before = bills().size();
    // Unmerged: each entry is shown, posted and finished in turn. Its message is "220-" plus the
    // TC002 the ERP gave the bill, with status 14.
    RunBillCreate(entries, false, stop, OrderService(), values, hand);
    ojson after = bills();
    ASSERT_EQ(after.size(), before + 3);
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        const ojson &bill = after[before + i];
        expected << U("show %1").arg(entries[i].Id)
                 << U("%1 14 220-%2").arg(entries[i].Id).arg(JsonValueText(bill["TC002"]));
        EXPECT_EQ(bill["TC012"], (U("PO-") + QChar(u'A' + i)).toStdString());
    }
    EXPECT_EQ(log, expected);
    // The quantity "1200" arrives in the ERP bill as the number 1200.0.
    EXPECT_EQ(after[before + 1]["detail"][0]["TD008"], 1200.0);

    // Merged: one bill, the first entry's master, every entry's rows in list order.
    log.clear();
    // Merged: no entry is shown. The merged entry is added once, then it and every source entry
    // finish with the same reference, and the merged entry is selected last.
    RunBillCreate(entries, true, stop, OrderService(), values, hand);
    after = bills();
    ASSERT_EQ(after.size(), before + 4);
    const ojson &merged = after.back();
    const QString reference = U("220-") + JsonValueText(merged["TC002"]);
    EXPECT_EQ(log, (QStringList{U("merged"), U("6 14 ") + reference, U("1 14 ") + reference,
                                U("4 14 ") + reference, U("5 14 ") + reference, U("select 6")}));
    EXPECT_EQ(merged["TC012"], "PO-A");
    ASSERT_EQ(merged["detail"].size(), 3u);
    EXPECT_EQ(merged["detail"][0]["TD004"], "P-1001");
    EXPECT_EQ(merged["detail"][1]["TD004"], "P-1002");
    EXPECT_EQ(merged["detail"][2]["TD004"], "P-3001");

    // An entry that is no JSON object fails the merged run before anything is posted.
    log.clear();
    // The second entry's answer is not JSON: every entry fails with a reason naming b.png,
    // addMerged is never called, and no bill is posted.
    QList<TRunEntry> broken = entries;
    broken[1].ResultText = U("not json");
    RunBillCreate(broken, true, stop, OrderService(), values, hand);
    EXPECT_EQ(bills().size(), before + 4);
    const QString why = U("b.png：辨識結果不是 JSON 資料");
    EXPECT_EQ(log, (QStringList{U("1 15 ") + why, U("4 15 ") + why, U("5 15 ") + why}));

    // An entry the grids cannot show fails with the reason and posts nothing (the grids still hold
    // the entry before it); once the window is gone the run ends.
    log.clear();
    // Kept so the replacement can hand every other entry to the original reader.
    const auto read = hand.showAndRead;
    hand.showAndRead = [&](const TRunEntry &e) {
        if (e.Id == 1)
            return TGridsRead{GridsOf(entries[0].ResultText), U("資料載入有問題：x"), false};
        if (e.Id == 4)
            return TGridsRead{{}, QString(), true};
        return read(e);
    };
    RunBillCreate(entries, false, stop, OrderService(), values, hand);
    EXPECT_EQ(log, (QStringList{U("1 15 資料載入有問題：x")}));
    EXPECT_EQ(bills().size(), before + 4);
    log.clear();
    // The window is gone once the merged entry is added: nothing is finished, selected or posted.
    hand.addMerged = [&](const QString &, bool, quint64 &id) {
        id = 6;
        return TGridsRead{{}, QString(), true};
    };
    RunBillCreate(entries, true, stop, OrderService(), values, hand);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(bills().size(), before + 4);
    // An error from adding the merged entry fails it and every source entry, but the merged entry
    // is still selected.
    hand.addMerged = [&](const QString &, bool, quint64 &id) {
        id = 6;
        return TGridsRead{{}, U("資料載入有問題：y"), false};
    };
    RunBillCreate(entries, true, stop, OrderService(), values, hand);
    EXPECT_EQ(log, (QStringList{U("6 15 資料載入有問題：y"), U("1 15 資料載入有問題：y"),
                                U("4 15 資料載入有問題：y"), U("5 15 資料載入有問題：y"), U("select 6")}));
    EXPECT_EQ(bills().size(), before + 4);

    // Stopped: nothing more is sent; nothing merged when no entry is given.
    log.clear();
    // With `stop` already set, an unmerged run does nothing, and a merged run of no entries adds
    // nothing.
    stop = true;
    RunBillCreate(entries, false, stop, OrderService(), values, hand);
    RunBillCreate({}, true, stop, OrderService(), values, hand);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(bills().size(), before + 4);
}

// Entries deleted from the list (or no longer waiting) are skipped, a service that cannot be
// reached ends the run with the entry in flight still waiting for its bill, and an entry without a
// usable answer keeps a merged run from posting anything.
TEST(BillCreateRun, SkippedEntriesUnreachedServiceAndUnusableAnswers)
{
    auto &box = servicetest::SharedSandbox::Get();
    TProcessValues values = box.Apply();
    const QList<TRunEntry> entries{{1, U("a.png"), U("/x/a.png"), Answer("PO-A", "P-1001", "50")},
                                   {4, U("b.png"), U("/x/b.png"), Answer("PO-B", "P-1002", "1")},
                                   {5, U("c.png"), U("/x/c.png"), Answer("PO-C", "P-3001", "7")}};
    std::atomic<bool> stop{false};
    QStringList log;
    TBillCreateHandBacks hand;
    hand.showAndRead = [&](const TRunEntry &e) {
        log.append(U("show %1").arg(e.Id));
        TGridsRead read{GridsOf(e.ResultText), QString(), false};
        // A skipped entry is shown but never finished or posted.
        read.Skipped = e.Id == 1;
        return read;
    };
    hand.addMerged = [&](const QString &merged, bool, quint64 &id) {
        id = 6;
        return TGridsRead{GridsOf(merged), QString(), false};
    };
    hand.finished = [&](const QList<quint64> &ids, const TSubmitResult &r) {
        for (quint64 id : ids)
            log.append(U("%1 %2 %3").arg(id).arg(int(StatusAfterSubmit(r))).arg(SubmitMessage(r)));
    };
    hand.select = [&](quint64 id) { log.append(U("select %1").arg(id)); };

    TProductTemplate unreached = OrderService();
    {
        // The server is started and then destroyed at the end of the block, so its URL refuses
        // connections.
        testsupport::LoopbackServer gone;
        gone.Start();
        unreached.ProductURL = gone.Url(U("/oap"));
    }
    // Entry 1 is skipped. Entry 4 cannot reach the service, so it stays at status 13 with a
    // message to check the ERP first, and the run ends before entry 5.
    RunBillCreate(entries, false, stop, unreached, values, hand);
    ASSERT_EQ(log.size(), 3) << log.join(U("\n")).toStdString();
    EXPECT_EQ(log[0], U("show 1"));
    EXPECT_EQ(log[1], U("show 4"));
    EXPECT_TRUE(log[2].startsWith(U("4 13 呼叫服務有問題：呼叫OAP服務有問題："))) << log[2].toStdString();
    EXPECT_TRUE(log[2].endsWith(U("（ERP 可能已建立單據，請先到 ERP 確認再重新生單）")))
        << log[2].toStdString();

    const size_t before = box.View(U("/sandbox/erp/bills")).size();
    // An empty answer, and a master without detail, each keep the merged run from posting. Every
    // entry fails with the reason for b.png.
    for (const char *text : {"", "{\"master\":{\"客戶名稱\":\"x\"}}"}) {
        log.clear();
        QList<TRunEntry> unusable = entries;
        unusable[1].ResultText = U(text);
        RunBillCreate(unusable, true, stop, OrderService(), values, hand);
        const QString why = U("b.png：") + UnusableAnswerReason(U(text));
        EXPECT_EQ(log, (QStringList{U("1 15 ") + why, U("4 15 ") + why, U("5 15 ") + why}));
    }
    EXPECT_EQ(UnusableAnswerReason(QString()), U("沒有辨識資料，無法生單"));
    EXPECT_EQ(UnusableAnswerReason(U("{\"master\":{}}")), U("辨識結果沒有 detail 資料"));
    // None of the unusable-answer runs posted a bill.
    EXPECT_EQ(box.View(U("/sandbox/erp/bills")).size(), before);
}

TEST(BillCreateRun, SubmitMessageAndMergedTitle)
{
    const struct {
        TSubmitResult result;
        const char *message;
    } cases[] = {
        {{true, QString(), U("220-20240804001")}, "220-20240804001"},
        {{true, U("ERP 已建立單據，但未回傳單據號碼"), QString()}, "ERP 已建立單據，但未回傳單據號碼"},
        {{false, U("呼叫服務有問題：x"), QString()}, "呼叫服務有問題：x"},
    };
    // The bill reference when there is one, otherwise the result's message.
    for (const auto &c : cases)
        EXPECT_EQ(SubmitMessage(c.result), U(c.message));
    // The title is 合併生單- followed by MM/dd HH:mm:ss of the given time.
    EXPECT_EQ(MergedEntryTitle(QDateTime(QDate(2024, 8, 4), QTime(9, 5, 7))), U("合併生單-08/04 09:05:07"));
}

TEST(BillCreateRun, FinishedFilesMoveToBackupButNotMergedOrUnfinishedOnes)
{
    QTemporaryDir dir;
    const QString done = WriteFile(dir, "done.png", "new");
    const QString open = WriteFile(dir, "open.png");
    QDir().mkpath(dir.filePath(U("Backup")));
    WriteFile(dir, "Backup/done.png", "old");
    // Each entry is a title, a path and whether it is finished. Only the finished entry with an
    // existing file moves; the merged entry has no path, and the missing file is passed over.
    MoveFinishedToBackup({{U("done.png"), done, true},
                          {U("open.png"), open, false},
                          {U("合併生單-08/04 09:05:07"), QString(), true},
                          {U("missing.png"), dir.filePath(U("missing.png")), true}});
    EXPECT_FALSE(QFile::exists(done));
    EXPECT_TRUE(QFile::exists(open));
    QFile moved(dir.filePath(U("Backup/done.png")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // The moved file replaced the older copy already in Backup.
    EXPECT_EQ(moved.readAll(), "new");
    // An unfinished entry's file stays where it was.
    EXPECT_FALSE(QFile::exists(dir.filePath(U("Backup/open.png"))));
}
