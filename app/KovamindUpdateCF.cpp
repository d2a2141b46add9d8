/*
 * Builds the small fixed-size dialog shown during an update: an information icon beside a caption
 * and a version line. SetVersion fills the version line. A click on the icon, caught by the event
 * filter installed on it, closes the window.
 */
#include "app/KovamindUpdateCF.h"

#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace kovamind {

TfrmKovamindUpdate::TfrmKovamindUpdate(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("Kovamind_Update"));
    setFixedSize(257, 50);
    // PlaceWindowOnScreen receives the fixed size before any layout exists, so the placement does
    // not depend on the content.
    PlaceWindowOnScreen(this, size());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sfpVersionArea = new QWidget(this);
    sfpVersionArea->setObjectName(QStringLiteral("sfpVersionArea"));
    outer->addWidget(sfpVersionArea);

    auto *row = new QHBoxLayout(sfpVersionArea);
    row->setContentsMargins(8, 4, 8, 4);
    sfiInfoIcon = new QLabel(sfpVersionArea);
    sfiInfoIcon->setObjectName(QStringLiteral("sfiInfoIcon"));
    sfiInfoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    sfiInfoIcon->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal of its own. The filter installed here turns a mouse release on
    // the icon into sfiInfoIconClick.
    sfiInfoIcon->installEventFilter(this);
    row->addWidget(sfiInfoIcon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    sflVersionUpdate = new QLabel(QStringLiteral("版本更新中..."), sfpVersionArea);
    sflVersionUpdate->setObjectName(QStringLiteral("sflVersionUpdate"));
    sflVersion = new QLabel(sfpVersionArea);
    sflVersion->setObjectName(QStringLiteral("sflVersion"));
    sflVersion->setTextFormat(Qt::PlainText); // the version text comes from the patch service
    texts->addWidget(sflVersionUpdate);
    texts->addWidget(sflVersion);
    row->addLayout(texts, 1);
}

void TfrmKovamindUpdate::SetVersion(const QString &version)
{
    sflVersion->setText(QStringLiteral(" Ver：") + version);
}

bool TfrmKovamindUpdate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sfiInfoIcon && event->type() == QEvent::MouseButtonRelease) {
        sfiInfoIconClick();
        // Returning true consumes the release, so the label gets no further handling of it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmKovamindUpdate::sfiInfoIconClick()
{
    close();
}

} // namespace kovamind
