#pragma once

#include <QStyledItemDelegate>

namespace kovamind {

// The cell editor of a bill grid: reports the cell's text when editing starts and, after the value
// went into the model, when it stops (the window's editing handlers learn from the pair).
class TGridEditDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGridEditDelegate)
public:
    explicit TGridEditDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void StartEditingItem(int row, const QString &value) const;
    void StopEditingItem(int row, const QString &value) const;
};

} // namespace kovamind
