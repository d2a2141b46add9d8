// Whole-program memory of a long conversation (bench/session-memory runs it): the real main window
// started as Kovamind starts it, its stored account signed in silently against the sandbox, then
// N questions typed into the input and sent with the send button; each answer comes from the
// document-QA service through the normal worker task and is shown as the assistant's bubble.
// Reports the resident memory (RSS) and the heap in use (mallinfo2) after sign-in, at checkpoints
// and per question-and-answer, then the RSS once the page is left and the process has idled, and
// after malloc_trim. Measures only; asserts nothing.
//
//   kovamind-bench-session N [ERP user, company, launch token]
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/KovamindCF.h"
#include "conversation/TalkMsgContentFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

using namespace kovamind;

namespace {

// Questions the seeded documents answer; the purchase-order one carries an ERP attachment link.
const QStringList &Questions()
{
    static const QStringList questions = {
        QStringLiteral("採購單金額超過五十萬元要由誰簽核？"),
        QStringLiteral("特別休假要在幾個工作日前提出申請？"),
        QStringLiteral("國內出差住宿費每晚上限是多少？"),
        QStringLiteral("平日加班費怎麼計算？"),
    };
    return questions;
}

double HeapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return (static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd)) / (1024.0 * 1024.0);
}

double ResidentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1
               ? fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
               : 0;
}

// Runs the event loop until `done` holds or `ms` pass; false on time-out.
bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets the process idle for `ms`, handling events (deferred deletes, repaints, timers).
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the calling (UI) thread, in milliseconds: steadier than wall time on a loaded machine.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

bool IsAnswer(const QWidget *frame)
{
    const auto *bubble = qobject_cast<const TFrameTalkMsgContent *>(frame);
    return bubble && bubble->FMessageItem->Sender_UserId != 0;
}

QListWidgetItem *DocumentQAAssistant(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QStringLiteral("文件總結助手"))
            return list->item(i);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(RoleKind).toString() == QStringLiteral("0"))
            return list->item(i);
    return list->count() > 0 ? list->item(0) : nullptr;
}

int Run(int count, const QStringList &arguments)
{
    InitialiseSiteConfiguration();
    LoadStartValues(arguments);
    KMCommonSkinMaterialDataModule();
    TfrmKovamind window;
    bool loaded = false;
    QObject::connect(&window, &TfrmKovamind::StartLoadEnded, &window, [&loaded](qint64) { loaded = true; });
    window.show();
    if (!WaitFor([&] { return loaded; }, 60000) || window.AssistantList()->count() == 0) {
        std::fprintf(stderr, "The start load did not fill the assistant list.\n");
        return 1;
    }
    QListWidgetItem *item = DocumentQAAssistant(window.AssistantList());
    window.AssistantList()->setCurrentItem(item);
    window.SelectAssistant(item);
    const int page = item->data(RoleTag).toInt();
    Idle(300);
    const double baseRss = ResidentMB();
    const double baseHeap = HeapMB();
    std::printf("assistant \"%s\" (page %d), %d questions\n", qPrintable(item->text()), page, count);
    std::printf("%-34s %9s %9s %12s %12s %14s %14s\n", "", "RSS MB", "heap MB", "RSS KB/Q&A", "heap KB/Q&A",
                "ms/Q&A since", "UI CPU ms/Q&A");
    std::printf("%-34s %9.1f %9.1f\n", "signed in, list filled", baseRss, baseHeap);

    std::vector<int> checkpoints = {1, 10, 100, 300, 1000, 3000, 10000};
    checkpoints.erase(
        std::remove_if(checkpoints.begin(), checkpoints.end(), [count](int c) { return c >= count; }),
        checkpoints.end());
    checkpoints.push_back(count);
    QElapsedTimer clock;
    clock.start();
    qint64 uiBusyUs = 0;
    // Time per question and answer since the previous checkpoint: it stays flat when nothing in
    // a send grows with the page.
    qint64 lastCheckpointMs = 0;
    double lastCheckpointCpuMs = ThreadCpuMs();
    int lastCheckpoint = 0;
    int failures = 0;
    double rssAt1000 = 0;
    double lastRss = 0;
    for (int asked = 1; asked <= count; ++asked) {
        const int before = window.FrameCount(page);
        window.MessageInput()->setPlainText(Questions().at((asked - 1) % Questions().size()));
        QElapsedTimer busy;
        busy.start();
        window.SendButton()->click();
        uiBusyUs += busy.nsecsElapsed() / 1000;
        // The question's bubble comes at once; the answer's is the next assistant bubble at the end
        // (looking at the last frame only, so the wait costs the same on a long page).
        if (!WaitFor(
                [&] {
                    return window.FrameCount(page) > before + 1 &&
                           IsAnswer(window.Frame(page, window.FrameCount(page) - 1));
                },
                60000)) {
            std::fprintf(stderr, "No answer to question %d.\n", asked);
            return 1;
        }
        const auto *last =
            qobject_cast<const TFrameTalkMsgContent *>(window.Frame(page, window.FrameCount(page) - 1));
        if (last && last->FMessageItem->MsgId.isEmpty())
            ++failures;
        if (last && asked <= Questions().size())
            std::printf("answer %d: %d display lines, %d controls: %s\n", asked,
                        int(last->FMessageItem->ContentItems.size()), int(last->FContentControlList.size()),
                        qPrintable(last->FMessageItem->Content.left(60).replace(QLatin1Char('\n'),
                                                                                QLatin1Char(' '))));
        if (asked == checkpoints.front()) {
            checkpoints.erase(checkpoints.begin());
            const qint64 nowMs = clock.elapsed();
            const double intervalMs = double(nowMs - lastCheckpointMs) / (asked - lastCheckpoint);
            const double intervalCpuMs = (ThreadCpuMs() - lastCheckpointCpuMs) / (asked - lastCheckpoint);
            Idle(50);
            const double rss = ResidentMB();
            const double heap = HeapMB();
            if (asked == 1000)
                rssAt1000 = rss;
            lastRss = rss;
            std::printf("%-34s %9.1f %9.1f %12.1f %12.1f %14.1f %14.2f\n",
                        qPrintable(QStringLiteral("after %1 Q&A").arg(asked)), rss, heap,
                        (rss - baseRss) * 1024.0 / asked, (heap - baseHeap) * 1024.0 / asked, intervalMs,
                        intervalCpuMs);
            lastCheckpoint = asked;
            lastCheckpointMs = clock.elapsed();
            lastCheckpointCpuMs = ThreadCpuMs();
            std::fflush(stdout);
        }
    }
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("%d Q&A in %.1f s (%.1f ms each, UI thread in send %.2f ms each); failed answers: %d\n",
                count, seconds, 1000.0 * seconds / count, uiBusyUs / 1000.0 / count, failures);
    if (count > 1000 && rssAt1000 > 0)
        std::printf("RSS per 1,000 Q&A beyond the first 1,000: %.2f MB\n",
                    (lastRss - rssAt1000) * 1000.0 / (count - 1000));
    if (const TTalkMsgPageContent *content = window.PageContent(page))
        std::printf("page frames: %d, released: %d, built: %d\n", content->Count(), content->ReleasedCount(),
                    content->Count() - content->ReleasedCount());

    // Leave the page: another assistant comes to the front, the long page stays in memory hidden.
    QListWidgetItem *other = nullptr;
    for (int i = 0; i < window.AssistantList()->count() && !other; ++i)
        if (window.AssistantList()->item(i) != item)
            other = window.AssistantList()->item(i);
    if (other) {
        window.AssistantList()->setCurrentItem(other);
        window.SelectAssistant(other);
    }
    Idle(3000);
    std::printf("%-34s %9.1f %9.1f\n", "page left, idle 3 s", ResidentMB(), HeapMB());
    malloc_trim(0);
    std::printf("%-34s %9.1f %9.1f\n", "  after malloc_trim", ResidentMB(), HeapMB());
    return failures == count ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovamind"));
    const QStringList arguments = app.arguments().mid(1);
    bool ok = false;
    const int count = arguments.value(0).toInt(&ok);
    if (!ok || count < 1) {
        std::fprintf(stderr, "usage: kovamind-bench-session N [ERP user, company, launch token]\n");
        return 2;
    }
    try {
        return Run(count, arguments.mid(1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
