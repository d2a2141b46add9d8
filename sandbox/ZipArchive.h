#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace sandbox {

// A ZIP archive of stored (uncompressed) entries, as office documents are packed: enough for the
// seeded .docx and .pptx attachments.
QByteArray MakeZip(const QList<std::pair<QString, QByteArray>> &entries);

// The entries of a ZIP archive (stored or deflated), name and content, in directory order.
// False when the archive cannot be read.
bool ReadZip(const QByteArray &archive, QList<std::pair<QString, QByteArray>> &entries);

// The text of an office document: the paragraphs of a .docx (word/document.xml) or the slides of a
// .pptx (ppt/slides/slideN.xml, in slide order), one passage per paragraph or slide, separated by
// blank lines. Empty when the archive or its XML cannot be read.
QString OfficeDocumentText(const QByteArray &archive, const QString &extension);

// A minimal .docx / .pptx holding the given paragraphs (one slide per paragraph for .pptx).
QByteArray MakeDocx(const QStringList &paragraphs);
QByteArray MakePptx(const QStringList &slides);

} // namespace sandbox
