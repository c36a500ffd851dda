#include "host/plot/ToolCursorItem.h"
#include "host/plot/ToolFootprint.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using host::ToolFootprint;
using host::ToolShape;

namespace {

struct FootprintCase {
    ToolShape shape;
    int size;
    int angle;
    int width;    // extent of the set pixels
    int height;
    int count;    // -1: not checked exactly
};

class FootprintShapes : public testing::TestWithParam<FootprintCase> {};

}  // namespace

TEST_P(FootprintShapes, CoverTheirSizeAndTurnWithTheAngle)
{
    const FootprintCase c = GetParam();
    const ToolFootprint fp(c.shape, c.size, c.angle);
    const cv::Rect box = cv::boundingRect(fp.mask());
    EXPECT_EQ(box.width, c.width);
    EXPECT_EQ(box.height, c.height);
    if (c.count >= 0) {
        EXPECT_EQ(cv::countNonZero(fp.mask()), c.count);
    }
    // The anchor pixel (the cursor's pixel) is always painted.
    EXPECT_EQ(fp.mask().at<std::uint8_t>(fp.anchor().y(), fp.anchor().x()), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FootprintShapes,
    testing::Values(FootprintCase{ToolShape::Disk, 1, 0, 1, 1, 1},
                    FootprintCase{ToolShape::Disk, 5, 0, 5, 5, -1},
                    FootprintCase{ToolShape::Disk, 25, 30, 25, 25, -1},   // a disk ignores the angle
                    FootprintCase{ToolShape::Square, 5, 0, 5, 5, 25},
                    FootprintCase{ToolShape::Square, 4, 90, 4, 4, 16},
                    FootprintCase{ToolShape::Square, 5, 45, 6, 6, -1},
                    FootprintCase{ToolShape::Rod, 10, 0, 10, 2, 20},      // thickness size / 5
                    FootprintCase{ToolShape::Rod, 10, 90, 2, 10, 20},
                    FootprintCase{ToolShape::Rod, 4, 0, 4, 1, 4}));      // thickness at least 1

TEST(ToolFootprint, DiskIsRoundAndRotatedRodIsDiagonal)
{
    const ToolFootprint disk(ToolShape::Disk, 9, 0);
    EXPECT_EQ(disk.mask().at<std::uint8_t>(0, 0), 0);                 // corners outside the circle
    EXPECT_EQ(disk.mask().at<std::uint8_t>(4, 0), 255);               // full diameter on the middle row
    EXPECT_EQ(disk.mask().at<std::uint8_t>(0, 4), 255);

    // Turned by 45 degrees counter-clockwise on screen (rows grow downwards): the rod runs from the
    // lower left to the upper right.
    const ToolFootprint rod(ToolShape::Rod, 11, 45);
    const cv::Mat& m = rod.mask();
    EXPECT_EQ(m.at<std::uint8_t>(m.rows - 1, 0), 255);
    EXPECT_EQ(m.at<std::uint8_t>(0, m.cols - 1), 255);
    EXPECT_EQ(m.at<std::uint8_t>(0, 0), 0);
    EXPECT_EQ(m.at<std::uint8_t>(m.rows - 1, m.cols - 1), 0);
}

TEST(ToolFootprint, ShapeNamesRoundTripAndUnknownNamesAreRefused)
{
    for (ToolShape s : {ToolShape::Disk, ToolShape::Square, ToolShape::Rod})
        EXPECT_EQ(host::toolShapeFromName(host::toolShapeName(s)), s);
    EXPECT_FALSE(host::toolShapeFromName("Disk"));
    EXPECT_FALSE(host::toolShapeFromName("circle"));
}

// What the cursor outlines is what a stamp paints: a pixel lies inside the outline exactly when the
// footprint covers it, at the small odd sizes where a drawn circle and the painted disk differ most.
TEST(ToolCursorItem, OutlinesExactlyThePixelsTheFootprintPaints)
{
    host::ToolCursorItem cursor;
    const struct {
        ToolShape shape;
        int size;
        int angle;
    } cases[] = {{ToolShape::Disk, 1, 0},  {ToolShape::Disk, 3, 0},    {ToolShape::Disk, 5, 0},
                 {ToolShape::Disk, 7, 0},  {ToolShape::Disk, 9, 0},    {ToolShape::Disk, 4, 0},
                 {ToolShape::Disk, 25, 0}, {ToolShape::Square, 5, 30}, {ToolShape::Rod, 11, 45}};
    for (const auto& c : cases) {
        const ToolFootprint fp(c.shape, c.size, c.angle);
        cursor.setFootprint(fp);
        const QPainterPath outline = cursor.shape();
        const cv::Mat& mask = fp.mask();
        for (int r = -1; r <= mask.rows; ++r)
            for (int col = -1; col <= mask.cols; ++col) {
                const bool painted = r >= 0 && col >= 0 && r < mask.rows && col < mask.cols && mask.at<std::uint8_t>(r, col);
                const QPointF centre(col - fp.anchor().x() + 0.5, r - fp.anchor().y() + 0.5);
                ASSERT_EQ(outline.contains(centre), painted)
                    << host::toolShapeName(c.shape).toStdString() << " " << c.size << " pixel " << col << "," << r;
            }
    }
}
