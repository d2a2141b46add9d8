#pragma once

#include <QString>

namespace kovamind {

// Kinds of the in-window message box.
enum class TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Title of the box: the custom title when given, else the kind's own title (none for mtCustom).
QString MessageBoxTitle(TMsgDlgType ADlgType, const QString &ACustomDlgType);

// The number in an input row after its decrement (-1) or increment (+1) button: a text that is
// not a number counts as 0; decrement acts only from 1 upwards. Written in the standard text form.
QString StepInputNumber(const QString &text, int step);
// A decrement button is enabled only while its number is greater than 1.
bool DecrementEnabled(const QString &text);

// Height of the panel: title bar and button bar plus the shown parts of the body.
struct TMessageBoxHeights final {
    int TitleBar = 40; // 0 when the box has no title: no empty row above the body
    int ButtonBar = 40;
    int Caption = 0;  // height of the main message label, 0 when hidden
    int OtherMsg = 0; // height of the second message label, 0 when hidden
    int CustomControl = 0;
    int Inputs = 0;
    int Panel() const { return TitleBar + ButtonBar + Caption + OtherMsg + CustomControl + Inputs; }
};
// `hasTitle`: the box shows a title (MessageBoxTitle is not empty). `captionTextHeight` /
// `otherTextHeight`: the measured word-wrapped text heights (ignored when the text is empty).
TMessageBoxHeights MessageBoxHeights(bool hasTitle, bool hasMsg, int captionTextHeight, bool hasOtherMsg,
                                     int otherTextHeight, bool hasCustomControl, int customControlHeight,
                                     int inputEditCount, int inputRowHeight = 60);

} // namespace kovamind
