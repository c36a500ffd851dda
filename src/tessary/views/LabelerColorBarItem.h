#pragma once
// The labeler view's colour bar: every change of its colour map is applied to the view's image.

#include "graphics/plot/ColorBarItem.h"

namespace tessary {

class Fenwix;

class LabelerColorBarItem : public graphics::ColorBarItem {
    Q_OBJECT
public:
    LabelerColorBarItem(Fenwix* fenwix, const graphics::ColorBarOptions& options);

    // Changes the bar; when the owning view keeps this very bar, the view re-applies it to its image.
    void setColorMap(const graphics::ColorMap& colorMap) override;

    Fenwix* _fenwix = nullptr;
};

}  // namespace tessary
