// Opening the one-click bill window on a long list: how long until the first picture is on screen,
// and what the window holds in memory. Run by hand (see bench/README.md); nothing here asserts.
//
// A fresh copy of the seeded database gets `--cache` recognition-cache rows (one for each picked
// file, so every entry starts with its answer, the rest for other files) and `--corrections`
// learned corrections, written with bound inserts in one transaction. The picked files are
// `--files` pictures, either small (distinct 400 x 300 PNG files) or large (one 4032 x 3024 JPEG
// hard-linked under every name: the window stats and names each file as it would a distinct one).
//
// Each round builds a new window on the same open connection, as the main window does: construct,
// Init with the paths, show, and wait for the picture's first paint. Memory is read in the first
// round before the window, once its first picture is painted, after showing `--step` further
// entries one by one, and after the window is gone; the last round repeats it warm.
#include "billcreate/BillImageView.h"
#include "billcreate/CorrectionLearning.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/LocalStatements.h"
#include "core/ProcessValues.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace kovamind;

namespace {

// Command-line settings with their defaults; ParseOptions overwrites them.
struct TOptions final {
    bool large = false;
    int files = 500;
    int cache = 10000;
    int corrections = 10000;
    // Round one is the cold opening with memory printed. When there are at least two rounds, the
    // last is the warm one with memory printed, and the rounds between only add timings.
    int rounds = 7;
    // How many further entries the first and last openings show one by one before memory is read
    // again.
    int step = 50;
};

struct TMemory final {
    double rssMiB = 0;
    double peakRssMiB = 0;
    // uordblks + hblkhd from mallinfo2, in MiB.
    double heapMiB = 0; // malloc'd bytes in use, mmapped blocks included
};

// Returns the first number after "key:" in /proc/self/status, in KiB. For example, "VmRSS:
// 123456 kB" gives 123456. Returns 0 when the file cannot be opened or the key is absent.
long StatusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

TMemory Memory()
{
    // malloc_trim first returns freed heap to the system, so RSS shows what is still held.
    // mallinfo2 then gives the bytes in use in the arenas (uordblks) and in mmapped blocks
    // (hblkhd).
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    TMemory m;
    m.rssMiB = StatusKiB("VmRSS") / 1024.0;
    m.peakRssMiB = StatusKiB("VmHWM") / 1024.0;
    m.heapMiB = static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    return m;
}

void PrintMemory(const char *when, const TMemory &m, const TMemory &base)
{
    // RSS and heap are printed with their change from the base. Peak RSS is printed alone because
    // it is a process-wide high-water mark.
    std::printf("  %-34s RSS %7.1f MiB (%+7.1f)  heap %7.1f MiB (%+7.1f)  peak RSS %7.1f MiB\n", when,
                m.rssMiB, m.rssMiB - base.rssMiB, m.heapMiB, m.heapMiB - base.heapMiB, m.peakRssMiB);
}

double Ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// CPU time of the calling thread: on a loaded machine it shows the work apart from the waiting.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds become milliseconds: 2 s plus 500,000,000 ns gives 2500 ms.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct TSummary final {
    double median = 0, low = 0, high = 0, q1 = 0, q3 = 0;
};

// Sorts a copy and interpolates linearly between neighbouring ranks; empty input gives all zeros.
TSummary Summarise(std::vector<double> values)
{
    TSummary s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // With 7 values, q = 0.25 gives pos 1.5, halfway between the second and third smallest; q
        // = 0.5 gives pos 3, exactly the fourth.
        const double pos = q * static_cast<double>(values.size() - 1);
        const auto lo = static_cast<size_t>(pos);
        // hi is clamped so that q = 1, or a single value, never reads past the end.
        const size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (values[hi] - values[lo]) * (pos - static_cast<double>(lo));
    };
    s.median = at(0.5);
    s.q1 = at(0.25);
    s.q3 = at(0.75);
    s.low = values.front();
    s.high = values.back();
    return s;
}

void PrintSummary(const char *what, const std::vector<double> &values)
{
    const TSummary s = Summarise(values);
    std::printf("  %-34s median %8.1f ms   quartiles %8.1f – %8.1f   range %8.1f – %8.1f\n", what, s.median,
                s.q1, s.q3, s.low, s.high);
}

// A document-like picture: a white page with a title bar, ruled lines and a table.
QImage DocumentPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // All sizes scale with the width: 400 gives 10 px, 4032 gives 100 px, and the unit is at least
    // 1 for tiny widths.
    const int unit = std::max(1, width / 40);
    painter.fillRect(QRect(unit, unit, width - 2 * unit, 2 * unit), QColor(0x1F, 0x4E, 0x79));
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), std::max(1, unit / 10)));
    // Ruled lines in the top third end at right margins of 2 to 8 units, taken from y % 7.
    for (int y = 4 * unit; y < height / 3; y += unit)
        painter.drawLine(unit, y, width - (y % 7 + 2) * unit, y);
    // Thirteen horizontal and six vertical lines make a 12-row, 5-column table, 24 units high,
    // starting a third of the way down.
    for (int row = 0; row <= 12; ++row)
        painter.drawLine(unit, height / 3 + row * 2 * unit, width - unit, height / 3 + row * 2 * unit);
    for (int column = 0; column <= 5; ++column)
        painter.drawLine(unit + column * (width - 2 * unit) / 5, height / 3,
                         unit + column * (width - 2 * unit) / 5, height / 3 + 24 * unit);
    return image;
}

QStringList MakePictures(const QString &folder, const TOptions &options)
{
    QStringList paths;
    // Large mode saves one JPEG and hard-links it under every further name, so the disk holds a
    // single copy. Any save or link failure returns an empty list, which main detects by the
    // count.
    if (options.large) {
        const QString first = folder + QStringLiteral("/採購單-00000.jpg");
        if (!DocumentPicture(4032, 3024).save(first, "JPEG", 90))
            return {};
        paths << first;
        for (int i = 1; i < options.files; ++i) {
            // Names are zero-padded to five digits: i = 42 gives 採購單-00042.jpg.
            const QString path = folder + QStringLiteral("/採購單-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0)
                return {};
            paths << path;
        }
        return paths;
    }
    const QImage small = DocumentPicture(400, 300);
    for (int i = 0; i < options.files; ++i) {
        QImage picture = small;
        // Column i % 400 and red i % 256 make each file's content differ: i = 401 sets pixel (1,
        // 299) to red 145.
        picture.setPixel(i % 400, 299, qRgb(i % 256, 0, 0)); // distinct files, as scanned pages are
        const QString path = folder + QStringLiteral("/採購單-%1.png").arg(i, 5, 10, QLatin1Char('0'));
        if (!picture.save(path, "PNG"))
            return {};
        paths << path;
    }
    return paths;
}

// Builds a recognition answer in JSON with a master and five detail lines. The bill number and the
// day of the month come from `number`. For example, number 30 gives bill PO-202400030 and day 03,
// from 30 % 28 + 1.
QString Answer(int number)
{
    const QString bill = QStringLiteral("PO-2024%1").arg(number, 5, 10, QLatin1Char('0'));
    QString details;
    for (int line = 1; line <= 5; ++line) {
        if (!details.isEmpty())
            details += QLatin1Char(',');
        details +=
            QStringLiteral(
                R"({"品號":"A-%1","品名":"不鏽鋼螺絲 M%2","採購數量":"%3","單價":"%4.50","金額":"%5"})")
                .arg(100 + line)
                .arg(line * 2)
                .arg(line * 10)
                .arg(line * 3)
                .arg(line * 10 * line * 3);
    }
    return QStringLiteral(R"({"master":{"供應商":"大向電機股份有限公司","單號":"%1","單據日期":"2024/05/%2",)"
                          R"("幣別":"新台幣","付款條件":"月結30天","備註":"請於月底前交貨"},"detail":[%3]})")
        .arg(bill)
        .arg(number % 28 + 1, 2, 10, QLatin1Char('0'))
        .arg(details);
}

bool FillDatabase(TLocalDatabase &db, const QStringList &paths, const TOptions &options, QString &error)
{
    // The first bill type of the seeded database is used for every learned correction. A database
    // without any bill type fails before anything is written.
    const QList<TBillDataRow> types = SelectBillData(db);
    if (types.isEmpty()) {
        error = QStringLiteral("the seeded database has no bill type");
        return false;
    }
    const QString billType = types.first().BillName;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        // All inserts run in one transaction. If any insert throws, the transaction is rolled back
        // and the first error is returned in error.
        db.Begin();
        for (int i = 0; i < options.cache; ++i) {
            TRecognitionDataRow row;
            // The first rows, up to the picked-file count, copy each picked file's name, time and
            // path, so those entries open with an answer. The rest are invented files, one second
            // apart, going back from now.
            if (i < paths.size()) {
                const QFileInfo file(paths.at(i));
                row.FileName = file.fileName();
                row.FileTime = FileTimeText(file.lastModified());
                row.FilePath = file.filePath();
            } else {
                row.FileName = QStringLiteral("歷史單據-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
                row.FileTime = FileTimeText(now.addSecs(-i));
                row.FilePath = QStringLiteral("/home/user/掃描/") + row.FileName;
            }
            row.RecognitionDate = now.toString(QStringLiteral("yyyyMMdd"));
            row.RecognitionTime = now;
            row.JsonData = Answer(i);
            InsertRecognitionData(db, row);
        }
        for (int i = 0; i < options.corrections; ++i) {
            // Corrections alternate between header kind (even i) and detail kind (odd i).
            const bool header = i % 2 == 0;
            // Row 0's source is the same text as the supplier in every Answer.
            const QString source = i == 0 ? QStringLiteral("大向電機股份有限公司")
                                          : QStringLiteral("辨識字詞%1").arg(i, 5, 10, QLatin1Char('0'));
            InsertLearnData(db, billType,
                            header ? TCorrectionLearning::HeaderKind() : TCorrectionLearning::DetailKind(),
                            source, QStringLiteral("校正字詞%1").arg(i, 5, 10, QLatin1Char('0')));
        }
        db.Commit();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        try {
            db.Rollback();
        } catch (const std::exception &) {
            // The first failure is the one to report.
        }
        return false;
    }
    return true;
}

// Notes the first paint of one widget.
class TPaintWatch final : public QObject {
public:
    // Set by any paint event of the watched widget and never reset, so it marks the first paint.
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // The event is passed on, never filtered out, so the widget still paints.
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until the flag turns true or 30 seconds pass, and returns the flag. The 20
// ms timer keeps WaitForMoreEvents from blocking with nothing posted, so the time limit is
// checked.
bool WaitUntil(const bool &flag)
{
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.start(20);
    while (!flag && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return flag;
}

struct TRound final {
    // Cumulative milliseconds from the start of construction: init includes construct and show
    // includes init, so main reports differences.
    double construct = 0, init = 0, show = 0, painted = 0;
    double cpuInit = 0, cpuPainted = 0; // UI-thread CPU time
    bool pictureShown = false;
    int entries = 0;
    int cacheHits = 0;
    QSize viewer, picture;
};

// One opening of the window. With `memoryBase` set, memory is printed along the way.
TRound OpenOnce(TLocalDatabase &db, const QStringList &paths, const TOptions &options,
                const TMemory *memoryBase)
{
    TRound round;
    QElapsedTimer clock;
    clock.start();
    // cpuPainted runs from before construction to the first paint; cpuInit measures Init alone.
    const double cpuStart = ThreadCpuMs();
    auto *window = new TfrmBillCreate(db);
    round.construct = Ms(clock.nsecsElapsed());
    const double cpuInit = ThreadCpuMs();
    window->Init(paths);
    round.init = Ms(clock.nsecsElapsed());
    round.cpuInit = ThreadCpuMs() - cpuInit;
    TPaintWatch watch;
    // The filter sits on the image view's inner widget, so only the picture's own paint ends the
    // wait.
    window->ivImageView->widget()->installEventFilter(&watch);
    window->show();
    round.show = Ms(clock.nsecsElapsed());
    WaitUntil(watch.painted);
    round.painted = Ms(clock.nsecsElapsed());
    round.cpuPainted = ThreadCpuMs() - cpuStart;
    window->ivImageView->widget()->removeEventFilter(&watch);

    round.pictureShown = !window->ivImageView->ShownPicture().isNull();
    round.picture = window->ivImageView->ShownPicture().size();
    round.viewer = window->ivImageView->viewport()->size();
    round.entries = window->FileList()->Count();
    // Entries in PendingVerification are counted as cache hits, printed as entries with a cached
    // answer.
    for (int row = 0; row < round.entries; ++row)
        if (window->FileList()->Entry(row).Status == TEntryStatus::PendingVerification)
            ++round.cacheHits;

    if (memoryBase) {
        PrintMemory("first picture painted", Memory(), *memoryBase);
        // Rows 1 to step, capped by the entry count, are shown one at a time, with events
        // processed after each.
        for (int row = 1; row <= options.step && row < round.entries; ++row) {
            window->ShowEntry(row);
            QCoreApplication::processEvents();
        }
        PrintMemory(qPrintable(QStringLiteral("after showing %1 more entries").arg(options.step)), Memory(),
                    *memoryBase);
    }
    delete window;
    // Objects queued with deleteLater are destroyed here, so the "window closed" reading includes
    // their release.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (memoryBase)
        PrintMemory("window closed", Memory(), *memoryBase);
    return round;
}

// Each number must follow its option and not be negative; --rounds must also be positive. Text
// that is not a number reads as 0 through atoi.
bool ParseOptions(int argc, char **argv, TOptions &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = [&](int &value) {
            if (i + 1 >= argc)
                return false;
            value = std::atoi(argv[++i]);
            return value >= 0;
        };
        bool ok = true;
        if (arg == "--large")
            options.large = true;
        else if (arg == "--small")
            options.large = false;
        else if (arg == "--files")
            ok = number(options.files);
        else if (arg == "--cache")
            ok = number(options.cache);
        else if (arg == "--corrections")
            ok = number(options.corrections);
        else if (arg == "--rounds")
            ok = number(options.rounds) && options.rounds > 0;
        else if (arg == "--step")
            ok = number(options.step);
        else
            ok = false;
        // An unknown argument or a bad number prints the usage, and main returns 2.
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--small|--large] [--files N] [--cache N] [--corrections N] "
                         "[--rounds N] [--step N]\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when no platform is chosen and no X display is set, so a
    // run with a display shows real windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TOptions options;
    // Options are checked before QApplication is made, so a usage error needs no display.
    if (!ParseOptions(argc, argv, options))
        return 2;
    QApplication app(argc, argv);

    // Settings and the database live in a program folder of their own.
    QTemporaryDir program;
    QTemporaryDir pictures;
    if (!program.isValid() || !pictures.isValid()) {
        std::fprintf(stderr, "cannot make the temporary folders\n");
        return 1;
    }
    // The program folder is switched to the temporary one before any setting is written or any
    // database is made.
    SetProgramFolder(program.path());
    WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
    ProcessValues().EnableRecognition = QStringLiteral("1");

    QString error;
    const QString path = testsupport::MakeSeededDatabase(program.path(), &error);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList paths = MakePictures(pictures.path(), options);
    // A short list means a picture could not be saved or linked.
    if (paths.size() != options.files) {
        std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(pictures.path()));
        return 1;
    }
    TLocalDatabase db(path);
    if (!FillDatabase(db, paths, options, error)) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(error));
        return 1;
    }

    std::printf("bill window: %d %s pictures (%s), %d cache rows, %d corrections, platform %s\n",
                options.files, options.large ? "large" : "small",
                options.large ? "4032x3024 JPEG" : "400x300 PNG", options.cache, options.corrections,
                qPrintable(QApplication::platformName()));
    // Four bytes per pixel: 4032 × 3024 × 4 ≈ 46.5 MiB and 400 × 300 × 4 ≈ 0.5 MiB.
    std::printf("one decoded picture: %.1f MiB\n",
                (options.large ? 4032.0 * 3024.0 : 400.0 * 300.0) * 4.0 / (1024.0 * 1024.0));

    // The two tables the window loads, on their own (the rest of Init is the list and bill types).
    std::vector<double> cacheLoad, learnLoad, cacheCpu, learnCpu;
    // The two tables are each loaded `rounds` times into fresh objects, with wall time and
    // UI-thread CPU time kept for each load.
    for (int i = 0; i < options.rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        double cpu = ThreadCpuMs();
        TRecognitionCache cache(db);
        cache.LoadRecognitionCache();
        cacheLoad.push_back(Ms(clock.nsecsElapsed()));
        cacheCpu.push_back(ThreadCpuMs() - cpu);
        clock.restart();
        cpu = ThreadCpuMs();
        TCorrectionLearning learning(db);
        learning.LoadLearnData();
        learnLoad.push_back(Ms(clock.nsecsElapsed()));
        learnCpu.push_back(ThreadCpuMs() - cpu);
    }

    std::printf("memory, first (cold) opening:\n");
    const TMemory coldBase = Memory();
    PrintMemory("before the window", coldBase, coldBase);
    std::vector<TRound> rounds;
    rounds.push_back(OpenOnce(db, paths, options, &coldBase));
    // With the default 7 rounds this runs rounds 2 to 6, five rounds with timings only; the warm
    // round with memory follows.
    for (int i = 1; i + 1 < options.rounds; ++i)
        rounds.push_back(OpenOnce(db, paths, options, nullptr));
    // With a single round there is no warm opening, only the cold one.
    if (options.rounds > 1) {
        std::printf("memory, last (warm) opening:\n");
        const TMemory warmBase = Memory();
        PrintMemory("before the window", warmBase, warmBase);
        rounds.push_back(OpenOnce(db, paths, options, &warmBase));
    }

    const TRound &first = rounds.front();
    std::printf("window: %d entries, %d with a cached answer, viewer %dx%d, shown picture %dx%d (%s)\n",
                first.entries, first.cacheHits, first.viewer.width(), first.viewer.height(),
                first.picture.width(), first.picture.height(), first.pictureShown ? "shown" : "NOT SHOWN");
    std::printf(
        "first opening: construct %.1f ms, +Init %.1f ms, +show %.1f ms, first picture painted at %.1f ms"
        " (UI-thread CPU %.1f ms, of it Init %.1f ms)\n",
        first.construct, first.init - first.construct, first.show - first.init, first.painted,
        first.cpuPainted, first.cpuInit);
    std::vector<double> construct, init, show, painted, cpuInit, cpuPainted;
    // The cold round is reported alone, so the summaries start at index 1. With one round they
    // stay empty and are not printed.
    for (size_t i = 1; i < rounds.size(); ++i) {
        construct.push_back(rounds[i].construct);
        init.push_back(rounds[i].init - rounds[i].construct);
        show.push_back(rounds[i].show - rounds[i].init);
        painted.push_back(rounds[i].painted);
        cpuInit.push_back(rounds[i].cpuInit);
        cpuPainted.push_back(rounds[i].cpuPainted);
    }
    if (!painted.empty()) {
        std::printf("later openings (%zu):\n", painted.size());
        PrintSummary("construct", construct);
        PrintSummary("Init (cache, list, types, learn)", init);
        PrintSummary("show (first entry, picture)", show);
        PrintSummary("until first picture painted", painted);
        PrintSummary("  UI-thread CPU of Init", cpuInit);
        PrintSummary("  UI-thread CPU until painted", cpuPainted);
    }
    std::printf("tables on their own (%d loads):\n", options.rounds);
    PrintSummary("recognition cache (purge + read)", cacheLoad);
    PrintSummary("learned corrections", learnLoad);
    PrintSummary("  UI-thread CPU, cache", cacheCpu);
    PrintSummary("  UI-thread CPU, corrections", learnCpu);
    // The exit code reflects only whether the first opening showed a picture.
    return first.pictureShown ? 0 : 1;
}
