#include "app/ToolbarIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Draws the picture at the size asked for, when it is first asked for: the window's first paint needs one size
// of each picture, and drawing all five sizes of all of them up front cost more than the rest of the toolbar.
// Every mode shows the same picture (a locked button is not greyed).
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &resource) : m_resource(resource) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        auto it = m_drawn.constFind(side);
        if (it == m_drawn.constEnd()) {
            QSvgRenderer renderer(m_resource);
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            it = m_drawn.insert(side, pixmap);
        }
        return *it;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect.topLeft() + QPoint((rect.width() - drawn.width()) / 2,
                                                    (rect.height() - drawn.height()) / 2),
                            drawn);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};
    }
    QIconEngine *clone() const override { return new SvgIconEngine(*this); }

private:
    QString m_resource;
    QHash<int, QPixmap> m_drawn;
};

QIcon iconFrom(const QString &resource)
{
    return QIcon(new SvgIconEngine(resource));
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
