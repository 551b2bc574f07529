// corvessa: the desktop program. Opens files/data.mdb beside the executable and shows the main window.
#include "app/Appearance.h"
#include "app/TFormMain.h"
#include "app/WidgetPrompts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFormMain::applicationTitle());
    appearance::setUp(app);
    WidgetPrompts prompts;
    Prompts::install(&prompts);

    TFormMain window;
    prompts.setParentWindow(&window);
    if (!window.started())
        return 1;
    window.showMaximized();
    return app.exec();
}
