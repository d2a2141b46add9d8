#pragma once

#include <QPixmap>
#include <QPoint>
#include <QScrollArea>

class QLabel;

namespace kovamind {

// The bill window's picture viewer: one picture at a time, shown at a scale and dragged with the
// left mouse button to scroll (the picture follows the pointer). Only the shown picture is held.
class TBillImageView final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBillImageView)
public:
    explicit TBillImageView(QWidget *parent = nullptr);

    // Loads the picture file and fits its width to the viewer; false (and an empty viewer) when the
    // file is not a readable picture.
    bool LoadPicture(const QString &path);
    // Shows an image already drawn at the size it is shown (a rendered page), from its top.
    void ShowImage(const QImage &image);
    void ClearPicture();
    // An empty viewer that says why it shows nothing (plain text, centred).
    void ShowNote(const QString &text);
    QString NoteText() const;
    bool HasPicture() const { return !FPictureSize.isEmpty(); }
    double Scale() const { return FScale; }
    QSize PictureSize() const { return FPictureSize; }
    // The shown (scaled) picture.
    QPixmap ShownPicture() const;

    void ivImageViewMouseDown(const QPoint &position);
    void ivImageViewMouseMove(const QPoint &position);
    void ivImageViewMouseUp();
    bool Dragging() const { return FMouseDown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *FPicture;
    QLabel *FNote;
    QSize FPictureSize;
    double FScale = 1.0;
    bool FMouseDown = false;
    QPoint FMouseDownPoint;
};

} // namespace kovamind
