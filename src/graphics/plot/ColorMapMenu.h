#pragma once
// A menu of the registered colour maps, each shown as a swatch with its name; choosing one emits it.

#include "graphics/plot/ColorMap.h"

#include <QMenu>
#include <QWidgetAction>

namespace graphics {

struct ColorMapMenuOptions {
    bool showColorMapSubMenus = false;   // group the maps in sub-menus by family
};

class ColorMapMenu : public QMenu {
    Q_OBJECT
public:
    explicit ColorMapMenu(QWidget* parent = nullptr, const ColorMapMenuOptions& options = {});

    // The entry of a map by name, or null.
    QAction* actionFor(const QString& name) const;

    // A swatch picture of a map.
    static QPixmap swatch(const ColorMap& map, QSize size = QSize(96, 14));

Q_SIGNALS:
    void sigColorMapTriggered(const graphics::ColorMap& colorMap);

private:
    void addMapEntry(QMenu* menu, const ColorMap& map);
};

}  // namespace graphics
