#pragma once

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

namespace kovamind {

// Paints a row of the bill window's file list: tick box, the file's icon, the title with the
// status picture beside it, and the message under the title.
class TFileListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileListDelegate)
public:
    explicit TFileListDelegate(QObject *parent = nullptr);

    static constexpr int RowHeight = 58;

    struct TRowParts final {
        QRect Tick;
        QRect Icon;
        QRect Title;
        QRect Status;
        QRect Message;
    };
    // Where each part of a row lies (the window hit-tests clicks with it).
    TRowParts RowParts(const QRect &row, const QString &title) const;
    // The messages are painted out of use while an ERP call-back started from one runs.
    void SetMessagesEnabled(bool enabled) { FMessagesEnabled = enabled; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QFont FTitleFont;
    QFont FMessageFont;
    bool FMessagesEnabled = true;
};

} // namespace kovamind
