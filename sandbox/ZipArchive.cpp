/*
 * Writes and reads ZIP archives well enough for office documents, and extracts plain text from
 * .docx and .pptx files. MakeZip writes a local header and the data for each entry, then the
 * central directory and the end record. ReadZip goes the other way: it finds the end record, walks
 * the central directory and jumps to each local header for the data. MakeDocx and MakePptx build
 * minimal packages through MakeZip. OfficeDocumentText reads such archives back through ReadZip
 * and Paragraphs. Multi-byte fields are little-endian throughout, as the ZIP format requires.
 */
#include "sandbox/ZipArchive.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>

namespace sandbox {
namespace {

// Low byte first: Put16(out, 0x0800) appends 0x00 and then 0x08.
void Put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}
void Put32(QByteArray &out, quint32 v)
{
    Put16(out, quint16(v & 0xffff));
    Put16(out, quint16(v >> 16));
}
quint16 Get16(const QByteArray &in, qsizetype at)
{
    // The uchar casts stop bytes above 0x7F from sign-extending. The caller must keep at + 1
    // inside the array.
    return quint16(uchar(in[at])) | quint16(uchar(in[at + 1]) << 8);
}
quint32 Get32(const QByteArray &in, qsizetype at)
{
    return quint32(Get16(in, at)) | (quint32(Get16(in, at + 2)) << 16);
}

bool Inflate(const QByteArray &in, qsizetype size, QByteArray &out)
{
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data with no zlib header, which is how
    // ZIP stores method 8.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // The output is sized up front to the uncompressed size from the directory. One inflate call
    // with Z_FINISH must reach the end of the stream and produce exactly that many bytes; any
    // other outcome counts as failure.
    out.resize(size);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return rc == Z_STREAM_END && qsizetype(stream.total_out) == size;
}

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The text runs (<a:t> or <w:t>) of an XML part, one line per paragraph (<a:p> or <w:p>).
QStringList Paragraphs(const QByteArray &xml)
{
    QStringList paragraphs;
    QXmlStreamReader reader(xml);
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        // reader.name() drops the namespace prefix, so <a:t> and <w:t> both match, as do <a:p> and
        // <w:p>. readElementText leaves the reader at the run's end tag. Runs within one paragraph
        // are joined with no separator.
        if (reader.isStartElement() && reader.name() == QLatin1String("t")) {
            current += reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("p")) {
            if (!current.trimmed().isEmpty())
                paragraphs.append(current.trimmed());
            current.clear();
        }
    }
    // Any XML error throws away everything read so far and gives an empty list.
    if (reader.hasError())
        return {};
    // Text after the last paragraph end still counts as a paragraph.
    if (!current.trimmed().isEmpty())
        paragraphs.append(current.trimmed());
    return paragraphs;
}

} // namespace

QByteArray MakeZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    QByteArray out;
    QByteArray directory;
    for (const auto &[name, content] : entries) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc =
            quint32(crc32(0L, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
        // Where this entry's local header starts; the central directory record points back to it.
        const quint32 offset = quint32(out.size());
        // Local header: signature, version needed 20, flag bit 11 for UTF-8 names, method 0
        // (stored), and the same time and date fields for every entry. Both size fields equal the
        // content size because nothing is compressed.
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0x0800); // names in UTF-8
        Put16(out, 0);      // stored
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, quint32(content.size()));
        Put32(out, quint32(content.size()));
        Put16(out, quint16(fileName.size()));
        Put16(out, 0);
        out += fileName;
        out += content;

        // The central directory record repeats the header fields and adds the version made by. It
        // has empty extra and comment fields, disk 0, attributes 0, and the offset of the local
        // header.
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0x0800);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, quint32(content.size()));
        Put32(directory, quint32(content.size()));
        Put16(directory, quint16(fileName.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += fileName;
    }
    // End record: disk numbers 0, the entry count twice (this disk and total), the directory's
    // size and offset, and no comment.
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint16(entries.size()));
    Put16(out, quint16(entries.size()));
    Put32(out, quint32(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

bool ReadZip(const QByteArray &archive, QList<std::pair<QString, QByteArray>> &entries)
{
    entries.clear();
    // 22 bytes is the size of an end record with no comment, which is the smallest possible
    // archive.
    if (archive.size() < 22)
        return false;
    qsizetype end = -1;
    // Scans backwards from the last position where a comment-free end record can start, reaching
    // at most 65535 bytes further back to allow for the longest comment. The signature found
    // nearest the end wins.
    for (qsizetype at = archive.size() - 22; at >= 0 && at >= archive.size() - 22 - 65535; --at) {
        if (Get32(archive, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    // The end record holds the total entry count at offset 10 and the directory's offset at 16.
    const quint16 count = Get16(archive, end + 10);
    qsizetype at = Get32(archive, end + 16);
    for (quint16 i = 0; i < count; ++i) {
        // Each directory record has 46 fixed bytes followed by its name, extra and comment fields.
        // A record that runs past the end or lacks its signature fails the whole read.
        if (at + 46 > archive.size() || Get32(archive, at) != 0x02014b50)
            return false;
        const quint16 method = Get16(archive, at + 10);
        const quint32 compressed = Get32(archive, at + 20);
        const quint32 size = Get32(archive, at + 24);
        const quint16 nameLength = Get16(archive, at + 28);
        const quint16 extraLength = Get16(archive, at + 30);
        const quint16 commentLength = Get16(archive, at + 32);
        const quint32 local = Get32(archive, at + 42);
        const QString name = QString::fromUtf8(archive.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
        if (qsizetype(local) + 30 > archive.size() || Get32(archive, local) != 0x04034b50)
            return false;
        // The data starts after the 30-byte local header plus that header's own name and extra
        // lengths, read at offsets 26 and 28. These lengths can differ from the ones in the
        // directory.
        const qsizetype data = local + 30 + Get16(archive, local + 26) + Get16(archive, local + 28);
        // An entry whose stated uncompressed size is over 64 MiB is refused before anything is
        // inflated.
        if (data + qsizetype(compressed) > archive.size() || size > 64u * 1024 * 1024)
            return false;
        const QByteArray raw = archive.mid(data, compressed);
        QByteArray content;
        // Method 0 (stored) is copied as it is and method 8 is inflated. Any other method fails
        // the read.
        if (method == 0)
            content = raw;
        else if (method != 8 || !Inflate(raw, size, content))
            return false;
        entries.append({name, content});
    }
    return true;
}

QString OfficeDocumentText(const QByteArray &archive, const QString &extension)
{
    QList<std::pair<QString, QByteArray>> entries;
    if (!ReadZip(archive, entries))
        return {};
    QStringList passages;
    // The extension is compared without regard to case, so "DOCX" also works. For a .docx only
    // word/document.xml is read. Any other extension gives empty text.
    if (extension.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0) {
        for (const auto &[name, content] : entries)
            if (name == QLatin1String("word/document.xml"))
                passages = Paragraphs(content);
    } else if (extension.compare(QLatin1String("pptx"), Qt::CaseInsensitive) == 0) {
        // Slides are sorted by their number, not their name, so entries slide10 and slide2 become
        // (2, ...) and (10, ...). Each slide's paragraphs are joined with spaces into one passage,
        // and slides without text are dropped.
        static const QRegularExpression slide(QStringLiteral("^ppt/slides/slide(\\d+)\\.xml$"));
        QList<std::pair<int, QString>> slides;
        for (const auto &[name, content] : entries) {
            const auto match = slide.match(name);
            if (match.hasMatch())
                slides.append({match.captured(1).toInt(), Paragraphs(content).join(QLatin1Char(' '))});
        }
        std::sort(slides.begin(), slides.end());
        for (const auto &s : std::as_const(slides))
            if (!s.second.isEmpty())
                passages.append(s.second);
    }
    return passages.join(QStringLiteral("\n\n"));
}

QByteArray MakeDocx(const QStringList &paragraphs)
{
    QByteArray body;
    // Each paragraph becomes a single run in its own <w:p>. toHtmlEscaped turns <, >, & and " into
    // entities so they stay text.
    for (const QString &p : paragraphs)
        body += "<w:p><w:r><w:t>" + Escaped(p).toUtf8() + "</w:t></w:r></w:p>";
    // Three parts: the content types, the package relationship pointing at word/document.xml, and
    // the document itself.
    return MakeZip({
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/"
         "></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
             body + "</w:body></w:document>"},
    });
}

QByteArray MakePptx(const QStringList &slides)
{
    QList<std::pair<QString, QByteArray>> entries = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/></Types>"},
    };
    // Slides are numbered from 1 in list order, each with one text run. The only other part is the
    // content types, which is all OfficeDocumentText needs since it looks only at slide part
    // names.
    for (qsizetype i = 0; i < slides.size(); ++i)
        entries.append(
            {QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld "
             "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp>"
             "<p:txBody><a:p><a:r><a:t>" +
                 Escaped(slides[i]).toUtf8() +
                 "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
    return MakeZip(entries);
}

} // namespace sandbox
