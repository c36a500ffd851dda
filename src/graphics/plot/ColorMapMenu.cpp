/*
 * Fills a menu with one clickable row for each registered colour map and reports the chosen map
 * through sigColorMapTriggered. The constructor picks the menu or a family sub-menu for each name,
 * and addMapEntry() puts a SwatchRow into a widget action there. Triggering that action, by a
 * click on the row or from code, emits the signal from the top menu. The action also carries the
 * map's name as data, by which actionFor() finds it.
 */
#include "graphics/plot/ColorMapMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace graphics {

namespace {

// The row of one map: swatch and name; a click chooses it and closes the menus.
class SwatchRow : public QWidget {
public:
    SwatchRow(QAction* action, const ColorMap& map, QWidget* parent) : QWidget(parent), action_(action)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        auto* picture = new QLabel(this);
        picture->setPixmap(ColorMapMenu::swatch(map));
        layout->addWidget(picture);
        layout->addWidget(new QLabel(map.name(), this));
        layout->addStretch(1);
        setMouseTracking(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        // The loop goes on past the first menu because a row in a sub-menu must close the menus
        // above it too. They are hidden before the trigger, so whatever the receivers do runs with
        // the menus closed.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->hide();
        action_->trigger();
    }
    void enterEvent(QEnterEvent*) override
    {
        setBackgroundRole(QPalette::Highlight);
        setAutoFillBackground(true);
    }
    void leaveEvent(QEvent*) override { setAutoFillBackground(false); }

private:
    QAction* action_;
};

QString familyOf(const QString& name)
{
    return name.startsWith(QLatin1String("CET-")) ? QStringLiteral("CET") : QStringLiteral("matplotlib");
}

}  // namespace

ColorMapMenu::ColorMapMenu(QWidget* parent, const ColorMapMenuOptions& options) : QMenu(parent)
{
    for (const QString& name : ColorMap::names()) {
        QMenu* target = this;
        if (options.showColorMapSubMenus) {
            const QString family = familyOf(name);
            // The object name marks a family's sub-menu: the first map of the family creates it
            // and later ones find it here.
            target = findChild<QMenu*>(family, Qt::FindDirectChildrenOnly);
            if (!target) {
                target = addMenu(family);
                target->setObjectName(family);
            }
        }
        // The names come from the same registry that get() searches, so the result holds a value.
        addMapEntry(target, *ColorMap::get(name));
    }
}

void ColorMapMenu::addMapEntry(QMenu* menu, const ColorMap& map)
{
    auto* action = new QWidgetAction(menu);
    action->setText(map.name());
    action->setData(map.name());
    action->setDefaultWidget(new SwatchRow(action, map, menu));
    // The map is captured by value, since the reference may be to a temporary that ends with the
    // constructor's statement.
    connect(action, &QAction::triggered, this, [this, map] { Q_EMIT sigColorMapTriggered(map); });
    menu->addAction(action);
}

QAction* ColorMapMenu::actionFor(const QString& name) const
{
    // The search is recursive, so it also reaches entries that belong to sub-menus.
    for (QAction* action : findChildren<QAction*>())
        if (action->data().toString() == name) return action;
    return nullptr;
}

QPixmap ColorMapMenu::swatch(const ColorMap& map, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // One table entry per column: at width 96, column 0 shows position 0 and column 95 shows
    // position 1.
    const auto table = map.lookupTable(std::max(2, size.width()));
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = table[static_cast<std::size_t>(x)];
    }
    return QPixmap::fromImage(image);
}

}  // namespace graphics
