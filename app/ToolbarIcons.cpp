#include "app/ToolbarIcons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QPixmap render(const QString &resource, int size)
{
    QSvgRenderer renderer(resource);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon iconFrom(const QString &resource)
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        const QPixmap pm = render(resource, size);
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    return icon;
}

} // namespace

namespace toolbarIcons {

QIcon icon(int index)
{
    static const char *const names[] = {"clergy", "venue", "organisation", "school", "settings", "exit", "stats"};
    if (index < 0 || index > 6)
        return QIcon();
    return iconFrom(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(names[index])));
}

QIcon windowIcon()
{
    return iconFrom(QStringLiteral(":/icons/corvessa.svg"));
}

} // namespace toolbarIcons
