// The bill-creation readers: the four engine answer forms, the grid check and the grids read from
// a recognition result, the merge of two entries, the master and detail texts filled with hostile
// grid values, and the product service's answer to a submission.
// Part 0: its first byte chooses the engine kind and HTTP status; part 1: the engine answer (also
// read as a recognition result); part 2: a second entry's result; part 3: the submission answer.
#include "billcreate/Recognition.h"
#include "billcreate/Submission.h"
#include "services/TextHelpers.h"
#include "tests/fuzz/FakeHttp.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kovamind;

namespace {

TProductTemplate OrderService()
{
    TProductTemplate product;
    product.ProductServiceName = QStringLiteral("kovamind.cop.order.create");
    product.ProductURL = QStringLiteral("https://oap.test/oap/api");
    product.ProductHeader = QStringLiteral("Content-Type=application/json;charset=utf-8\n"
                                           "tav-service={\"prod\":\"KOVA\",\"name\":\"%%ServiceName%%\"}\n"
                                           "tav-appkey=%%ProductAppKey%%\ntav-reqid=%%GUID%%\n");
    product.ProductBody =
        QStringLiteral("{\"std_data\":{\"parameter\":{\"master\":{\n%%BodyMaster%%},\"detail\":[\n"
                       "%%BodyDetail%%]}}}\n");
    product.ProductMaster = QStringLiteral("\"TC003\":\"%%單據日期%%\",\n\"TC004\":\"%%客戶名稱%%\",\n"
                                           "\"TC012\":\"%%採購單號%%\",\n\"TC001\":\"220\"\n");
    product.ProductDetail =
        QStringLiteral("{\n\"TD003\":\"%%SeqNo%%\",\n\"TD004\":\"%%品號%%\",\n"
                       "\"TD008\":%%採購數量%%,\n\"TD013\":\"%%預交日%%\",\n\"TD001\":\"220\"\n}\n");
    product.MasterNeedFields = QStringLiteral("TC003,TC004");
    product.DetailNeedFields = QStringLiteral("TD004\nTD008");
    return product;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    const int choice = input.Choice(0, 8);
    static const TEngineKind kKinds[] = {TEngineKind::OpenAICompatible, TEngineKind::Gemini,
                                         TEngineKind::Kovamind, TEngineKind::Filora};
    const QByteArray engineAnswer = input.Bytes(1);
    const TRecognitionResult read =
        ReadEngineAnswer(kKinds[choice % 4], choice < 4 ? 200 : 500, engineAnswer);
    CleanGeminiAnswer(QString::fromUtf8(engineAnswer));

    const QString first = read.success ? read.answer : QString::fromUtf8(engineAnswer);
    const QString second = input.Text(2);
    CheckAnswerForGrids(first);
    QString merged, error;
    MergeEntryJson(first, second, merged, error);
    MergeMasterDetailJson(first, second);

    TBillGrids grids;
    if (!TBillGrids::FromJson(first, grids, error))
        return 0;
    for (const QStringList &row : grids.detailRows)
        FUZZ_CHECK(row.size() <= grids.detailColumns.size());

    const TProductTemplate product = OrderService();
    TProcessValues values;
    values.CompanyID = QStringLiteral("KOVA01");
    values.ERPUserID = QStringLiteral("DS");
    BuildMasterText(grids, product, values);
    QString detailError;
    BuildDetailText(grids, product, values, detailError);
    FilterNeedLines(first, second);

    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(3))});
    const TSubmitResult submitted =
        SubmitBill(grids, product, values, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    if (!submitted.success)
        FUZZ_CHECK(!submitted.message.isEmpty());
    fuzz::TrimLogs();
    return 0;
}
