// The reference of the start-up benchmark: a bare Qt window, started as the program starts its own (application
// object, a window of the same size, shown maximised), ending at its first paint.
#include "FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 700);
    FirstPaint paint(sinceStart);
    paint.watch(&window);
    window.showMaximized();
    return app.exec();
}
