#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace sandbox {

// One word as the OCR engine read it, with its box on the page.
struct TOcrWord final {
    QString text;
    QRect box;
};

// One text line: its words from left to right.
struct TOcrLine final {
    QList<TOcrWord> words;
    QString Text() const; // the words joined, blanks between two CJK characters removed
};

// Turns a picture (PNG, JPEG, BMP) or the first page of a PDF into an image; a null image when
// the bytes are neither.
QImage DecodeDocument(const QByteArray &bytes);

// Reads the text of a document with Tesseract (Traditional Chinese and English). Whatever the
// engine misreads stays misread. False with `error` when the bytes are no document or the engine
// cannot start. Safe to call from several server threads (calls are taken one at a time).
bool ReadDocumentLines(const QByteArray &bytes, QList<TOcrLine> &lines, QString &error);

// Removes blanks that stand between two CJK characters (the engine puts one between most
// Chinese characters); other blanks stay.
QString JoinCjk(const QString &text);

} // namespace sandbox
