#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace sandbox {

// One row of a purchase document's table.
struct TPurchaseLine final {
    QString itemNo;
    QString itemName;
    QString quantity;
    QString price;
    QString amount;
    QString due;
};

// Clean: a PNG; Photographed: a phone picture (JPEG); Pdf: a one-page PDF; TwoPagePdf: a PDF whose
// detail table continues on a second page (which repeats the order number and the table's
// captions); TurnedPhoto: a phone picture taken with the phone on its side, its pixels lying
// sideways and an EXIF orientation telling viewers to turn them upright.
enum class TDocumentLook { Clean, Photographed, Pdf, TwoPagePdf, TurnedPhoto };

// A purchase document a customer sends: the values are known, so what an engine reads from its
// picture can be checked.
struct TPurchaseDocument final {
    QString fileName;
    QString customer;
    QString orderNo;
    QString date;
    QString currency;
    QString tax;
    QString shipping;
    QList<TPurchaseLine> lines;
    TDocumentLook look = TDocumentLook::Clean;

    // {"master":{"客戶名稱":...},"detail":[{"品號":...},...]}: what a perfect reading gives.
    nlohmann::ordered_json Truth() const;
    // What an engine answers the seeded bill types' prompts: the due date asked as "預交日期" and
    // numbers without thousands separators.
    nlohmann::ordered_json SeededPromptAnswer() const;
};

// The master and detail field names the documents carry (those the designer's first prompt asks).
QStringList PurchaseMasterFields();
QStringList PurchaseDetailFields();

// Batch 1 is what a new user finds in the sandbox; batch 2 comes from the same customers with
// other orders (for measuring what learned corrections achieve).
QList<TPurchaseDocument> PurchaseDocuments(int batch);

// Renders the documents of a batch into `folder` (PNG, photographed-looking JPEGs, PDFs) and
// writes "truth.json" beside them. Needs a QGuiApplication (fonts). False with `error` on failure.
bool RenderPurchaseDocuments(const QString &folder, int batch, QString *error = nullptr);

// The bytes of one rendered document (PNG, JPEG or PDF by its look).
// Rows of a two-page document on its first page; the rest are on the second.
inline constexpr int kFirstPageRows = 5;
QByteArray RenderPurchaseDocument(const TPurchaseDocument &document);

} // namespace sandbox
