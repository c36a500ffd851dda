#pragma once
// The labeling tools of the plot and their names as the window passes them.

#include <QString>

#include <optional>

namespace host {

enum class LabelTool { Off, Brush, ChangeLabel, ThresholdLower, ThresholdUpper, ThresholdBetween };

// "off", "brush", "changelabel", "thresholdlower", "thresholdupper", "thresholdbetween".
std::optional<LabelTool> labelToolFromName(const QString& name);
QString labelToolName(LabelTool tool);

inline bool isThresholdTool(LabelTool tool)
{
    return tool == LabelTool::ThresholdLower || tool == LabelTool::ThresholdUpper ||
           tool == LabelTool::ThresholdBetween;
}

}  // namespace host
