#include "ui/ElidedLabel.h"

#include "ui/PlainToolTip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kovamind {

TElidedLabel::TElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(text, parent), FMode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

namespace {

// One line: a line break in the text would otherwise be drawn as a second line.
QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(OneLine(text()), FMode,
                                    std::max(0, contentsRect().width() - 2 * margin()));
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

bool TElidedLabel::event(QEvent *e)
{
    // A tooltip of its own (set by the owner) wins; otherwise the whole text, when shortened.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(e);
        if (ShownText() != OneLine(text()))
            QToolTip::showText(help->globalPos(), PlainToolTip(text()), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(e);
}

void TElidedLabel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

} // namespace kovamind
