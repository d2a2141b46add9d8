#include "app/StartSequence.h"

#include "app/KovamindUpdate.h"
#include "app/KovamindUpdateCF.h"
#include "app/StartArguments.h"
#include "app/StartValues.h"
#include "conversation/KovamindCF.h"
#include "core/FileVersion.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>

namespace kovamind {
namespace {

void ShowUpdateMessage(const QString &text)
{
    QMessageBox::warning(nullptr, QStringLiteral("Kovamind"), text);
}

// Automated runs of the whole hand-off set KOVAMIND_TEST_START_REPORT to a file path: a program
// that reaches the normal start writes its version and arguments there and ends at once.
bool ReportStartAndQuit(const QStringList &arguments)
{
    const QString path = qEnvironmentVariable("KOVAMIND_TEST_START_REPORT");
    if (path.isEmpty())
        return false;
    QJsonObject report;
    report.insert(QStringLiteral("version"), GetProgramVersion());
    report.insert(QStringLiteral("program"), ProgramFilePath());
    report.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(report).toJson());
        file.commit();
    }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

// Start-up measurements (bench/cold-start) set KOVAMIND_BENCH_READY_FILE to a file path: once the
// stored account's assistants are listed, the program writes there the wall-clock time (micro-
// seconds since the epoch), the list's length and the milliseconds spent on the service calls
// before the window (`gateMs`) and on the worker's loads (`loadMs`), then ends.
void ReportReadyAndQuit(TfrmKovamind &window, qint64 gateMs)
{
    const QString path = qEnvironmentVariable("KOVAMIND_BENCH_READY_FILE");
    if (path.isEmpty())
        return;
    QObject::connect(&window, &TfrmKovamind::StartLoadEnded, &window, [&window, path, gateMs](qint64 loadMs) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const qint64 readyUs = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("readyEpochUs=%1\nassistants=%2\ngateMs=%3\nloadMs=%4\n")
                           .arg(readyUs)
                           .arg(window.AssistantList()->count())
                           .arg(gateMs)
                           .arg(loadMs)
                           .toUtf8());
            file.commit();
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

// Steps 3 and 4: asks for a newer version and, when one is written and started, ends this process.
// True when the update was taken.
bool RunUpdateCheck(const QStringList &arguments)
{
    QString version;
    if (!CheckNeedToUpdateKovamind(version, QStringLiteral("1")))
        return false;
    auto window = std::make_unique<TfrmKovamindUpdate>();
    window->show();
    window->SetVersion(version);
    QCoreApplication::processEvents();
    // Taken only when the new program file was written, checked and actually started.
    bool taken = DownloadUpdateKovamind();
    if (taken)
        taken = CallKovamind(1, arguments);
    window.reset();
    return taken;
}

int RunSequence(QApplication &app)
{
    InitialiseSiteConfiguration();
    const QStringList arguments = app.arguments().mid(1);
    const bool handOffFile = IsHandOffProgramFile(ProgramFilePath());

    // 1. Single instance (not in the hand-off program: the old instance may still be alive).
    TSingleInstanceGuard guard;
    if (!handOffFile && !guard.Acquire())
        return 0;

    // 2. Side files; failures never stop the start.
    QElapsedTimer gateClock;
    gateClock.start();
    CheckDownloadFile();

    // 3.-5. The update gate.
    const bool marker = HasUpdateMarker(arguments);
    if (!marker && RunUpdateCheck(arguments))
        return 0;
    if (marker && handOffFile) {
        SelfUpdate(SystemSelfUpdateHooks(&ShowUpdateMessage));
        CallKovamind(0, arguments);
        return 0;
    }

    // 6. Normal start.
    const qint64 gateMs = gateClock.elapsed();
    LoadStartValues(arguments);
    TfrmKovamind window;
    ReportReadyAndQuit(window, gateMs);
    QObject::connect(&guard, &TSingleInstanceGuard::activationRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    ReportStartAndQuit(arguments);
    return app.exec();
}

} // namespace

int RunKovamind(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovamind"));
    try {
        return RunSequence(app);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("程式啟動失敗：") + QString::fromUtf8(e.what()),
                 QStringLiteral("D"));
        return 1;
    }
}

} // namespace kovamind
