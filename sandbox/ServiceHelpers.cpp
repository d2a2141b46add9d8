#include "sandbox/ServiceHelpers.h"

#include <QSqlError>

#include <httplib.h>

#include <cstdio>

namespace sandbox {

void ReplyJson(httplib::Response &res, const json &body, int status)
{
    res.status = status;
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
    return json::parse(body, nullptr, false);
}

bool Exec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        std::fprintf(stderr, "sandbox sql: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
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

namespace {

quint32 Crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

quint32 Adler32(const QByteArray &data)
{
    quint32 a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void Be32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void Chunk(QByteArray &png, const char *type, const QByteArray &data)
{
    Be32(png, quint32(data.size()));
    QByteArray body(type, 4);
    body += data;
    png += body;
    Be32(png, Crc32(body));
}

}  // namespace

QString SeedPictureBase64(int colourIndex)
{
    static const unsigned char colours[][3] = {{0x2E, 0x7D, 0x32}, {0x15, 0x65, 0xC0}, {0xEF, 0x6C, 0x00},
                                               {0x6A, 0x1B, 0x9A}, {0xC6, 0x28, 0x28}, {0x00, 0x83, 0x8F}};
    const auto &c = colours[colourIndex % 6];
    const int size = 16;
    QByteArray raw;
    for (int y = 0; y < size; ++y) {
        raw.append(char(0));
        for (int x = 0; x < size; ++x)
            raw.append(char(c[0])).append(char(c[1])).append(char(c[2]));
    }
    // zlib stream with one stored (uncompressed) block.
    QByteArray z("\x78\x01", 2);
    z.append(char(1));
    const quint16 len = quint16(raw.size());
    z.append(char(len & 0xFF)).append(char(len >> 8)).append(char(~len & 0xFF)).append(char((~len >> 8) & 0xFF));
    z += raw;
    Be32(z, Adler32(raw));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    Be32(ihdr, size);
    Be32(ihdr, size);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", QByteArray());
    return QString::fromLatin1(png.toBase64());
}

}  // namespace sandbox
