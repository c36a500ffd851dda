/*
 * Draws a tool's shape into an 8-bit mask once, in the ToolFootprint constructor, and records
 * which mask pixel counts as the centre. The geometry is laid out around the origin, shifted to
 * start at pixel (0, 0) and handed to OpenCV in fixed-point coordinates. After that rectAt only
 * places the stored mask over an image, without drawing again.
 */
#include "host/plot/ToolFootprint.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr int kSubPixelBits = 8;
constexpr double kSubPixelScale = 1 << kSubPixelBits;

// OpenCV takes integer points plus a number of fractional bits. With 8 bits 1.5 becomes 384, so
// the half-pixel centres of even sizes are kept.
cv::Point subPixel(cv::Point2d p)
{
    return {static_cast<int>(std::lround(p.x * kSubPixelScale)), static_cast<int>(std::lround(p.y * kSubPixelScale))};
}

// A rectangle of `length` x `thickness` pixels turned by `angle` degrees. The polygon runs through
// the centres of the extreme pixels, so that at 0 degrees exactly length x thickness pixels are set.
cv::Mat rotatedRectMask(int length, int thickness, int angle, QPoint& anchor)
{
    const double rad = angle * CV_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const double hx = (length - 1) / 2.0;
    const double hy = (thickness - 1) / 2.0;
    const cv::Point2d corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    double maxX = 0, maxY = 0;
    cv::Point2d turned[4];
    for (int i = 0; i < 4; ++i) {
        // Image rows grow downwards, so a positive angle turns counter-clockwise on screen.
        turned[i] = {corners[i].x * c + corners[i].y * s, -corners[i].x * s + corners[i].y * c};
        maxX = std::max(maxX, std::abs(turned[i].x));
        maxY = std::max(maxY, std::abs(turned[i].y));
    }
    // Spans run between pixel centres, hence the + 1: a 5 x 5 square at 45 degrees reaches 2.83
    // each way, 5.66 in all, which gives 6 columns. The 1e-6 keeps rounding in sin and cos from
    // turning a whole 4 into slightly less and losing a column.
    const int width = static_cast<int>(std::floor(2 * maxX + 1e-6)) + 1;
    const int height = static_cast<int>(std::floor(2 * maxY + 1e-6)) + 1;
    cv::Mat mask(height, width, CV_8U, cv::Scalar(0));
    cv::Point poly[4];
    for (int i = 0; i < 4; ++i) poly[i] = subPixel(turned[i] + cv::Point2d(maxX, maxY));
    cv::fillConvexPoly(mask, poly, 4, cv::Scalar(255), cv::LINE_8, kSubPixelBits);
    anchor = QPoint(width / 2, height / 2);
    mask.at<std::uint8_t>(anchor.y(), anchor.x()) = 255;   // a degenerate polygon still paints its pixel
    return mask;
}

cv::Mat diskMask(int size, QPoint& anchor)
{
    cv::Mat mask(size, size, CV_8U, cv::Scalar(0));
    const double r = (size - 1) / 2.0;
    // At size 2 the radius would be only 0.5, so all four pixels are set directly.
    if (size <= 2) {
        mask.setTo(255);
    } else {
        cv::circle(mask, subPixel({r, r}), static_cast<int>(std::lround(r * kSubPixelScale)), cv::Scalar(255),
                   cv::FILLED, cv::LINE_8, kSubPixelBits);
    }
    anchor = QPoint(size / 2, size / 2);
    return mask;
}

}  // namespace

std::optional<ToolShape> toolShapeFromName(const QString& name)
{
    if (name == QLatin1String("disk")) return ToolShape::Disk;
    if (name == QLatin1String("square")) return ToolShape::Square;
    if (name == QLatin1String("rod")) return ToolShape::Rod;
    return std::nullopt;
}

QString toolShapeName(ToolShape shape)
{
    switch (shape) {
    case ToolShape::Disk: return QStringLiteral("disk");
    case ToolShape::Square: return QStringLiteral("square");
    case ToolShape::Rod: return QStringLiteral("rod");
    }
    return {};
}

ToolFootprint::ToolFootprint(ToolShape shape, int size, int angleDegrees)
    : shape_(shape), size_(std::max(1, size)), angle_(angleDegrees)
{
    switch (shape_) {
    case ToolShape::Disk: mask_ = diskMask(size_, anchor_); break;
    case ToolShape::Square: mask_ = rotatedRectMask(size_, size_, angle_, anchor_); break;
    // Integer division: size 20 gives a rod 4 thick, and sizes below 10 give 1.
    case ToolShape::Rod: mask_ = rotatedRectMask(size_, std::max(1, size_ / 5), angle_, anchor_); break;
    }
}

QRect ToolFootprint::rectAt(QPoint center) const
{
    // A 20 x 4 rod at 0 degrees has its anchor at (10, 2), so centre (50, 50) gives the top left
    // (40, 48).
    return QRect(center - anchor_, QSize(mask_.cols, mask_.rows));
}

}  // namespace host
