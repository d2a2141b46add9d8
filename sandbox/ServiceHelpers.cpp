/*
 * Shared helpers for the service modules: JSON replies, UTF-8 conversion between std::string and
 * QString, prepared SQL with bound values, seeding of empty tables, and generated PNG icons for
 * seed rows. SQL failures are written to stderr and reported as false, so callers only check the
 * returned flag.
 */
#include "sandbox/ServiceHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include <QSqlError>

#include <httplib.h>

#include <cstdio>

namespace sandbox {

void ReplyJson(httplib::Response &res, const json &body, int status)
{
    res.status = status;
    // An indent of -1 gives compact JSON. error_handler_t::replace puts U+FFFD in place of invalid
    // UTF-8 instead of throwing, so a bad string still produces a reply.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

QString Q(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string S(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

json ParseBody(const std::string &body)
{
    // With exceptions turned off, malformed input yields a discarded value instead of throwing;
    // callers test it with is_discarded().
    return json::parse(body, nullptr, false);
}

bool Exec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        std::fprintf(stderr, "sandbox sql: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    // Values are bound by position in list order, one for each "?" in the SQL.
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        std::fprintf(stderr, "sandbox sql: %s in %s\n", qPrintable(query.lastError().text()), qPrintable(sql));
        return false;
    }
    return true;
}

bool SeedWhenEmpty(QSqlDatabase db, const QString &table, const QStringList &statements)
{
    QSqlQuery count(db);
    // A failed count, such as a missing table, returns false without seeding. A table with any row
    // is left alone and counts as success, so seeding happens only while the table is empty. The
    // statements are not wrapped in a transaction, so a failure leaves the earlier ones applied.
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !count.next())
        return false;
    if (count.value(0).toLongLong() > 0)
        return true;
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            std::fprintf(stderr, "sandbox seed: %s in %s\n", qPrintable(q.lastError().text()),
                         qPrintable(statement.left(200)));
            return false;
        }
    }
    return true;
}

QString SeedPictureBase64(int colourIndex)
{
    // A round picture in one of six colours with a white sign, as a PNG.
    static const QColor colours[] = {QColor(0x2E, 0x9D, 0x5A), QColor(0x15, 0x75, 0xD0), QColor(0xEF, 0x7C, 0x00),
                                     QColor(0x7A, 0x3B, 0xC0), QColor(0xD6, 0x3A, 0x3A), QColor(0x00, 0x93, 0x9F)};
    // Wraps any int, including negative ones, into 0..5: -1 gives ((-1 % 6) + 6) % 6 = 5, and 7
    // gives 1.
    const int index = ((colourIndex % 6) + 6) % 6;
    const QColor colour = colours[index];
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, colour.lighter(125));
    fill.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, 96, 96));
    p.setBrush(Qt::white);
    QPainterPath sign;
    switch (index) {
    case 0:  // document
        sign.addRoundedRect(QRectF(32, 24, 32, 46), 4, 4);
        break;
    case 1:  // chat
        sign.addRoundedRect(QRectF(24, 28, 48, 32), 8, 8);
        sign.moveTo(36, 58);
        sign.lineTo(32, 70);
        sign.lineTo(48, 58);
        break;
    case 2:  // bars
        sign.addRect(QRectF(26, 48, 10, 20));
        sign.addRect(QRectF(43, 36, 10, 32));
        sign.addRect(QRectF(60, 26, 10, 42));
        break;
    case 3:  // star
        // Ten points 36 degrees apart, starting straight up around (48, 49), alternate between
        // radius 26 for the tips and 12 for the inner corners.
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 12 : 26;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(48 + r * std::cos(a), 49 + r * std::sin(a));
            i ? sign.lineTo(pt) : sign.moveTo(pt);
        }
        sign.closeSubpath();
        break;
    case 4:  // shield
        sign.moveTo(48, 22);
        sign.lineTo(70, 30);
        sign.cubicTo(70, 52, 62, 66, 48, 74);
        sign.cubicTo(34, 66, 26, 52, 26, 30);
        sign.closeSubpath();
        break;
    default:  // box
        sign.addRoundedRect(QRectF(28, 30, 40, 36), 5, 5);
        break;
    }
    p.drawPath(sign);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Base64 output is plain ASCII, so reading it as Latin-1 is exact.
    return QString::fromLatin1(png.toBase64());
}

}  // namespace sandbox
