/*
 * Shows a short hint near the foot of a widget and fades it out. One shared TFrameHint, held by a
 * guarded pointer that reads null after deletion, is made on first use. It is reparented to
 * whichever widget asks next and filters that widget's resizes to stay placed. ShowHint places the
 * frame, shows it at full opacity and starts the timer with the stay time. Each tick then uses the
 * given fade interval and lowers opacity by 0.1 until the frame hides.
 */
#include "ui/HintFrame.h"

#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPointer>

namespace kovamind {
namespace {
QPointer<TFrameHint> &HintFrame()
{
    static QPointer<TFrameHint> frame;
    return frame;
}
constexpr int kHintStayMs = 3000;
constexpr int kTextPadding = 10;         // left and right of the wrapped text
constexpr qsizetype kMaxHintChars = 500; // a hint is a line or two; more is cut, not laid out

// Text is cut to 500 characters plus an ellipsis; a high surrogate left at the cut is dropped so
// no half character is drawn.
QString ShownHint(const QString &hint)
{
    if (hint.size() <= kMaxHintChars)
        return hint;
    QString shown = hint.left(kMaxHintChars);
    if (shown.back().isHighSurrogate())
        shown.chop(1);
    return shown + QStringLiteral("…");
}
} // namespace

TFrameHint::TFrameHint(QWidget *parent) : QWidget(parent)
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setObjectName(QStringLiteral("TFrameHint"));
    resize(259, 37);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lblHint = new QLabel(QStringLiteral("连接失败!"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setTextFormat(Qt::PlainText); // hints quote names and messages from services
    lblHint->setAlignment(Qt::AlignCenter);
    lblHint->setWordWrap(true);
    lblHint->setFont(skin.Font(14));
    lblHint->setContentsMargins(kTextPadding, 0, kTextPadding, 0);
    lblHint->setStyleSheet(
        QStringLiteral("QLabel{background:rgba(0,0,0,200);color:#FFFFFF;border-radius:18px;}"));
    lblHint->setGeometry(rect());
    tmrChangeOpacity = new QTimer(this);
    tmrChangeOpacity->setInterval(20);
    connect(tmrChangeOpacity, &QTimer::timeout, this, &TFrameHint::tmrChangeOpacityTimer);
    FEffect = new QGraphicsOpacityEffect(this);
    FEffect->setOpacity(1.0);
    setGraphicsEffect(FEffect);
    hide();
}

TFrameHint *TFrameHint::Current()
{
    return HintFrame().data();
}

void TFrameHint::ShowHint(QWidget *AParent, const QString &AFullHint, int AChangeOpacityInterval)
{
    if (!AParent)
        return;
    const QString AHint = ShownHint(AFullHint);
    if (parentWidget() != AParent)
        setParent(AParent);
    // A window resized or maximised while the hint shows: it keeps to the window's foot.
    if (FWatched != AParent) {
        // Only one parent is watched at a time: the filter on the former parent is removed so its
        // resizes no longer move the frame.
        if (FWatched)
            FWatched->removeEventFilter(this);
        AParent->installEventFilter(this);
        FWatched = AParent;
    }
    Place(AHint);

    FChangeOpacityInterval = AChangeOpacityInterval;
    // The first timeout comes after the stay time; tmrChangeOpacityTimer then switches the
    // interval to the fade step.
    tmrChangeOpacity->setInterval(kHintStayMs);
    tmrChangeOpacity->start();
    FOpacity = 1.0;
    FEffect->setOpacity(FOpacity);
    lblHint->setText(AHint);
    show();
    raise();
}

void TFrameHint::Place(const QString &hint)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    const QSize parentSize = ParentClientSize(parent);
    // For a window, the corner of its contents rectangle offsets the frame past the window's
    // margins; a child widget uses its own origin.
    const QPoint origin = parent->isWindow() ? parent->contentsRect().topLeft() : QPoint(0, 0);
    const QFontMetrics metrics(lblHint->font());
    // Width is the wrapped text's width within the parent plus 20; within 20 of the parent's
    // width, the frame takes the full width. For example, with a parent 400 wide and text 150
    // wide, the frame is 170 wide at x 115.
    int hintWidth =
        metrics.boundingRect(QRect(0, 0, parentSize.width(), height()), Qt::TextWordWrap, hint).width() + 20;
    if (hintWidth > parentSize.width() - 20)
        hintWidth = parentSize.width();
    const int textWidth = qMax(1, hintWidth - 2 * kTextPadding);
    // Height comes from wrapping inside the frame less its padding, in a box tall enough that no
    // line is clipped, plus 20; the frame's bottom sits 80 above the parent's foot.
    const int hintHeight =
        metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, hint).height() + 20;
    setGeometry(origin.x() + (parentSize.width() - hintWidth) / 2,
                origin.y() + parentSize.height() - hintHeight - 80, hintWidth, hintHeight);
    lblHint->setGeometry(0, 0, hintWidth, hintHeight);
}

bool TFrameHint::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the current parent matter, and only while the hint shows; a hidden frame is
    // placed again at its next show.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        Place(lblHint->text());
    return QWidget::eventFilter(watched, event);
}

void TFrameHint::tmrChangeOpacityTimer()
{
    raise();
    tmrChangeOpacity->setInterval(FChangeOpacityInterval);
    FOpacity -= 0.1;
    // Starting at 1.0 with steps of 0.1, the tenth tick reaches about zero; the tolerance absorbs
    // floating-point remainder so the frame hides instead of staying faintly visible.
    if (FOpacity <= 0.0001) {
        FOpacity = 0;
        hide();
        tmrChangeOpacity->stop();
    } else {
        FEffect->setOpacity(FOpacity);
    }
}

void ShowHintOnParent(QWidget *AParent, const QString &AHint, int AChangeOpacityInterval)
{
    if (!AParent)
        return;
    // The frame is made on the first call, or again after the shared frame was deleted along with
    // a former parent.
    if (!HintFrame())
        HintFrame() = new TFrameHint(AParent);
    HintFrame()->ShowHint(AParent, AHint, AChangeOpacityInterval);
}

QString CombinedHint(const QStringList &hints)
{
    QStringList lines;
    // Empty hints and repeats are dropped in first-seen order: a, empty, b, a gives "a\nb".
    for (const QString &hint : hints)
        if (!hint.isEmpty() && !lines.contains(hint))
            lines.append(hint);
    return lines.join(QLatin1Char('\n'));
}

void ShowHintOnMainForm(QWidget *AControl, const QString &AHint, int AChangeOpacityInterval)
{
    ShowHintOnParent(MainForm(), AHint, AChangeOpacityInterval);
}

} // namespace kovamind
