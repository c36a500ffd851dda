// Markers over collapsed splitter panes: the restore arithmetic, the marker's clicks and colours,
// and the manager that places, shows and hides the markers.
#include "utils/lumbrex.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/SplitContainer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>

using tessary::CollapsedDockIndicator;
using tessary::DockCollapseIndicatorManager;

namespace {

void settle()
{
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

void press(QWidget* w, Qt::MouseButton button, bool* accepted = nullptr)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), button, button,
                  Qt::NoModifier);
    e.setAccepted(false);
    QApplication::sendEvent(w, &e);
    if (accepted) *accepted = e.isAccepted();
}

// A dock area with two splitters: Left | (Top / Bottom), shown at a known size.
struct AreaWithSplitters {
    std::unique_ptr<graphics::DockArea> area = std::make_unique<graphics::DockArea>();
    graphics::Dock* left;
    graphics::Dock* top;
    graphics::Dock* bottom;
    AreaWithSplitters()
    {
        left = area->addDock(new graphics::Dock("Left", {}, area.get()), "left");
        top = area->addDock(new graphics::Dock("Top", {}, area.get()), "right", left);
        bottom = area->addDock(new graphics::Dock("Bottom", {}, area.get()), "bottom", top);
        area->resize(800, 600);
        area->show();
        settle();
    }
    graphics::SplitContainer* outer() const { return qobject_cast<graphics::SplitContainer*>(area->topContainer); }
    graphics::SplitContainer* inner() const { return qobject_cast<graphics::SplitContainer*>(top->parentWidget()); }
};

}  // namespace

TEST(CollapsedDockIndicator, RestoreArithmetic)
{
    struct Case {
        QList<int> before;
        int index;
        std::optional<QList<int>> after;
    };
    for (const Case& c : {
             Case{{300, 0, 300}, 1, QList<int>{150, 150, 300}},   // tie: the lowest index gives
             Case{{500, 0}, 1, QList<int>{320, 180}},             // at most 180
             Case{{181, 0}, 1, QList<int>{91, 90}},               // odd donor: remainder dropped
             Case{{361, 0, 200}, 1, QList<int>{181, 180, 200}},
             Case{{180, 0, 100}, 1, QList<int>{180, 180, 100}},   // no donor above 180
             Case{{0}, 0, QList<int>{180}},
             Case{{200, 1, 300}, 1, std::nullopt},                // not collapsed, even at 1 px
             Case{{200, 0}, 2, std::nullopt},                     // no such pane
         }) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.before.begin(), c.before.end())));
        EXPECT_EQ(CollapsedDockIndicator::restoredSizes(c.before, c.index), c.after);
    }
}

TEST(CollapsedDockIndicator, ClicksRestoreOnlyABoundCollapsedPane)
{
    QWidget parent;
    QSplitter splitter(Qt::Horizontal, &parent);
    auto* a = new QWidget(&splitter);
    auto* b = new QWidget(&splitter);
    splitter.addWidget(a);
    splitter.addWidget(b);
    splitter.resize(600, 100);
    parent.resize(600, 100);
    parent.show();
    settle();

    CollapsedDockIndicator unbound(&parent, false);
    press(&unbound, Qt::LeftButton);   // nothing to restore, nothing breaks

    auto* marker = new CollapsedDockIndicator(&parent, false);
    marker->bind(&splitter, 1);
    splitter.setSizes({600, 0});
    ASSERT_EQ(splitter.sizes().at(1), 0);
    bool accepted = true;
    press(marker, Qt::RightButton, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(splitter.sizes().at(1), 0);
    press(marker, Qt::LeftButton, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_GT(splitter.sizes().at(1), 0);

    // A pane with any size left is not touched.
    const QList<int> sizes = splitter.sizes();
    press(marker, Qt::LeftButton);
    EXPECT_EQ(splitter.sizes(), sizes);
}

TEST(CollapsedDockIndicator, ThicknessAndHoverColours)
{
    QWidget parent;
    CollapsedDockIndicator horizontal(&parent, true);
    horizontal.setGeometry(0, 0, 300, 50);
    EXPECT_EQ(horizontal.height(), 4);
    CollapsedDockIndicator vertical(&parent, false);
    vertical.setGeometry(0, 0, 50, 300);
    EXPECT_EQ(vertical.width(), 4);

    // The bar alone, drawn onto a transparent image.
    const auto colourAt = [&](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor c = image.pixelColor(2, 20);
        // Rounding of the premultiplied paint: within one step per channel.
        const auto snap = [](int v, int want) { return std::abs(v - want) <= 1 ? want : v; };
        return [=](QColor want) {
            return QColor(snap(c.red(), want.red()), snap(c.green(), want.green()), snap(c.blue(), want.blue()),
                          snap(c.alpha(), want.alpha())) == want;
        };
    };
    EXPECT_TRUE(colourAt(vertical)(QColor(100, 180, 255, 150)));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&vertical, &enter);
    EXPECT_TRUE(vertical.hovered());
    EXPECT_TRUE(colourAt(vertical)(QColor(130, 210, 255, 240)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&vertical, &leave);
    EXPECT_FALSE(vertical.hovered());
    EXPECT_TRUE(colourAt(vertical)(QColor(100, 180, 255, 150)));
}

TEST(DockCollapseIndicatorManager, MarkersFollowCollapsedPanes)
{
    AreaWithSplitters s;
    DockCollapseIndicatorManager manager(s.area.get());
    EXPECT_EQ(manager.refreshTimer()->interval(), 200);
    EXPECT_TRUE(manager.refreshTimer()->isActive());
    EXPECT_EQ(manager.indicatorCount(), 0u);

    auto* outer = s.outer();
    auto* inner = s.inner();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(DockCollapseIndicatorManager::_iter_split_containers(s.area.get()),
              (std::vector<QSplitter*>{outer, inner}));

    // A pane of 1 px is not collapsed.
    outer->setSizes({1, 799});
    manager.refresh();
    EXPECT_EQ(manager.indicatorCount(), 0u);

    // The first pane of a horizontal splitter: a vertical bar at handle 1, the splitter's height.
    outer->setSizes({0, 800});
    manager.refresh();
    CollapsedDockIndicator* marker = manager.indicatorFor(outer, 0);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());
    const QPoint handle = outer->handle(1)->mapTo(s.area.get(), QPoint(0, 0));
    EXPECT_EQ(marker->geometry(), QRect(handle.x(), 0, 4, outer->height()));

    // Regaining size hides the marker; collapsing again shows the same one.
    outer->setSizes({300, 500});
    manager.refresh();
    EXPECT_FALSE(marker->isVisible());
    outer->setSizes({0, 800});
    manager.refresh();
    EXPECT_EQ(manager.indicatorFor(outer, 0), marker);
    EXPECT_TRUE(marker->isVisible());

    // The second pane of the vertical splitter: a horizontal bar at handle 1, the splitter's width.
    inner->setSizes({inner->height(), 0});
    manager.refresh();
    CollapsedDockIndicator* lower = manager.indicatorFor(inner, 1);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, marker);
    const QPoint innerHandle = inner->handle(1)->mapTo(s.area.get(), QPoint(0, 0));
    EXPECT_EQ(lower->geometry(), QRect(inner->mapTo(s.area.get(), QPoint(0, 0)).x(), innerHandle.y(), inner->width(), 4));

    // Clicking restores the pane; the next refresh hides the marker.
    press(lower, Qt::LeftButton);
    EXPECT_GT(inner->sizes().at(1), 0);
    manager.refresh();
    EXPECT_FALSE(lower->isVisible());
}

TEST(DockCollapseIndicatorManager, HiddenPanesGetMarkersThatStayHidden)
{
    AreaWithSplitters s;
    s.bottom->setVisible(false);
    settle();
    DockCollapseIndicatorManager manager(s.area.get());
    CollapsedDockIndicator* marker = manager.indicatorFor(s.inner(), 1);
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->isVisible());
}

TEST(DockCollapseIndicatorManager, ShortSplittersGetBarsOfAtLeast24)
{
    QWidget root;
    auto* flat = new graphics::SplitContainer(Qt::Horizontal, &root);
    flat->addWidget(new QWidget);
    flat->addWidget(new QWidget);
    flat->setGeometry(0, 0, 300, 10);
    auto* wide = new graphics::SplitContainer(Qt::Vertical, &root);
    wide->addWidget(new QWidget);
    wide->addWidget(new QWidget);
    wide->setGeometry(0, 20, 500, 200);
    root.resize(600, 300);
    root.show();
    settle();
    flat->setSizes({300, 0});
    wide->setSizes({200, 0});
    DockCollapseIndicatorManager manager(&root);
    ASSERT_NE(manager.indicatorFor(flat, 1), nullptr);
    EXPECT_EQ(manager.indicatorFor(flat, 1)->size(), QSize(4, 24));
    ASSERT_NE(manager.indicatorFor(wide, 1), nullptr);
    EXPECT_EQ(manager.indicatorFor(wide, 1)->size(), QSize(500, 4));
    // Two splitters collapsed at the same index have separate markers.
    EXPECT_NE(manager.indicatorFor(flat, 1), manager.indicatorFor(wide, 1));
}
