/*
 * Declares the time-separator frame that is stacked between message bubbles.
 */
#pragma once

#include "conversation/SkinControls.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

namespace kovamind {

// The time separator between bubbles.
class TFrameTalkMsgTime final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrameTalkMsgTime)
public:
    // Builds the panel and the label as children of the frame.
    explicit TFrameTalkMsgTime(QWidget *parent = nullptr);
    TSkinPanel *pnlClient;
    QLabel *lblTime;
    void SetTime(const QDateTime &ADateTime);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace kovamind
