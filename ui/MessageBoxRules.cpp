/*
 * Works out the message box's title, the number an input row steps to and the height of each part
 * of its panel, all without touching a widget, so the box's layout code passes in measured text
 * heights and gets plain numbers back.
 */
#include "ui/MessageBoxRules.h"

namespace kovamind {

QString MessageBoxTitle(TMsgDlgType ADlgType, const QString &ACustomDlgType)
{
    if (!ACustomDlgType.isEmpty())
        return ACustomDlgType;
    switch (ADlgType) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("警告");
    case TMsgDlgType::mtError:
        return QStringLiteral("报错");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("提示");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("确认");
    case TMsgDlgType::mtCustom:
        break;
    }
    return QString();
}

namespace {
double NumberOf(const QString &text)
{
    bool ok = false;
    // A text that does not parse, such as "abc", counts as 0; trimming lets " 3 " count as 3.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}
} // namespace

QString StepInputNumber(const QString &text, int step)
{
    double value = NumberOf(text);
    if (step < 0) {
        // A value below 1 is left as it is: 0.5 stays 0.5, 1 becomes 0.
        if (value >= 1)
            value -= 1;
    } else if (step > 0) {
        value += 1;
    }
    // Up to 15 significant digits with no trailing zeros: 2.5 stepped up gives "3.5" and 4 gives
    // "4".
    return QString::number(value, 'g', 15);
}

bool DecrementEnabled(const QString &text)
{
    return NumberOf(text) > 1;
}

TMessageBoxHeights MessageBoxHeights(bool hasTitle, bool hasMsg, int captionTextHeight, bool hasOtherMsg,
                                     int otherTextHeight, bool hasCustomControl, int customControlHeight,
                                     int inputEditCount, int inputRowHeight)
{
    TMessageBoxHeights h;
    if (!hasTitle)
        h.TitleBar = 0;
    if (hasMsg)
        h.Caption = captionTextHeight + ((hasOtherMsg || hasCustomControl) ? 20 : 40);
    if (hasOtherMsg)
        h.OtherMsg = otherTextHeight + 20;
    h.CustomControl = hasCustomControl ? customControlHeight : 0;
    if (inputEditCount >= 1)
        h.Inputs += inputRowHeight;
    // Two rows at most: a count of 3 with rows 60 high still adds 120.
    if (inputEditCount >= 2)
        h.Inputs += inputRowHeight;
    return h;
}

} // namespace kovamind
