#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace kovamind {

// One of the bill window's grids: captions and rows of texts, every cell editable. A row with fewer
// values than columns shows empty text for the missing ones.
class TBillGridModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBillGridModel)
public:
    explicit TBillGridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Replaces captions and rows at once.
    void SetContent(QStringList captions, QList<QStringList> rows);
    void Clear() { SetContent({}, {}); }
    void AppendEmptyRow();
    void RemoveRow(int row);

    const QStringList &Captions() const { return FCaptions; }
    const QList<QStringList> &Rows() const { return FRows; }
    QString Cell(int row, int column) const { return FRows.value(row).value(column); }

private:
    QStringList FCaptions;
    QList<QStringList> FRows;
};

} // namespace kovamind
