/*
 * Converts labeling tools to and from their names by scanning one shared table, so both directions
 * agree.
 */
#include "host/plot/LabelTool.h"

#include <array>
#include <utility>

namespace host {

namespace {

const std::array<std::pair<LabelTool, const char*>, 6> kNames{{
    {LabelTool::Off, "off"},
    {LabelTool::Brush, "brush"},
    {LabelTool::ChangeLabel, "changelabel"},
    {LabelTool::ThresholdLower, "thresholdlower"},
    {LabelTool::ThresholdUpper, "thresholdupper"},
    {LabelTool::ThresholdBetween, "thresholdbetween"},
}};

}  // namespace

// Matching is exact and case-sensitive; an unknown name gives nullopt, which differs from the
// valid tool Off.
std::optional<LabelTool> labelToolFromName(const QString& name)
{
    for (const auto& [tool, text] : kNames)
        if (name == QLatin1String(text)) return tool;
    return std::nullopt;
}

// A tool without a table row gives a null string.
QString labelToolName(LabelTool tool)
{
    for (const auto& [t, text] : kNames)
        if (t == tool) return QString::fromLatin1(text);
    return {};
}

}  // namespace host
