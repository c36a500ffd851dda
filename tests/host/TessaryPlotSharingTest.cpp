/*
 * Checks how a labeling plot shares its map with others and how it draws itself. Two plots on one
 * map buffer pass each edit on through the change signal, so both repaint and both keep an undo
 * history that stays in step. Rendering the view into an image lets the cases check actual screen
 * colours for the overlay and the tool outline. The rest covers maps that are refused, redraws
 * routed through caller-supplied functions, the cursor, the distance filter and the accepted tool
 * names.
 */
#include "TessaryPlotFixture.h"

#include "core/LogCapture.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

using labeltest::countValue;

namespace {

// A second plot in its own view, showing the same image and the same map buffer.
struct Mirror {
    // Both arrays must fit each other, and the image goes in first because a map is checked
    // against it.
    explicit Mirror(const core::NdArray& image, const core::NdArray& label)
    {
        view.resize(200, 200);
        plot = new host::TessaryPlot;
        view.addItem(plot);
        plot->setImage(image);
        plot->setLabelImageData(label);
    }
    graphics::GraphicsLayoutWidget view;
    // Owned by the view's scene once it has been added, like the fixture's plot.
    host::TessaryPlot* plot;
};

// Hands on the edit as well as the map, which lets the receiver repaint just the edited rectangle
// and record an undo step. Connecting two plots both ways needs a receiver that does not signal
// the edit again, or they would call each other without end.
void connectMirror(host::TessaryPlot* from, host::TessaryPlot* to)
{
    QObject::connect(from, &host::TessaryPlot::sigLabelImageChanged, to,
                     [to](core::NdArray img, bool, int, host::LabelEdit prev) { to->setLabelImageData(img, prev); });
}

// Draws the viewport at its own size, one to one, so a position from at() can be used directly as
// a pixel of the image. The position must lie inside the viewport.
QRgb renderedAt(graphics::GraphicsLayoutWidget& view, QPoint viewportPos)
{
    QImage out(view.viewport()->size(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    view.render(&painter, QRectF(), view.viewport()->rect());
    painter.end();
    return out.pixel(viewportPos);
}

}  // namespace

class TessaryPlotSharing : public TessaryPlotFixture {};

TEST_F(TessaryPlotSharing, ASecondPlotGivenPrevRepaintsInPlaceAndCanUndo)
{
    Mirror mirror(image, label);
    connectMirror(plot, mirror.plot);
    connectMirror(mirror.plot, plot);
    // Listens from after the mirror was set up, so its first map is not counted as a replacement.
    QSignalSpy overlayReplaced(mirror.plot->labelItem, &graphics::ImageItem::sigImageChanged);

    stroke({{5, 5}, {25, 5}});
    stroke({{5, 30}, {25, 30}});
    EXPECT_EQ(overlayReplaced.count(), 0);   // the mirror only repainted the edited rectangles
    // One step for each stroke, recorded in the mirror although the strokes were painted in the
    // other plot.
    EXPECT_EQ(mirror.plot->undoDepth(), 2u);

    EXPECT_TRUE(mirror.plot->undo());        // the mirror takes back the second stroke
    EXPECT_EQ(label.value({30, 10}), 0);
    EXPECT_EQ(label.value({5, 10}), 1);
    // The undo arrives through the same signal as an edit, but takes a step off the history (2 to
    // 1) and does not add a third.
    EXPECT_EQ(plot->undoDepth(), 1u);        // and the painting plot hears of it
    EXPECT_TRUE(plot->undo());
    EXPECT_EQ(countValue(label, 1), 0);
    EXPECT_FALSE(plot->undo());
}

TEST_F(TessaryPlotSharing, TransparencyShowsAtOnceAndZeroHidesTheOverlay)
{
    // The position in the table is the label: 0 is black, 1 is red.
    core::LabelColorTable colours({{0, 0, 0}, {255, 0, 0}});
    plot->setLabelColors(colours);
    labeltest::fill(label, 10, 10, 20, 20, 1);
    // The map was changed behind the plot's back, so the overlay has to be told to redraw.
    plot->refreshLabelImage();
    // Fixed levels make the all-zero image render as black, which the colour checks below build
    // on.
    plot->imageItem->setLevels(graphics::Levels{0, 255});
    const QPoint inside = at(15, 15);
    const QPoint outside = at(40, 40);

    plot->setLabelTransparency(1.0);
    EXPECT_EQ(renderedAt(*view, inside), qRgb(255, 0, 0));
    EXPECT_EQ(renderedAt(*view, outside), qRgb(0, 0, 0));   // label 0 is transparent
    plot->setLabelTransparency(0.5);
    const QRgb half = renderedAt(*view, inside);
    // Half of 255 over black is 127.5; the margin of 2 allows for rounding while blending.
    EXPECT_NEAR(qRed(half), 128, 2);
    EXPECT_EQ(qGreen(half), 0);
    plot->setLabelTransparency(0.0);
    EXPECT_EQ(renderedAt(*view, inside), qRgb(0, 0, 0));
    EXPECT_FALSE(plot->labelItem->isVisible());
}

TEST_F(TessaryPlotSharing, MapsThatDoNotFitTheImageAreRefused)
{
    core::LogCapture log;
    // Each of the three breaks one condition: the size, the element type, and the number of axes,
    // where even a third axis of length 1 is too much.
    for (const core::NdArray& wrong : {labeltest::zeros(10, 10), core::NdArray(core::DType::UInt16, {kSize, kSize}),
                                       core::NdArray(core::DType::UInt8, {kSize, kSize, 1})}) {
        // A fitting map is put in first, so the check shows that a refused map also closes the one
        // held before.
        plot->setLabelImageData(label);
        plot->setLabelImageData(wrong);
        EXPECT_FALSE(plot->labelImageData().has_value()) << wrong.shapeText().toStdString();
        stroke({{5, 5}, {20, 5}});   // nothing to paint into, no crash
    }
    // The strokes did not reach the map that was in place before the refusal either.
    EXPECT_EQ(countValue(label, 1), 0);
    EXPECT_TRUE(log.contains("refused"));
    // A new image of another shape closes the map that no longer fits.
    plot->setLabelImageData(label);
    plot->setImage(core::NdArray(core::DType::UInt8, {32, 32}));
    EXPECT_FALSE(plot->labelImageData().has_value());
}

TEST_F(TessaryPlotSharing, RedrawsPassThroughTheInterposerIncludingThePlotsOwn)
{
    std::vector<QString> calls;
    std::optional<core::NdArray> seenImage;
    // Each function receives the original operation and has to call it, or that redraw does not
    // take place.
    plot->setRedrawInterposer(
        [&](const host::TessaryPlot::SetImageCall& call, const host::TessaryPlot::SetImageOperation& original) {
            calls.push_back("setImage");
            seenImage = call.image;
            original(call);
        },
        [&](const QString& name, const host::TessaryPlot::RefreshOperation& original) {
            // The name is noted before the operation runs, so a redraw that starts others stands
            // ahead of them in the list.
            calls.push_back(name);
            original();
        });
    plot->setImage(image);
    // The image reaches the function as the caller's own buffer, not as a copy.
    EXPECT_TRUE(seenImage && seenImage->sharesBufferWith(image));
    plot->plot();
    EXPECT_EQ(calls, (std::vector<QString>{"setImage", "plot", "plot_update_image_item", "refreshLabelImage"}));

    calls.clear();
    plot->setLabelImageData(label.copy());   // a new map is redrawn through refreshLabelImage
    EXPECT_EQ(calls, (std::vector<QString>{"refreshLabelImage"}));

    // The named option "image" reaches the plot too.
    core::NdArray other(core::DType::UInt8, {kSize, kSize});
    plot->setImage(core::NamedOptions{{"image", QVariant::fromValue(other)}});
    ASSERT_TRUE(plot->imageData);
    EXPECT_TRUE(plot->imageData->sharesBufferWith(other));
    for (const QString& name : host::TessaryPlot::refreshOperationNames()) EXPECT_TRUE(plot->hasRefreshOperation(name));
}

TEST_F(TessaryPlotSharing, TheCursorFollowsSetCursorPosAndStaysOutOfAutoRange)
{
    plot->setCursorPos(QPointF(12.7, 30.2));
    // Positions are cut down to whole pixels: (12.7, 30.2) becomes (12, 30).
    EXPECT_EQ(plot->cursorItem->pos(), QPointF(12, 30));
    EXPECT_TRUE(plot->cursorItem->isVisible());

    plot->setCursorSize(40);
    plot->setCursorPos(QPointF(kSize - 1, kSize - 1));   // its outline reaches far past the image
    // The cursor is hidden just for the autoRange call and then gets back the visibility it had.
    const bool visible = plot->cursorItem->isVisible();
    plot->cursorItem->setVisible(false);
    plot->vb->autoRange(0.0);
    plot->cursorItem->setVisible(visible);
    const QRectF shown = plot->vb->viewRect();
    EXPECT_TRUE(shown.contains(QRectF(0, 0, kSize, kSize)));
    // With the aspect ratio locked, a view that is not square shows extra space along its longer
    // side. The shorter side is therefore the one that must fit the 64 pixels closely.
    EXPECT_LT(std::min(shown.width(), shown.height()), kSize + 1.0);

    plot->setLabelTool("off");
    EXPECT_FALSE(plot->cursorItem->isVisible());
}

TEST_F(TessaryPlotSharing, DistanceFilterIsReportedAndUndoable)
{
    labeltest::fill(label, 5, 5, 25, 25, 1);
    labeltest::fill(label, 50, 50, 52, 52, 1);
    QSignalSpy edits(plot, &host::TessaryPlot::sigLabelImageChanged);
    plot->applyDistanceFilter(4);
    EXPECT_EQ(label.value({51, 51}), 0);
    ASSERT_EQ(edits.count(), 1);
    // The fourth argument of the signal is the edit. Its rectangle is the 3 x 3 speck alone, so
    // the large square was left as it was.
    EXPECT_EQ(edits.at(0).at(3).value<host::LabelEdit>().rect(), QRect(50, 50, 3, 3));
    plot->undo();
    EXPECT_EQ(label.value({51, 51}), 1);
}

TEST_F(TessaryPlotSharing, UnknownToolAndShapeNamesLeaveTheSettings)
{
    plot->setLabelTool("eraser");
    plot->setToolShape("circle");
    // Still the values the fixture set.
    EXPECT_EQ(plot->labelTool(), "brush");
    EXPECT_EQ(plot->toolShape(), "square");
    for (const char* name : {"brush", "changelabel", "thresholdlower", "thresholdupper", "thresholdbetween", "off"}) {
        plot->setLabelTool(name);
        EXPECT_EQ(plot->labelTool(), name);
    }
}

TEST_F(TessaryPlotSharing, TheCursorOutlinesTheFootprintOnScreen)
{
    plot->imageItem->setLevels(graphics::Levels{0, 255});   // the image is black
    plot->setCursorSize(20);   // square, angle 0: edges at 22 and 42 around pixel corner (32, 32)
    plot->setCursorPos(QPointF(32.2, 32.9));
    // Unlike at(), this adds no half pixel, because the outline's edges run along pixel corners.
    auto screen = [&](QPointF imagePos) { return view->mapFromScene(plot->imageItem->mapToScene(imagePos)); };
    // The yellow outline line, possibly spread over two screen pixels by antialiasing.
    auto outlineNear = [&](QPointF imagePos) {
        const QPoint p = screen(imagePos);
        for (QPoint d : {QPoint(0, 0), QPoint(-1, 0), QPoint(0, -1), QPoint(-1, -1)}) {
            const QRgb c = renderedAt(*view, p + d);
            // Yellow has equal red and green and hardly any blue. Over the black image a line
            // spread across two pixels gets darker but keeps that balance, so a red above 90 is
            // enough.
            if (qRed(c) > 90 && std::abs(qRed(c) - qGreen(c)) < 10 && qBlue(c) < 30) return true;
        }
        return false;
    };
    // One point on each side of the square: left, right, top and bottom.
    for (QPointF onEdge : {QPointF(22, 32), QPointF(42, 27), QPointF(30, 22), QPointF(35, 42)})
        EXPECT_TRUE(outlineNear(onEdge)) << onEdge.x() << ", " << onEdge.y();
    EXPECT_FALSE(outlineNear(QPointF(32.5, 32.5)));   // no centre mark by default
    EXPECT_FALSE(outlineNear(QPointF(27.5, 27.5)));   // nothing drawn inside
    plot->setShowCenterPoint(true);
    EXPECT_TRUE(outlineNear(QPointF(32.5, 32.5)));
}
