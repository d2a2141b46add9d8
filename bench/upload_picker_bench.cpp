// The file picker on a long list of ERP attachments, against the sandbox's ERP stand-in:
//  - BM_PickerLoadERPAttachments: a new picker and its Init with N attachments of one program
//    (the ERP query on its worker, then the lists filled on the UI thread, first program selected
//    and filtered), as the skill details window opens it.
//  - BM_PickerFilterERPAttachments: typing a filter and clearing it again on the loaded picker
//    (two passes over the N attachments).
//  - BM_PickerTickOneAttachment: ticking and unticking one attachment of the N (the upload
//    button's count follows).
// N is 10,000 (the sandbox's seeded attachments come on top). Run with its own temporary data
// folders; the user's own are never touched.
#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "platform/Registry.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "upload/KovamindFileUploadCF.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace kovamind;

namespace {

constexpr int kAttachments = 10000;

struct Fixture {
    QTemporaryDir dir;
    sandbox::TSandbox box;
    Fixture()
    {
        box.Start({dir.path() + QStringLiteral("/sandbox"), 0, 0});
        SetDefaultsForTests(box.Context().clientDefaults);
        SetHttpCAFile(box.CaFile());
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(box.Context().dataFolder + QStringLiteral("/erp/erp.db"));
            db.open();
            db.transaction();
            QSqlQuery attach(db);
            attach.prepare(
                QStringLiteral("INSERT OR IGNORE INTO ATTACH VALUES (?, '0001', 'COPI06', 'KOVA02', "
                               "'DS', 'TC001,TC002', ?, ?, ?)"));
            QSqlQuery dms(db);
            dms.prepare(QStringLiteral("INSERT OR IGNORE INTO DMS VALUES (?, '0001', ?, 'none.bin', 'N')"));
            for (int i = 0; i < kAttachments; ++i) {
                const QString doc = QStringLiteral("BENCH%1").arg(i, 6, 10, QLatin1Char('0'));
                const QString file = QStringLiteral("報價紀錄_%1.pdf").arg(i);
                attach.addBindValue(doc);
                attach.addBindValue(QStringLiteral("220||2024%1").arg(i));
                attach.addBindValue(file);
                attach.addBindValue(QStringLiteral("2024/%1/%2 08:00:00")
                                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                        .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
                attach.exec();
                dms.addBindValue(doc);
                dms.addBindValue(file);
                dms.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);
        ProcessValues().ERPInstalled = true;
        ProcessValues().ERPUserID = QStringLiteral("DS");
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

int VisibleAttachments(const TfrmFileUpload &picker)
{
    int n = 0;
    for (int i = 0; i < picker.lbFileList->topLevelItemCount(); ++i)
        n += picker.lbFileList->topLevelItem(i)->isHidden() ? 0 : 1;
    return n;
}

void BM_PickerLoadERPAttachments(benchmark::State &state)
{
    Shared();
    int shown = 0;
    for (auto _ : state) {
        TfrmFileUpload picker;
        if (!picker.Init())
            state.SkipWithError("no company");
        shown = VisibleAttachments(picker);
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_PickerLoadERPAttachments)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PickerFilterERPAttachments(benchmark::State &state)
{
    Shared();
    TfrmFileUpload picker;
    picker.Init();
    int shown = 0;
    for (auto _ : state) {
        picker.edtFilter->setText(QStringLiteral("_99"));
        shown = VisibleAttachments(picker);
        picker.edtFilter->clear();
    }
    state.counters["shown_filtered"] = shown;
}
BENCHMARK(BM_PickerFilterERPAttachments)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PickerTickOneAttachment(benchmark::State &state)
{
    Shared();
    TfrmFileUpload picker;
    picker.Init();
    QTreeWidgetItem *item = picker.lbFileList->topLevelItem(kAttachments / 2);
    for (auto _ : state) {
        item->setCheckState(0, Qt::Checked);
        item->setCheckState(0, Qt::Unchecked);
    }
}
BENCHMARK(BM_PickerTickOneAttachment)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Data folders of this run alone; the offscreen platform unless a display is asked for.
    QTemporaryDir home;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QString::fromLatin1(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
