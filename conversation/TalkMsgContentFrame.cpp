/*
 * Builds and lays out one chat message: a round head picture, a skinned bubble beside it, and
 * inside the bubble one control per display line, followed by an optional cut mark, ERP links and
 * rating buttons. LoadContactMessage stores the message in FMessageItem, parses it, then walks its
 * lines top to bottom, advancing a running y and tracking the widest control; the bubble and frame
 * sizes come from those two values. Relayout only works after a load, because it discards the
 * controls and calls LoadContactMessage again with the stored values. Click handlers copy text,
 * open links, start ERP sign-in or attachment opening, or send feedback. Outside work runs on
 * worker threads that hold their own copy of the shared FActions, and their hints reach the UI
 * thread through SynchronizeShowHintFrame.
 */
#include "conversation/TalkMsgContentFrame.h"

#include "conversation/BubbleMarkup.h"
#include "conversation/TalkMsgRules.h"
#include "core/PlainToolTip.h"
#include "core/ProcessValues.h"
#include "core/TimerTaskEvent.h"
#include "ui/DesktopOpen.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMovie>
#include <QPointer>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace kovamind {
namespace {

// The head sits at kHeadTop and the bubble at kBubbleTop; the frame's height is taken from
// whichever of the two reaches lower. kHintFadeStep is the value passed with every hint shown in
// this file.
constexpr double kHeadTop = 4;
constexpr double kHeadSize = 45;
constexpr double kBubbleTop = 12;
constexpr int kHintFadeStep = 100;

// A display line as the label's rich text: lines made from the answer's HTML keep only the
// markup our Markdown step makes; other text is shown exactly as typed, line breaks and spaces
// kept.
QString LabelHtml(const QString &line, bool html)
{
    // Answer lines go through SafeBubbleHtml. Other text is escaped so that markup characters show
    // literally, and pre-wrap keeps the runs of spaces and line breaks that HTML would otherwise
    // collapse.
    if (html)
        return SafeBubbleHtml(line);
    return QStringLiteral("<div style=\"white-space:pre-wrap\">") + line.toHtmlEscaped() +
           QStringLiteral("</div>");
}

// The round head picture for a source picture, made once per source picture.
QPixmap RoundHead(const QPixmap &source)
{
    // This function-local cache is shared by all frames and keyed by the source pixmap's cacheKey.
    // A miss is inserted after the size check, so the cache holds at most 65 entries before it is
    // emptied whole.
    static QHash<qint64, QPixmap> cache;
    const qint64 key = source.cacheKey();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    if (cache.size() > 64)
        cache.clear();
    // The result is always kHeadSize square in logical pixels, here 45 by 45.
    const QSize size(static_cast<int>(kHeadSize), static_cast<int>(kHeadSize));
    QPixmap round = KMCommonSkinMaterialDataModule().imgRoundHeadMaterial.RoundPicture(source, size);
    // At the screen's pixel ratio, as the label would scale it: a label given a picture of
    // another ratio keeps a scaled copy of its own, several kilobytes in every bubble.
    const qreal ratio = qApp->devicePixelRatio();
    // For example, at a screen ratio of 2, a round picture with ratio 1 is rescaled to 90 by 90
    // device pixels and tagged with ratio 2, so it still shows as 45 by 45. A null result skips
    // this step but is cached all the same.
    if (!round.isNull() && !qFuzzyCompare(round.devicePixelRatio(), ratio)) {
        QPixmap shown = QPixmap::fromImage(
            round.toImage().scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(ratio);
        round = shown;
    }
    cache.insert(key, round);
    return round;
}

// One shared, default-made TBubbleActions stands in whenever no actions are set, so FActions is
// never null when the workers dereference it.
std::shared_ptr<const TBubbleActions> NoActions()
{
    static const auto none = std::make_shared<const TBubbleActions>();
    return none;
}

// Each value is rounded on its own, so the right edge can land one pixel away from the rounded sum
// of left and width.
QRect Rounded(double left, double top, double width, double height)
{
    return QRect(qRound(left), qRound(top), qRound(width), qRound(height));
}

} // namespace

// FActions starts at NoActions so that a click before SetBubbleActions still finds an object. The
// 320 by 66 geometry set below is replaced by the first load.
TFrameTalkMsgContent::TFrameTalkMsgContent(QWidget *parent)
    : QWidget(parent), FMessageItem(std::make_unique<TMessageItem>()), FActions(NoActions())
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setObjectName(QStringLiteral("TFrameTalkMsgContent"));
    resize(320, 66);
    pnlClient = new TSkinPanel(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    // darker(104) gives the page background at about 1/1.04 of its brightness, a faint separator
    // line under each message.
    pnlClient->BottomBorderColor = skin.PageBackColor.darker(104);
    pnlClient->setGeometry(rect());
    btnContent = new TSkinBubble(pnlClient);
    btnContent->setObjectName(QStringLiteral("btnContent"));
    btnContent->Material = &skin.bdmTalkMsg_Content_MyTextMsg;
    btnContent->setGeometry(100, 9, 132, 48);
    imgHead = new QLabel(pnlClient);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    // The head lets mouse events through to the panel beneath it.
    imgHead->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgHead->setGeometry(8, 4, 45, 45);
    // Until a message is loaded, the head shows the first picture of imgKovamindIconList.
    imgHead->setPixmap(RoundHead(skin.imgKovamindIconList.Picture(0)));
}

void TFrameTalkMsgContent::ShowSelfHead(const QPixmap &picture)
{
    // The picture is stored only for the user's own messages (sender id 0), so Relayout shows it
    // again; a null picture changes nothing.
    if (FMessageItem->Sender_UserId == 0 && !picture.isNull()) {
        FSelfPicture = picture;
        imgHead->setPixmap(RoundHead(picture));
    }
}

void TFrameTalkMsgContent::Relayout(int width)
{
    // Nothing can be laid out before a load, and the same width would give the same layout.
    if (!FLoaded || width == this->width())
        return;
    // The rating buttons' state, as a rating shown or restored left it.
    struct TButtonState {
        QString name;
        bool checkable;
        bool checked;
    };
    // The state is saved by object name ("Like" or "Dislike") because the reload makes new button
    // objects.
    QList<TButtonState> buttons;
    for (QWidget *control : std::as_const(FContentControlList))
        if (auto *button = qobject_cast<TFeedbackButton *>(control))
            buttons.append({button->objectName(), button->isCheckable(), button->isChecked()});
    // The old controls go from the event loop: one of them may be handling an event now.
    for (QWidget *control : std::as_const(FContentControlList)) {
        control->hide();
        // Clearing the name keeps the findChild call below from matching an old button, which is
        // still a child of the bubble until deleteLater runs.
        control->setObjectName(QString());
        control->deleteLater();
    }
    FContentControlList.clear();
    // The arguments passed below refer to this copy rather than to *FMessageItem, which the load
    // overwrites field by field.
    const TMessageItem item = *FMessageItem;
    // The width is set first because the load ends with resize(width(), ...), which reads it.
    resize(width, height());
    // FromSendTime turns the stored send time back into the QDateTime that the load converts again
    // with ToSendTime.
    LoadContactMessage(item.TalkWindow, item.Sender_UserId, item.EMail, item.MsgId, item.Content, FSourceFile,
                       item.Font, item.SuperObjects, FromSendTime(item.SendTime), width, FAssistantPicture,
                       FSelfPicture);
    // Made while the bubble is shown: they would stay hidden until shown themselves.
    for (QWidget *control : std::as_const(FContentControlList))
        control->show();
    for (const TButtonState &state : std::as_const(buttons))
        if (auto *button = btnContent->findChild<TFeedbackButton *>(state.name, Qt::FindDirectChildrenOnly)) {
            button->setCheckable(state.checkable);
            button->setChecked(state.checked);
        }
}

TFrameTalkMsgContent::~TFrameTalkMsgContent()
{
    // The content controls are children of the bubble and go with it; the list only names them.
    FContentControlList.clear();
}

void TFrameTalkMsgContent::SetBubbleActions(std::shared_ptr<const TBubbleActions> actions)
{
    // A null pointer falls back to the shared empty actions, so FActions stays non-null.
    FActions = actions ? std::move(actions) : NoActions();
}

// The label's size is the rich text measured at measureWidth plus 8, which is kPadding on each
// side. Callers advance y by h - 8 + 2. For example, text 16 high gives a label 24 high; y moves 2
// before it and 18 after it, so the next label starts 20 lower and the two 24-high labels overlap
// by their padding.
TContentLabel *TFrameTalkMsgContent::AddLabel(const QString &caption, bool html, bool link, double left,
                                              double top, double measureWidth, double &labelWidth,
                                              double &labelHeight)
{
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    // Link labels take the hyperlink material for font, colour and hover colour; all others take
    // the default content material.
    const TLabelMaterial &material = link ? skin.lblHyperLinkMaterial : skin.ldmTalkMsg_Content_Default;
    auto *label = new TContentLabel(btnContent);
    label->Caption = caption;
    const QString rich = LabelHtml(caption, html);
    label->SetContent(rich, material.Font, material.TextColor, material.HoverColor);
    if (link)
        label->setCursor(Qt::PointingHandCursor);
    // The same rich text the label draws is measured, so the geometry matches what is painted.
    const QSizeF text = TContentLabel::MeasureText(rich, material.Font, measureWidth);
    labelWidth = text.width() + 8;
    labelHeight = text.height() + 8;
    label->setGeometry(Rounded(left, top, labelWidth, labelHeight));
    FContentControlList.append(label);
    return label;
}

void TFrameTalkMsgContent::LoadContactMessage(int ATalkWindowID, int ASender_UserID, const QString &AEMail,
                                              const QString &AMsgId, const QString &AContent,
                                              const QString &ASourceFile, const QString &AFontString,
                                              const QString &ASuperObjects, const QDateTime &ASendTime,
                                              int xWidth, const QPixmap &xKovamindImage,
                                              const QPixmap &xSelfImage)
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    TMessageItem &item = *FMessageItem;
    item.TalkWindow = ATalkWindowID;
    item.EMail = AEMail;
    item.MsgId = AMsgId;
    item.Content = AContent;
    item.SuperObjects = ASuperObjects;
    item.Font = AFontString;
    item.SendTime = ToSendTime(ASendTime);
    item.Sender_UserId = ASender_UserID;
    item.ParseContent();
    FSourceFile = ASourceFile;
    FAssistantPicture = xKovamindImage;
    FSelfPicture = xSelfImage;
    FLoaded = true;

    // Sender id 0 is the user's own message; any other id is the assistant's. A non-empty
    // ASuperObjects marks lines made from answer HTML.
    const bool fromAssistant = ASender_UserID != 0;
    const bool html = !ASuperObjects.isEmpty();
    const double headWidth = imgHead->width();
    // The assistant's head sits at the left. The user's sits at the right: with xWidth 320 and a
    // head 45 wide, it starts at 320 - 45 - 8 = 267.
    const double headLeft = fromAssistant ? 8 : xWidth - headWidth - 8;
    imgHead->setGeometry(Rounded(headLeft, kHeadTop, kHeadSize, kHeadSize));
    imgHead->setPixmap(RoundHead(fromAssistant ? xKovamindImage : xSelfImage));
    const TBubbleMaterial &material =
        fromAssistant ? skin.bdmTalkMsg_Content_YourTextMsg : skin.bdmTalkMsg_Content_MyTextMsg;
    btnContent->Material = &material;
    const QMargins inner = material.CaptionInner;
    const double contentLeft = material.DestMargins.left();

    // For example, if maxWidth is 300 and the head is 45 wide, text wraps within 300 - 45 - 20 =
    // 235.
    const double maxWidth = MaxContentWidth(ASuperObjects, xWidth, headWidth);
    const double measureWidth = maxWidth - headWidth - 20;
    // Positions are in btnContent's coordinates, starting under the material's inner top margin.
    double y = inner.top();
    double widest = 0;

    for (qsizetype i = 0; i < item.ContentItems.size(); ++i) {
        const QString line = item.ContentItems.at(i);
        // Every line, of any kind, is preceded by a gap of 2.
        y += 2;
        switch (ClassifyLine(line)) {
        case TLineKind::Text: {
            double w = 0, h = 0;
            TContentLabel *label = AddLabel(line, html, false, inner.left(), y, measureWidth, w, h);
            connect(label, &TContentLabel::Clicked, this, &TFrameTalkMsgContent::ContentLabelClick);
            y += h - 8 + 2;
            widest = std::max(widest, w);
            break;
        }
        case TLineKind::Link: {
            const TLinkLine link = SplitLinkLine(line);
            item.ContentItems[i] = link.Caption;
            double w = 0, h = 0;
            TContentLabel *label = AddLabel(link.Caption, html, true, inner.left(), y, measureWidth, w, h);
            label->LinkTarget = link.Target;
            if (!link.Target.isEmpty())
                label->setToolTip(PlainToolTip(link.Target));
            connect(label, &TContentLabel::Clicked, this, &TFrameTalkMsgContent::URLLabelClick);
            y += h - 8 + 2;
            widest = std::max(widest, w);
            break;
        }
        case TLineKind::Picture: {
            // A picture line is looked up among SuperObjectCodes, and its file is the entry at the
            // same index in SuperObjectFiles. A code that is not found, or an index past the files
            // list, gives an empty path and the download-state placeholder.
            const qsizetype at = item.SuperObjectCodes.indexOf(line);
            const QString path =
                at >= 0 && at < item.SuperObjectFiles.size() ? item.SuperObjectFiles.at(at) : QString();
            auto *picture = new QLabel(btnContent);
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->setScaledContents(true);
            QSizeF size;
            // Only a regular file is read: a device or a pipe named by an answer would never end.
            if (!path.isEmpty() && QFileInfo(path).isFile() && QImageReader(path).canRead()) {
                QImageReader reader(path);
                // Only images with more than one frame become a QMovie, owned by the picture
                // label. Its size is taken from the current frame after start.
                if (reader.supportsAnimation() && reader.imageCount() > 1) {
                    auto *movie = new QMovie(path, QByteArray(), picture);
                    picture->setMovie(movie);
                    movie->start();
                    size = movie->currentPixmap().size();
                } else {
                    const QPixmap pixmap(path);
                    picture->setPixmap(pixmap);
                    size = pixmap.deviceIndependentSize();
                }
            } else {
                const QPixmap missing = skin.imglistDownloadState.Picture(0);
                picture->setPixmap(missing);
                size = missing.deviceIndependentSize();
            }
            // Pictures wider than maxWidth are scaled down keeping their aspect ratio: 600 by 400
            // with maxWidth 300 becomes 300 by 200, and setScaledContents stretches the image to
            // that geometry.
            if (size.width() > maxWidth && size.width() > 0)
                size = QSizeF(maxWidth, size.height() * maxWidth / size.width());
            // Pictures start at the material's DestMargins left edge, not at the caption's inner
            // left edge used by labels.
            picture->setGeometry(Rounded(contentLeft, y, size.width(), size.height()));
            FContentControlList.append(picture);
            y += size.height() + 2;
            widest = std::max(widest, size.width());
            break;
        }
        // File lines get no control and no space.
        case TLineKind::File:
            break;
        }
    }

    if (item.Cut) {
        // The message was too long to lay out whole: say so; a click copies all of it.
        y += 2;
        double w = 0, h = 0;
        // The cut mark is escaped plain text drawn in the link material; its click copies the
        // whole Content, not only the lines shown.
        TContentLabel *label = AddLabel(kCutMark, false, true, inner.left(), y, measureWidth, w, h);
        label->setObjectName(QStringLiteral("lblCutMark"));
        connect(label, &TContentLabel::Clicked, this, [this] {
            if (QClipboard *clipboard = QGuiApplication::clipboard()) {
                clipboard->setText(FMessageItem->Content);
                ShowHintOnMainForm(this, kWholeCopiedHint, kHintFadeStep);
            }
        });
        y += h - 8 + 2;
        widest = std::max(widest, w);
    }

    // One "ERP link" label is added per piece of the source file, only when ShowsERPLinks allows
    // it for this source and the ERPInstalled value.
    if (ShowsERPLinks(ASourceFile, ProcessValues().ERPInstalled)) {
        const QStringList pieces = ERPPieces(ASourceFile);
        for (const QString &piece : pieces) {
            double w = 0, h = 0;
            TContentLabel *label =
                AddLabel(kERPLinkCaption, false, true, inner.left(), y, measureWidth, w, h);
            // TagString carries the piece to ERPLinkClick.
            label->TagString = piece;
            label->setToolTip(PlainToolTip(ERPLinkTooltip(piece)));
            connect(label, &TContentLabel::Clicked, this, &TFrameTalkMsgContent::ERPLinkClick);
            y += h - 8 + 2;
            widest = std::max(widest, w);
        }
    }

    // An answer without a message id is a failure text: there is nothing to rate.
    if (fromAssistant && !AMsgId.isEmpty()) {
        // There is a gap of 9 above the buttons. They sit at y + 6 and are 20 high, so y advances
        // 22. The second button ends at contentLeft + 54, which is why the widest value is at
        // least 54.
        y += 9;
        const struct {
            const char *name;
            const char *tip;
            int icon;
            double left;
        } buttons[] = {{"Like", "有幫助", 1, contentLeft + 3}, {"Dislike", "回應有誤", 2, contentLeft + 30}};
        for (const auto &b : buttons) {
            auto *button = new TFeedbackButton(btnContent);
            // These object names are what Relayout matches and what FeedbackValue reads in
            // ButtonClick.
            button->setObjectName(QString::fromLatin1(b.name));
            button->setToolTip(QString::fromUtf8(b.tip));
            button->setCursor(Qt::PointingHandCursor);
            button->setFocusPolicy(Qt::NoFocus);
            button->Detail = AEMail;
            button->Detail1 = AMsgId;
            button->setIcon(skin.imgSystemIcon.Icon(b.icon));
            button->setIconSize(QSize(14, 14));
            button->setGeometry(Rounded(b.left, y + 6, 24, 20));
            connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
            FContentControlList.append(button);
        }
        y += 20 + 2;
        widest = std::max(widest, 24.0 + 24 + 6);
    }

    // For example, with the user's head at 267 and a bubble 150 wide, the bubble starts at 267 - 8
    // - 150 = 109. The assistant's bubble starts 8 to the right of the head.
    const double bubbleWidth = inner.left() + widest + inner.right();
    const double bubbleHeight = y + inner.bottom();
    const double bubbleLeft = fromAssistant ? headLeft + headWidth + 8 : headLeft - 8 - bubbleWidth;
    btnContent->setGeometry(Rounded(bubbleLeft, kBubbleTop, bubbleWidth, bubbleHeight));
    // For example, a bubble 60 high gives max(4 + 45, 12 + 60) + 8 = 80 for the frame; a short
    // bubble still leaves room for the head.
    const double frameHeight = std::max(kHeadTop + kHeadSize, kBubbleTop + bubbleHeight) + 8;
    resize(width(), qRound(frameHeight));
    pnlClient->setGeometry(rect());
}

bool TFrameTalkMsgContent::CallUpdateConversation(const QString &xEMail, const QString &xMsgID,
                                                  const QString &xFeedBack, QString &xMessage) const
{
    // The local copy keeps these actions alive for the whole call even if FActions is replaced
    // meanwhile. Any exception reads as a failed send.
    const std::shared_ptr<const TBubbleActions> actions = FActions;
    try {
        return actions->UpdateConversation &&
               actions->UpdateConversation(xEMail, xMsgID, xFeedBack, xMessage);
    } catch (...) {
        return false;
    }
}

void TFrameTalkMsgContent::SynchronizeShowHintFrame(const QString &text)
{
    // The text is copied into the task, and no frame is named as the hint's owner, so the call
    // does not depend on this frame still existing.
    RunOnUIThread([text] { ShowHintOnMainForm(nullptr, text, kHintFadeStep); });
}

void TFrameTalkMsgContent::ContentLabelClick(TContentLabel *Sender)
{
    if (!Sender)
        return;
    // What the label shows, without the markup of the answer.
    const QString caption = Sender->PlainText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty caption or a missing clipboard copies nothing and shows no hint.
    if (caption.isEmpty() || !clipboard)
        return;
    clipboard->setText(caption);
    ShowHintOnMainForm(this, CopyHintText(caption), kHintFadeStep);
}

void TFrameTalkMsgContent::URLLabelClick(TContentLabel *Sender)
{
    if (!Sender)
        return;
    const QString target = Sender->LinkTarget;
    // Only web and mail addresses go to the desktop: a file or program target is never started.
    if (!target.isEmpty() && IsOpenableLinkTarget(target))
        OpenWithDesktop(this, QUrl(target.trimmed(), QUrl::StrictMode));
}

void TFrameTalkMsgContent::ERPLinkClick(TContentLabel *Sender)
{
    if (!Sender)
        return;
    // Without a signed-in ERP user, the click only opens the sign-in prompt; the attachment is not
    // opened afterwards, so the user has to click again.
    if (ProcessValues().ERPUserID.isEmpty()) {
        ERPLogin();
        return;
    }
    if (Sender->TagString.isEmpty())
        return;
    // The QPointer lets the finish step re-enable the label only if it still exists. The override
    // cursor pushed below is popped exactly once in that step.
    QPointer<TContentLabel> label(Sender);
    label->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget *mainForm = MainForm();
    const qint32 handle = mainForm ? static_cast<qint32>(mainForm->winId()) : 0;
    // The lookup and the program start run on their own thread with copies; the window stays
    // responsive and the label waits disabled.
    const std::shared_ptr<const TBubbleActions> actions = FActions;
    const QString piece = Sender->TagString;
    const QString erpUserID = ProcessValues().ERPUserID;
    StartAnonymousThread(
        [actions, piece, erpUserID, handle] {
            try {
                OpenERPAttachment(*actions, piece, erpUserID, handle, &SynchronizeShowHintFrame);
            } catch (...) {
                // Any exception from the ERP component ends in this single hint.
                SynchronizeShowHintFrame(QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行"));
            }
        },
        QCoreApplication::instance(), // the cursor comes back even when the bubble is gone
        [label] {
            QApplication::restoreOverrideCursor();
            if (label)
                label->setEnabled(true);
        });
}

void TFrameTalkMsgContent::ERPLogin()
{
    // The box's callback may run after this frame is destroyed; the QPointer turns that case into
    // doing nothing.
    QPointer<TFrameTalkMsgContent> self(this);
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        MainForm(), QString(), QString(), TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")},
        [self](TFrameMessageBox *result) {
            if (self)
                self->ERPLoginResult(result);
        },
        nullptr, kERPLoginTitle, {}, nullptr, 2);
    box->pnlInput1->SetCaption(QStringLiteral("帳號"));
    box->edtInput1->setText(FInputUserID);
    box->edtInput1->setPlaceholderText(QStringLiteral("不可空白"));
    // The account field takes any text; the password is masked, and the spin buttons of both
    // fields are hidden.
    box->edtInput1->setValidator(nullptr);
    box->edtInput1->setInputMethodHints(Qt::ImhNone);
    box->pnlInput2->SetCaption(QStringLiteral("密碼"));
    box->edtInput2->setText(QString());
    box->edtInput2->setPlaceholderText(QStringLiteral("密碼"));
    box->edtInput2->setEchoMode(QLineEdit::Password);
    for (QToolButton *button : {box->btnDec1, box->btnInc1, box->btnDec2, box->btnInc2})
        button->setVisible(false);
}

void TFrameTalkMsgContent::ERPLoginResult(TFrameMessageBox *box)
{
    // Only the first button, "確定", goes on; cancel or a null box ends here.
    if (!box || box->ModalResult != QStringLiteral("確定"))
        return;
    const QString account = box->edtInput1->text().trimmed();
    const QString password = box->edtInput2->text().trimmed();
    // The account is kept, whatever happens next, to prefill the next prompt.
    FInputUserID = account;
    const QString inputHint = ERPLoginInputHint(account, password);
    // A non-empty input hint means the entries were refused: it is shown and the prompt opens
    // again.
    if (!inputHint.isEmpty()) {
        ShowHintOnMainForm(this, inputHint, kHintFadeStep);
        ERPLogin();
        return;
    }
    // The account check runs on its own thread with copies; the outcome comes back here.
    const std::shared_ptr<const TBubbleActions> actions = FActions;
    // The worker writes next and the finish step reads it afterwards; the shared pointer keeps it
    // alive between the two.
    auto next = std::make_shared<TERPLoginNext>();
    QPointer<TFrameTalkMsgContent> self(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StartAnonymousThread(
        [actions, account, password, next] {
            QString errorText;
            bool verified = false;
            try {
                verified =
                    VerifyERPAccount(*actions, account, password, errorText, &SynchronizeShowHintFrame);
            } catch (...) {
                errorText = QStringLiteral("ERP元件無法使用");
            }
            *next = AfterVerifyERPAccount(verified, errorText);
        },
        QCoreApplication::instance(), // the cursor comes back even when the bubble is gone
        [self, account, next] {
            QApplication::restoreOverrideCursor();
            // The user id is set even if the frame is gone; the hint then gets a null owner, and
            // no new prompt opens.
            if (next->SignedIn)
                ProcessValues().ERPUserID = account;
            if (!next->Hint.isEmpty())
                ShowHintOnMainForm(self, next->Hint, kHintFadeStep);
            if (next->PromptAgain && self)
                self->ERPLogin();
        });
}

void TFrameTalkMsgContent::ButtonClick(TFeedbackButton *Sender)
{
    if (!Sender)
        return;
    const QString email = Sender->Detail;
    const QString msgId = Sender->Detail1;
    // The feedback value comes from the button's object name; SendsFeedback may refuse to send for
    // this e-mail and message id.
    const QString feedback = FeedbackValue(Sender->objectName());
    if (!SendsFeedback(email, msgId))
        return;
    // The worker has its own copy of the operations: the bubble may be gone before it ends.
    const std::shared_ptr<const TBubbleActions> actions = FActions;
    StartAnonymousThread([actions, email, msgId, feedback] {
        QString message;
        bool sent = false;
        try {
            sent =
                actions->UpdateConversation && actions->UpdateConversation(email, msgId, feedback, message);
        } catch (const std::exception &e) {
            sent = false;
            // The text of a std::exception becomes the message for FeedbackHint; any other
            // exception leaves it empty.
            message = QString::fromUtf8(e.what());
        } catch (...) {
            sent = false;
            message.clear();
        }
        SynchronizeShowHintFrame(FeedbackHint(sent, message));
    });
}

} // namespace kovamind
