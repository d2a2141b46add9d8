#pragma once

#include "ui/MessageBoxRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace kovamind {

class TFrameMessageBox;

using TModalResultEvent = std::function<void(TFrameMessageBox *box)>;
using TModalResultExEvent = std::function<void(TFrameMessageBox *box, const QString &result,
                                               const QStringList &editTexts, const QString &resultName)>;
using TCanModalResultEvent = std::function<void(TFrameMessageBox *box, const QString &result, bool &canClose,
                                                const QString &resultName)>;

// One labelled input row of the message box: a caption drawn in the first 80 pixels, then the
// decrement button, the edit and the increment button. Tag carries a caller's mode into its
// result callback.
class TInputRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TInputRow)
public:
    explicit TInputRow(QWidget *parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    void SetBottomBorder(bool on);
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString FCaption;
    bool FBottomBorder = true;
};

// The in-window message box: a dimmed overlay over its parent with a centred panel holding a
// title, up to two messages, up to two input rows and one or two buttons. Nothing blocks: the
// result goes to the callbacks. Boxes are made and reused by ShowMessageBoxOverlay.
class TFrameMessageBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrameMessageBox)
public:
    explicit TFrameMessageBox(QWidget *parent = nullptr);
    ~TFrameMessageBox() override;

    QWidget *BackRectangle;
    QWidget *pnlMessageBox;
    QWidget *pnlTop;
    QLabel *lblType;
    QWidget *pnlContent;
    QLabel *lblCaption;
    QLabel *lblMsg;
    QWidget *pnlBottom;
    QPushButton *btnButton1;
    QPushButton *btnButton2;
    QWidget *pnlButtonDevide;
    QWidget *pnlTopDevide;
    QWidget *pnlBottomDevide;
    QTimer *tmrBringToFront;
    TInputRow *pnlInput1;
    QToolButton *btnDec1;
    QLineEdit *edtInput1;
    QToolButton *btnInc1;
    TInputRow *pnlInput2;
    QToolButton *btnDec2;
    QLineEdit *edtInput2;
    QToolButton *btnInc2;

    QWidget *FCustomControl = nullptr;
    QStringList ButtonCaptions;
    QStringList ButtonNames;
    QString ModalResult;
    QString ModalResultName;
    TModalResultEvent OnModalResult;
    TModalResultExEvent OnModalResultEx;
    TCanModalResultEvent OnCanModalResult;

    void ShowMessageBox(QWidget *AParent, const QString &AMsg, const QString &AOtherMsg, TMsgDlgType ADlgType,
                        const QStringList &AButtonCaptions, TModalResultEvent AOnModalResult,
                        QWidget *ACustomControl = nullptr, const QString &ACustomDlgType = QString(),
                        const QStringList &AButtonNames = QStringList(),
                        TCanModalResultEvent AOnCanModalResult = nullptr, int AInputEditCount = 0,
                        TModalResultExEvent AOnModalResultEx = nullptr);
    void HideMessageBox();
    // Open from ShowMessageBox until it closes (also while its window is not on screen).
    bool IsOpen() const { return !isHidden(); }

    // The parent the box covers for a requested parent (see ShowMessageBox).
    static QWidget *CoveredParent(QWidget *AParent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ResetInputRows();
    void LayoutPanel();
    void ButtonClick(int index);
    void StepInput(QLineEdit *edit, int step);
    void tmrBringToFrontTimer();

    int FInputEditCount = 0;
    int FPanelHeight = 0;
    // The control that had the focus when the box opened: it gets the focus back when the box is
    // answered, as a dialog gives it back to its window.
    QPointer<QWidget> FFocusBefore;
    int FTitleBarHeight = 40; // 0 while the box has no title
};

// Every message box made so far (not owning); a box adds itself when made and leaves when freed.
QList<TFrameMessageBox *> &MessageBoxList();
// The box returned by the most recent ShowMessageBoxOverlay.
TFrameMessageBox *CurrentMessageBox();

// Shows a message box over `AParent` (none: the main window): reuses the first box that is not
// showing, or makes a new one. Callers adjust CurrentMessageBox() right after (input captions,
// texts, placeholders, masking, filters, button visibility, pnlInput1->Tag).
TFrameMessageBox *ShowMessageBoxOverlay(QWidget *AParent, const QString &AMsg, const QString &AOtherMsg,
                                        TMsgDlgType ADlgType, const QStringList &AButtonCaptions,
                                        TModalResultEvent AOnModalResult, QWidget *ACustomControl = nullptr,
                                        const QString &ACustomDlgType = QString(),
                                        const QStringList &AButtonNames = QStringList(),
                                        TCanModalResultEvent AOnCanModalResult = nullptr,
                                        int AInputEditCount = 0,
                                        TModalResultExEvent AOnModalResultEx = nullptr);

} // namespace kovamind
