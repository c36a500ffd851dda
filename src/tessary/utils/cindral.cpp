/*
 * Passes the parent and options on to the library menu.
 */
#include "tessary/utils/cindral.h"

namespace tessary {

ColorMapMenu::ColorMapMenu(QWidget* parent, const graphics::ColorMapMenuOptions& options)
    : graphics::ColorMapMenu(parent, options)
{
}

}  // namespace tessary
