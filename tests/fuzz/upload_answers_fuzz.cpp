// The upload's readers of outside input: the knowledge service's answer to an upload, the ERP's
// program and attachment rows of the file picker, and the document component's check-out answers
// inside an upload run, with the names built from them.
// Part 0: its first byte chooses the HTTP status, the rest is a file name; part 1: the upload
// answer; part 2: program rows; part 3: attachment rows (rows by line, fields by tab); part 4: the
// check-out answer "code<TAB>error<TAB>copy name"; part 5: the picker's filter.
#include "services/KnowledgeService.h"
#include "tests/fuzz/FakeHttp.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "upload/AttachFileUploadRules.h"
#include "upload/FileUploadRules.h"
#include "upload/UploadRun.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

#include <nlohmann/json.hpp>

using namespace kovamind;

namespace {

QList<QStringList> Rows(const QString &text)
{
    QList<QStringList> rows;
    for (const QString &line : text.split(QLatin1Char('\n')))
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

// The text a value has after the way to the service (UTF-8, where a lone surrogate is replaced).
QString Sent(const QString &text)
{
    return QString::fromUtf8(text.toUtf8());
}

QString UploadFile()
{
    static const QString path = [] {
        const QString p = fuzz::FuzzFolder() + QStringLiteral("/upload.txt");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write("hello");
        return p;
    }();
    return path;
}

class TNullSink final : public TUploadRunSink {
public:
    void ShowFileName(const QString &) override {}
    void AddLogLine(const QString &) override {}
    void ShowResultCounts(int, int) override {}
    void Refresh(const TUploadCounts &) override {}
    void ShowFileProgress(qint64, qint64) override {}
};

// Answers every check-out with the fuzzer's code, error and copy. The copy is a file of the
// fuzz folder whatever its name says: the run removes it afterwards.
class TFuzzDocuments final : public TERPDocuments {
public:
    explicit TFuzzDocuments(const QStringList &answer) : answer_(answer) {}
    QString ClassName() const override { return QStringLiteral("DMSC.DMSClass1"); }
    int CheckOut(const QVariantList &, QVariantList &result, QString *error) override
    {
        *error = answer_.value(1);
        QString name = answer_.value(2);
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            name.clear();
        result = {fuzz::FuzzFolder() + QStringLiteral("/copies/") + name};
        return answer_.value(0).toInt();
    }

private:
    QStringList answer_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    QDir().mkpath(fuzz::FuzzFolder() + QStringLiteral("/copies"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    static const long kStatuses[] = {200, 201, 299, 300, 400, 500, 0};
    const long status = kStatuses[input.Choice(0, 7)];
    const QString fileName = input.Text(0).mid(1);

    // The description sent with a document keeps every value as it is, whatever it holds.
    TKnowledgeUploadContext context;
    context.uploadURL = QStringLiteral("https://filora.test/upload");
    context.token = QStringLiteral("token");
    context.appId = QStringLiteral("APP001");
    context.baseNo = fileName.left(8);
    context.classificationNo = QStringLiteral("CL001");
    context.classificationName = fileName.right(8);
    const QString documentId = input.Text(4).left(12);
    const QString fileNumber =
        KnowledgeFileNumber(documentId, QStringLiteral("0001"), QStringLiteral("KOVA01"), fileName,
                            QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const QString description =
        KnowledgeUploadDescription(context, fileNumber, fileName, documentId, QStringLiteral("0001"));
    const auto parsed = nlohmann::ordered_json::parse(description.toStdString(), nullptr, false);
    FUZZ_CHECK(parsed.is_object());
    FUZZ_CHECK(QString::fromStdString(parsed.at("file_name").get<std::string>()) == Sent(fileName));
    FUZZ_CHECK(QString::fromStdString(parsed.at("base_no").get<std::string>()) == Sent(context.baseNo));
    FUZZ_CHECK(QString::fromStdString(parsed.at("data_info").at("DocID").get<std::string>()) ==
               Sent(documentId));

    // The upload answer.
    QString error;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(1), status)});
    const bool uploaded =
        UploadKnowledgeFile(context, UploadFile(), QString(), error, fileName, QString(), QString());
    if (status < 200 || status >= 300)
        FUZZ_CHECK(!uploaded && !error.isEmpty());
    if (uploaded)
        FUZZ_CHECK(error.isEmpty());

    // The picker's lists from the ERP's rows.
    TERPCatalogue catalogue;
    AddProgramsAndCompanies(Rows(input.Text(2)), catalogue);
    AddAttachments(Rows(input.Text(3)), catalogue);
    QSet<std::pair<QString, QString>> programs;
    for (const TERPProgram &program : catalogue.programs) {
        FUZZ_CHECK(!program.programId.isEmpty());
        FUZZ_CHECK(!programs.contains({program.companyId, program.programId}));
        programs.insert({program.companyId, program.programId});
    }
    QSet<QString> companies;
    for (const TERPCompany &company : catalogue.companies) {
        FUZZ_CHECK(!companies.contains(company.companyId));
        companies.insert(company.companyId);
    }
    const QString filter = input.Text(5);
    QList<TERPAttachment> checked;
    for (const TERPAttachment &a : catalogue.attachments) {
        FUZZ_CHECK(!a.programId.isEmpty() && IsSupportedFileType(a.fileName));
        SourceRecordText(a.keyValues);
        if (AttachmentVisible(a, a.companyId, a.programId, filter))
            checked.append(a);
    }
    const TUploadList list = ERPUploadList(checked);
    FUZZ_CHECK(list.size() <= checked.size());

    // A run over the checked attachments with the component's answers.
    const QStringList answer = input.Text(4).split(QLatin1Char('\t'));
    TUploadJob job;
    job.list = list.mid(0, 4);
    job.list.append(TUploadEntry::Attachment(QStringLiteral("DOC1"), QStringLiteral("0001"), fileName,
                                             QStringLiteral("KOVA01")));
    job.context = context;
    job.erpUserId = QStringLiteral("DS");
    TUploadRunSteps steps;
    steps.createDocuments = [&answer](QString &) { return std::make_unique<TFuzzDocuments>(answer); };
    steps.upload = [&input, status](const TKnowledgeUploadContext &c, const QString &, const QString &docId,
                                    QString &e, const QString &name, const QString &company,
                                    const QString &rev, const std::function<void(qint64, qint64)> &progress) {
        fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(1), status)});
        return UploadKnowledgeFile(c, UploadFile(), docId, e, name, company, rev, progress);
    };
    steps.now = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
    steps.writeLog = [](const QString &, const QString &, const QString &) {};
    TNullSink sink;
    const std::atomic_bool stop{false};
    const TUploadRunResult run = RunUploadJob(job, steps, sink, stop);
    FUZZ_CHECK(run.counts.ok + run.counts.ng <= run.counts.processed);
    FUZZ_CHECK(run.counts.processed <= run.counts.total);
    FUZZ_CHECK(run.fatalMessage.isEmpty() == answer.value(1).isEmpty());
    CheckOutCodeText(answer.value(0).toInt());
    AttachmentUploadName(fileName, documentId);
    return 0;
}
