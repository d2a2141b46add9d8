#include "conversation/WindowStyle.h"

namespace kovamind {
namespace {

// Buttons drawn by the sheet keep a border of their own colour, which turns dark when the button
// has the keyboard's focus: the focus shows without the button changing size. They take the
// focus from the Tab key only, so a click leaves it where the user types.
const char *kWindowStyle = R"(
#sfpKovamindList { background: #f7f9fb; border-right: 1px solid #e3e7eb; }
#sfpUserInfoArea { background: white; border-bottom: 1px solid #e3e7eb; }
#sfpTalkAreaHeader { background: white; border-bottom: 1px solid #e3e7eb; }
#pnlChatInput { background: white; border-top: 1px solid #e3e7eb; }
#lblTalkName { font-size: 15pt; font-weight: 600; color: #212529; }
#sflCountTime { color: #0199ff; }
.statCaption { color: #7b838b; }
.statNumber { color: #0199ff; font-weight: 600; font-size: 13pt; }
QListWidget#lbAppList { border: none; background: white; outline: 0; }
#sfpListFailure { background: white; }
#sflListFailure { color: #5f6b76; }
QPlainTextEdit#memMsgInput { border: 1px solid #d9dee3; border-radius: 8px; padding: 4px 6px; background: #fbfcfd; }
QPlainTextEdit#memMsgInput:focus { border-color: #0199ff; background: white; }
QPushButton#btnSendMsg { background: #0199ff; color: white; border: 2px solid #0199ff; border-radius: 8px; padding: 0 16px; font-weight: 600; }
QPushButton#btnSendMsg:disabled { background: #b9dcf7; border-color: #b9dcf7; }
QPushButton#btnSendMsg:pressed { background: #0083dc; border-color: #0083dc; }
QPushButton#btnSendMsg:focus { border-color: #003f73; }
QPushButton.pill { background: white; color: #0199ff; border: 1px solid #0199ff; border-radius: 13px; min-width: 26px; min-height: 26px; font-weight: 600; }
QPushButton.pill:hover { background: #e8f4ff; }
QPushButton.pill:focus { border: 2px solid #003f73; background: #e8f4ff; }
QToolButton.flat { border: 2px solid transparent; border-radius: 6px; padding: 2px; }
QToolButton.flat:hover { background: #eef4fa; }
QToolButton.flat:focus { border-color: #0199ff; }
#sfpEnableRegisterArea { background: white; border: 1px solid #e3e7eb; border-radius: 12px; }
#sflRegisterLabel01 { font-size: 18pt; font-weight: 600; color: #212529; }
#sflRegisterLabel02 { color: #5f6b76; }
QPushButton.primary { background: #0199ff; color: white; border: 2px solid #0199ff; border-radius: 8px; padding: 6px 20px; font-weight: 600; }
QPushButton.primary:disabled { background: #b9dcf7; border-color: #b9dcf7; }
QPushButton.primary:focus { border-color: #003f73; }
QLineEdit { border: 1px solid #d9dee3; border-radius: 6px; padding: 6px 8px; }
QLineEdit:focus { border-color: #0199ff; }
QLineEdit:disabled { background: #f2f4f6; color: #9aa3ab; }
)";

} // namespace

QString KovamindWindowStyleSheet()
{
    static const QString sheet = QString::fromUtf8(kWindowStyle);
    return sheet;
}

} // namespace kovamind
