#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kovamind {

// Markers inside display lines.
inline const QString kMsgImage = QStringLiteral("[Msg_Image]");
inline const QString kMsgFile = QStringLiteral("[Msg_File]");
inline const QString kMsgURL = QStringLiteral("[Msg_URL]");

// One chat message and the display lines made from it.
class TMessageItem final {
public:
    QString MsgId;         // answers: send time "yyyyMMddHHmmsszzz"; own messages: "1"
    int Sender_UserId = 0; // 0 = the user's own message, else the assistant's
    QString Content;
    double SendTime = 0; // date-time as days since 1899-12-30 (see ToSendTime)
    QString EMail;
    int TalkWindow = 0;
    QString Font;         // font description of the input box (kept, not used for layout)
    QString SuperObjects; // rich answer text (Markdown with links), or empty
    QStringList ContentItems;
    QStringList SuperObjectCodes; // link text of each link line
    QStringList SuperObjectFiles; // link target of each link line
    bool Cut = false;             // the display lines hold only the first part of the message

    // Rebuilds ContentItems, SuperObjectCodes and SuperObjectFiles from Content and SuperObjects.
    // A runaway message is cut to what a bubble lays out (see CutDisplayLines); Content keeps it
    // whole.
    void ParseContent();
};

// Markdown (original dialect) to HTML.
QString MarkdownToHtml(const QString &markdown);
// Puts "1. ", "2. ", ... after each item tag of a numbered list and "• " after each item tag of a
// bullet list, so items keep their marks once the list tags are removed.
QString NumberListItems(const QString &html);
// Removes the paragraph and list tags and turns emphasis tags into "_" (plain, case-sensitive).
QString RemoveHtmlTags(const QString &line);
// Replaces every anchor element of `line` by `text`, taken literally.
QString ReplaceAnchors(const QString &line, const QString &text);
// Replaces every anchor element of `line` by its own text (decoded as below).
QString ShowAnchorsByOwnText(const QString &line);
// Decodes the "&amp;", "&quot;" and "&apos;" of a link's address or text.
QString DecodeLinkEntities(const QString &text);

// Date-time <-> the day count kept in TMessageItem::SendTime.
double ToSendTime(const QDateTime &when);
QDateTime FromSendTime(double sendTime);

} // namespace kovamind
