// Chat-page benchmarks: laying out answer bubbles of a typical size and stacking them into one
// page, at 100 and at 1,000 bubbles, with the time per bubble (it must stay flat: stacking a
// bubble never lays out the ones before it) and the process memory per bubble; and the time a
// change of the page's width takes (the window resized), which lays out again only the bubbles
// near the view.
#include "conversation/KeptFrame.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgPageContent.h"
#include "core/ProcessValues.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using namespace kovamind;

namespace {

constexpr int kPageWidth = 720;

const QString &TypicalAnswer()
{
    static const QString text =
        QStringLiteral("建立**採購單**只要三個步驟：\n\n"
                       "1. 開啟採購作業，選擇供應商與交貨日期。\n"
                       "2. 依照 *付款條件* 填寫品項、數量與單價。\n"
                       "3. 存檔後送出簽核，主管核准即可轉入。\n\n"
                       "參考文件：[採購作業手冊](https://erp.kovamind.com.tw/manual?doc=PO&lang=zh-TW)");
    return text;
}

// Heap bytes in use (small blocks and mapped blocks).
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// Resident memory of the process in bytes.
double ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

void BM_StackAnswerBubbles(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    const QPixmap assistant = skin.imgKovamindIconList.Picture(0);
    const QPixmap self = skin.imgKovamindIconList.Picture(1);
    const QDateTime sent = QDateTime::currentDateTime();
    double heapPerBubble = 0;
    double residentPerBubble = -1;
    for (auto _ : state) {
        QScrollArea view;
        view.resize(kPageWidth + 20, 800);
        auto *page = new QWidget;
        page->resize(kPageWidth, 10);
        view.setWidget(page);
        view.show();
        QCoreApplication::processEvents();
        const double residentBefore = ResidentBytes();
        const double heapBefore = HeapBytes();
        int bottom = 0;
        for (int i = 0; i < count; ++i) {
            auto *bubble = new TFrameTalkMsgContent(page);
            bubble->LoadContactMessage(
                1, 1, QStringLiteral("mei.lin@kovamind.com.tw"),
                QStringLiteral("20260508154612%1").arg(i % 1000, 3, 10, QLatin1Char('0')), TypicalAnswer(),
                QString(), QString(), TypicalAnswer(), sent, kPageWidth, assistant, self);
            bubble->setGeometry(0, bottom, kPageWidth, bubble->height());
            bubble->show();
            bottom += bubble->height();
            page->resize(kPageWidth, bottom);
        }
        QCoreApplication::processEvents(); // the page is shown and painted once, as in the program
        heapPerBubble = (HeapBytes() - heapBefore) / count;
        // The first round shows the growth of the process; later rounds reuse freed memory.
        if (residentPerBubble < 0)
            residentPerBubble = (ResidentBytes() - residentBefore) / count;
        state.PauseTiming();
        view.hide();
        delete view.takeWidget();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bubbles"] = count;
    state.counters["time_per_bubble"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_KB_per_bubble"] = heapPerBubble / 1024.0;
    state.counters["rss_KB_per_bubble"] = residentPerBubble / 1024.0;
}
BENCHMARK(BM_StackAnswerBubbles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window made narrower and wider again, with a page of `count` answers at its newest bubble:
// the time per change of width. Argument 2: 1 lays the bubbles out again for the new width, as the
// program does; 0 only resizes them, as the program did before (the lines kept their old wrap).
void BM_PageWidthChange(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const bool relayout = state.range(1) != 0;
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    const QPixmap assistant = skin.imgKovamindIconList.Picture(0);
    const QPixmap self = skin.imgKovamindIconList.Picture(1);
    const QDateTime sent = QDateTime::currentDateTime();
    QScrollArea view;
    view.resize(kPageWidth + 20, 800);
    auto *page = new TTalkMsgPageContent;
    page->resize(kPageWidth, 0);
    page->SetFrameKeeping({&KeepFrame, [&](const QByteArray &kept, QWidget *parent) {
                               return MakeKeptFrame(kept, parent, {nullptr, assistant, self});
                           }});
    if (relayout)
        page->SetFrameFitting([](QWidget *frame, int width) {
            if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(frame))
                bubble->Relayout(width);
        });
    view.setWidget(page);
    view.show();
    for (int i = 0; i < count; ++i) {
        auto *bubble = new TFrameTalkMsgContent(page->AppendParent());
        bubble->LoadContactMessage(1, 1, QStringLiteral("mei.lin@kovamind.com.tw"),
                                   QStringLiteral("20260508154612%1").arg(i % 1000, 3, 10, QLatin1Char('0')),
                                   TypicalAnswer(), QString(), QString(), TypicalAnswer(), sent, kPageWidth,
                                   assistant, self);
        page->Append(bubble);
    }
    QCoreApplication::processEvents();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        page->resize(++round % 2 ? kPageWidth - 160 : kPageWidth, page->height());
        QCoreApplication::processEvents(); // painted, as the window is after each step
    }
    state.counters["bubbles"] = count;
}
BENCHMARK(BM_PageWidthChange)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
