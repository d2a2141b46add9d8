// The seeded database's bill types against the sandbox: each engine reads a rendered purchase
// document with Tesseract, and the answer becomes a bill in the sandbox ERP.
#include "billcreate/BillTypeTemplates.h"
#include "billcreate/DocumentPages.h"
#include "billcreate/Recognition.h"
#include "billcreate/Submission.h"
#include "core/Crypto.h"
#include "core/LocalStatements.h"
#include "sandbox/PurchaseDocuments.h"

#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"

#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

using namespace kovamind;
using servicetest::U;

namespace {

// Service calls never run on the user-interface thread: the test makes them on a worker.
template <class F> auto OnWorker(F call)
{
    // The result type must be default-constructible, because it is built empty here and assigned
    // later on the worker thread.
    decltype(call()) out;
    // The lambda captures `out` and `call` by reference. This holds only because join() runs
    // before the function returns.
    std::thread worker([&] { out = call(); });
    worker.join();
    return out;
}

// A fresh seeded database pointing at the shared sandbox, and the documents of batch 1 on disk.
class SeededBillTypes : public ::testing::Test {
protected:
    // The sandbox's process values come first. The ERP user and company are then set over them,
    // and the posting test expects them back as CreateUser DS and CompanyID KOVA01.
    void SetUp() override
    {
        values_ = box_.Apply();
        values_.ERPUserID = U("DS");
        values_.CompanyID = U("KOVA01");
        QString error;
        // The seeded database points its services at the sandbox's HTTPS address. An empty path
        // means failure, and `error` then carries the reason.
        const QString path = testsupport::MakeSeededDatabase(dir_.path(), &error, box_.Ctx().HttpsUrl());
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        db_ = std::make_unique<TLocalDatabase>(path);
        // Every batch-1 document is rendered and written into the temporary folder under its
        // fileName, so recognition reads real files from disk.
        documents_ = sandbox::PurchaseDocuments(1);
        for (const sandbox::TPurchaseDocument &doc : documents_) {
            QFile file(dir_.filePath(doc.fileName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(sandbox::RenderPurchaseDocument(doc));
        }
    }

    // A missing bill type records a failure and returns an empty row. The caller's loop then goes
    // on to the other cases instead of stopping.
    TBillTypeJoinRow BillType(const char *name)
    {
        const auto row = SelectBillTypeJoin(*db_, U(name));
        EXPECT_TRUE(row.has_value()) << name;
        return row.value_or(TBillTypeJoinRow());
    }

    // Every test of this fixture uses the one shared sandbox, so its request and bill logs build
    // up across cases.
    servicetest::SharedSandbox &box_ = servicetest::SharedSandbox::Get();
    // Holds the seeded database and the rendered documents; the folder is removed when the fixture
    // is destroyed.
    QTemporaryDir dir_;
    TProcessValues values_;
    std::unique_ptr<TLocalDatabase> db_;
    QList<sandbox::TPurchaseDocument> documents_;
};

} // namespace

TEST_F(SeededBillTypes, EachRecognisesASeededDocumentAndPostsItsBill)
{
    // Document 0 is read by two engines, Kovamind and Filora. Those two share one set of detail
    // columns, while Gemini and OpenAI share another.
    const struct {
        const char *billName;
        const char *engine;
        int document;
        QStringList detailColumns;
    } cases[] = {
        {"訂單", "Kovamind", 0, {U("品號"), U("採購數量"), U("採購單價"), U("採購金額"), U("預交日期")}},
        {"採購單", "Gemini", 1, {U("品號"), U("品名"), U("採購數量"), U("採購單價"), U("預交日期")}},
        {"請購單", "OpenAI", 2, {U("品號"), U("品名"), U("採購數量"), U("採購單價"), U("預交日期")}},
        {"委外採購單", "Filora", 0, {U("品號"), U("採購數量"), U("採購單價"), U("採購金額"), U("預交日期")}},
    };
    // One Filora service, built from defaults, is passed to every recognition call. The other
    // engines are still given it as an argument.
    const TFiloraService filora = TFiloraService::FromDefaults();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.billName);
        const TBillTypeJoinRow row = BillType(c.billName);
        EXPECT_EQ(row.EngineName, U(c.engine));
        // Each case copies the base values, so the keys applied for one bill type never carry into
        // the next.
        TProcessValues values = values_;
        ApplyBillTypeKeys(row, values);
        const sandbox::TPurchaseDocument &doc = documents_[c.document];
        // Recognition is a service call, so it runs on a worker thread.
        const TRecognitionResult r = OnWorker([&] {
            return RecognizeFile(dir_.filePath(doc.fileName), EngineTemplateOf(row), values, filora);
        });
        ASSERT_TRUE(r.success) << r.message.toStdString();
        TBillGrids grids;
        QString error;
        ASSERT_TRUE(TBillGrids::FromJson(r.answer, grids, error)) << r.answer.toStdString();
        // The master grid keeps a fixed order: customer name, then order number, then document
        // date.
        EXPECT_EQ(grids.master.value(0), std::pair(U("客戶名稱"), doc.customer));
        EXPECT_EQ(grids.master.value(1), std::pair(U("採購單號"), doc.orderNo));
        EXPECT_EQ(grids.master.value(2), std::pair(U("單據日期"), doc.date));
        EXPECT_EQ(grids.detailColumns, c.detailColumns);
        ASSERT_EQ(grids.detailRows.size(), doc.lines.size());
        EXPECT_EQ(grids.detailRows[0].value(0), doc.lines[0].itemNo);

        const TSubmitResult bill =
            OnWorker([&] { return SubmitBill(grids, ProductTemplateOf(row), values); });
        ASSERT_TRUE(bill.success) << bill.message.toStdString();
        // The newest sandbox bill is taken to be the one just posted, since nothing else posts in
        // between.
        const ojson bills = OnWorker([&] { return box_.View(U("/sandbox/erp/bills")); });
        const ojson &last = bills.back();
        // The reference shown to the user is "220-" followed by the ERP's TC002 number.
        EXPECT_EQ(bill.reference, U("220-") + JsonValueText(last["TC002"]));
        EXPECT_EQ(last["TC003"], QString(doc.date).remove(QLatin1Char('/')).toStdString());
        EXPECT_EQ(last["TC012"], doc.orderNo.toStdString());
        EXPECT_EQ(last["CompanyID"], "KOVA01");
        EXPECT_EQ(last["CreateUser"], "DS");
        ASSERT_EQ(last["detail"].size(), size_t(doc.lines.size()));
        EXPECT_EQ(last["detail"][0]["TD004"], doc.lines[0].itemNo.toStdString());
        // Dates reach the ERP as yyyyMMdd and numbers plain, or the ERP refuses the bill.
        for (qsizetype i = 0; i < doc.lines.size(); ++i) {
            // Due dates must reach the ERP with their slashes removed, which gives the yyyyMMdd
            // form.
            EXPECT_EQ(last["detail"][size_t(i)]["TD013"],
                      QString(doc.lines[i].due).remove(QLatin1Char('/')).toStdString());
            // Quantities are compared as plain numbers once the thousands separators are stripped;
            // for example, "1,200" must arrive as 1200.
            EXPECT_EQ(last["detail"][size_t(i)]["TD008"],
                      QString(doc.lines[i].quantity).remove(QLatin1Char(',')).toDouble());
        }
    }
}

// The expected text is the fixed prefix followed by each service's own refusal, word for word.
TEST_F(SeededBillTypes, AWrongEngineKeyIsTheServicesRefusalAndNeverShown)
{
    const struct {
        const char *billName;
        const char *message;
    } cases[] = {
        {"訂單", "服務呼叫有問題：引擎金鑰錯誤"},
        {"採購單", "服務呼叫有問題：API key not valid. Please pass a valid API key."},
        {"請購單", "服務呼叫有問題：Incorrect API key provided."},
        {"委外採購單", "服務呼叫有問題：驗證失敗：金鑰或應用程式代碼錯誤"},
    };
    // Every case reads document 0, because only the key changes from case to case.
    const QString path = dir_.filePath(documents_[0].fileName);
    for (const auto &c : cases) {
        TProcessValues values = values_;
        // ApplyBillTypeKeys is not called in this test, so the wrong engine key stays in place for
        // the request.
        values.EngineAppKey = U("wrong-key");
        const TEngineTemplate engine = EngineTemplateOf(BillType(c.billName));
        const TRecognitionResult r =
            OnWorker([&] { return RecognizeFile(path, engine, values, TFiloraService::FromDefaults()); });
        EXPECT_FALSE(r.success) << c.billName;
        EXPECT_EQ(r.message, U(c.message)) << c.billName;
    }
}

TEST_F(SeededBillTypes, ATwoPagePdfAndATurnedPhotoAreReadPageByPage)
{
    // Each engine kind gets the pages as pictures of the type it is told: the two pages of the PDF
    // merge into one bill of every row; the turned photo is read upright.
    const TFiloraService filora = TFiloraService::FromDefaults();
    // Returns a copy of the first document with the wanted look. If none has that look, it records
    // a failure and returns an empty document.
    const auto documentOf = [&](sandbox::TDocumentLook look) {
        for (const sandbox::TPurchaseDocument &doc : documents_)
            if (doc.look == look)
                return doc;
        ADD_FAILURE() << "no document of that look";
        return sandbox::TPurchaseDocument();
    };
    const sandbox::TPurchaseDocument pdf = documentOf(sandbox::TDocumentLook::TwoPagePdf);
    const sandbox::TPurchaseDocument photo = documentOf(sandbox::TDocumentLook::TurnedPhoto);
    // The PDF is split into source pages. Each page carries the file path plus its page index,
    // which RecognizeFile then uses.
    const TSourcePages pages = ReadSourcePages(dir_.filePath(pdf.fileName));
    ASSERT_TRUE(pages.Success) << pages.Message.toStdString();
    ASSERT_EQ(pages.Pages.size(), 2);
    // Page titles are the file name with " 第 2 頁" added for the second page.
    EXPECT_EQ(pages.Pages[1].Title, pdf.fileName + U(" 第 2 頁"));
    for (const char *billName : {"訂單", "請購單"}) {
        SCOPED_TRACE(billName);
        const TBillTypeJoinRow row = BillType(billName);
        TProcessValues values = values_;
        ApplyBillTypeKeys(row, values);
        // `merged` starts out empty. Each page's answer is merged into it, and the result replaces
        // it, so the rows of page 2 follow those of page 1.
        QString merged;
        for (const TSourcePage &page : pages.Pages) {
            const TRecognitionResult r = OnWorker([&] {
                return RecognizeFile(TRecognitionInput{page.FullPath, page.Page}, EngineTemplateOf(row),
                                     values, filora);
            });
            ASSERT_TRUE(r.success) << page.Title.toStdString() << ": " << r.message.toStdString();
            QString next, error;
            ASSERT_TRUE(MergeEntryJson(merged, r.answer, next, error)) << error.toStdString();
            merged = next;
        }
        TBillGrids grids;
        QString error;
        ASSERT_TRUE(TBillGrids::FromJson(merged, grids, error)) << error.toStdString();
        EXPECT_EQ(grids.master.value(1), std::pair(U("採購單號"), pdf.orderNo));
        ASSERT_EQ(grids.detailRows.size(), pdf.lines.size()) << merged.toStdString();
        for (qsizetype i = 0; i < pdf.lines.size(); ++i)
            EXPECT_EQ(grids.detailRows[i].value(0), pdf.lines[i].itemNo) << i;
    }
    // Two bill types times two pages gives four requests, which are the last four entries in the
    // engine log.
    const ojson sent = OnWorker([&] { return box_.View(U("/sandbox/engines/requests")); });
    ASSERT_GE(sent.size(), 4u);
    for (size_t i = sent.size() - 4; i < sent.size(); ++i) {
        // The PDF pages are sent as PNG pictures, and they are declared as PNG too.
        EXPECT_EQ(sent[i]["bytesType"], "image/png");
        EXPECT_EQ(sent[i]["declaredType"], "image/png");
    }

    // The turned photo is read only through the Gemini bill type.
    const TBillTypeJoinRow gemini = BillType("採購單");
    TProcessValues values = values_;
    ApplyBillTypeKeys(gemini, values);
    const TRecognitionResult r = OnWorker([&] {
        return RecognizeFile(dir_.filePath(photo.fileName), EngineTemplateOf(gemini), values, filora);
    });
    ASSERT_TRUE(r.success) << r.message.toStdString();
    TBillGrids grids;
    QString error;
    ASSERT_TRUE(TBillGrids::FromJson(r.answer, grids, error)) << r.answer.toStdString();
    EXPECT_EQ(grids.master.value(1), std::pair(U("採購單號"), photo.orderNo));
    EXPECT_EQ(grids.detailRows.size(), photo.lines.size());
    // This newest request is the photo's. It stays JPEG both in its bytes and in its declared
    // type.
    const ojson last = OnWorker([&] { return box_.View(U("/sandbox/engines/requests")); }).back();
    EXPECT_EQ(last["declaredType"], "image/jpeg");
    EXPECT_EQ(last["bytesType"], "image/jpeg");
}

// This test needs no fixture or sandbox, since the joined row is built by hand.
TEST(BillTypeTemplates, MapTheJoinedRowAndItsKeys)
{
    TBillTypeJoinRow row;
    row.Bill.PromptWord = U("第一行\r\n第二行\n");
    row.Bill.MasterNeedFields = U("TC003\n");
    row.Bill.DetailNeedFields = U("TD004,TD008\n");
    row.EngineName = U("Gemini");
    row.EngineURL = U("https://e/%%UserID%%");
    row.EngineHeader = U("x-goog-api-key=%%EngineAppKey%%\n");
    row.EngineBody = U("{\"t\":\"%%Text%%\"}");
    // The engine key is stored encrypted with "Word". It comes back in plain text only when
    // ApplyBillTypeKeys is given the same word.
    row.EngineAppKey = EncryptValue(U("Word"), U("engine-key"));
    row.ProductServiceName = U("svc");
    row.ProductURL = U("https://p");
    row.ProductHeader = U("tav-appkey=%%ProductAppKey%%");
    row.ProductBody = U("{%%BodyMaster%%}");
    row.ProductMasterData = U("\"TC003\":\"%%單據日期%%\"");
    row.ProductDetailData = U("{\"TD004\":\"%%品號%%\"}");

    const TEngineTemplate e = EngineTemplateOf(row);
    EXPECT_EQ(e.EngineName, row.EngineName);
    EXPECT_EQ(e.EngineURL, row.EngineURL);
    EXPECT_EQ(e.EngineHeader, row.EngineHeader);
    EXPECT_EQ(e.EngineBody, row.EngineBody);
    // The prompt's line breaks, both CRLF and LF, are removed, which joins its lines into one.
    EXPECT_EQ(e.PromptWord, U("第一行第二行"));

    const TProductTemplate p = ProductTemplateOf(row);
    EXPECT_EQ(p.ProductServiceName, U("svc"));
    EXPECT_EQ(p.ProductURL, U("https://p"));
    EXPECT_EQ(p.ProductHeader, row.ProductHeader);
    EXPECT_EQ(p.ProductBody, row.ProductBody);
    EXPECT_EQ(p.ProductMaster, row.ProductMasterData);
    EXPECT_EQ(p.ProductDetail, row.ProductDetailData);
    // The need-field lists pass through unchanged, trailing line break included.
    EXPECT_EQ(p.MasterNeedFields, U("TC003\n"));
    EXPECT_EQ(p.DetailNeedFields, U("TD004,TD008\n"));

    TProcessValues values;
    values.ProductAppKey = U("old");
    // The row stores no product key, so applying the row clears the key that was set earlier.
    ApplyBillTypeKeys(row, values, U("Word"));
    EXPECT_EQ(values.EngineAppKey, U("engine-key"));
    EXPECT_EQ(values.ProductAppKey, QString()); // none stored: the previous type's key is gone
}
