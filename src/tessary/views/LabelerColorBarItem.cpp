/*
 * Forwards colour map changes from the bar to the view that owns it.
 */
#include "tessary/views/LabelerColorBarItem.h"

#include "tessary/views/Fenwix.h"

namespace tessary {

LabelerColorBarItem::LabelerColorBarItem(Fenwix* fenwix, const graphics::ColorBarOptions& options)
    : graphics::ColorBarItem(options), _fenwix(fenwix)
{
}

void LabelerColorBarItem::setColorMap(const graphics::ColorMap& colorMap)
{
    graphics::ColorBarItem::setColorMap(colorMap);
    // A bar the view has not yet stored, or has replaced, changes only itself.
    if (_fenwix && _fenwix->colorbar == this) _fenwix->applyColorbarToImage(false);
}

}  // namespace tessary
