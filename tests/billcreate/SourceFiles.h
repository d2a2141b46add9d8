#pragma once

// Source files made byte by byte, so the tests need no font, printer or converter: PDFs of given
// page sizes (each page a black square), TIFFs of several grey pages, and a JPEG the camera
// stored turned.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QtEndian>

#include <iterator>

namespace sourcefiles {

// A PDF whose pages have the given sizes in points.
inline QByteArray Pdf(const QList<QSize> &pages)
{
    QList<QByteArray> objects;
    QByteArray kids;
    const int n = int(pages.size());
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const QByteArray content = "0 0 0 rg 4 4 20 20 re f";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(pages[i].width()) +
                       " " + QByteArray::number(pages[i].height()) + "] /Contents " +
                       QByteArray::number(4 + 2 * i) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        pdf += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// An uncompressed little-endian TIFF with one 8-bit grey page per size, each at `dpi`.
inline QByteArray Tiff(const QList<QSize> &pages, int dpi = 72)
{
    QByteArray out("II*\0\0\0\0\0", 8);
    auto u16 = [&](quint16 v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    auto u32 = [&](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto patch32 = [&](qsizetype at, quint32 v) { qToLittleEndian(v, out.data() + at); };
    qsizetype nextLink = 4; // where the offset of the next page's directory goes
    for (const QSize &size : pages) {
        const qsizetype pixels = out.size();
        out.append(QByteArray(size.width() * size.height(), char(0x80)));
        const qsizetype resolution = out.size();
        u32(quint32(dpi));
        u32(1);
        if (out.size() % 2)
            out.append('\0');
        patch32(nextLink, quint32(out.size()));
        const struct {
            quint16 tag, type;
            quint32 value;
        } entries[] = {
            {256, 4, quint32(size.width())},
            {257, 4, quint32(size.height())},
            {258, 3, 8},
            {259, 3, 1},
            {262, 3, 1},
            {273, 4, quint32(pixels)},
            {277, 3, 1},
            {278, 4, quint32(size.height())},
            {279, 4, quint32(size.width() * size.height())},
            {282, 5, quint32(resolution)},
            {283, 5, quint32(resolution)},
            {296, 3, 2},
        };
        u16(quint16(std::size(entries)));
        for (const auto &e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(1);
            if (e.type == 3) {
                u16(quint16(e.value));
                u16(0);
            } else {
                u32(e.value);
            }
        }
        nextLink = out.size();
        u32(0);
    }
    return out;
}

// A JPEG of `upright` as a camera held on its side stores it: the pixels turned a quarter to the
// left, and an EXIF orientation (6) telling viewers to turn them back.
inline QByteArray TurnedJpeg(const QImage &upright)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    upright.transformed(QTransform().rotate(-90)).save(&buffer, "JPEG", 90);
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray segment("\xff\xe1", 2);
    segment += char(0);
    segment += char(exif.size() + 2);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace sourcefiles
