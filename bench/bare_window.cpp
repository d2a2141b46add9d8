// The yardstick for the whole-process start-up measurement (bench/cold-start): the least a Qt
// Widgets program does to show a window. With KOVAMIND_BENCH_READY_FILE set it writes the
// wall-clock time of the window's first paint (microseconds since the epoch) there, in the same
// form Kovamind uses, and ends.
#include <QApplication>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

class TBareWindow final : public QWidget {
public:
    explicit TBareWindow(QString readyFile) : readyFile_(std::move(readyFile)) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (reported_)
            return;
        reported_ = true;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const qint64 readyUs = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        if (!readyFile_.isEmpty()) {
            QSaveFile file(readyFile_);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QStringLiteral("readyEpochUs=%1\n").arg(readyUs).toUtf8());
                file.commit();
            }
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QString readyFile_;
    bool reported_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TBareWindow window(qEnvironmentVariable("KOVAMIND_BENCH_READY_FILE"));
    window.resize(1120, 760); // the main window's size
    window.show();
    return app.exec();
}
