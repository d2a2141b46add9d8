/*
 * Builds a plain 960 × 640 window whose only content is the program name, centred in large blue
 * text.
 */
#include "app/StartWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kovamind {

TStartWindow::TStartWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Kovamind"));
    resize(960, 640);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Kovamind"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: 28px; color: rgb(1,153,255);"));
    layout->addWidget(label);
}

} // namespace kovamind
