#pragma once

#include "conversation/BubbleActions.h"
#include "conversation/MessageItem.h"
#include "conversation/SkinControls.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace kovamind {

class TFrameMessageBox;

// One chat message: a round head picture on one side and the speech bubble beside it, holding the
// message line by line. Its height follows from the width it is laid out for.
class TFrameTalkMsgContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrameTalkMsgContent)
public:
    explicit TFrameTalkMsgContent(QWidget *parent = nullptr);
    ~TFrameTalkMsgContent() override;

    TSkinPanel *pnlClient;
    TSkinBubble *btnContent;
    QLabel *imgHead;
    QString FInputUserID;
    std::unique_ptr<TMessageItem> FMessageItem;
    QString FSourceFile;                  // the source references the bubble was loaded with
    QList<QWidget *> FContentControlList; // content controls, freed with the bubble

    // The outside operations of clicks (rating, ERP sign-in and attachments). Shared by bubbles.
    void SetBubbleActions(std::shared_ptr<const TBubbleActions> actions);

    void LoadContactMessage(int ATalkWindowID, int ASender_UserID, const QString &AEMail,
                            const QString &AMsgId, const QString &AContent, const QString &ASourceFile,
                            const QString &AFontString, const QString &ASuperObjects,
                            const QDateTime &ASendTime, int xWidth, const QPixmap &xKovamindImage,
                            const QPixmap &xSelfImage);
    // Shows `picture` as the head of a message the user sent (the user's own picture, which may
    // arrive after the message was shown); a message from the assistant keeps its head.
    void ShowSelfHead(const QPixmap &picture);
    // Lays the loaded message out again for a page `width` wide (the window was resized): the
    // lines wrap anew and the bubble keeps to its side; a rating shown stays shown.
    void Relayout(int width);

    // Sends one feedback record; touches no window, so it may run on any thread.
    bool CallUpdateConversation(const QString &xEMail, const QString &xMsgID, const QString &xFeedBack,
                                QString &xMessage) const;
    void ERPLogin();
    void ButtonClick(TFeedbackButton *Sender);
    // Shows a hint on the main window from any thread (waits for the UI thread).
    static void SynchronizeShowHintFrame(const QString &text);

    void ContentLabelClick(TContentLabel *Sender);
    void URLLabelClick(TContentLabel *Sender);
    void ERPLinkClick(TContentLabel *Sender);

private:
    void ERPLoginResult(TFrameMessageBox *box);
    TContentLabel *AddLabel(const QString &caption, bool html, bool link, double left, double top,
                            double measureWidth, double &labelWidth, double &labelHeight);

    std::shared_ptr<const TBubbleActions> FActions;
    // The head pictures the message was loaded with, for a new layout.
    QPixmap FAssistantPicture;
    QPixmap FSelfPicture;
    bool FLoaded = false;
};

} // namespace kovamind
