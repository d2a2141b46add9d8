/*
 * Draws a time separator: a panel filling the whole frame and a fixed-size rounded label centred
 * on it. The constructor builds both children and applies the skin's colours and font. resizeEvent
 * stretches the panel and recentres the label whenever the frame's size changes. SetTime replaces
 * the label's text.
 */
#include "conversation/TalkMsgTimeFrame.h"

#include "ui/KMCommonSkinMaterialDataModule.h"

namespace kovamind {

TFrameTalkMsgTime::TFrameTalkMsgTime(QWidget *parent) : QWidget(parent)
{
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setObjectName(QStringLiteral("TFrameTalkMsgTime"));
    resize(320, 28);
    pnlClient = new TSkinPanel(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->FillColor = skin.PageBackColor;
    // The bottom border is a slightly darker shade of the page colour, so it separates faintly
    // from the background.
    pnlClient->BottomBorderColor = skin.PageBackColor.darker(104);
    lblTime = new QLabel(QStringLiteral("15:46"), pnlClient);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->resize(72, 24);
    lblTime->setAlignment(Qt::AlignCenter);
    lblTime->setFont(skin.Font(12));
    lblTime->setStyleSheet(QStringLiteral("QLabel{background:#F5F5F5;color:#A9A9A9;border-radius:6px;}"));
    // Sized here as well as in resizeEvent, so the panel already fills the frame before any resize
    // event arrives.
    pnlClient->setGeometry(rect());
}

void TFrameTalkMsgTime::SetTime(const QDateTime &ADateTime)
{
    // The label shows seconds as well, in 24-hour form.
    lblTime->setText(ADateTime.toString(QStringLiteral("HH:mm:ss")));
}

void TFrameTalkMsgTime::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pnlClient->setGeometry(rect());
    // Centres the label: in a 320×28 frame a 72×24 label lands at (124, 2).
    lblTime->move((width() - lblTime->width()) / 2, (height() - lblTime->height()) / 2);
}

} // namespace kovamind
