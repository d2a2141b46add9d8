/*
 * Builds invented purchase orders whose values are all known. It renders each one as a PNG, a
 * phone-style JPEG or an A4 PDF, so that what is read from the pictures can be scored against
 * truth.json. PurchaseDocuments calls MakeDocument to derive every field from batch, index and
 * customer. RenderPurchaseDocument chooses the encoding by look and draws each page with Paint;
 * the photographic looks are then degraded by Photograph and, for the turned one, TurnedJpeg.
 * RenderPurchaseDocuments writes a whole batch into a folder and collects each document's Truth
 * under its file name.
 */
#include "sandbox/PurchaseDocuments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTransform>

namespace sandbox {
namespace {

// Source literals are decoded as UTF-8, so the Chinese text in the tables reaches QString intact.
QString U(const char *s)
{
    return QString::fromUtf8(s);
}

struct TItem final {
    const char *no;
    const char *name;
    double price;
};

// MakeDocument picks from this table modulo its size, so adding or reordering entries changes the
// item on existing rows and therefore the truth output.
const TItem kItems[] = {
    {"P-1001", "不鏽鋼六角螺栓 M8x30", 2.5}, {"P-1002", "鋁合金散熱片 40mm", 18.5},
    {"P-1003", "尼龍束線帶 200mm", 0.8},     {"P-1004", "彈簧墊圈 M8", 0.35},
    {"P-2001", "工業用潤滑油 4L", 420},      {"P-2002", "防鏽噴劑 550ml", 135},
    {"P-3001", "光學鏡片 25mm", 260},        {"P-3002", "鏡頭固定環", 48},
    {"P-3003", "精密滾珠軸承 608ZZ", 32},    {"P-4001", "電源供應器 24V", 1350},
};

struct TCustomer final {
    const char *name;
    const char *tax;
    const char *shipping;
};

// MakeDocument indexes this table directly, so callers must keep customer between 0 and 3.
const TCustomer kCustomers[] = {
    {"大同精密工業股份有限公司", "應稅內含", "貨運"},
    {"永豐電子材料有限公司", "應稅外加", "快遞"},
    {"新竹光學科技股份有限公司", "應稅外加", "自取"},
    {"台中機械零件有限公司", "零稅率", "貨運"},
};

// Formats a number with no trailing zeros and with comma thousands groups, e.g. 1350 becomes
// "1,350" and 2.5 becomes "2.5".
QString Money(double value)
{
    // Whole values are printed with no decimals; others get two, and the loop below trims them,
    // e.g. "0.80" becomes "0.8".
    const bool whole = value == double(qint64(value));
    QString text = QString::number(value, 'f', whole ? 0 : 2);
    if (text.contains(QLatin1Char('.')))
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    qsizetype end = dot < 0 ? text.size() : dot;
    // Commas are inserted from the right of the integer part, e.g. "1234567" (end 7) gets commas
    // at 4 and then at 1, giving "1,234,567".
    for (qsizetype at = end - 3; at > 0; at -= 3)
        text.insert(at, QLatin1Char(','));
    return text;
}

// Every field comes from the arguments alone, so the same batch always yields identical documents
// and identical truth.
TPurchaseDocument MakeDocument(int batch, int index, int customer, int rows, TDocumentLook look)
{
    const TCustomer &c = kCustomers[customer];
    TPurchaseDocument d;
    d.customer = U(c.name);
    // The order number mixes all three inputs, e.g. batch 1, index 3, customer 3 gives
    // 24000+500+111+33 = 24644.
    d.orderNo = QStringLiteral("PO-%1").arg(24000 + batch * 500 + index * 37 + customer * 11);
    // The day grows with index and batch; the largest used is index 6 in batch 2, which gives 29.
    const int day = 3 + index * 4 + batch;
    d.date = QStringLiteral("2024/%1/%2")
                 .arg(batch == 1 ? 8 : 9, 2, 10, QLatin1Char('0'))
                 .arg(day, 2, 10, QLatin1Char('0'));
    // Only customer 2's documents in batch 2 carry a different currency, which varies the currency
    // field between batches.
    d.currency = customer == 2 && batch == 2 ? QStringLiteral("USD") : QStringLiteral("NTD");
    d.tax = U(c.tax);
    d.shipping = U(c.shipping);
    d.look = look;
    const int itemCount = int(sizeof(kItems) / sizeof(kItems[0]));
    for (int r = 0; r < rows; ++r) {
        // For example, batch 1, index 2, customer 2, row 0 gives (6+0+2)%10 = 8, which is P-3003.
        const TItem &item = kItems[(customer * 3 + r * (batch + 1) + index) % itemCount];
        // The same example gives 1*50+20+10 = 80, so its amount is 80*32 = 2560, printed as
        // "2,560".
        const int quantity = (r + 1) * (batch == 1 ? 50 : 30) + customer * 10 + index * 5;
        TPurchaseLine line;
        line.itemNo = QString::fromLatin1(item.no);
        line.itemName = U(item.name);
        line.quantity = Money(quantity);
        line.price = Money(item.price);
        line.amount = Money(quantity * item.price);
        // A long table runs past the month's end: its later rows come round to the month's start,
        // so that every due date is one the ERP takes.
        int dueDay = 5 + r * 3 + index;
        // A single subtraction is enough: the largest value produced is 5+8*3+5 = 34 (index 5,
        // nine rows), which becomes 6.
        if (dueDay > 28)
            dueDay -= 28;
        line.due = QStringLiteral("2024/%1/%2")
                       .arg(batch == 1 ? 9 : 10, 2, 10, QLatin1Char('0'))
                       .arg(dueDay, 2, 10, QLatin1Char('0'));
        d.lines.append(line);
    }
    // Both photographic looks produce JPEG bytes, so they share the jpg suffix.
    const char *suffix = look == TDocumentLook::Clean                                      ? "png"
                         : look == TDocumentLook::Pdf || look == TDocumentLook::TwoPagePdf ? "pdf"
                                                                                           : "jpg";
    // Only the first four characters of the customer name go into the file name; the order number
    // keeps names distinct within a batch.
    d.fileName =
        QStringLiteral("採購單_%1_%2.%3").arg(d.customer.left(4), d.orderNo, QString::fromLatin1(suffix));
    return d;
}

// Draws the document on a page of `width` × `height` device units: the header and `lines`, or, for
// a continuation page, the title "採 購 單（續）", the order number and `lines`.
void Paint(QPainter &p, const TPurchaseDocument &d, int width, int height, const QList<TPurchaseLine> &lines,
           bool continuation = false)
{
    p.fillRect(QRect(0, 0, width, height), Qt::white);
    p.setPen(Qt::black);
    const QString family = QStringLiteral("Noto Sans CJK TC");
    // All coordinates below are written for a 1240-wide page and scaled, so the same layout fits
    // the 1240-pixel image and the PDF page.
    const double unit = width / 1240.0; // layout in the units of a 1240-pixel page
    auto font = [&](double size, bool bold = false) {
        QFont f(family);
        f.setPixelSize(int(size * unit));
        f.setBold(bold);
        return f;
    };
    // Truncates to int, so on small pages nearby positions and thin widths can collapse; the pen
    // below is kept at least 1 wide.
    auto at = [&](double v) { return int(v * unit); };

    p.setFont(font(52, true));
    p.drawText(QRect(0, at(70), width, at(80)), Qt::AlignHCenter | Qt::AlignVCenter,
               continuation ? U("採 購 單（續）") : QStringLiteral("採 購 單"));
    p.setFont(font(30));
    QStringList labels = PurchaseMasterFields();
    QStringList values = {d.customer, d.orderNo, d.date, d.currency, d.tax, d.shipping};
    // A continuation page keeps only the order number of the six master fields, in
    // PurchaseMasterFields' order.
    if (continuation) {
        labels = QStringList{labels[1]};
        values = QStringList{values[1]};
    }
    // Master fields start at 200 and step 56 each, so six fields end at 536; the caption row then
    // sits at 566 and each table row adds 58.
    double y = 200;
    for (int i = 0; i < labels.size(); ++i) {
        p.drawText(QPoint(at(90), at(y)), labels[i] + QStringLiteral("：") + values[i]);
        y += 56;
    }
    y += 30;
    // These are the left edges of the six table columns, matching captions and cells by position.
    const double columns[] = {90, 250, 600, 770, 930, 1090};
    const QStringList captions = {U("品號"),     U("品名"),     U("採購數量"),
                                  U("採購單價"), U("採購金額"), U("預交日")};
    p.setFont(font(28, true));
    for (int c = 0; c < captions.size(); ++c)
        p.drawText(QPoint(at(columns[c]), at(y)), captions[c]);
    p.setPen(QPen(QColor(90, 90, 90), qMax(1, at(2))));
    p.drawLine(at(80), at(y + 18), at(1200), at(y + 18));
    p.setFont(font(26));
    for (const TPurchaseLine &line : lines) {
        y += 58;
        p.setPen(Qt::black);
        const QStringList cells = {line.itemNo, line.itemName, line.quantity,
                                   line.price,  line.amount,   line.due};
        for (int c = 0; c < cells.size(); ++c)
            p.drawText(QPoint(at(columns[c]), at(y)), cells[c]);
    }
    p.setPen(QPen(QColor(90, 90, 90), qMax(1, at(2))));
    p.drawLine(at(80), at(y + 22), at(1200), at(y + 22));
    p.setPen(Qt::black);
    p.setFont(font(24));
    // The "continued" note appears only on a first page that holds fewer rows than the document
    // has.
    p.drawText(QPoint(at(90), at(y + 110)), lines.size() < d.lines.size() && !continuation
                                                ? U("備註：明細續下頁。")
                                                : U("備註：請依預交日分批交貨，並附出貨單。"));
}

QImage PaintImage(const TPurchaseDocument &d)
{
    // This size matches the 1240-unit layout, so unit is exactly 1 for images.
    QImage image(1240, 1754, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    Paint(p, d, image.width(), image.height(), d.lines);
    p.end();
    return image;
}

// The JPEG a phone held on its side writes: the pixels turned a quarter to the left, and an EXIF
// orientation (6, "turn right to view") in an APP1 segment right after the start marker.
QByteArray TurnedJpeg(const QImage &upright)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A rotation of -90 turns the upright page a quarter to the left.
    upright.transformed(QTransform().rotate(-90)).save(&buffer, "JPG", 88);
    const QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray segment("\xff\xe1\0", 3);
    // A JPEG segment length counts its own two bytes plus the payload: 32+2 = 34. The high byte is
    // fixed at zero, so the payload must stay under 254 bytes.
    segment += char(exif.size() + 2);
    // The first two bytes are the JPEG start marker, so the new segment goes immediately after it.
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// A phone picture of a sheet on a desk: turned a little, slightly grey, with sensor noise.
QImage Photograph(const QImage &page)
{
    // The page is rotated 1.2 degrees about its centre; the fill colour shows through at the
    // corners it uncovers.
    QTransform turn;
    turn.rotate(1.2);
    QImage turned(page.size(), QImage::Format_RGB32);
    turned.fill(QColor(214, 208, 196));
    {
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(page.width() / 2.0, page.height() / 2.0);
        p.setTransform(turn, true);
        p.translate(-page.width() / 2.0, -page.height() / 2.0);
        p.drawImage(QPoint(0, 0), page);
    }
    // The fixed seed makes the noise, and thus the JPEG bytes, the same on every run.
    QRandomGenerator noise(20240815);
    for (int y = 0; y < turned.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(turned.scanLine(y));
        for (int x = 0; x < turned.width(); ++x) {
            // Noise is from -14 to +14, minus a left-to-right darkening of up to 17, so shade
            // ranges from -31 to 14.
            const int shade = -14 + int(noise.bounded(29)) - (x * 18 / turned.width());
            const QRgb c = row[x];
            // Blue is lowered more than red, which warms the tint; e.g. a white pixel at x 0 with
            // shade 0 becomes (249,247,243).
            row[x] = qRgb(qBound(0, qRed(c) + shade - 6, 255), qBound(0, qGreen(c) + shade - 8, 255),
                          qBound(0, qBlue(c) + shade - 12, 255));
        }
    }
    return turned;
}

QByteArray Encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A quality of -1 uses Qt's default. If saving fails the buffer stays empty, and
    // RenderPurchaseDocuments treats that as a failure.
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace

nlohmann::ordered_json TPurchaseDocument::Truth() const
{
    using json = nlohmann::ordered_json;
    // Master keys are paired with values by position, so this list must stay in the order of
    // PurchaseMasterFields; ordered_json keeps that order in the output.
    const QStringList m = PurchaseMasterFields();
    const QStringList values = {customer, orderNo, date, currency, tax, shipping};
    json master = json::object();
    for (int i = 0; i < m.size(); ++i)
        master[m[i].toStdString()] = values[i].toStdString();
    json detail = json::array();
    // Detail rows leave out itemName, matching PurchaseDetailFields.
    for (const TPurchaseLine &l : lines)
        detail.push_back(json{{"品號", l.itemNo.toStdString()},
                              {"採購數量", l.quantity.toStdString()},
                              {"採購單價", l.price.toStdString()},
                              {"採購金額", l.amount.toStdString()},
                              {"預交日", l.due.toStdString()}});
    return json{{"master", master}, {"detail", detail}};
}

nlohmann::ordered_json TPurchaseDocument::SeededPromptAnswer() const
{
    nlohmann::ordered_json answer = Truth();
    // The detail array from Truth is discarded and rebuilt; the master part is kept unchanged.
    answer["detail"] = nlohmann::ordered_json::array();
    // The number is taken by value, so remove works on a copy and the line's own text keeps its
    // commas.
    const auto plain = [](QString number) { return number.remove(QLatin1Char(',')).toStdString(); };
    for (const TPurchaseLine &l : lines)
        answer["detail"].push_back(nlohmann::ordered_json{{"品號", l.itemNo.toStdString()},
                                                          {"採購數量", plain(l.quantity)},
                                                          {"採購單價", plain(l.price)},
                                                          {"採購金額", plain(l.amount)},
                                                          {"預交日期", l.due.toStdString()}});
    return answer;
}

QStringList PurchaseMasterFields()
{
    return {U("客戶名稱"), U("採購單號"), U("單據日期"), U("交易幣別"), U("課稅別"), U("運輸方式")};
}

QStringList PurchaseDetailFields()
{
    return {U("品號"), U("採購數量"), U("採購單價"), U("採購金額"), U("預交日")};
}

QList<TPurchaseDocument> PurchaseDocuments(int batch)
{
    // Four customers, three to nine rows; two photographed (one turned), two PDFs (one of two pages).
    return {
        MakeDocument(batch, 0, 0, 3, TDocumentLook::Clean),
        MakeDocument(batch, 1, 1, 5, TDocumentLook::Clean),
        MakeDocument(batch, 2, 2, 8, TDocumentLook::Clean),
        MakeDocument(batch, 3, 3, 4, TDocumentLook::Photographed),
        MakeDocument(batch, 4, 0, 6, TDocumentLook::Pdf),
        MakeDocument(batch, 5, 1, 9, TDocumentLook::TwoPagePdf),
        MakeDocument(batch, 6, 2, 4, TDocumentLook::TurnedPhoto),
    };
}

QByteArray RenderPurchaseDocument(const TPurchaseDocument &document)
{
    switch (document.look) {
    case TDocumentLook::Clean:
        return Encode(PaintImage(document), "PNG");
    case TDocumentLook::Photographed:
        return Encode(Photograph(PaintImage(document)), "JPG", 88);
    case TDocumentLook::TurnedPhoto:
        return TurnedJpeg(Photograph(PaintImage(document)));
    case TDocumentLook::Pdf:
    case TDocumentLook::TwoPagePdf: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // An A4 page at 150 dots per inch is about 1240 units wide, so Paint's unit comes out
        // close to 1.
        writer.setResolution(150);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(document.fileName);
        QPainter p(&writer);
        if (document.look == TDocumentLook::Pdf) {
            Paint(p, document, writer.width(), writer.height(), document.lines);
        } else {
            // Nine rows split into five on the first page and four on the continuation page; the
            // continuation page repeats the column captions because Paint always draws them.
            Paint(p, document, writer.width(), writer.height(), document.lines.mid(0, kFirstPageRows));
            writer.newPage();
            Paint(p, document, writer.width(), writer.height(), document.lines.mid(kFirstPageRows), true);
        }
        p.end();
        return bytes;
    }
    }
    // A look outside the switch returns empty bytes, which the batch writer reports as a write
    // failure.
    return {};
}

bool RenderPurchaseDocuments(const QString &folder, int batch, QString *error)
{
    // Painting text needs the GUI application's font support, so the function fails early instead
    // of painting without it.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (error)
            *error = QStringLiteral("rendering documents needs a QGuiApplication");
        return false;
    }
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    nlohmann::ordered_json truth = nlohmann::ordered_json::object();
    for (const TPurchaseDocument &d : PurchaseDocuments(batch)) {
        QFile file(QDir(folder).filePath(d.fileName));
        const QByteArray bytes = RenderPurchaseDocument(d);
        // On the first failure it returns at once: files already written stay on disk and
        // truth.json is not written.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            if (error)
                *error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
        truth[d.fileName.toStdString()] = d.Truth();
    }
    // truth.json is written last and holds one entry per rendered file, keyed by the same file
    // name.
    QFile file(QDir(folder).filePath(QStringLiteral("truth.json")));
    const QByteArray text = QByteArray::fromStdString(truth.dump(2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        if (error)
            *error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}

} // namespace sandbox
