// The worker runs of the bill window: which entries are sent, stopping, merged bills, the
// "Backup" move at the end.
#include "billcreate/BillCreateRuns.h"

#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <httplib.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;
using servicetest::U;

namespace {

const char *kAnswer = R"({"master":{"a":"1"},"detail":[{"x":"1"}]})";

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes = "picture")
{
    QFile file(dir.filePath(U(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEngineTemplate LoopbackEngine(const testsupport::LoopbackServer &server)
{
    return {U("Kovamind"), server.Url(U("/recognize")), U("Content-Type=application/json"),
            U("{\"prompt\":\"%%Text%%\",\"image\":\"%%Base64%%\"}"), U("讀取")};
}

// The product service of the seeded order bill type, posting to the shared sandbox.
TProductTemplate OrderService()
{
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

QString Answer(const char *order, const char *item, const char *quantity)
{
    return U(R"({"master":{"客戶名稱":"大同精密工業股份有限公司","單據日期":"2024/08/04","採購單號":")") +
           U(order) + U(R"("},"detail":[{"品號":")") + U(item) + U(R"(","採購數量":")") + U(quantity) +
           U(R"("}]})");
}

TBillGrids GridsOf(const QString &text)
{
    TBillGrids grids;
    QString error;
    EXPECT_TRUE(TBillGrids::FromJson(text, grids, error)) << error.toStdString();
    return grids;
}

} // namespace

TEST(RecognitionRun, SendsEachCopiedEntryAndStopsBeforeTheNextFile)
{
    testsupport::LoopbackServer server;
    server.Route("POST", "/recognize", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(R"({"result":[)") + kAnswer + "]}", "application/json");
    });
    server.Start();
    QTemporaryDir dir;
    const QList<TRunEntry> entries{{0, U("a.png"), WriteFile(dir, "a.png", "AAA"), {}},
                                   {2, U("gone.png"), dir.filePath(U("gone.png")), {}},
                                   {7, U("deleted.png"), WriteFile(dir, "deleted.png", "DDD"), {}},
                                   {3, U("c.png"), WriteFile(dir, "c.png", "CCC"), {}}};
    std::atomic<bool> stop{false};
    QStringList log;
    // The entry with identity 7 was deleted from the list: skipped, its file not sent.
    const auto starting = [&](const TRunEntry &e) {
        log.append(U("show %1").arg(e.Id));
        return e.Id != 7;
    };
    const auto finished = [&](const TRunEntry &e, const TRecognitionResult &r) {
        log.append(
            U("%1 %2 %3").arg(e.Id).arg(r.success ? U("12") : U("15"), r.success ? r.answer : r.message));
    };
    RunRecognition(entries, stop, LoopbackEngine(server), {}, {}, starting, finished);
    EXPECT_EQ(log, (QStringList{U("show 0"), U("0 12 ") + U(kAnswer), U("show 2"), U("2 15 檔案不存在"),
                                U("show 7"), U("show 3"), U("3 12 ") + U(kAnswer)}));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].body, R"({"prompt":"讀取","image":"QUFB"})");
    EXPECT_EQ(server.Requests()[1].body, R"({"prompt":"讀取","image":"Q0ND"})");

    // Stopping while a file is in flight: that file gets its result, no further one is sent.
    log.clear();
    const auto stopAfterFirst = [&](const TRunEntry &e, const TRecognitionResult &r) {
        finished(e, r);
        stop = true;
    };
    RunRecognition(entries, stop, LoopbackEngine(server), {}, {}, starting, stopAfterFirst);
    EXPECT_EQ(log, (QStringList{U("show 0"), U("0 12 ") + U(kAnswer)}));
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(BillCreateRun, OneBillPerEntryOrOneMergedBillWithEveryRow)
{
    auto &box = servicetest::SharedSandbox::Get();
    TProcessValues values = box.Apply();
    values.ERPUserID = U("DS");
    values.CompanyID = U("KOVA01");
    const QList<TRunEntry> entries{{1, U("a.png"), U("/x/a.png"), Answer("PO-A", "P-1001", "50")},
                                   {4, U("b.png"), U("/x/b.png"), Answer("PO-B", "P-1002", "1200")},
                                   {5, U("c.png"), U("/x/c.png"), Answer("PO-C", "P-3001", "7")}};
    std::atomic<bool> stop{false};
    QStringList log;
    TBillCreateHandBacks hand;
    hand.showAndRead = [&](const TRunEntry &e) {
        log.append(U("show %1").arg(e.Id));
        return TGridsRead{GridsOf(e.ResultText), QString(), false};
    };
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
    EXPECT_EQ(after[before + 1]["detail"][0]["TD008"], 1200.0);

    // Merged: one bill, the first entry's master, every entry's rows in list order.
    log.clear();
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
    QList<TRunEntry> broken = entries;
    broken[1].ResultText = U("not json");
    RunBillCreate(broken, true, stop, OrderService(), values, hand);
    EXPECT_EQ(bills().size(), before + 4);
    const QString why = U("b.png：辨識結果不是 JSON 資料");
    EXPECT_EQ(log, (QStringList{U("1 15 ") + why, U("4 15 ") + why, U("5 15 ") + why}));

    // An entry the grids cannot show fails with the reason and posts nothing (the grids still hold
    // the entry before it); once the window is gone the run ends.
    log.clear();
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
    hand.addMerged = [&](const QString &, bool, quint64 &id) {
        id = 6;
        return TGridsRead{{}, QString(), true};
    };
    RunBillCreate(entries, true, stop, OrderService(), values, hand);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(bills().size(), before + 4);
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
        testsupport::LoopbackServer gone;
        gone.Start();
        unreached.ProductURL = gone.Url(U("/oap"));
    }
    RunBillCreate(entries, false, stop, unreached, values, hand);
    ASSERT_EQ(log.size(), 3) << log.join(U("\n")).toStdString();
    EXPECT_EQ(log[0], U("show 1"));
    EXPECT_EQ(log[1], U("show 4"));
    EXPECT_TRUE(log[2].startsWith(U("4 13 呼叫服務有問題：呼叫OAP服務有問題："))) << log[2].toStdString();

    const size_t before = box.View(U("/sandbox/erp/bills")).size();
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
    for (const auto &c : cases)
        EXPECT_EQ(SubmitMessage(c.result), U(c.message));
    EXPECT_EQ(MergedEntryTitle(QDateTime(QDate(2024, 8, 4), QTime(9, 5, 7))), U("合併生單-08/04 09:05:07"));
}

TEST(BillCreateRun, FinishedFilesMoveToBackupButNotMergedOrUnfinishedOnes)
{
    QTemporaryDir dir;
    const QString done = WriteFile(dir, "done.png", "new");
    const QString open = WriteFile(dir, "open.png");
    QDir().mkpath(dir.filePath(U("Backup")));
    WriteFile(dir, "Backup/done.png", "old");
    MoveFinishedToBackup({{U("done.png"), done, true},
                          {U("open.png"), open, false},
                          {U("合併生單-08/04 09:05:07"), QString(), true},
                          {U("missing.png"), dir.filePath(U("missing.png")), true}});
    EXPECT_FALSE(QFile::exists(done));
    EXPECT_TRUE(QFile::exists(open));
    QFile moved(dir.filePath(U("Backup/done.png")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "new");
    EXPECT_FALSE(QFile::exists(dir.filePath(U("Backup/open.png"))));
}
