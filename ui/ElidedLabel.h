#pragma once

#include <QLabel>

namespace kovamind {

// A one-line plain-text label for a place of fixed width: a text wider than the label is drawn
// shortened with "…" instead of running under its neighbours, and the whole text shows as its
// tooltip. text() keeps the whole text; the label can shrink below its text's width.
class TElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TElidedLabel)
public:
    explicit TElidedLabel(const QString &text, QWidget *parent = nullptr,
                          Qt::TextElideMode mode = Qt::ElideRight);

    // The text as drawn at the label's present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Qt::TextElideMode FMode;
};

} // namespace kovamind
