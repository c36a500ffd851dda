#pragma once
// The layout of a dock area as saveState() gives it: the tree of containers with the docks' names,
// and one entry per floating window with its geometry.

#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace graphics {

struct DockStateNode {
    QString type;                         // "dock", "vertical", "horizontal" or "tab"
    QString name;                         // of a dock
    std::vector<DockStateNode> children;  // of a container
    QVariantMap state;                    // of a container: "sizes" or "index"

    bool operator==(const DockStateNode&) const = default;
};

struct FloatingDockState;

struct DockState {
    std::optional<DockStateNode> main;
    std::vector<FloatingDockState> floats;

    bool operator==(const DockState&) const;
};

struct FloatingDockState {
    DockState state;
    QRect geometry;

    bool operator==(const FloatingDockState&) const = default;
};

inline bool DockState::operator==(const DockState& other) const
{
    return main == other.main && floats == other.floats;
}

// What restoreState does with a dock named in the state that the area does not hold.
enum class MissingDock { Error, Create, Ignore };

}  // namespace graphics
