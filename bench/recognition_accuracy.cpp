// How many values the sandbox's engines read right from the seeded purchase documents: a first
// batch as recognised, then a second batch from the same customers after each distinct misread of
// the first batch was corrected once in the grid (and learned). Documents of several pages (a PDF)
// are read page by page and merged. Prints the shares; asserts nothing.
//
//   build/bench/kovamind-recognition-accuracy [bill type name, default 訂單]
#include "billcreate/BillTypeTemplates.h"
#include "billcreate/CellEditState.h"
#include "billcreate/CorrectionLearning.h"
#include "billcreate/DocumentPages.h"
#include "billcreate/Submission.h"
#include "core/Defaults.h"
#include "core/LocalStatements.h"
#include "sandbox/ClientDatabase.h"
#include "sandbox/PurchaseDocuments.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"

#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

using namespace kovamind;

namespace {

// Counts header (master) and detail values separately, right against all, so that a batch's header
// and detail accuracy can be printed apart and then combined by Share.
struct TTally final {
    int masterRight = 0;
    int masterAll = 0;
    int detailRight = 0;
    int detailAll = 0;
    double Share() const
    {
        const int all = masterAll + detailAll;
        // Percentage of all values read right. For example, 8 of 10 header values and 30 of 40
        // detail values give 38/50, which is 76.0. With no values at all it returns 0.0 instead of
        // dividing by zero.
        return all ? 100.0 * (masterRight + detailRight) / all : 0.0;
    }
};

// One value that differed from the truth. Kind is HeaderKind or DetailKind, read is the value as
// the grid would show it, and truth is the expected text.
struct TMisread final {
    QString kind;
    QString read;
    QString truth;
};

QString Text(const nlohmann::ordered_json &value)
{
    // A JSON value that is not a string, such as a number or null, becomes an empty QString, so it
    // counts as right only when the read is empty too.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Counts the values of one answer against the document's truth; every value shown as the grid
// shows it (learned corrections applied when `learning` is given). Misreads are appended.
void Count(const sandbox::TPurchaseDocument &doc, const TBillGrids &grids, const QString &billType,
           const TCorrectionLearning *learning, TTally &tally, QList<TMisread> &misreads)
{
    const auto shown = [&](const QString &kind, const QString &value) {
        // Without learning, the value is shown as read. The first argument is passed to
        // CorrectedValue as it stands.
        return learning ? learning->CorrectedValue(true, billType, kind, value) : value;
    };
    const nlohmann::ordered_json truth = doc.Truth();
    // Each header field of the truth is looked up by name in grids.master. If the name appears
    // more than once, the last pair wins. A name the grid lacks reads as empty.
    for (auto it = truth["master"].begin(); it != truth["master"].end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        QString read;
        for (const auto &[n, v] : grids.master)
            if (n == name)
                read = v;
        read = shown(TCorrectionLearning::HeaderKind(), read);
        ++tally.masterAll;
        if (read == Text(it.value()))
            ++tally.masterRight;
        else
            misreads.append({TCorrectionLearning::HeaderKind(), read, Text(it.value())});
    }
    // Truth rows and grid rows are matched by position, so r is the index into grids.detailRows.
    // Grid rows beyond the truth's rows are never counted.
    int r = 0;
    for (const auto &row : truth["detail"]) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            const qsizetype column = grids.detailColumns.indexOf(QString::fromStdString(it.key()));
            // A column the grid lacks, or a truth row past the grid's last row, reads as empty and
            // so is a misread unless the truth is empty too.
            QString read =
                column >= 0 && r < grids.detailRows.size() ? grids.detailRows[r].value(column) : QString();
            read = shown(TCorrectionLearning::DetailKind(), read);
            ++tally.detailAll;
            if (read == Text(it.value()))
                ++tally.detailRight;
            else
                misreads.append({TCorrectionLearning::DetailKind(), read, Text(it.value())});
        }
        ++r;
    }
}

// Recognises every page of the document (a picture is one page) and merges the pages' answers as
// "合併生單" merges entries: the first page's master, the rows of all pages.
bool Recognise(const QString &folder, const sandbox::TPurchaseDocument &doc, const TBillTypeJoinRow &row,
               const TProcessValues &values, TBillGrids &grids)
{
    const TSourcePages pages = ReadSourcePages(folder + QLatin1Char('/') + doc.fileName);
    QString merged, error;
    // Each page is recognised on its own with the bill type's engine template, and its answer is
    // folded into merged in page order, starting from an empty merged.
    for (const TSourcePage &page : pages.Pages) {
        const TRecognitionResult r =
            RecognizeFile(TRecognitionInput{page.FullPath, page.Page}, EngineTemplateOf(row), values,
                          TFiloraService::FromDefaults());
        QString next;
        // A failure on any page clears grids and stops. The document is then still counted, with
        // every value read as empty.
        if (!r.success || !MergeEntryJson(merged, r.answer, next, error)) {
            std::printf("  %s: not recognised: %s%s\n", qPrintable(page.Title), qPrintable(r.message),
                        qPrintable(error));
            grids = TBillGrids();
            return false;
        }
        merged = next;
    }
    // pages.Success is only checked after the loop, so a read that yielded no pages lands here
    // with merged still empty.
    if (!pages.Success || !TBillGrids::FromJson(merged, grids, error)) {
        std::printf("  %s: not recognised: %s%s\n", qPrintable(doc.fileName), qPrintable(pages.Message),
                    qPrintable(error));
        grids = TBillGrids();
        return false;
    }
    return true;
}

void Print(const char *what, const TTally &t)
{
    std::printf("%-44s master %3d/%3d  detail %3d/%3d  all %.1f%%\n", what, t.masterRight, t.masterAll,
                t.detailRight, t.detailAll, t.Share());
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString billType = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("訂單");

    QTemporaryDir dir;
    sandbox::TSandbox box;
    QString error;
    if (!box.Start({dir.filePath(QStringLiteral("sandbox")), 0, 0}, &error)) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }
    // The defaults, the CA file and the client database must all point at this sandbox before any
    // recognition request is made.
    SetDefaultsForTests(box.Context().clientDefaults);
    SetHttpCAFile(box.CaFile());
    const QString dbPath = dir.filePath(QStringLiteral("Kovamind.db"));
    if (!sandbox::MakeClientDatabase(dbPath, box.Context().HttpsUrl(), sandbox::SandboxScramblerKeyWord(),
                                     &error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    TLocalDatabase db(dbPath);
    const auto row = SelectBillTypeJoin(db, billType);
    if (!row) {
        std::fprintf(stderr, "no bill type %s\n", qPrintable(billType));
        return 1;
    }
    TProcessValues values;
    ApplyBillTypeKeys(*row, values);
    TCorrectionLearning learning(db);
    // Learn data already stored in the database is loaded before batch 1, so the learned tally
    // reflects it as well as the corrections made below.
    learning.LoadLearnData();
    std::printf("bill type %s, engine %s\n", qPrintable(billType), qPrintable(row->EngineName));

    TTally first, secondRaw, secondLearned;
    QList<TMisread> misreads;
    // Batch 1 must run first: its misreads are corrected and learned before batch 2 is read.
    for (int batch : {1, 2}) {
        const QString folder = dir.filePath(QStringLiteral("batch%1").arg(batch));
        QDir().mkpath(folder);
        if (!sandbox::RenderPurchaseDocuments(folder, batch, &error)) {
            std::fprintf(stderr, "render: %s\n", qPrintable(error));
            return 1;
        }
        for (const sandbox::TPurchaseDocument &doc : sandbox::PurchaseDocuments(batch)) {
            TBillGrids grids;
            // The return value is ignored. An unrecognised document leaves empty grids and counts
            // as misreads.
            Recognise(folder, doc, *row, values, grids);
            if (batch == 1) {
                Count(doc, grids, billType, nullptr, first, misreads);
            } else {
                QList<TMisread> raw, learned;
                // The same grids are counted twice, once as read and once with learned
                // corrections. Only the misreads left after learning are printed; the raw ones are
                // discarded.
                Count(doc, grids, billType, nullptr, secondRaw, raw);
                Count(doc, grids, billType, &learning, secondLearned, learned);
                for (const TMisread &m : learned)
                    std::printf("  batch 2 still wrong (%s): \"%s\" should be \"%s\"\n", qPrintable(m.kind),
                                qPrintable(m.read), qPrintable(m.truth));
            }
        }
        if (batch == 1) {
            // The user corrects each distinct misread once; the grid learns what it would learn.
            QSet<QString> seen;
            int learnedCount = 0;
            for (const TMisread &m : misreads) {
                // Kind, read and truth are joined with QChar(1), so the same misread with a
                // different truth is a separate correction. A header "4" meant as "A" that occurs
                // three times is corrected once.
                const QString key = m.kind + QChar(1) + m.read + QChar(1) + m.truth;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                TCellEditState edit;
                // Stands in for a user typing the truth over the misread cell. The outcome tells
                // whether the grid would learn from this edit.
                edit.StartEditing(m.kind, m.read);
                const TEditOutcome outcome = edit.StopEditing(m.truth);
                QString message;
                // LearnCorrection is called only when the edit says to learn. It takes the
                // after-edit value before the before-edit value, as the grid passes them.
                const bool learned = outcome.Learn && learning.LearnCorrection(
                                                          billType, edit.FieldName(), edit.AfterEditData(),
                                                          edit.BeforeEditData(), message);
                learnedCount += learned ? 1 : 0;
                std::printf("  batch 1 misread (%s): \"%s\" should be \"%s\"%s\n", qPrintable(m.kind),
                            qPrintable(m.read), qPrintable(m.truth), learned ? " - learned" : "");
            }
            // seen.size() is a qsizetype, so it is cast to match %lld.
            std::printf("  %lld distinct misreads corrected, %d learned\n",
                        static_cast<long long>(seen.size()), learnedCount);
        }
    }
    Print("batch 1, first recognition:", first);
    Print("batch 2, as recognised:", secondRaw);
    Print("batch 2, learned corrections applied:", secondLearned);
    box.Stop();
    return 0;
}
