// Kept conversations: searching 100,000 kept bubbles, opening a page that has 10,000 kept bubbles
// (time until the newest ones are shown, and how many bubbles get widgets), and the main window's
// start with and without a large history. The window runs against an in-process sandbox.
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/HistoryView.h"
#include "conversation/KovamindCF.h"
#include "conversation/TalkMsgContentFrame.h"
#include "core/HistoryStore.h"
#include "core/ProcessValues.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "sandbox/Sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace kovamind;

namespace {

// The measured account: the search, the window's stored e-mail and, when Fill gets no assistant,
// nine in ten rows use it.
const QString kAccount = QStringLiteral("demo@kovamind.tw");

// Eight sentences that Fill cycles through; row i gets sentence i % 8 plus its own number, so
// texts repeat in content but no two are equal.
const QStringList &Sentences()
{
    static const QStringList sentences = {
        QStringLiteral("採購單金額超過五十萬元要由誰簽核？"),
        QStringLiteral("依規定由總經理簽核，五萬元以下由採購主管核准。"),
        QStringLiteral("請問出差旅費的報銷流程與需要附上的單據有哪些？"),
        QStringLiteral("See the Purchase Policy, chapter 3, for the approval limits."),
        QStringLiteral("庫存盤點每季一次，盤點差異超過百分之二需要說明原因。"),
        QStringLiteral("The invoice must match the purchase order and the goods receipt."),
        QStringLiteral("新進員工的電腦帳號由資訊部在報到當天開通。"),
        QStringLiteral("客戶退貨時，倉管人員先驗收再通知業務開立折讓單。"),
    };
    return sentences;
}

// Rows 1..count: ten assistants, nine in ten rows of the measured account.
void Fill(THistoryStore &store, int count, const QString &onlyAssistant = QString())
{
    // Begin before the loop and Commit after it enclose all the Add calls of one fill.
    store.Begin();
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 1; i <= count; ++i) {
        THistoryRow row;
        row.Key = QStringLiteral("k%1").arg(i);
        // Without an assistant, rows 10, 20, 30 and so on go to another account, so 100,000 rows
        // give 90,000 of the measured account.
        row.Account = onlyAssistant.isEmpty() && i % 10 == 0 ? QStringLiteral("other@kovamind.tw") : kAccount;
        // Assistants A0 to A9 by i % 10; the rows of A0 are exactly those of the other account, so
        // A0 has no rows of the measured account.
        row.AssistantID = onlyAssistant.isEmpty() ? QStringLiteral("A%1").arg(i % 10) : onlyAssistant;
        row.AssistantName = QStringLiteral("助理");
        // Odd rows share the id "1"; even rows get "2024" followed by i padded to 13 digits, e.g.
        // row 2 becomes 2024 then twelve zeros then 2.
        row.MsgId = i % 2 ? QStringLiteral("1") : QStringLiteral("2024%1").arg(i, 13, 10, QLatin1Char('0'));
        // Rows are 45 seconds apart, so 100,000 rows span 4,500,000 seconds.
        row.SendTime = start.addSecs(qint64(i) * 45);
        row.Sender = i % 2 ? 0 : 1;
        row.Text = Sentences()[i % Sentences().size()] + QStringLiteral(" 第%1則").arg(i);
        store.Add(row);
    }
    store.Commit();
}

// The store is declared after the folder, so it is destroyed first, before the temporary folder is
// removed.
struct TSearchFixture {
    QTemporaryDir dir;
    std::unique_ptr<THistoryStore> store;
    TSearchFixture()
    {
        store = std::make_unique<THistoryStore>(dir.path() + QStringLiteral("/KovamindHistory.db"));
        store->Open();
        Fill(*store, 100000);
    }
};

// A function-local static is built on first use only, so the 100,000 rows are filled once, before
// the first timed loop, and shared by all six queries.
TSearchFixture &SearchFixture()
{
    static TSearchFixture fixture;
    return fixture;
}

// Indexed by the benchmark argument, which DenseRange(0, 5) runs over each entry.
const char *const kQueries[] = {"五十萬", "簽核", "purchase policy", "第99999則", "不存在的句子", "無此"};

void BM_SearchHundredThousand(benchmark::State &state)
{
    THistoryStore &store = *SearchFixture().store;
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    qsizetype hits = 0;
    for (auto _ : state) {
        // The search is capped at the history view's hit limit, so the hits counter never exceeds
        // it; DoNotOptimize keeps the call from being dropped.
        hits = store.Search(THistoryOwner{kAccount}, query, THistoryView::kHitLimit).size();
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(kQueries[state.range(0)]);
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SearchHundredThousand)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A program folder pointed at an in-process sandbox, with the demo account stored.
struct TWindowFixture {
    QTemporaryDir folder;
    QTemporaryDir data;
    QTemporaryDir dataHome;
    sandbox::TSandbox box;
    QString target; // the assistant whose page holds the kept bubbles
    bool ready = false;

    TWindowFixture()
    {
        // Set before the sandbox, the settings or the store are touched below.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        SetProgramFolder(folder.path());
        QFile::copy(QStringLiteral(KOVAMIND_SOURCE_DIR "/app/Kovamind.defaults.ini"),
                    folder.path() + QStringLiteral("/Kovamind.defaults.ini"));
        // On a failed start or file write, ready stays false and both window benchmarks skip with
        // an error.
        if (!box.Start({data.path(), 0, 0}) || !box.WriteClientFiles(folder.path()))
            return;
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("E-Mail"), kAccount);
        // This first window only reads the assistant list; it is closed before the store is
        // filled.
        auto window = Open(nullptr);
        QListWidget *list = window->AssistantList();
        if (list->count() == 0)
            return;
        // Not the first entry, whose page the start opens by itself.
        target = list->item(list->count() > 1 ? 1 : 0)->data(RoleDetail5).toString();
        window.reset();
        THistoryStore store(THistoryStore::DefaultPath());
        store.Open();
        // With an assistant given, all 10,000 rows belong to the measured account and to that one
        // assistant.
        Fill(store, 10000, target);
        ready = true;
    }

    // A new main window, once its start load is applied; the time that took.
    std::unique_ptr<TfrmKovamind> Open(qint64 *startMs)
    {
        // The process values, site configuration and start values are reset and reloaded, so each
        // window starts from the same state rather than from what the last one left.
        ProcessValues() = TProcessValues();
        InitialiseSiteConfiguration();
        LoadStartValues({});
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<TfrmKovamind>();
        QEventLoop loop;
        // Connected before show, so an end of the start load that comes during show is still
        // caught.
        QObject::connect(window.get(), &TfrmKovamind::StartLoadEnded, &loop, &QEventLoop::quit);
        // If StartLoadEnded never comes, the loop quits after 30 seconds and the measured time
        // reads about 30,000 ms instead of hanging.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        window->resize(1120, 760);
        window->show();
        loop.exec();
        if (startMs)
            *startMs = clock.elapsed();
        return window;
    }

    QListWidgetItem *Target(TfrmKovamind &window)
    {
        QListWidget *list = window.AssistantList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(RoleDetail5).toString() == target)
                return list->item(i);
        // Null when no list entry carries the target's id.
        return nullptr;
    }
};

TWindowFixture &WindowFixture()
{
    static TWindowFixture fixture;
    return fixture;
}

void BM_OpenPageWithTenThousandKept(benchmark::State &state)
{
    TWindowFixture &fixture = WindowFixture();
    if (!fixture.ready) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    double built = 0;
    double startMs = 0;
    for (auto _ : state) {
        // Opening the window is paused; only selecting the page and the repaint that follows are
        // timed.
        state.PauseTiming();
        qint64 ms = 0;
        std::unique_ptr<TfrmKovamind> window = fixture.Open(&ms);
        startMs += double(ms);
        QListWidgetItem *item = fixture.Target(*window);
        state.ResumeTiming();
        window->SelectAssistant(item);
        window->repaint();
        state.PauseTiming();
        // Counted outside the timing and overwritten each round, so the counter reports the last
        // round.
        built = double(window->findChildren<TFrameTalkMsgContent *>().size());
        window.reset();
        state.ResumeTiming();
    }
    state.counters["bubbles_built"] = built;
    // The open times of all rounds are summed above and averaged here.
    state.counters["window_start_ms"] = startMs / double(state.iterations());
}
BENCHMARK(BM_OpenPageWithTenThousandKept)->Unit(benchmark::kMillisecond)->Iterations(5);

// The start of the main window (construction until its start load is applied) with no history
// and with 100,000 kept bubbles of the account.
void BM_WindowStartWithHistory(benchmark::State &state)
{
    TWindowFixture &fixture = WindowFixture();
    if (!fixture.ready) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    // History is added only for the nonzero argument and is never removed, so it stays for any
    // later run.
    if (state.range(0) > 0) {
        THistoryStore store(THistoryStore::DefaultPath());
        store.Open();
        if (store.CountAccount(kAccount) < 100000)
            Fill(store, 100000);
    }
    for (auto _ : state) {
        qint64 ms = 0;
        std::unique_ptr<TfrmKovamind> window = fixture.Open(&ms);
        // With manual time, only the span Open measured, from construction to the end of the start
        // load, is reported; the resets inside Open are left out.
        state.SetIterationTime(double(ms) / 1000.0);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowStartWithHistory)
    ->Arg(0)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is forced, so the windows need no display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
