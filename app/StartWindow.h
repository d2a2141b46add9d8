#pragma once

#include <QWidget>

namespace kovamind {

// The first window of the program until the main window takes its place.
class TStartWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStartWindow)
public:
    explicit TStartWindow(QWidget *parent = nullptr);
};

} // namespace kovamind
