#pragma once
// The program's own pictures, drawn as SVG: toolbar images 0 to 5 (clergy, venues, organisations, schools,
// settings, exit), 6 for statistics, and the window icon. Disabled buttons show the same pictures.
#include <QIcon>

namespace toolbarIcons {
QIcon icon(int index);
QIcon windowIcon();
} // namespace toolbarIcons
