// The program as app/main.cpp starts it, ending at the main window's first paint. The first argument, when given,
// is the files folder to open.
#include "FirstPaint.h"

#include "app/Appearance.h"
#include "app/TFormMain.h"
#include "app/WidgetPrompts.h"
#include "platform/Paths.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFormMain::applicationTitle());
    appearance::setUp(app);
    WidgetPrompts prompts;
    Prompts::install(&prompts);
    if (argc > 1)
        paths::setFilesDir(QString::fromLocal8Bit(argv[1]));
    else if (const QString problem = paths::chooseFilesDir(); !problem.isEmpty())
        prompts.error(problem);
    TFormMain window;
    prompts.setParentWindow(&window);
    if (!window.started())
        return 1;
    FirstPaint paint(sinceStart);
    paint.watch(&window);
    window.showMaximized();
    return app.exec();
}
