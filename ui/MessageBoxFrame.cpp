/*
 * Builds and runs an in-window message box: a dimmed overlay laid over a window or page, with a
 * centred white panel. The panel holds a title bar, a caption, a second message, an optional
 * control from the caller, up to two input rows with step buttons, and one or two buttons. Every
 * box enters MessageBoxList when it is built and leaves it when it is destroyed.
 * ShowMessageBoxOverlay reuses the first box there that is not open, and makes a new one only when
 * none is free. ShowMessageBox fills, measures and places the parts for one showing, and a 100 ms
 * timer keeps the overlay over its parent and on top. A click, Enter or Escape ends the showing
 * through ButtonClick, which may be vetoed, then hides the box, calls the result callbacks and
 * puts the focus back.
 */
#include "ui/MessageBoxFrame.h"

#include "ui/OverlayKeyboardGuard.h"

#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace kovamind {
namespace {

// Panel geometry in pixels. The panel is 320 wide. The title bar and the button bar are each 40
// high, including a 2-pixel divider. An input row is 60 high.
constexpr int kPanelWidth = 320;
constexpr int kBarHeight = 40;
constexpr int kDividerHeight = 2;
constexpr int kInputRowHeight = 60;
constexpr int kCornerRadius = 8;

// The box most recently shown by ShowMessageBoxOverlay. The guarded pointer reads null once that
// box is destroyed.
QPointer<TFrameMessageBox> &CurrentBox()
{
    static QPointer<TFrameMessageBox> box;
    return box;
}

// A plain QWidget paints its style-sheet background only with WA_StyledBackground set, so the
// strip needs it to show its colour.
QWidget *MakeDivider(QWidget *parent, const QString &name, const QColor &color)
{
    auto *divider = new QWidget(parent);
    divider->setObjectName(name);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(color.name()));
    return divider;
}

// NoFocus keeps the focus in the row's edit when a step button is clicked, so Enter still passes
// through the edit's event filter.
QToolButton *MakeStepButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(34, 32);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid #D9DEE4;border-radius:4px;background:#F7F9FB;"
                       "font-size:16px;color:#4A5058;}"
                       "QToolButton:disabled{color:#C8CDD3;}"));
    return button;
}

// A centred edit, 32 pixels high, whose border turns the theme colour while it holds the focus.
QLineEdit *MakeEdit(QWidget *parent, const QString &name, const QFont &font, const QColor &theme)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFont(font);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedHeight(32);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #D9DEE4;border-radius:4px;padding:0 6px;"
                                       "background:#FFFFFF;color:#1F2329;}"
                                       "QLineEdit:focus{border-color:%1;}")
                            .arg(theme.name()));
    return edit;
}

} // namespace

// ---- TInputRow ----

TInputRow::TInputRow(QWidget *parent) : QWidget(parent) {}

// The caption is painted by paintEvent rather than held by a label, so a new caption needs
// update() to show.
void TInputRow::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

void TInputRow::SetBottomBorder(bool on)
{
    FBottomBorder = on;
    update();
}

// The caption goes in the 70-pixel column from x = 10 to 80, which is the row layout's left
// margin, so it never runs under the buttons or the edit. The bottom line separates row one from
// row two.
void TInputRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    painter.setFont(skin.Font(14));
    painter.setPen(skin.TextColor);
    painter.drawText(QRect(10, 0, 70, height()), Qt::AlignLeft | Qt::AlignVCenter, FCaption);
    if (FBottomBorder)
        painter.fillRect(QRect(0, height() - 1, width(), 1), skin.LightGrayColor);
}

// ---- TFrameMessageBox ----

TFrameMessageBox::TFrameMessageBox(QWidget *parent) : QWidget(parent)
{
    // The resize gives only a starting size. Once the box has a parent, tmrBringToFrontTimer
    // resizes it to cover that parent.
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    setObjectName(QStringLiteral("TFrameMessageBox"));
    resize(376, 505);

    BackRectangle = new QWidget(this);
    BackRectangle->setObjectName(QStringLiteral("BackRectangle"));
    BackRectangle->setAttribute(Qt::WA_StyledBackground);
    // Black at alpha 51 of 255 (about 20%) dims whatever lies under the box.
    BackRectangle->setStyleSheet(QStringLiteral("background:rgba(0,0,0,51);"));

    pnlMessageBox = new QWidget(this);
    pnlMessageBox->setObjectName(QStringLiteral("pnlMessageBox"));
    pnlMessageBox->setAttribute(Qt::WA_StyledBackground);
    // The #pnlMessageBox selector keeps the white background and the rounded corners to the panel
    // itself, not to the widgets inside it.
    pnlMessageBox->setStyleSheet(
        QStringLiteral("#pnlMessageBox{background:#FFFFFF;border-radius:%1px;}").arg(kCornerRadius));

    pnlTop = new QWidget(pnlMessageBox);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblType = new QLabel(pnlTop);
    lblType->setObjectName(QStringLiteral("lblType"));
    lblType->setTextFormat(Qt::PlainText);
    lblType->setFont(skin.Font(16, true));
    lblType->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblType->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(skin.ThemeColor.name()));
    pnlTopDevide = MakeDivider(pnlTop, QStringLiteral("pnlTopDevide"), skin.ThemeColor);

    pnlContent = new QWidget(pnlMessageBox);
    pnlContent->setObjectName(QStringLiteral("pnlContent"));
    lblCaption = new QLabel(pnlContent);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setFont(skin.Font(17));
    lblCaption->setWordWrap(true);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setContentsMargins(10, 5, 10, 5);
    lblCaption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(skin.TextColor.name()));
    lblMsg = new QLabel(pnlContent);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFont(skin.Font(14));
    lblMsg->setWordWrap(true);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMsg->setContentsMargins(10, 5, 10, 10);
    lblMsg->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(skin.SilverColor.name()));

    // Builds input row n. The 80-pixel left margin leaves room for the painted caption, and the
    // edit stretches between its two step buttons. The filter on the edit lets eventFilter handle
    // Enter. Each step button captures its own row's edit, so a click steps only that edit.
    auto makeRow = [&](int n, TInputRow *&row, QToolButton *&dec, QLineEdit *&edit, QToolButton *&inc) {
        row = new TInputRow(pnlContent);
        row->setObjectName(QStringLiteral("pnlInput%1").arg(n));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(80, 14, 16, 14);
        layout->setSpacing(6);
        dec = MakeStepButton(row, QStringLiteral("btnDec%1").arg(n), QStringLiteral("−"));
        edit = MakeEdit(row, QStringLiteral("edtInput%1").arg(n), skin.Font(14), skin.ThemeColor);
        inc = MakeStepButton(row, QStringLiteral("btnInc%1").arg(n), QStringLiteral("+"));
        layout->addWidget(dec);
        layout->addWidget(edit, 1);
        layout->addWidget(inc);
        edit->installEventFilter(this);
        QLineEdit *target = edit;
        connect(dec, &QToolButton::clicked, this, [this, target] { StepInput(target, -1); });
        connect(inc, &QToolButton::clicked, this, [this, target] { StepInput(target, +1); });
    };
    makeRow(1, pnlInput1, btnDec1, edtInput1, btnInc1);
    makeRow(2, pnlInput2, btnDec2, edtInput2, btnInc2);

    pnlBottom = new QWidget(pnlMessageBox);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottomDevide = MakeDivider(pnlBottom, QStringLiteral("pnlBottomDevide"), skin.SilverColor);
    // Default captions. ShowMessageBox sets both buttons' texts again on each showing.
    btnButton1 = new QPushButton(QStringLiteral("确定"), pnlBottom);
    btnButton1->setObjectName(QStringLiteral("btnButton1"));
    btnButton2 = new QPushButton(QStringLiteral("取消"), pnlBottom);
    btnButton2->setObjectName(QStringLiteral("btnButton2"));
    for (QPushButton *button : {btnButton1, btnButton2}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
    }
    pnlButtonDevide = MakeDivider(pnlBottom, QStringLiteral("pnlButtonDevide"), skin.SilverColor);
    // Button 1 reports index 0 and button 2 reports index 1. ButtonClick uses the index to pick
    // the caption and the name from the lists given for the showing.
    connect(btnButton1, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(btnButton2, &QPushButton::clicked, this, [this] { ButtonClick(1); });

    // The timer runs only while the box is open. On each tick it re-covers the parent and raises
    // the box, so siblings added or raised later do not end up over it.
    tmrBringToFront = new QTimer(this);
    tmrBringToFront->setInterval(100);
    connect(tmrBringToFront, &QTimer::timeout, this, &TFrameMessageBox::tmrBringToFrontTimer);

    ResetInputRows();
    hide();
    // The box starts hidden and listed, where ShowMessageBoxOverlay can find it for reuse.
    MessageBoxList().append(this);
}

TFrameMessageBox::~TFrameMessageBox()
{
    // The constructor adds the box to the shared list and this removes it, so the list holds only
    // boxes that still exist.
    MessageBoxList().removeAll(this);
}

// A box that is shown again starts from its designed input rows, so nothing of an earlier prompt
// (a masked field, a typed password, a placeholder, a mode tag) carries over into the next one.
void TFrameMessageBox::ResetInputRows()
{
    const struct {
        TInputRow *row;
        QToolButton *dec;
        QLineEdit *edit;
        QToolButton *inc;
    } rows[] = {{pnlInput1, btnDec1, edtInput1, btnInc1}, {pnlInput2, btnDec2, edtInput2, btnInc2}};
    for (const auto &r : rows) {
        r.row->SetCaption(QString());
        r.row->Tag = 0;
        r.edit->setText(QStringLiteral("2"));
        r.edit->setPlaceholderText(QString());
        r.edit->setEchoMode(QLineEdit::Normal);
        r.edit->setValidator(nullptr);
        r.edit->setInputMask(QString());
        r.edit->setInputMethodHints(Qt::ImhNone);
        // 32767 is QLineEdit's default maximum length, so any earlier limit is lifted.
        r.edit->setMaxLength(32767);
        r.edit->setReadOnly(false);
        // Every decrement button starts disabled; only StepInput enables it again, going by
        // DecrementEnabled of its edit's text.
        r.dec->setVisible(true);
        r.dec->setEnabled(false);
        r.inc->setVisible(true);
    }
}

// With no parent given, the main window is used, and a window is covered whole. A control inside a
// window is covered through the first widget, from itself upward, that is as high as the window's
// contents. For example, a 300-high list in a window with 600-high contents is passed over for its
// 600-high page.
QWidget *TFrameMessageBox::CoveredParent(QWidget *AParent)
{
    QWidget *parent = AParent ? AParent : MainForm();
    // A null parent is handed on as it is, and ShowMessageBox then leaves the box's current parent
    // unchanged.
    if (!parent || parent->isWindow())
        return parent;
    // Inside a window, cover the frame that is as high as the window's client area.
    for (QWidget *w = parent; w && !w->isWindow(); w = w->parentWidget())
        if (w->height() == w->window()->contentsRect().height())
            return w;
    // No widget up to the window matched that height, so the given control itself is covered.
    return parent;
}

void TFrameMessageBox::ShowMessageBox(QWidget *AParent, const QString &AMsg, const QString &AOtherMsg,
                                      TMsgDlgType ADlgType, const QStringList &AButtonCaptions,
                                      TModalResultEvent AOnModalResult, QWidget *ACustomControl,
                                      const QString &ACustomDlgType, const QStringList &AButtonNames,
                                      TCanModalResultEvent AOnCanModalResult, int AInputEditCount,
                                      TModalResultExEvent AOnModalResultEx)
{
    // Other open boxes stop raising themselves and go below this one, or their timers would lift
    // them back over it. HideMessageBox restarts their timers.
    for (TFrameMessageBox *other : MessageBoxList()) {
        if (other != this && other->IsOpen()) {
            other->tmrBringToFront->stop();
            other->lower();
        }
    }

    QWidget *parent = CoveredParent(AParent);
    // The result, the button lists and the callbacks belong to this showing alone; those of any
    // earlier showing are dropped here.
    ModalResult.clear();
    ModalResultName.clear();
    ButtonCaptions = AButtonCaptions;
    ButtonNames = AButtonNames;
    OnModalResult = std::move(AOnModalResult);
    OnCanModalResult = std::move(AOnCanModalResult);
    OnModalResultEx = std::move(AOnModalResultEx);
    if (parent && parentWidget() != parent)
        setParent(parent);

    const QString title = MessageBoxTitle(ADlgType, ACustomDlgType);
    lblType->setText(title);
    // An empty title hides the whole title bar.
    pnlTop->setVisible(!title.isEmpty());

    lblCaption->setText(AMsg);
    // A caption containing a CR-LF break is left-aligned as separate lines; a caption of one
    // paragraph is centred.
    lblCaption->setAlignment((AMsg.contains(QStringLiteral("\r\n")) ? Qt::AlignLeft : Qt::AlignHCenter) |
                             Qt::AlignTop);
    lblMsg->setText(AOtherMsg);
    lblCaption->setVisible(!AMsg.isEmpty());
    lblMsg->setVisible(!AOtherMsg.isEmpty());
    // The caller's control is moved into the content panel for this showing. HideMessageBox
    // detaches it again and leaves it parentless for its caller.
    FCustomControl = ACustomControl;
    if (FCustomControl) {
        FCustomControl->setParent(pnlContent);
        FCustomControl->setVisible(true);
    }

    // At most two input rows exist. For example, 5 gives 2 rows and −1 gives 0.
    FInputEditCount = qBound(0, AInputEditCount, 2);
    ResetInputRows();
    pnlInput1->setVisible(FInputEditCount >= 1);
    pnlInput2->setVisible(FInputEditCount >= 2);
    // The dividing line is drawn only under row one, and only when a row two follows it.
    pnlInput1->SetBottomBorder(FInputEditCount >= 2);

    // The texts are wrapped at the panel width minus the labels' 10-pixel left and right margins,
    // which is the width they get once placed.
    const int textWidth = kPanelWidth - 20;
    const int captionText = AMsg.isEmpty()
                                ? 0
                                : QFontMetrics(lblCaption->font())
                                      .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, AMsg)
                                      .height();
    const int otherText = AOtherMsg.isEmpty()
                              ? 0
                              : QFontMetrics(lblMsg->font())
                                    .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, AOtherMsg)
                                    .height();
    // MessageBoxHeights turns the shown parts and the measured text heights into each row's height
    // and the panel's total. The rows below are then stacked from the top in that order.
    const TMessageBoxHeights heights =
        MessageBoxHeights(!title.isEmpty(), !AMsg.isEmpty(), captionText, !AOtherMsg.isEmpty(), otherText,
                          FCustomControl != nullptr, FCustomControl ? FCustomControl->height() : 0,
                          FInputEditCount, kInputRowHeight);
    // Kept for LayoutPanel, which places the panel again on every resize of the overlay.
    FPanelHeight = heights.Panel();
    FTitleBarHeight = heights.TitleBar;

    // body, top-aligned rows
    int y = 0;
    if (!AMsg.isEmpty()) {
        lblCaption->setGeometry(0, y, kPanelWidth, heights.Caption);
        y += heights.Caption;
    }
    if (!AOtherMsg.isEmpty()) {
        lblMsg->setGeometry(0, y, kPanelWidth, heights.OtherMsg);
        y += heights.OtherMsg;
    }
    if (FCustomControl) {
        FCustomControl->setGeometry(0, y, kPanelWidth, heights.CustomControl);
        y += heights.CustomControl;
    }
    if (FInputEditCount >= 1) {
        pnlInput1->setGeometry(0, y, kPanelWidth, kInputRowHeight);
        y += kInputRowHeight;
    }
    if (FInputEditCount >= 2)
        pnlInput2->setGeometry(0, y, kPanelWidth, kInputRowHeight);

    // buttons
    const QString buttonStyle = KMCommonSkinMaterialDataModule().MessageBoxButtonStyleSheet();
    // Only the bottom corners of the buttons are rounded, matching the panel's radius. A single
    // button takes both corners; with two buttons, each takes its own side.
    const QString corner = QStringLiteral("QPushButton{border-bottom-%1-radius:%2px;}");
    // With no caption or one caption there is a single full-width button, labelled with the
    // default when no caption is given. With more than two captions, only the first two are shown.
    if (AButtonCaptions.size() <= 1) {
        btnButton1->setText(AButtonCaptions.isEmpty() ? QStringLiteral("确定") : AButtonCaptions.at(0));
        btnButton1->setStyleSheet(buttonStyle + corner.arg(QStringLiteral("left")).arg(kCornerRadius) +
                                  corner.arg(QStringLiteral("right")).arg(kCornerRadius));
        btnButton1->setGeometry(0, kDividerHeight, kPanelWidth, kBarHeight - kDividerHeight);
        btnButton1->show();
        btnButton2->hide();
        pnlButtonDevide->hide();
    } else {
        const int half = kPanelWidth / 2;
        btnButton1->setText(AButtonCaptions.at(0));
        btnButton2->setText(AButtonCaptions.at(1));
        btnButton1->setStyleSheet(buttonStyle + corner.arg(QStringLiteral("left")).arg(kCornerRadius));
        btnButton2->setStyleSheet(buttonStyle + corner.arg(QStringLiteral("right")).arg(kCornerRadius));
        btnButton1->setGeometry(0, kDividerHeight, half, kBarHeight - kDividerHeight);
        btnButton2->setGeometry(half, kDividerHeight, kPanelWidth - half, kBarHeight - kDividerHeight);
        // The divider is centred on the split. With half = 160, the 2-pixel strip covers x = 159
        // and 160. raise keeps it above the buttons' backgrounds.
        pnlButtonDevide->setGeometry(half - kDividerHeight / 2, kDividerHeight, kDividerHeight,
                                     kBarHeight - kDividerHeight);
        btnButton1->show();
        btnButton2->show();
        pnlButtonDevide->show();
        pnlButtonDevide->raise();
    }

    LayoutPanel();
    // Remembers the control that had the focus outside this box, so ButtonClick can give the focus
    // back. A focus already inside the box is not recorded.
    if (QWidget *focused = QApplication::focusWidget(); focused && focused != this && !isAncestorOf(focused))
        FFocusBefore = focused;
    raise();
    show();
    TOverlayKeyboardGuard::Activate(this);
    tmrBringToFront->start();
    // Called once right away so the box covers its parent now, rather than after the first 100 ms
    // tick.
    tmrBringToFrontTimer();
    if (FInputEditCount >= 1)
        edtInput1->setFocus();
}

// Centres the panel in the overlay. For example, a 376 × 505 overlay with a 300-high panel puts
// the panel at (28, 102).
void TFrameMessageBox::LayoutPanel()
{
    BackRectangle->setGeometry(rect());
    pnlMessageBox->setGeometry((width() - kPanelWidth) / 2, (height() - FPanelHeight) / 2, kPanelWidth,
                               FPanelHeight);
    pnlTop->setGeometry(0, 0, kPanelWidth, kBarHeight);
    lblType->setGeometry(10, 0, kPanelWidth - 20, kBarHeight - kDividerHeight);
    pnlTopDevide->setGeometry(0, kBarHeight - kDividerHeight, kPanelWidth, kDividerHeight);
    // The content area lies between the title height from MessageBoxHeights and the bottom bar.
    // qMax keeps its height from going negative.
    pnlContent->setGeometry(0, FTitleBarHeight, kPanelWidth,
                            qMax(0, FPanelHeight - FTitleBarHeight - kBarHeight));
    pnlBottom->setGeometry(0, FPanelHeight - kBarHeight, kPanelWidth, kBarHeight);
    pnlBottomDevide->setGeometry(0, 0, kPanelWidth, kDividerHeight);
}

void TFrameMessageBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is resized by the timer whenever the parent changes size, and this keeps the
    // panel centred in it.
    LayoutPanel();
}

void TFrameMessageBox::tmrBringToFrontTimer()
{
    if (QWidget *parent = parentWidget()) {
        // A window parent is covered from its contents origin at its client size; a control is
        // covered from (0, 0) at its whole size.
        const QPoint origin = parent->isWindow() ? parent->contentsRect().topLeft() : QPoint(0, 0);
        const QRect cover(origin, ParentClientSize(parent));
        // Setting the geometry only when it differs spares a resize and a relayout on every tick.
        if (geometry() != cover)
            setGeometry(cover);
    }
    raise();
}

void TFrameMessageBox::HideMessageBox()
{
    // Undoes the showing. Other open boxes restart their timers and come back on top. The box ends
    // hidden and without a parent, ready to be picked for reuse.
    TOverlayKeyboardGuard::Deactivate(this);
    tmrBringToFront->stop();
    lower();
    for (TFrameMessageBox *other : MessageBoxList()) {
        if (other != this && other->IsOpen()) {
            other->tmrBringToFront->start();
            other->raise();
        }
    }
    if (FCustomControl) {
        FCustomControl->hide();
        FCustomControl->setParent(nullptr);
        FCustomControl = nullptr;
    }
    hide();
    setParent(nullptr);
}

void TFrameMessageBox::ButtonClick(int index)
{
    QPushButton *button = index == 0 ? btnButton1 : btnButton2;
    // The result is the caption given for that index, or else the button's own text. The name is
    // empty when fewer names than that were given.
    ModalResult = index < ButtonCaptions.size() ? ButtonCaptions.at(index) : button->text();
    ModalResultName = index < ButtonNames.size() ? ButtonNames.at(index) : QString();

    bool canClose = true;
    if (OnCanModalResult) {
        // The veto handler is called through a copy, so it stays callable even if it replaces the
        // box's handlers. Clearing canClose leaves the box open and unchanged.
        const TCanModalResultEvent canClosing = OnCanModalResult;
        canClosing(this, ModalResult, canClose, ModalResultName);
    }
    if (!canClose)
        return;

    // The callbacks belong to this showing: a callback may show the box again (it is hidden by
    // then, so it is reused) and set new callbacks, which must not be called for this result.
    const TModalResultEvent onResult = OnModalResult;
    const TModalResultExEvent onResultEx = OnModalResultEx;
    const QString result = ModalResult;
    const QString resultName = ModalResultName;
    // The edit texts are read before hiding, since a callback may show this box again and reset
    // its rows.
    const QStringList editTexts{edtInput1->text(), edtInput2->text()};
    const QPointer<QWidget> before = FFocusBefore;
    // Cleared now so that a showing started by a callback records its own earlier focus.
    FFocusBefore = nullptr;
    HideMessageBox();
    if (onResult)
        onResult(this);
    if (onResultEx)
        onResultEx(this, result, editTexts, resultName);

    // (the callbacks may have freed this box together with its window: `this` is not used here)
    // The focus stays where a box the callback opened put it; otherwise it goes back to the
    // control that had it before the box opened, so that the keyboard goes on from there.
    QWidget *focused = QApplication::focusWidget();
    bool inOpenBox = false;
    // The focus counts as placed when it lies inside any box that is still open.
    for (TFrameMessageBox *box : MessageBoxList())
        inOpenBox = inOpenBox || (focused && box->IsOpen() && box->isAncestorOf(focused));
    if (inOpenBox)
        return;
    // The earlier control gets the focus back only if it is still visible and enabled. Otherwise
    // the focus is cleared, not left on the control that now holds it.
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    else if (focused)
        focused->clearFocus();
}

void TFrameMessageBox::StepInput(QLineEdit *edit, int step)
{
    // The new text comes from StepInputNumber. Both decrement buttons are then checked again, each
    // from its own edit.
    edit->setText(StepInputNumber(edit->text(), step));
    btnDec1->setEnabled(DecrementEnabled(edtInput1->text()));
    btnDec2->setEnabled(DecrementEnabled(edtInput2->text()));
}

bool TFrameMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter in the two edits are taken; returning true keeps them from reaching
    // the edit. Every other event goes on as usual.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edtInput1) {
                // With one input there is no second to move to: Enter confirms, as in the second.
                if (FInputEditCount >= 2)
                    edtInput2->setFocus();
                else
                    ButtonClick(0);
                return true;
            }
            if (watched == edtInput2) {
                ButtonClick(0);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keys that reach the box itself (a box without inputs holds the focus; Escape in an input comes
// up to it). It answers them as a dialog does and keeps every key from the window under it: a
// dialog there would close on Escape, with the edits it holds.
void TFrameMessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape picks the second button when it is part of the box, and the only button
        // otherwise.
        ButtonClick(btnButton2->isVisibleTo(this) ? 1 : 0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // When the box has inputs, Enter is handled by eventFilter in the edits, so here it does
        // nothing.
        if (FInputEditCount == 0)
            ButtonClick(0);
        break;
    default:
        break;
    }
    event->accept();
}

// Every box built and not yet destroyed, in the order they were created. ShowMessageBoxOverlay
// takes the first one that is not open.
QList<TFrameMessageBox *> &MessageBoxList()
{
    static QList<TFrameMessageBox *> list;
    return list;
}

TFrameMessageBox *CurrentMessageBox()
{
    return CurrentBox().data();
}

TFrameMessageBox *ShowMessageBoxOverlay(QWidget *AParent, const QString &AMsg, const QString &AOtherMsg,
                                        TMsgDlgType ADlgType, const QStringList &AButtonCaptions,
                                        TModalResultEvent AOnModalResult, QWidget *ACustomControl,
                                        const QString &ACustomDlgType, const QStringList &AButtonNames,
                                        TCanModalResultEvent AOnCanModalResult, int AInputEditCount,
                                        TModalResultExEvent AOnModalResultEx)
{
    TFrameMessageBox *box = nullptr;
    for (TFrameMessageBox *candidate : MessageBoxList()) {
        if (!candidate->IsOpen()) {
            box = candidate;
            break;
        }
    }
    // Every listed box is open, so a new one is made. It joins the list in its constructor.
    if (!box)
        box = new TFrameMessageBox(nullptr);
    box->ShowMessageBox(AParent, AMsg, AOtherMsg, ADlgType, AButtonCaptions, std::move(AOnModalResult),
                        ACustomControl, ACustomDlgType, AButtonNames, std::move(AOnCanModalResult),
                        AInputEditCount, std::move(AOnModalResultEx));
    // Recorded for CurrentMessageBox, which reads null once this box is destroyed.
    CurrentBox() = box;
    return box;
}

} // namespace kovamind
