#pragma once

#include <QString>
#include <QVariant>

namespace kovamind {

// Returns the part before the first `separator` and leaves the rest (after it) in `text`;
// without the separator returns the whole text and leaves `text` empty.
QString SplitFirst(QString &text, const QString &separator);
// 0 for an empty text, otherwise the number of separators + 1.
int CountParts(const QString &text, const QString &separator);
// The n-th separator-separated part, counted from 1; empty when there are fewer parts.
QString GetPart(const QString &text, const QString &separator, int n);

template <typename T>
T IfThenValue(bool condition, const T &a, const T &b)
{
    return condition ? a : b;
}

bool IsNullOrEmptyValue(const QVariant &value);
QString NumeralsOnly(const QString &text);
// Every character one of 0-9 , - . (true for an empty text).
bool IsNumericText(const QString &text);
// MD5 of the text's UTF-8 bytes, 32 lower-case hexadecimal characters.
QString MD5Hex(const QString &text);
QString MD5Hex(const QByteArray &bytes);
// Value of the first "name=value" line whose name equals `name` ignoring case.
QString GetLineValue(const QString &lines, const QString &name);
bool IsValidEMail(const QString &text);
// {"master":{...},"detail":[...]} of `first` with the detail rows of `second` appended.
QString MergeMasterDetailJson(const QString &first, const QString &second);

}  // namespace kovamind
