/*
 * Holds the designer window's rules as plain functions of data: numbering of new identifiers, the
 * stored line-break form of memos, blank-field checks, the call-back kind buttons and the daily
 * unlock code. NewIdentifier builds on SplitIdentifier and NextIdentifier. MemoValue and MemoText
 * share UnixLineBreaks, so both directions see only \n.
 */
#include "designer/OCRSettingRules.h"

#include <algorithm>
#include <limits>

namespace kovamind {
namespace {

struct TIdentifierParts final {
    QString Prefix;
    QString Digits;
    qulonglong Value = 1; // the digit string's value; 1 when it is empty or unreadable
};

TIdentifierParts SplitIdentifier(const QString &id)
{
    TIdentifierParts parts;
    for (const QChar c : id)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            parts.Digits.append(c);
    bool ok = false;
    const qulonglong value = parts.Digits.toULongLong(&ok);
    // The value plus one must still be a number.
    if (ok && value < std::numeric_limits<qulonglong>::max())
        parts.Value = value;
    // indexOf finds the digit string only when the digits stand together. For "A1B2" the string
    // "12" is absent, so the whole identifier becomes the prefix.
    const qsizetype at = parts.Digits.isEmpty() ? -1 : id.indexOf(parts.Digits);
    parts.Prefix = at < 0 ? id : id.left(at);
    return parts;
}

} // namespace

QString NextIdentifier(const QString &id)
{
    const TIdentifierParts parts = SplitIdentifier(id);
    // The width is the old digit count. An identifier with no digits has width 0 and value 1, so
    // "X" becomes "X2".
    return parts.Prefix +
           QStringLiteral("%1").arg(parts.Value + 1, int(parts.Digits.size()), 10, QLatin1Char('0'));
}

QString NewIdentifier(const QStringList &existing, const QString &first)
{
    QStringList ids;
    for (const QString &id : existing)
        if (!id.isEmpty())
            ids.append(id);
    if (ids.isEmpty())
        return first;
    // Text order misranks numbers of different widths, so it only picks the prefix; the loop below
    // compares numeric values among identifiers sharing it.
    const QString textHighest = *std::max_element(ids.cbegin(), ids.cend());
    const QString prefix = SplitIdentifier(textHighest).Prefix;
    QString highest = textHighest;
    qulonglong highestValue = SplitIdentifier(textHighest).Value;
    for (const QString &id : ids) {
        const TIdentifierParts parts = SplitIdentifier(id);
        if (parts.Prefix == prefix && parts.Value > highestValue) {
            highest = id;
            highestValue = parts.Value;
        }
    }
    QString next = NextIdentifier(highest);
    // A taken result (identifiers of other forms) moves on until a free one is found.
    for (int guard = 0; ids.contains(next) && guard < 100000; ++guard)
        next = NextIdentifier(next);
    return next;
}

namespace {
QString UnixLineBreaks(QString text)
{
    // \r\n is replaced before a lone \r; otherwise each Windows break would become two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

QString MemoValue(const QString &memoText)
{
    if (memoText.isEmpty())
        return QString(QLatin1String(""));
    // For example, the memo "a\r\nb" stores "a\nb\n".
    return UnixLineBreaks(memoText) + QLatin1Char('\n');
}

QString MemoText(const QString &stored)
{
    QString text = UnixLineBreaks(stored);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QString FirstBlankCaption(const QList<QPair<QString, QString>> &fields)
{
    for (const auto &field : fields)
        if (field.second.trimmed().isEmpty())
            return field.first;
    return QString();
}

QStringList CallERPTypeCaptions()
{
    return {QStringLiteral("BR/SK"), QStringLiteral("Q300"), QStringLiteral("KORAL"), QStringLiteral("Z9"),
            QStringLiteral("自定義")};
}

int CallERPTypeButton(const QString &stored)
{
    for (int i = 1; i <= 4; ++i)
        if (stored == QString::number(i))
            return i;
    return 0;
}

QString CallERPTypeValue(int button)
{
    return button >= 0 && button <= 4 ? QString::number(button) : QStringLiteral("0");
}

QString UnlockCode(const QString &word, const QDate &date)
{
    return word + date.toString(QStringLiteral("yyyyMMdd"));
}

bool UnlockAccepted(const QString &input, const QString &word, const QDate &date)
{
    // The empty word is refused first, because with it the code would be the bare date.
    return !word.isEmpty() && input.toUpper() == UnlockCode(word, date).toUpper();
}

} // namespace kovamind
