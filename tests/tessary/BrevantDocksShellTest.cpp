// The window's docks, their layout and colours, and the status bar.
#include "window/Brevant.h"

#include "window/BrevantDockPatches.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockLabel.h"
#include "utils/lumbrex.h"
#include "graphics/dock/DockStyleSheet.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>

using tessary::BrevantClass;

namespace {

// Set-up steps and layout both advance through queued events, and one round can queue the next.
// Ten rounds are enough elsewhere here to reach step 7; twelve leave some over for the layout.
void settle()
{
    for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
}

struct ShownWindow {
    std::unique_ptr<BrevantClass> w = std::make_unique<BrevantClass>(nullptr, nullptr);
    ShownWindow()
    {
        w->resize(1400, 900);
        w->show();
        settle();
    }
    // Docks sit in nested splitters, where x and y count from their own parent; window coordinates
    // make them comparable.
    QRect geometryOf(QWidget* widget) const { return QRect(widget->mapTo(w.get(), QPoint(0, 0)), widget->size()); }
};

// Starting from the application palette leaves the other roles alone; these three supply title
// background, border and text in the dock styles.
QPalette paletteWith(QColor window, QColor mid, QColor text)
{
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::WindowText, text);
    return p;
}

}  // namespace

TEST(BrevantDocks, LayoutAfterSetUp)
{
    ShownWindow s;
    BrevantClass& w = *s.w;
    ASSERT_EQ(w.current_step, 7);
    const QStringList names{"Label variables", "Tools", "Image", "Reference 1", "Reference 2", "Reference 3"};
    // Same order as the names above, since the loop pairs them by index.
    std::vector<graphics::Dock*> docks{w.dock_left, w.dock_top, w.dock_a, w.dock_b, w.dock_c, w.dock_d};
    for (std::size_t i = 0; i < docks.size(); ++i) {
        EXPECT_EQ(docks[i]->name(), names[static_cast<int>(i)]);
        EXPECT_TRUE(docks[i]->labelHidden());
        EXPECT_FALSE(docks[i]->autoOrient);
    }
    EXPECT_TRUE(w.dock_left->isVisible());
    EXPECT_TRUE(w.dock_top->isVisible());
    EXPECT_TRUE(w.dock_a->isVisible());
    EXPECT_FALSE(w.dock_b->isVisible());
    EXPECT_FALSE(w.dock_c->isVisible());
    EXPECT_FALSE(w.dock_d->isVisible());

    const QRect left = s.geometryOf(w.dock_left);
    const QRect top = s.geometryOf(w.dock_top);
    const QRect image = s.geometryOf(w.dock_a);
    EXPECT_EQ(left.width(), 314);
    EXPECT_EQ(top.height(), 85);
    EXPECT_GT(left.height(), image.height());          // the panel runs the full height
    EXPECT_LT(left.right(), top.left());               // tools right of the panel ...
    EXPECT_LT(top.bottom(), image.top());              // ... and "Image" below the tools
    // Of the 1400 pixels the panel takes 314, leaving at most 1086; a reference column holding an
    // equal share would leave "Image" only about half of that.
    EXPECT_GT(image.width(), 900);                     // the hidden column takes no room

    // Whatever the window size, the panel stays 314 wide and the tools 85 high.
    w.resize(900, 700);
    // Sizes are read only after the resize has worked its way through the layout.
    settle();
    EXPECT_EQ(w.dock_left->width(), 314);
    EXPECT_EQ(w.dock_top->height(), 85);

    // "Reference 3" shown alone goes under "Image"; "Reference 1" beside it.
    w.dock_d->setVisible(true);
    settle();
    EXPECT_EQ(s.geometryOf(w.dock_d).left(), s.geometryOf(w.dock_a).left());
    EXPECT_GT(s.geometryOf(w.dock_d).top(), s.geometryOf(w.dock_a).bottom());
    w.dock_b->setVisible(true);
    settle();
    EXPECT_GT(s.geometryOf(w.dock_b).left(), s.geometryOf(w.dock_a).right());
    EXPECT_EQ(s.geometryOf(w.dock_b).top(), s.geometryOf(w.dock_a).top());

    // The view docks take a dragged dock on their centre.
    for (graphics::Dock* dock : {w.dock_a, w.dock_b, w.dock_c, w.dock_d})
        EXPECT_TRUE(dock->dockdrop->allowedAreas.contains("center"));
}

TEST(BrevantDocks, StatusBar)
{
    ShownWindow s;
    BrevantClass& w = *s.w;
    // QMainWindow::statusBar() creates a bar when none is set, so equality shows that the member
    // is the one installed.
    EXPECT_EQ(w.statusBar(), w.statusbar);
    EXPECT_EQ(w.statusbar->objectName(), "statusbar");
    EXPECT_EQ(w.statusbar->styleSheet(), "background-color: #16825d;color: #ffffff;font-size: 9pt;");
    EXPECT_EQ(w.statusbar->currentMessage(), "Ready");
    // Permanent labels stand mouse position, pixel value, percentages, shape from left to right,
    // whatever they say.
    w.status_data_shape->setText("(480, 640)");
    w.status_label_percent->setText("L1: 3.2%");
    w.status_pixel_value_pos->setText("v=3");
    w.status_mouse_pos->setText("(1, 2)");
    settle();
    const std::vector<QLabel*> order{w.status_mouse_pos, w.status_pixel_value_pos, w.status_label_percent,
                                     w.status_data_shape};
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1]->x(), order[i]->x());
}

TEST(BrevantDocks, PaletteChangesRecolourEveryDockOnceTheyExist)
{
    auto w = std::make_unique<BrevantClass>(nullptr, nullptr);
    // Before the docks exist a palette change restyles nothing and fails nothing.
    w->setPalette(paletteWith(QColor("#202020"), QColor("#123456"), QColor("#eeeeee")));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(w->current_step, 7);
    // The palette set before the docks existed is not lost: they are styled from it once built,
    // here with its Mid colour as border.
    EXPECT_TRUE(w->dock_c->hStyle.contains("border: 1px solid #123456;"));

    // setPalette delivers its change event before returning, so the styles can be read without
    // running the event loop.
    w->setPalette(paletteWith(QColor("#303030"), QColor("#abcdef"), QColor("#fafafa")));
    for (graphics::Dock* dock : {w->dock_left, w->dock_top, w->dock_a, w->dock_b, w->dock_c, w->dock_d}) {
        SCOPED_TRACE(dock->name().toStdString());
        EXPECT_TRUE(dock->hStyle.contains("border: 1px solid #abcdef;"));
        // darker(108) divides the brightness by 1.08, so the title background is a shade below the
        // window colour: 48 per channel becomes about 44.
        EXPECT_TRUE(dock->label->hStyle.contains("background-color : " + QColor("#303030").darker(108).name() + ";"));
        EXPECT_TRUE(dock->label->hStyle.contains("color : #fafafa;"));
        EXPECT_EQ(dock->widgetArea->styleSheet(), graphics::qualifiedDockStyleSheet(dock->nStyle));   // title hidden: the no-title border
    }
}

TEST(BrevantDocks, OtherChangeEventsDoNotRestyle)
{
    auto w = std::make_unique<BrevantClass>(nullptr, nullptr);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // A palette change rewrites hStyle, so a planted marker survives only if the font and
    // window-state events, which arrive as change events too, leave the styles alone.
    w->dock_a->hStyle = "marker";
    w->setFont(QFont("Monospace", 17));
    w->setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->dock_a->hStyle, "marker");
}

TEST(BrevantDocks, ACollapsedViewGetsAMarkerThatGivesItRoomAgain)
{
    ShownWindow s;
    BrevantClass& w = *s.w;
    ASSERT_NE(w._dock_collapse_mgr, nullptr);
    // "Image" over "Reference 3": squeeze "Image" to nothing.
    w.dock_d->setVisible(true);
    settle();
    // The column splitter is the dock's direct parent; the cast gives null for any other kind of
    // container, hence the check before use.
    auto* column = qobject_cast<QSplitter*>(w.dock_a->parentWidget());
    ASSERT_NE(column, nullptr);
    const int imagePane = column->indexOf(w.dock_a);
    ASSERT_EQ(imagePane, 0);
    column->setSizes({0, column->height()});
    // setSizes() is only a request: a pane that may not collapse would keep its minimum size, and
    // there would be nothing to mark.
    ASSERT_EQ(column->sizes().at(0), 0);
    // Calling refresh() directly brings the markers up to date now, instead of depending on when
    // the manager would do it.
    w._dock_collapse_mgr->refresh();
    tessary::CollapsedDockIndicator* marker = w._dock_collapse_mgr->indicatorFor(column, imagePane);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());
    // Only a press is sent, no release: the pane reopens on the press itself.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), marker->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(marker, &click);
    EXPECT_GT(column->sizes().at(imagePane), 0);
    // The marker is hidden, not deleted, once its pane has room again: the same pointer is still
    // asked here.
    w._dock_collapse_mgr->refresh();
    EXPECT_FALSE(marker->isVisible());
}

TEST(BrevantDocks, NoViewsBeforeTheirStep)
{
    // Only views already built are listed, so before their step the list is empty rather than
    // holding null pointers.
    auto w = std::make_unique<BrevantClass>(nullptr, nullptr);
    EXPECT_TRUE(w->existingLabelerViews().empty());
}
