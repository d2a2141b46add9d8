#include "app/StartWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kovamind::TStartWindow window;
    window.show();
    return app.exec();
}
