#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kovamind {

// The decisions of the designer window, as functions of data (no widgets, no database).

// Texts shown by the designer.
namespace designertext {
inline QString Blank()
{
    return QStringLiteral("不可空白");
}
inline QString Saved()
{
    return QStringLiteral("資料已儲存");
}
inline QString SaveFailed()
{
    return QStringLiteral("資料儲存有問題：");
}
inline QString LoadFailed()
{
    return QStringLiteral("資料載入有問題：");
}
inline QString Copied()
{
    return QStringLiteral("資料已複製");
}
inline QString CopyFailed()
{
    return QStringLiteral("資料複製有問題：");
}
inline QString Deleted()
{
    return QStringLiteral("資料已刪除");
}
inline QString DeleteFailed()
{
    return QStringLiteral("資料刪除有問題：");
}
inline QString AskDelete()
{
    return QStringLiteral("是否刪除選取的資料?");
}
inline QString AskReset()
{
    return QStringLiteral("是否重置所有校正資料?");
}
inline QString ResetDone()
{
    return QStringLiteral("校正資料已重置");
}
inline QString ResetFailed()
{
    return QStringLiteral("校正資料重置有問題：");
}
inline QString AskClear()
{
    return QStringLiteral("是否清除所有辨識快取資料?");
}
inline QString ClearDone()
{
    return QStringLiteral("辨識資料已清除");
}
inline QString ClearFailed()
{
    return QStringLiteral("辨識資料清除有問題：");
}
inline QString WrongUnlockCode()
{
    return QStringLiteral("解鎖密碼不正確，請重新輸入");
}
inline QString AskDiscard()
{
    return QStringLiteral("資料尚未儲存，是否放棄修改並關閉視窗?");
}
inline QString AskDiscardEntry()
{
    return QStringLiteral("資料尚未儲存，是否放棄修改?");
}
inline QString KeyNotScrambled()
{
    return QStringLiteral("未設定加密字詞，App Key 無法加密儲存");
}
inline QString Ok()
{
    return QStringLiteral("確定");
}
inline QString Cancel()
{
    return QStringLiteral("取消");
}
} // namespace designertext

// The next-identifier rule: every decimal digit of `id`, in order, forms one digit string whose
// length is the width and whose value plus one is the new number (an empty or unreadable digit
// string counts as 1). The prefix is the part before the digit string where the digits stand
// together, else the whole identifier. Result: prefix + new number zero-padded to the width.
// B003 -> B004, OAP-000009 -> OAP-000010, B999 -> B1000.
QString NextIdentifier(const QString &id);

// The identifier for a copy among `existing`: `first` when there is none; otherwise the rule
// applied to the highest identifier, compared by number among those sharing the prefix of the
// textually highest one (B1000 is above B999), and applied again while the result is taken.
QString NewIdentifier(const QStringList &existing, const QString &first);

// A memo's value as stored: each of its lines followed by a line break, the last one too (a memo
// ending in a line break has an empty last line); an empty memo stores an empty text.
QString MemoValue(const QString &memoText);
// The memo's text for a stored value, line by line (the final line break ends the last line, it
// does not start a new one). MemoValue(MemoText(v)) == v for every stored value in line form.
QString MemoText(const QString &stored);

// The first caption whose value is empty after trimming, or an empty text when all are filled.
// Each pair: the field's label caption and the field's value.
QString FirstBlankCaption(const QList<QPair<QString, QString>> &fields);
// The message for a required field: its label caption followed by "不可空白".
inline QString BlankMessage(const QString &caption)
{
    return caption + designertext::Blank();
}

// Call-back kinds after a bill is created: button 0 "BR/SK" .. 4 "自定義".
QStringList CallERPTypeCaptions();
// The button shown for a stored kind: "1" to "4" their own button, anything else "BR/SK".
int CallERPTypeButton(const QString &stored);
// The kind stored for a pushed button; no button pushed (-1) stores "0".
QString CallERPTypeValue(int button);

// The unlock code of the prompt: the site's word followed by the date "YYYYMMDD".
QString UnlockCode(const QString &word, const QDate &date);
// The entered text equals the unlock code, both upper-cased (the word may be configured in any
// case). Without a configured word no text unlocks.
bool UnlockAccepted(const QString &input, const QString &word, const QDate &date);

// The name offered for a copy.
inline QString CopyNameProposal(const QString &name)
{
    return name + QStringLiteral("(請修改)");
}

} // namespace kovamind
