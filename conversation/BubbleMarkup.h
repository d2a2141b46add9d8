#pragma once

#include <QString>
#include <QStringList>

namespace kovamind {

// The rich text a bubble shows for one HTML display line of an answer. Every character is shown
// as text except the markup the Markdown step produces on purpose: bold, italic and code, line
// breaks, and links whose target is an http, https or mailto address. Any other tag, attribute or
// target the service sent is escaped and shows as typed; character references stay references.
QString SafeBubbleHtml(const QString &line);

// How much of one message a bubble lays out; the rest is cut and marked so.
inline constexpr qsizetype kMaxShownChars = 100000;
inline constexpr qsizetype kMaxShownLines = 2000;
// The last line of a bubble whose message was cut; a click on it copies the whole message.
inline const QString kCutMark = QStringLiteral("……（內容過長，以下省略；點此複製全文）");
inline const QString kWholeCopiedHint = QStringLiteral("全文已複製到剪貼簿");

// Keeps at most `maxLines` rows of at most `maxChars` characters in all; a line break inside a
// display line starts a new row, and a cut line ends where a budget does. True when anything was
// cut.
bool CutDisplayLines(QStringList &lines, qsizetype maxChars = kMaxShownChars,
                     qsizetype maxLines = kMaxShownLines);

} // namespace kovamind
