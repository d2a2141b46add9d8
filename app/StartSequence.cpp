#include "app/StartSequence.h"

#include "app/AdministratorUpdate.h"
#include "app/KovamindUpdate.h"
#include "app/KovamindUpdateCF.h"
#include "app/StartArguments.h"
#include "app/StartValues.h"
#include "app/UpdateGate.h"
#include "conversation/KovamindCF.h"
#include "core/FileVersion.h"
#include "core/LocalDatabase.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "core/UIThreadCalls.h"
#include "platform/SingleInstance.h"
#include "services/HttpClient.h"
#include "ui/ButtonKeyboard.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/QtTexts.h"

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
#include <future>
#include <memory>

namespace kovamind {
namespace {

void ShowUpdateMessage(const QString &text)
{
    QMessageBox::warning(nullptr, QStringLiteral("Kovamind"), text);
}

// Automated runs of the whole hand-off set KOVAMIND_TEST_START_REPORT to a file path: a program
// that reaches the normal start writes its version and arguments there and ends at once.
bool ReportStartAndQuit(const QStringList &arguments, const QString &hint)
{
    const QString path = qEnvironmentVariable("KOVAMIND_TEST_START_REPORT");
    if (path.isEmpty())
        return false;
    QJsonObject report;
    report.insert(QStringLiteral("version"), GetProgramVersion());
    report.insert(QStringLiteral("program"), ProgramFilePath());
    report.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    report.insert(QStringLiteral("hint"), hint);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(report).toJson());
        file.commit();
    }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

qint64 EpochMicroseconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// The phases of one start, for start-up measurements.
struct TStartTimes final {
    qint64 enteredUs = 0; // RunKovamind entered (after the program and its libraries loaded)
    qint64 gateMs = 0;    // side files and update check: the service calls that decide on the window
    qint64 windowMs = 0;  // from the end of the database preparation until the main window is shown
};

// Start-up measurements (bench/cold-start) set KOVAMIND_BENCH_READY_FILE to a file path: once the
// stored account's assistants are listed, the program writes there, as key=value lines, the
// wall-clock times (microseconds since the epoch) of entering and of being ready, the list's
// length, the phases' milliseconds and the worker's time for its service calls (`loadMs`), then
// ends. `times` must outlive the window.
void ReportReadyAndQuit(TfrmKovamind &window, const TStartTimes &times)
{
    const QString path = qEnvironmentVariable("KOVAMIND_BENCH_READY_FILE");
    if (path.isEmpty())
        return;
    QObject::connect(&window, &TfrmKovamind::StartLoadEnded, &window, [&window, &times, path](qint64 loadMs) {
        const qint64 readyUs = EpochMicroseconds();
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral("readyEpochUs=%1\nenteredEpochUs=%2\nassistants=%3\ngateMs=%4\nwindowMs=%5\n"
                               "loadMs=%6\n")
                    .arg(readyUs)
                    .arg(times.enteredUs)
                    .arg(window.AssistantList()->count())
                    .arg(times.gateMs)
                    .arg(times.windowMs)
                    .arg(loadMs)
                    .toUtf8());
            file.commit();
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

// The patch service's word on a newer program version.
struct TVersionAnswer final {
    bool newer = false;
    QString version;
    qint64 ms = 0; // the service call's time
};

TVersionAnswer AskForNewerVersion()
{
    // The time kept is the call's own, not the wait for the web-call library's loading.
    HttpLibraryLoaded();
    QElapsedTimer clock;
    clock.start();
    TVersionAnswer answer;
    answer.newer = CheckNeedToUpdateKovamind(answer.version, QStringLiteral("1"));
    answer.ms = clock.elapsed();
    return answer;
}

// Steps 3 and 4: acts on the patch service's answer (`asked`, or asked here when it is not) and,
// when a newer version is written and started, ends this process. True when the update was taken.
// A program folder this user cannot write (a system-wide install) fetches nothing:
// `administratorHint` receives, once per version, the hint for the main window.
bool RunUpdateCheck(const QStringList &arguments, QString *administratorHint,
                    std::future<TVersionAnswer> &asked, qint64 *askMs)
{
    const TVersionAnswer answer = asked.valid() ? asked.get() : AskForNewerVersion();
    *askMs = answer.ms;
    if (!answer.newer)
        return false;
    if (!CanReplaceProgramFile(ProgramFolder())) {
        *administratorHint = AdministratorUpdateHint(answer.version);
        return false;
    }
    auto window = std::make_unique<TfrmKovamindUpdate>();
    window->show();
    window->SetVersion(answer.version);
    QCoreApplication::processEvents();
    // Taken only when the new program file was written, checked and actually started.
    bool taken = DownloadUpdateKovamind();
    if (taken) {
        taken = CallKovamind(1, arguments);
        if (!taken)
            RememberFailedUpdate(answer.version);
    }
    window.reset();
    return taken;
}

int RunSequence(QApplication &app, TStartTimes &times)
{
    InitialiseSiteConfiguration();
    const QStringList arguments = app.arguments().mid(1);
    const bool handOffFile = IsHandOffProgramFile(ProgramFilePath());
    const bool updateMarker = HasUpdateMarker(arguments);

    // 1. Single instance (not in the hand-off program: the old instance may still be alive).
    TSingleInstanceGuard guard;
    if (!handOffFile && !guard.Acquire()) {
        if (guard.FailureText().isEmpty())
            return 0; // the running instance came to the front
        QMessageBox::critical(nullptr, QStringLiteral("Kovamind"), guard.FailureText());
        return 1;
    }

    // The skin's pictures are drawn on a worker while the window is built.
    DrawSkinPicturesAhead();

    // 2.-5. The update gate (side files, version check, hand-off); its failures go on to the
    // normal start.
    PrepareLocalDatabase();
    // The version question's worker loads the web-call library first (about thirty libraries).
    // While a thread loads libraries no other thread can load one or start a thread, so the
    // database driver and the start's threads are made before it, and the window's building
    // never waits for the library.
    LoadLocalDatabaseDriver();
    std::promise<bool> askNow;
    std::future<TVersionAnswer> question =
        std::async(std::launch::async, [decided = askNow.get_future()]() mutable {
            HttpLibraryLoaded();
            return decided.get() ? AskForNewerVersion() : TVersionAnswer{};
        });
    // The worker waits for the word to ask: given once, and given "no" on every other way out.
    struct TAskDecision {
        std::promise<bool> &promise;
        bool given = false;
        void Give(bool ask)
        {
            if (!given) {
                given = true;
                promise.set_value(ask);
            }
        }
        ~TAskDecision() { Give(false); }
    } decision{askNow};
    // A regular start with its side files in place asks for a newer version on a worker and builds
    // the main window meanwhile: nothing the window reads changes before the answer, and the window
    // is shown (and its account's data loaded) only when no update is taken. A start that must
    // fetch a side file, and the hand-off, keep the steps one after the other.
    std::future<TVersionAnswer> asked;
    std::unique_ptr<TfrmKovamind> window;
    QElapsedTimer windowClock;
    auto buildWindow = [&arguments, &window, &windowClock, &times] {
        windowClock.start();
        LoadStartValues(arguments);
        // The shared data module first: its creation opens the local database.
        KMCommonSkinMaterialDataModule();
        window = std::make_unique<TfrmKovamind>(nullptr, TfrmKovamind::TStartLoad::WhenAsked);
        times.windowMs = windowClock.elapsed();
    };
    if (!updateMarker && MissingSideFiles().isEmpty()) {
        decision.Give(true);
        asked = std::move(question);
        buildWindow();
    }
    // Any other start asks, if at all, after its side files: the worker only loads the library.
    decision.Give(false);
    QString administratorHint;
    qint64 askMs = 0;
    TUpdateGateSteps gate;
    gate.checkDownloadFile = [] { CheckDownloadFile(); };
    gate.runUpdateCheck = [&arguments, &administratorHint, &asked, &askMs] {
        return RunUpdateCheck(arguments, &administratorHint, asked, &askMs);
    };
    gate.selfUpdate = [] { SelfUpdate(SystemSelfUpdateHooks(&ShowUpdateMessage)); };
    gate.startRegular = [&arguments] { CallKovamind(0, arguments); };
    {
        // The gate runs before any window is shown, the one place that waits for a service here.
        TUIThreadCallsAllowed allowed;
        QElapsedTimer gateClock;
        gateClock.start();
        const bool ended = RunUpdateGate(updateMarker, handOffFile, gate);
        // The service calls' own time, which the window's building overlaps when asked on a worker.
        times.gateMs = window ? askMs : gateClock.elapsed();
        if (ended)
            return 0;
    }
    // A version answer asked on the worker but never taken (a step raised) is waited for here.
    if (asked.valid())
        asked.wait();

    // 6. Normal start.
    if (!window)
        buildWindow();
    ReportReadyAndQuit(*window, times);
    QObject::connect(&guard, &TSingleInstanceGuard::activationRequested, window.get(), [w = window.get()] {
        w->showNormal();
        w->raise();
        w->activateWindow();
    });
    window->StartLoading();
    windowClock.start();
    window->show();
    times.windowMs += windowClock.elapsed();
    if (!administratorHint.isEmpty())
        ShowHintOnParent(window.get(), administratorHint);
    ReportStartAndQuit(arguments, administratorHint);
    // Closing ends the process at once: calls still in flight on the worker are aborted, not
    // waited for.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { AbortHttpCalls(); });
    return app.exec();
}

} // namespace

int RunKovamind(int argc, char *argv[])
{
    TStartTimes times;
    times.enteredUs = EpochMicroseconds();
    QApplication app(argc, argv);
    // Pictures drawn ahead on a worker paint with the application object: they are waited for
    // before it goes.
    const struct TPicturesAhead {
        ~TPicturesAhead() { WaitForSkinPicturesAhead(); }
    } picturesAhead;
    QApplication::setApplicationName(QStringLiteral("Kovamind"));
    // The desktop entry's name: desktops match the window to its menu entry and icon by it (the
    // X11 window class is the application name, "Kovamind", the entry's StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("kovamind"));
    UseSkinFontForApplication();
    UseEnterOnFocusedButtons();
    UseTraditionalChineseQtTexts();
    try {
        return RunSequence(app, times);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Kovamind"), QStringLiteral("程式啟動失敗：") + QString::fromUtf8(e.what()),
                 QStringLiteral("D"));
        return 1;
    }
}

} // namespace kovamind
