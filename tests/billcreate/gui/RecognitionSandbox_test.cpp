// Recognition through the sandbox's four engines, read by Tesseract from rendered documents, and
// the bill that results in the sandbox ERP.
#include "billcreate/Recognition.h"
#include "billcreate/Submission.h"
#include "sandbox/PurchaseDocuments.h"
#include "sandbox/RecognitionEngines.h"

#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;
using servicetest::U;

namespace {

const char *kPrompt = "幫我把內容擷取出來，以Json格式做為回覆資料，主要資料Tag名稱為master，明細資料Tag名稱為"
                      "detail，主要資料擷取的欄位為"
                      "客戶名稱、採購單號、單據日期、交易幣別、課稅別、運輸方式，明細資料擷取的欄位為品號、採"
                      "購數量、採購單價、採購金額、預交日，"
                      "回覆內容只要Json資料即可";

} // namespace

TEST(SandboxRecognition, FourEngineKindsReadTheDocumentAndTheBillIsCreated)
{
    auto &box = servicetest::SharedSandbox::Get();
    TProcessValues values = box.Apply();
    QTemporaryDir dir;
    QList<sandbox::TPurchaseDocument> documents = sandbox::PurchaseDocuments(1);
    const sandbox::TPurchaseDocument &doc = documents[0];
    const QString path = dir.filePath(doc.fileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sandbox::RenderPurchaseDocument(doc));
    }
    const TFiloraService filora = TFiloraService::FromDefaults();
    QString lastAnswer;
    for (const char *kind : {"OPENAI", "GEMINI", "KOVAMIND", "FILORA"}) {
        const sandbox::TSandboxEngine e = sandbox::SandboxEngine(box.Ctx(), U(kind));
        values.EngineAppKey = e.appKey;
        const TEngineTemplate engine{e.name, e.url, e.header, e.body, U(kPrompt)};
        const TRecognitionResult r = RecognizeFile(path, engine, values, filora);
        ASSERT_TRUE(r.success) << kind << ": " << r.message.toStdString();
        TBillGrids grids;
        QString error;
        ASSERT_TRUE(TBillGrids::FromJson(r.answer, grids, error)) << kind << ": " << r.answer.toStdString();
        EXPECT_EQ(grids.master.value(0), std::pair(U("客戶名稱"), doc.customer)) << kind;
        EXPECT_EQ(grids.master.value(1), std::pair(U("採購單號"), doc.orderNo)) << kind;
        EXPECT_EQ(grids.detailColumns,
                  (QStringList{U("品號"), U("採購數量"), U("採購單價"), U("採購金額"), U("預交日")}));
        ASSERT_EQ(grids.detailRows.size(), doc.lines.size()) << kind;
        EXPECT_EQ(grids.detailRows[0].value(0), doc.lines[0].itemNo) << kind;
        lastAnswer = r.answer;

        // A wrong key is the service's refusal, with its message, and the key appears nowhere.
        if (!e.appKey.isEmpty()) {
            values.EngineAppKey = U("wrong-key");
            const TRecognitionResult refused = RecognizeFile(path, engine, values, filora);
            EXPECT_FALSE(refused.success) << kind;
            EXPECT_TRUE(refused.message.startsWith(U("服務呼叫有問題："))) << refused.message.toStdString();
            EXPECT_GT(refused.message.size(), 8) << kind;
            EXPECT_FALSE(refused.message.contains(U("wrong-key")));
        }
    }

    // The recognised document becomes a bill in the ERP.
    TProductTemplate product;
    product.ProductServiceName = U("kovamind.cop.order.create");
    product.ProductURL = box.Ctx().clientDefaults.value(U("OAPServiceURL"));
    product.ProductHeader = U("Content-Type=application/json\ntav-service={\"name\":\"%%ServiceName%%\"}\n"
                              "tav-appkey=kova-oap-sandbox-key\ntav-datakey={\"CompanyId\":\"KOVA01\"}\ntav-"
                              "host={\"acct\":\"DS\"}");
    product.ProductBody =
        U("{\"std_data\":{\"parameter\":{\"master\":{\r\n%%BodyMaster%%},\"detail\":[%%BodyDetail%%]}}}");
    product.ProductMaster =
        U("\"TC003\":\"%%單據日期%%\",\n\"TC004\":\"%%客戶名稱%%\",\n\"TC012\":\"%%採購單號%%\"");
    product.ProductDetail =
        U("{\"TD004\":\"%%品號%%\",\n\"TD008\":\"%%採購數量%%\",\n\"TD011\":\"%%採購單價%%\",\n"
          "\"TD013\":\"%%預交日%%\"\n}");
    TBillGrids grids;
    QString error;
    ASSERT_TRUE(TBillGrids::FromJson(lastAnswer, grids, error));
    const TSubmitResult bill = SubmitBill(grids, product, values);
    ASSERT_TRUE(bill.success) << bill.message.toStdString();
    const ojson bills = box.View(U("/sandbox/erp/bills"));
    EXPECT_EQ(U("220-") + JsonValueText(bills.back()["TC002"]), bill.reference);
    EXPECT_EQ(bills.back()["TC012"], doc.orderNo.toStdString());
    EXPECT_EQ(bills.back()["detail"].size(), size_t(doc.lines.size()));
}
