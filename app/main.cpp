// corvessa: the desktop program. Opens files/data.mdb beside the executable (or, installed where the user may not
// write, in the user's data folder) and shows the main window.
#include "app/Appearance.h"
#include "app/TFormMain.h"
#include "app/WidgetPrompts.h"
#include "platform/Paths.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFormMain::applicationTitle());
    appearance::setUp(app);
    WidgetPrompts prompts;
    Prompts::install(&prompts);
    // Installed under /usr the program keeps its records in the user's own data folder.
    if (const QString problem = paths::chooseFilesDir(); !problem.isEmpty())
        prompts.error(problem);

    TFormMain window;
    prompts.setParentWindow(&window);
    if (!window.started())
        return 1;
    window.showMaximized();
    return app.exec();
}
