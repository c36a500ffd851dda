// View box ranges and interaction, colour maps and their menu, the colour bar, image-item levels.

#include "graphics/plot/ColorBarItem.h"
#include "graphics/plot/ColorMap.h"
#include "graphics/plot/ColorMapMenu.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"
#include "graphics/GraphicsOptions.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

using namespace graphics;

namespace {

// A shown widget holding one plot, ready for a test body to use. The plot is created with new and
// handed over through addItem, and the struct has no destructor that frees it. Sizing, adding,
// showing and event processing all happen in the constructor, so tests start from a view that has
// a real size.
struct View {
    GraphicsLayoutWidget widget;
    PlotItem* plot = new PlotItem;

    View()
    {
        widget.resize(300, 200);
        widget.addItem(plot);
        widget.show();
        // Delivers the pending show and layout events. Without it a test could read ranges and
        // mappings of a view box that has not been given its size yet.
        QApplication::processEvents();
    }
};

// Index 0 of the range is x and index 1 is y, each held as low end, high end. The tolerance only
// absorbs floating-point rounding.
void expectRange(const ViewRange& r, double x0, double x1, double y0, double y1)
{
    EXPECT_NEAR(r[0][0], x0, 1e-9);
    EXPECT_NEAR(r[0][1], x1, 1e-9);
    EXPECT_NEAR(r[1][0], y0, 1e-9);
    EXPECT_NEAR(r[1][1], y1, 1e-9);
}

}  // namespace

TEST(ViewBox, AutoRangeFitsVisibleItemsOnly)
{
    View v;
    auto* shown = new QGraphicsRectItem(10, 20, 30, 40);
    auto* hidden = new QGraphicsRectItem(-500, -500, 10, 10);
    auto* ignored = new QGraphicsRectItem(900, 900, 10, 10);
    v.plot->addItem(shown);
    v.plot->addItem(hidden);
    // The second argument keeps this item out of the automatic range. It stays visible, so the
    // flag alone can exclude it, while the item before it is excluded by its visibility alone.
    // Counting either one would stretch the range to about -500 or 910.
    v.plot->addItem(ignored, true);
    hidden->setVisible(false);
    // Zero padding makes the range equal the item's bounds exactly. With the default one-unit pen
    // that is 9.5 to 40.5 in x and 19.5 to 60.5 in y.
    v.plot->autoRange(0.0);
    // QGraphicsRectItem's bounds include half its pen width.
    const QRectF b = shown->boundingRect();
    expectRange(v.plot->viewRange(), b.left(), b.right(), b.top(), b.bottom());

    // Nothing visible: the range stays as it was.
    shown->setVisible(false);
    const ViewRange before = v.plot->viewRange();
    v.plot->autoRange();
    EXPECT_EQ(v.plot->viewRange(), before);
}

TEST(ViewBox, AspectLockWidensTheShorterSideAndInvertYPutsRowZeroOnTop)
{
    View v;
    // Hiding both axes leaves their room to the view box. The 300 by 200 widget is wider than
    // tall, so with the aspect locked it is x that must grow beyond the requested 100 units while
    // y still starts at 0.
    v.plot->hideAxis(QStringLiteral("left"));
    v.plot->hideAxis(QStringLiteral("bottom"));
    v.plot->setAspectLocked(true);
    v.plot->setRange(QRectF(0, 0, 100, 100));
    const ViewRange r = v.plot->viewRange();
    const QSizeF size = v.plot->vb->size();
    // Square data pixels: the range keeps the widget's aspect and still contains the target.
    EXPECT_NEAR((r[0][1] - r[0][0]) / (r[1][1] - r[1][0]), size.width() / size.height(), 1e-9);
    EXPECT_LE(r[0][0], 0.0);
    EXPECT_GE(r[0][1], 100.0);
    EXPECT_NEAR(r[1][0], 0.0, 1e-9);

    v.plot->invertY(true);
    // View coordinates grow downwards, so a smaller y is nearer the top. Inverted, data row 0 lies
    // above row 50; otherwise it lies below it.
    EXPECT_LT(v.plot->vb->mapDataToView(QPointF(0, 0)).y(), v.plot->vb->mapDataToView(QPointF(0, 50)).y());
    v.plot->invertY(false);
    EXPECT_GT(v.plot->vb->mapDataToView(QPointF(0, 0)).y(), v.plot->vb->mapDataToView(QPointF(0, 50)).y());
}

TEST(ViewBox, WheelZoomsAboutTheCursorAndReportsAManualChange)
{
    View v;
    ViewBox* vb = v.plot->vb;
    vb->setRange(QRectF(0, 0, 100, 100));
    QSignalSpy manual(vb, &ViewBox::sigRangeChangedManually);
    const QPointF cursorData(30, 60);
    // Taken before the zoom, because the zoom changes the mapping. Mapping this same scene point
    // back afterwards shows which data point is now under the cursor.
    const QPointF cursorScene = vb->mapToScene(vb->mapDataToView(cursorData));

    // The event is built by hand and sent to the scene, which uses the scene position to find the
    // items under the cursor. A delta of 120 is one notch of an ordinary wheel, and a positive one
    // must zoom in.
    QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
    wheel.setScenePos(cursorScene);
    wheel.setDelta(120);
    wheel.setOrientation(Qt::Vertical);
    QApplication::sendEvent(v.widget.scene(), &wheel);

    const ViewRange r = vb->viewRange();
    EXPECT_LT(r[0][1] - r[0][0], 100.0);   // zoomed in
    const QPointF after = vb->mapSceneToData(cursorScene);
    EXPECT_NEAR(after.x(), cursorData.x(), 1e-6);   // the point under the cursor stays put
    EXPECT_NEAR(after.y(), cursorData.y(), 1e-6);
    // One wheel event must give one signal, and its mask names both axes. The check is an
    // assertion because the next line reads the first recorded signal.
    ASSERT_EQ(manual.count(), 1);
    EXPECT_EQ(manual.at(0).at(0).value<AxisMask>(), (AxisMask{true, true}));

    // A programmatic range change is not a manual one.
    vb->setRange(QRectF(0, 0, 10, 10));
    EXPECT_EQ(manual.count(), 1);
}

TEST(ColorMapRegistry, NamedMapsIncludingLinearGrey)
{
    const QStringList names = ColorMap::names();
    EXPECT_GE(names.size(), 5);
    EXPECT_EQ(names.first(), QStringLiteral("CET-L1"));
    // Each listed name must find a map that reports the same name, and its table must have 256
    // entries, one for each index from 0 to 255.
    for (const QString& name : names) {
        const auto map = ColorMap::get(name);
        ASSERT_TRUE(map.has_value()) << name.toStdString();
        EXPECT_EQ(map->name(), name);
        EXPECT_EQ(map->lookupTable().size(), 256u);
    }
    const auto grey = ColorMap::get(QStringLiteral("CET-L1"));
    const auto table = grey->lookupTable();
    EXPECT_EQ(table.front(), qRgb(0, 0, 0));
    EXPECT_EQ(table.back(), qRgb(255, 255, 255));
    // Together with the two ends, the middle entry pins the ramp: entry 128 is grey 128, so an
    // interpolation that is off by one step would show here.
    EXPECT_EQ(table[128], qRgb(128, 128, 128));
    // Names are matched with their case, so the lower-case spelling of an existing map gives no
    // value instead of a fallback.
    EXPECT_FALSE(ColorMap::get(QStringLiteral("cet-l1")).has_value());
    EXPECT_FALSE(ColorMap::get(QString()).has_value());
}

TEST(ColorMapMenu, OffersEveryMapAndEmitsTheChoice)
{
    // The actions may sit directly in the menu or in submenus. The lookup by name and the signal
    // must work the same way in both layouts.
    for (bool subMenus : {false, true}) {
        ColorMapMenu menu(nullptr, ColorMapMenuOptions{subMenus});
        QSignalSpy chosen(&menu, &ColorMapMenu::sigColorMapTriggered);
        for (const QString& name : ColorMap::names()) ASSERT_NE(menu.actionFor(name), nullptr) << name.toStdString();
        // Triggering the action directly gives the signal without opening the menu on screen.
        menu.actionFor(QStringLiteral("viridis"))->trigger();
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).value<ColorMap>().name(), QStringLiteral("viridis"));
    }
}

TEST(ColorBarItem, BoundImageFollowsMapAndLevelsUnlessTold)
{
    ColorBarOptions options;
    options.values = {0, 255};
    options.limits = Range{0, 255};
    options.orientation = QStringLiteral("h");
    options.interactive = false;
    ColorBarItem bar(options);
    EXPECT_EQ(bar.region, nullptr);
    ImageItem image;
    // Binding alone hands the bar's current levels to the image, before any setLevels call.
    bar.setImageItem(&image);
    EXPECT_EQ(image.getLevels(), (Levels{0, 255}));

    bar.setLevels({10, 20});
    EXPECT_EQ(image.getLevels(), (Levels{10, 20}));
    // With false the bar moves on its own: it now says 30 to 40 while the bound image keeps 10 to
    // 20.
    bar.setLevels({30, 40}, false);
    EXPECT_EQ(bar.levels(), (Range{30, 40}));
    EXPECT_EQ(image.getLevels(), (Levels{10, 20}));

    // Both ends lie outside the limits of 0 to 255, so -50 becomes 0 and 400 becomes 255.
    bar.setLevels({-50, 400});   // kept inside the limits
    EXPECT_EQ(bar.levels(), (Range{0, 255}));

    bar.setColorMap(*ColorMap::get(QStringLiteral("magma")));
    EXPECT_EQ(image.colorMap().name(), QStringLiteral("magma"));
    EXPECT_EQ(bar.colorMap()->name(), QStringLiteral("magma"));

    // Only the interactive flag differs from the first bar, so the flag alone accounts for the
    // region and its two lines.
    ColorBarOptions interactive = options;
    interactive.interactive = true;
    ColorBarItem dragBar(interactive);
    ASSERT_NE(dragBar.region, nullptr);
    EXPECT_EQ(dragBar.region->lines.size(), 2u);
}

TEST(ImageItem, AutoLevelsOnlyWhenAskedAndUndrawableImagesAreKept)
{
    ImageItem item;
    core::NdArray data(core::DType::UInt16, {2, 2});
    data.at<std::uint16_t>({1, 1}) = 4000;
    item.setImage(data);   // levels from the data
    EXPECT_EQ(item.getLevels(), (Levels{0, 4000}));

    item.setLevels(Levels{5, 6});
    // The data now reaches 9000, so levels taken from it would be 0 to 9000. Staying at 5 to 6
    // proves that passing false leaves them alone.
    data.at<std::uint16_t>({0, 0}) = 9000;
    item.setImage(data, false);
    EXPECT_EQ(item.getLevels(), (Levels{5, 6}));
    EXPECT_TRUE(item.image()->sharesBufferWith(data));   // shown without a copy

    item.setImage(data, std::nullopt, Levels{1, 2});   // given levels win
    EXPECT_EQ(item.getLevels(), (Levels{1, 2}));

    const core::NdArray twoChannels(core::DType::UInt8, {3, 3, 2});
    item.setImage(twoChannels);
    EXPECT_TRUE(item.image().has_value());
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 3, 3));
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QStyleOptionGraphicsItem option;
    // A hand-made option starts with an empty exposed rectangle. Setting it to the whole image
    // means that the untouched canvas comes from the two-channel data and not from an empty
    // request.
    option.exposedRect = item.boundingRect();
    item.paint(&painter, &option, nullptr);   // draws nothing, does not crash
    painter.end();
    EXPECT_EQ(canvas.pixel(1, 1), 0u);
}

TEST(GraphicsLayoutWidget, BackgroundFromTheGlobalOption)
{
    // The option is shared by the whole process, so it is saved here and put back for the tests
    // that follow. It is set before the widget is created, and the widget must then carry it,
    // alpha included.
    const QColor previous = backgroundOption();
    setBackgroundOption(QColor(0x15, 0x15, 0x15, 60));
    GraphicsLayoutWidget widget;
    EXPECT_EQ(widget.backgroundBrush().color(), QColor(0x15, 0x15, 0x15, 60));
    setBackgroundOption(previous);
    EXPECT_EQ(widget.sceneObj()->contextMenu.size(), 1);
}
