#pragma once

#include <QWidget>

class QLabel;

namespace kovamind {

// The small window shown while a new program file is downloaded.
class TfrmKovamindUpdate final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmKovamindUpdate)
public:
    explicit TfrmKovamindUpdate(QWidget *parent = nullptr);
    // Shows " Ver：" + the announced version under the caption.
    void SetVersion(const QString &version);

    QWidget *sfpVersionArea = nullptr;
    QLabel *sfiInfoIcon = nullptr;
    QLabel *sflVersionUpdate = nullptr;
    QLabel *sflVersion = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sfiInfoIconClick();
};

} // namespace kovamind
