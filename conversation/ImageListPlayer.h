#pragma once

#include <QTimer>
#include <QWidget>

namespace kovamind {

// A small spinner: a ring of dots whose bright dot moves on while the player is shown, as an
// image list played frame by frame. It plays only while visible.
class TImageListPlayer final : public QWidget {
    Q_OBJECT
public:
    explicit TImageListPlayer(QWidget *parent = nullptr);

    int Frame() const { return FFrame; }
    bool IsPlaying() const { return FTimer.isActive(); }
    static constexpr int kFrameCount = 8;
    static constexpr int kFrameIntervalMs = 100;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer FTimer;
    int FFrame = 0;
};

} // namespace kovamind
