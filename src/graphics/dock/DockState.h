#pragma once
// The layout of a dock area as saveState() gives it: the tree of containers with the docks' names,
// and one entry per floating window with its geometry.

#include <QRect>
#include <QString>
#include <QStringList>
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

// The layout in one line: containers as type[...], docks by name, e.g. "horizontal[A,vertical[B,C]]".
inline QString layoutText(const DockStateNode& node)
{
    if (node.type == QLatin1String("dock")) return node.name;
    QStringList parts;
    for (const DockStateNode& child : node.children) parts.append(layoutText(child));
    return node.type + QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}
inline QString layoutText(const DockState& state) { return state.main ? layoutText(*state.main) : QStringLiteral("none"); }

// What restoreState does with a dock named in the state that the area does not hold.
enum class MissingDock { Error, Create, Ignore };

}  // namespace graphics
