#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace kovamind {

struct TBubbleMaterial;

// A plain panel: a fill and an optional bottom border line.
class TSkinPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSkinPanel)
public:
    explicit TSkinPanel(QWidget *parent = nullptr);
    QColor FillColor;         // invalid: no fill
    QColor BottomBorderColor; // invalid: no border

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The speech bubble: its picture stretched in nine parts under the content controls.
class TSkinBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSkinBubble)
public:
    explicit TSkinBubble(QWidget *parent = nullptr);
    const TBubbleMaterial *Material = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label of a bubble's content: plain text, link or ERP link, drawn from its rich text with
// the label material's font and colours. Light on purpose: a page holds thousands of them.
// Clicks are reported; wheel events go on to the page.
class TContentLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TContentLabel)
public:
    explicit TContentLabel(QWidget *parent = nullptr);
    QString Caption;   // the display line the label shows
    QString TagString; // ERP links: the whole ERP piece
    QString LinkTarget; // link lines: the address a click opens
    void SetContent(const QString &richText, const QFont &font, const QColor &normal, const QColor &hover);
    QString text() const { return FRichText; }
    // The text as shown, without markup.
    QString PlainText() const;
    QColor CurrentColor() const { return FHovered && FHover.isValid() ? FHover : FNormal; }

    // Size of `richText` in `font` word-wrapped within `maxWidth`, as the label draws it.
    static QSizeF MeasureText(const QString &richText, const QFont &font, double maxWidth);
    // Inner padding on every side.
    static constexpr int kPadding = 4;

Q_SIGNALS:
    void Clicked(TContentLabel *label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString FRichText;
    QFont FFont;
    QColor FNormal;
    QColor FHover;
    bool FHovered = false;
    bool FPressed = false;
};

// The like and dislike buttons: a light-gray rounded border around a centred icon; the detail
// texts carry the e-mail and the message id of the answer.
class TFeedbackButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFeedbackButton)
public:
    explicit TFeedbackButton(QWidget *parent = nullptr);
    QString Detail;
    QString Detail1;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kovamind
