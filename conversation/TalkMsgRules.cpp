/*
 * Holds the display, feedback and ERP rules of a conversation page as free functions that keep no
 * state. The ERP links work in a fixed order: ERPPieces cuts a reference text into pieces,
 * DocIDOfPiece takes a piece's DocID, AttachInfoSql turns that into a query, and OpenERPAttachment
 * runs the query and opens the program the answer names. Sign-in goes VerifyERPAccount, which uses
 * AcceptsCheckUserResult, then AfterVerifyERPAccount. Feedback builds a body with
 * UpdateConversationBody and reads the answer with InterpretUpdateConversationReply.
 */
#include "conversation/TalkMsgRules.h"

#include "core/HintText.h"
#include "services/ERPAccess.h"

#include "conversation/MessageItem.h"
#include "services/JsonText.h"
#include "services/TextHelpers.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace kovamind {
namespace {
const QString kPieceSeparator = QStringLiteral("$$$$$$");
const QString kFieldSeparator = QStringLiteral("-->");
const QString kERPPrefix = QStringLiteral("ERP-->");
} // namespace

TLineKind ClassifyLine(const QString &line)
{
    // The order of the tests decides mixed lines: a line that holds both a picture marker and a
    // link marker is a picture.
    if (line.contains(kMsgImage))
        return TLineKind::Picture;
    if (line.contains(kMsgFile))
        return TLineKind::File;
    if (line.contains(kMsgURL))
        return TLineKind::Link;
    return TLineKind::Text;
}

TLinkLine SplitLinkLine(const QString &line)
{
    const qsizetype at = line.indexOf(kMsgURL);
    // With no marker the target is empty and the whole line is the caption; "x[Msg_URL]y" gives
    // target "x" and caption "y".
    if (at < 0)
        return {QString(), line};
    return {line.left(at), line.mid(at + kMsgURL.size())};
}

double MaxContentWidth(const QString &superObjects, double pageWidth, double headWidth)
{
    if (superObjects.contains(kMsgImage))
        return 120;
    // The width left after the head and the fixed spacings: a page 400 wide with a head 40 wide
    // gives 400 - 40 - 40 = 320.
    return pageWidth - headWidth - 16 - 8 - 16;
}

QStringList ERPPieces(const QString &sourceFile)
{
    QStringList pieces;
    QString rest = sourceFile;
    // The loop relies on SplitFirst taking each piece off `rest`. Empty pieces and pieces without
    // the prefix are dropped, so "ERP-->A$$$$$$X" yields only "ERP-->A".
    while (!rest.isEmpty()) {
        const QString piece = SplitFirst(rest, kPieceSeparator);
        if (!piece.isEmpty() && piece.startsWith(kERPPrefix))
            pieces.append(piece);
    }
    return pieces;
}

bool ShowsERPLinks(const QString &sourceFile, bool erpInstalled)
{
    return erpInstalled && sourceFile.contains(kERPPrefix);
}

QString ERPLinkTooltip(const QString &piece)
{
    const QString name = GetPart(piece, kFieldSeparator, 5);
    return name.isEmpty() ? piece : name;
}

QString CopyHintText(const QString &caption)
{
    return QStringLiteral("[ ") + caption + QStringLiteral(" ]已複製到剪貼簿");
}

bool IsOpenableLinkTarget(const QString &target)
{
    // StrictMode makes malformed text invalid rather than repaired, and trimming lets surrounding
    // blanks pass.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // The scheme is lowercased, so "HTTPS" is accepted. Any other scheme, such as file, is
    // refused.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString FeedbackValue(const QString &buttonName)
{
    return buttonName == QLatin1String("Like") ? QStringLiteral("1") : QStringLiteral("0");
}

bool SendsFeedback(const QString &email, const QString &msgId)
{
    return !email.isEmpty() && !msgId.isEmpty();
}

QString FeedbackHint(bool sent, const QString &reason)
{
    return sent ? QStringLiteral("謝謝您的回饋")
                : HintWithReason(QStringLiteral("抱歉，暫時無法留下回饋資料"), reason);
}

QString UpdateConversationBody(const QString &email, const QString &msgId, const QString &feedback)
{
    ojson body = ojson::object();
    body["EMail"] = ToStd(email);
    body["TimeTag"] = ToStd(msgId);
    body["Feedback"] = ToStd(feedback);
    return ToQString(body.dump());
}

bool InterpretUpdateConversationReply(const QString &reply, QString &message)
{
    try {
        const std::optional<ojson> root = ParseJson(reply);
        if (!root || !root->is_object())
            return false;
        const auto result = root->find("result");
        // A missing, non-array or empty "result" is a failure, so at(0) below always has an
        // element.
        if (result == root->end() || !result->is_array() || result->empty())
            return false;
        const ojson &first = result->at(0);
        // All three keys must be present for the reply to count, even though OtherInfo is never
        // read.
        if (!first.is_object() || !first.contains("ResultCode") || !first.contains("Message") ||
            !first.contains("OtherInfo"))
            return false;
        message = JsonValueText(first.at("Message"));
        return JsonValueText(first.at("ResultCode")) == QLatin1String("0");
    } catch (...) {
        return false;
    }
}

QString ERPLoginInputHint(const QString &account, const QString &password)
{
    if (account.isEmpty())
        return QStringLiteral("帳號不可空白，請重新輸入");
    if (password.isEmpty())
        return QStringLiteral("密碼不可空白，請重新輸入");
    return QString();
}

bool AcceptsCheckUserResult(int result, QString &hint)
{
    // Cleared first, so a refusal without a known number, such as -1, leaves no hint from an
    // earlier call.
    hint.clear();
    switch (result) {
    case -4:
        hint = QStringLiteral("AD認證失敗");
        break;
    case -3:
        hint = QStringLiteral("帳戶已鎖定");
        break;
    case -2:
        hint = QStringLiteral("帳戶已過期");
        break;
    default:
        break;
    }
    // Every refusal is negative, also one this program does not know by number.
    return result >= 0;
}

bool VerifyERPAccount(const TBubbleActions &actions, const QString &account, const QString &password,
                      QString &errorText, const std::function<void(const QString &)> &showHint)
{
    errorText.clear();
    // A missing action is reported as an unusable component, and the caller is not asked to retry
    // the account.
    if (!actions.CheckUserAndDevice) {
        errorText = QStringLiteral("ERP元件無法使用");
        return false;
    }
    const TCheckUserResult check = actions.CheckUserAndDevice(account, password);
    if (!check.Created) {
        errorText = check.ErrorText.isEmpty() ? QStringLiteral("ERP元件無法使用") : check.ErrorText;
        return false;
    }
    QString hint;
    const bool accepted = AcceptsCheckUserResult(check.Result, hint);
    if (!hint.isEmpty() && showHint)
        showHint(hint);
    return accepted;
}

TERPLoginNext AfterVerifyERPAccount(bool verified, const QString &errorText)
{
    TERPLoginNext next;
    // errorText tells the two failures apart: a component failure only hints, while refused
    // credentials also ask for the account again.
    if (verified) {
        next.SignedIn = true;
    } else if (!errorText.isEmpty()) {
        next.Hint = QStringLiteral("系統驗證過程有問題，請稍後再試試");
    } else {
        next.Hint = QStringLiteral("帳密驗證有問題");
        next.PromptAgain = true;
    }
    return next;
}

QString DocIDOfPiece(const QString &piece)
{
    QString rest = piece;
    // For "ERP-->D1-->...", the first call drops "ERP" and the second returns "D1".
    SplitFirst(rest, kFieldSeparator); // "ERP"
    return SplitFirst(rest, kFieldSeparator);
}

QString AttachInfoSql(const QString &docID)
{
    // The DocID passes through SqlQuote before it is joined to the query text.
    return QStringLiteral("SELECT Parent,CompanyID,UserID,KeyFields,KeyValues FROM ATTACH WHERE DocID =") +
           SqlQuote(docID);
}

void OpenERPAttachment(const TBubbleActions &actions, const QString &piece, const QString &erpUserID,
                       qint32 windowHandle, const std::function<void(const QString &)> &showHint)
{
    // Wraps showHint so a null callback silently drops every hint below.
    auto hint = [&showHint](const QString &text) {
        if (showHint)
            showHint(text);
    };
    if (!actions.GetAttachInfo)
        return;
    const TAttachLookup lookup = actions.GetAttachInfo(AttachInfoSql(DocIDOfPiece(piece)), kAttachInfoFields);
    if (lookup.Status == TAttachLookup::TStatus::CallFailed) {
        hint(QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行"));
        return;
    }
    // Any status other than Found or CallFailed ends without a hint.
    if (lookup.Status != TAttachLookup::TStatus::Found)
        return;
    // Columns follow kAttachInfoFields. A short row yields empty strings, which the emptiness
    // check below turns into the "no longer exists" hint.
    auto column = [&lookup](int i) { return i < lookup.FirstRow.size() ? lookup.FirstRow.at(i) : QString(); };
    const QString parent = column(0);
    const QString companyID = column(1);
    const QString keyFields = column(3);
    const QString keyValues = column(4);
    if (parent.isEmpty() || companyID.isEmpty() || keyFields.isEmpty() || keyValues.isEmpty()) {
        hint(QStringLiteral("無法呼叫作業，可能是附件資料已經不存在"));
        return;
    }
    if (!actions.ExecWork)
        return;
    TExecWorkRequest request;
    request.ERPUserID = erpUserID;
    request.CompanyID = companyID;
    request.ProgramID = parent;
    request.WindowHandle = windowHandle;
    request.Condition = BuildKeyCondition(parent, keyFields, keyValues);
    const TExecWorkResult result = actions.ExecWork(request);
    if (result.Raised) {
        hint(QStringLiteral("無法呼叫作業，問題點：") + result.ErrorText);
        return;
    }
    // A result whose text is empty is taken as success and shows nothing.
    const QString message = ERPProgramErrorText(result.Result);
    if (!message.isEmpty())
        hint(message);
}

QByteArray PictureDataFormat(const QByteArray &data)
{
    // Each format is recognised by its leading signature bytes.
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (data.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    // The size tests make sure the header is long enough: BMP needs more than 14 bytes, and WebP
    // needs more than 12 so that mid(8, 4) reads four whole bytes.
    if (data.startsWith("BM") && data.size() > 14)
        return QByteArrayLiteral("bmp");
    if (data.size() > 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return QByteArray();
}

QImage PictureFromData(QByteArray data)
{
    // `data` is taken by value, so the buffer reads this function's own copy.
    QBuffer buffer(&data);
    const QByteArray format = PictureDataFormat(data);
    QImageReader reader(&buffer, format);
    // Auto-detection is switched on only when the signature gave no format. A known format is read
    // by its own decoder alone, and failure yields a null image.
    reader.setAutoDetectImageFormat(format.isEmpty());
    return reader.read();
}

} // namespace kovamind
