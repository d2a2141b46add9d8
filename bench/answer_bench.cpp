// Answer clean-up benchmarks: the document-QA answer path (HTML breaks and lists, character
// references, Markdown clean-up) on answers of 10 KB and 100 KB; the time should grow linearly.
#include "services/AnswerText.h"

#include <benchmark/benchmark.h>

using namespace kovamind;

namespace {

QString MakeAnswer(qsizetype bytes)
{
    const QString block = QStringLiteral(
        "## 請假規定\n**特休假**應於三個工作日前提出申請，經[主管](https://hr.example/a)核准。<br>"
        "<ol><li>病假&amp;事假</li><li>婚假 &#20843; 日</li></ol>`ACPI02` 與 _補休_ 說明 "
        "&lt;附件&gt;\n---\n");
    QString out;
    while (out.toUtf8().size() < bytes)
        out += block;
    return out;
}

void BM_CleanDocumentAnswer(benchmark::State &state)
{
    const QString answer = MakeAnswer(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CleanDocumentAnswer(answer));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CleanDocumentAnswer)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);

void BM_CleanAnswerMarkdownOnly(benchmark::State &state)
{
    const QString answer = MakeAnswer(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CleanAnswerMarkdown(answer));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CleanAnswerMarkdownOnly)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
