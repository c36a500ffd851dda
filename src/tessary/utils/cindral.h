#pragma once
// A colour-map menu that takes its parent first; otherwise the graphics library's menu unchanged.
// Nothing in the extension builds it: the labeler view uses the library's menu directly.

#include "graphics/plot/ColorMapMenu.h"

namespace tessary {

class ColorMapMenu : public graphics::ColorMapMenu {
    Q_OBJECT
public:
    explicit ColorMapMenu(QWidget* parent = nullptr, const graphics::ColorMapMenuOptions& options = {});
};

}  // namespace tessary
