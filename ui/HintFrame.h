#pragma once

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace kovamind {

// A toast near the bottom of a window: stays 3 seconds, then fades out. One for the program.
class TFrameHint final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrameHint)
public:
    explicit TFrameHint(QWidget *parent = nullptr);

    QLabel *lblHint;
    QTimer *tmrChangeOpacity;
    int FChangeOpacityInterval = 100; // fade step, milliseconds

    // Shows `AHint` on `AParent`, replacing a hint already showing and restarting its 3 seconds.
    void ShowHint(QWidget *AParent, const QString &AHint, int AChangeOpacityInterval);
    double Opacity() const { return FOpacity; }

    // The program's hint frame, or none before the first hint.
    static TFrameHint *Current();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tmrChangeOpacityTimer();
    // Centres the hint near the foot of its parent, as wide and high as `hint` needs.
    void Place(const QString &hint);

    QGraphicsOpacityEffect *FEffect;
    QPointer<QWidget> FWatched; // the parent whose resizing moves the hint
    double FOpacity = 1.0;
};

// Shows a hint on the main window (`AControl` is not used).
void ShowHintOnMainForm(QWidget *AControl, const QString &AHint, int AChangeOpacityInterval = 100);
// Shows a hint on the given window or control.
void ShowHintOnParent(QWidget *AParent, const QString &AHint, int AChangeOpacityInterval = 100);

// Several hints of one outcome as one hint, a line each in their order (empty ones and repeats
// left out). A hint replaces the one showing, so hints shown one after another would leave only
// the last visible: a failure's reason would vanish behind the failure itself.
QString CombinedHint(const QStringList &hints);

} // namespace kovamind
