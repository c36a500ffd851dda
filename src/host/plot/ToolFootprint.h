#pragma once
// The set of pixels one stamp of a labeling tool covers: a disk (diameter = size), a square
// (side = size) or a rod (length = size, thickness max(1, size / 5)); square and rod turn by the
// tool angle in degrees. Drawn with OpenCV into a small mask centred on one pixel.

#include <QPoint>
#include <QRect>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <optional>

namespace host {

enum class ToolShape { Disk, Square, Rod };

std::optional<ToolShape> toolShapeFromName(const QString& name);   // "disk", "square", "rod"
QString toolShapeName(ToolShape shape);

class ToolFootprint {
public:
    ToolFootprint() : ToolFootprint(ToolShape::Disk, 1, 0) {}
    ToolFootprint(ToolShape shape, int size, int angleDegrees);

    ToolShape shape() const { return shape_; }
    int size() const { return size_; }
    int angle() const { return angle_; }

    // CV_8U mask, 255 inside; the centre pixel sits at anchor().
    const cv::Mat& mask() const { return mask_; }
    QPoint anchor() const { return anchor_; }
    // The mask's rectangle when centred on `center` (image pixel coordinates).
    QRect rectAt(QPoint center) const;

private:
    ToolShape shape_;
    int size_;
    int angle_;
    cv::Mat mask_;
    QPoint anchor_;
};

}  // namespace host
