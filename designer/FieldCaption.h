#pragma once

#include <QLabel>

namespace kovamind {

// The caption of a field. Captions given with leading blanks leave room for a small marker in the
// theme colour drawn in that room, so grouped fields read as one column.
class TFieldCaption final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFieldCaption)
public:
    explicit TFieldCaption(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kovamind
