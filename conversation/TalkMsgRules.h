#pragma once

#include "conversation/BubbleActions.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// ---- display lines ----

enum class TLineKind { Picture, File, Link, Text };
// The kind of a display line: the first of picture, file, link that its markers show, else text.
TLineKind ClassifyLine(const QString &line);
// A link line split at its first "[Msg_URL]": the target before, the caption after.
struct TLinkLine final {
    QString Target;
    QString Caption;
};
TLinkLine SplitLinkLine(const QString &line);
// Widest content of a bubble: 120 when the rich text holds a picture, else the page width less
// the head and the spacings.
double MaxContentWidth(const QString &superObjects, double pageWidth, double headWidth);

// ---- ERP references ----

// The ERP pieces of a source-reference text ("$$$$$$"-separated; pieces beginning with "ERP-->").
QStringList ERPPieces(const QString &sourceFile);
// ERP links are shown only for references that hold ERP pieces, on a machine with the ERP client.
bool ShowsERPLinks(const QString &sourceFile, bool erpInstalled);
// Tooltip of an ERP link: the piece's fifth field when it is not empty, else the whole piece.
QString ERPLinkTooltip(const QString &piece);
inline const QString kERPLinkCaption = QStringLiteral("點我開啟作業連結");

// ---- clicks ----

QString CopyHintText(const QString &caption);
// Link targets that may be handed to the desktop: http, https and mailto addresses only.
bool IsOpenableLinkTarget(const QString &target);

// ---- feedback ----

// "1" for the like button, "0" for the other.
QString FeedbackValue(const QString &buttonName);
bool SendsFeedback(const QString &email, const QString &msgId);
// The hint after a rating; a failure names its reason (`reason`, when there is one).
QString FeedbackHint(bool sent, const QString &reason = QString());
// Request body of the platform method "UpdateConversation" (compact JSON, members in order).
QString UpdateConversationBody(const QString &email, const QString &msgId, const QString &feedback);
// True exactly when the reply's result[0].ResultCode is "0"; `message` gets result[0].Message.
bool InterpretUpdateConversationReply(const QString &reply, QString &message);

// ---- ERP sign-in ----

inline const QString kERPLoginTitle = QStringLiteral("必須先做ERP認證，才可以點選開啟");
// The hint for an empty account or password (account checked first); empty when both are given.
QString ERPLoginInputHint(const QString &account, const QString &password);
// The hint the account check's answer shows (empty for none); false for every negative answer.
bool AcceptsCheckUserResult(int result, QString &hint);
// Checks an ERP account with the launcher. False with `errorText` when the component could not be
// made; false without it when the account was refused. `showHint` gets the answer's own hint.
bool VerifyERPAccount(const TBubbleActions &actions, const QString &account, const QString &password,
                      QString &errorText, const std::function<void(const QString &)> &showHint);
// What follows a verification.
struct TERPLoginNext final {
    bool SignedIn = false;
    bool PromptAgain = false;
    QString Hint;
};
TERPLoginNext AfterVerifyERPAccount(bool verified, const QString &errorText);

// ---- opening the ERP program of an attachment ----

// The DocID of an ERP piece (its second "-->" field).
QString DocIDOfPiece(const QString &piece);
inline const QString kAttachInfoFields = QStringLiteral("Parent,CompanyID,UserID,KeyFields,KeyValues");
QString AttachInfoSql(const QString &docID);
// Looks the attachment up and opens its ERP program; every outcome worth telling goes to
// `showHint`.
void OpenERPAttachment(const TBubbleActions &actions, const QString &piece, const QString &erpUserID,
                       qint32 windowHandle, const std::function<void(const QString &)> &showHint);

// ---- pictures sent as data ----

// The image format of picture data by its first bytes ("png", "jpg", "gif", "bmp", "webp"); empty
// when unknown. Naming the format lets the reader load that one decoder instead of trying every
// image plugin installed.
QByteArray PictureDataFormat(const QByteArray &data);
// Reads picture data (a user's or an assistant's picture sent as Base64): a known format by its
// own decoder alone, other data by trying every decoder. Null when it is not a picture.
QImage PictureFromData(QByteArray data);

} // namespace kovamind
