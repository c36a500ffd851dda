// The dock library as it behaves on its own: placement, moves, tabs, save and restore, floating,
// drops, and its warning filter.
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockLabel.h"
#include "graphics/dock/DockStyleSheet.h"
#include "graphics/dock/DockWarnings.h"
#include "graphics/dock/SplitContainer.h"
#include "graphics/dock/TabContainer.h"
#include "graphics/dock/TempAreaWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace graphics;

// Googletest finds this by argument-dependent lookup, so it has to sit in the global namespace,
// where QString lives, and not in the unnamed one below.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Handling one event can post others, hence several passes. processEvents() leaves deleteLater()
// requests pending, so these are delivered explicitly at the end, for all objects because the
// receiver is null.
void settle()
{
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reduces a layout to its nesting and dock names, such as horizontal[A,B], so that two
// arrangements compare as strings, without sizes.
QString shape(const graphics::DockArea& area) { return graphics::layoutText(area.saveState()); }

struct AreaFixture : ::testing::Test {
    std::unique_ptr<DockArea> area = std::make_unique<DockArea>();
    // The new dock is handed the current area but has no place in it until addDock() or moveDock()
    // is called.
    Dock* dock(const QString& name)
    {
        DockOptions options;
        options.closable = true;
        return new Dock(name, options, area.get());
    }
    // The main window's arrangement of six docks.
    void addSix()
    {
        // The order matters, since each dock is placed against one added earlier. Left and Tools
        // form a horizontal pair; Image turns Tools into vertical[Tools,Image]; R1 turns Image
        // into horizontal[Image,R1]; R3 and R2 then split Image and R1 vertically.
        auto* left = area->addDock(dock("Left"), "left");
        auto* tools = area->addDock(dock("Tools"), "right", left);
        auto* image = area->addDock(dock("Image"), "bottom", tools);
        auto* r1 = area->addDock(dock("R1"), "right", image);
        area->addDock(dock("R3"), "bottom", image);
        area->addDock(dock("R2"), "bottom", r1);
    }
};

}  // namespace

TEST_F(AreaFixture, PlacementBuildsTheContainerTree)
{
    addSix();
    EXPECT_EQ(shape(*area), "horizontal[Left,vertical[Tools,horizontal[vertical[Image,R3],vertical[R1,R2]]]]");
    // Names come back in the order of the addDock() calls, so R3 precedes R2.
    EXPECT_EQ(area->docks.names(), (QStringList{"Left", "Tools", "Image", "R1", "R3", "R2"}));
    for (const auto& [name, d] : area->docks.items()) {
        EXPECT_EQ(d->area, area.get());
        EXPECT_EQ(d->orig_area, area.get());
    }
}

TEST_F(AreaFixture, PositionsAroundOneDock)
{
    struct Case {
        const char* position;
        const char* expected;
    };
    // The four sides choose a split direction and the order within it. "above" and "below" stack
    // the docks as tabs instead, with the new one listed before or after A.
    for (const Case& c : {Case{"left", "horizontal[New,A]"}, Case{"right", "horizontal[A,New]"},
                          Case{"top", "vertical[New,A]"}, Case{"bottom", "vertical[A,New]"},
                          Case{"above", "tab[New,A]"}, Case{"below", "tab[A,New]"}}) {
        SCOPED_TRACE(c.position);
        // The area is replaced before dock() runs, because dock() hands the current area to each
        // dock it creates.
        area = std::make_unique<DockArea>();
        Dock* a = area->addDock(dock("A"));
        area->addDock(dock("New"), c.position, a);
        EXPECT_EQ(shape(*area), c.expected);
    }
}

TEST_F(AreaFixture, TabsShowTheNewestDockAndSideDropsGoBesideTheStack)
{
    Dock* a = area->addDock(dock("A"));
    Dock* b = area->addDock(dock("B"), "above", a);
    // A tabbed dock sits two levels below its TabContainer. The cast gives null if the parent
    // chain differs, which the ASSERT catches before tabs is used.
    auto* tabs = qobject_cast<TabContainer*>(a->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentWidget(), b);
    // A dim label marks a dock hidden behind another tab.
    EXPECT_TRUE(a->label->dim);
    EXPECT_FALSE(b->label->dim);
    tabs->tabClicked(a->label);
    EXPECT_EQ(tabs->currentWidget(), a);
    // C was not added before, so moveDock() also serves for a first placement. A sits in a tab
    // stack, which has no sides to split, so C lands beside the whole stack.
    area->moveDock(dock("C"), "right", a);
    EXPECT_EQ(shape(*area), "horizontal[tab[B,A],C]");
}

TEST_F(AreaFixture, BadPlacementsAreErrors)
{
    Dock* a = area->addDock(dock("A"));
    // Built with the area as its argument but not added, so it cannot serve as a neighbour.
    auto* outside = new Dock("Outside", {}, area.get());
    EXPECT_THROW(area->addDock(dock("B"), "right", outside), std::invalid_argument);
    EXPECT_THROW(area->addDock(dock("C"), "diagonal", a), std::invalid_argument);
}

TEST_F(AreaFixture, MovingDocksLeavesNoEmptyContainers)
{
    addSix();
    // This leaves R1 alone in its vertical container, which collapses to plain R1. The next move
    // empties the right half of the horizontal container, so that one collapses too, leaving
    // vertical[Image,R3,R2,R1] directly under Tools. The two nested vertical containers are not
    // merged.
    area->moveDock(area->docks.value("R2"), "bottom", area->docks.value("R3"));
    area->moveDock(area->docks.value("R1"), "bottom", area->docks.value("R2"));
    EXPECT_EQ(shape(*area), "horizontal[Left,vertical[Tools,vertical[Image,R3,R2,R1]]]");
    settle();
    // Every container holds at least two items (or is the top one).
    for (Container* c : area->findAll().containers) EXPECT_FALSE(c->isClosed());
}

TEST_F(AreaFixture, HiddenDocksStayHiddenWhenMoved)
{
    addSix();
    area->resize(800, 600);
    // isVisible() is false for any widget whose window is not shown, so without this the check on
    // R1 would pass for the wrong reason.
    area->show();
    area->docks.value("R1")->setVisible(false);
    area->moveDock(area->docks.value("R1"), "top", area->docks.value("Tools"));
    settle();
    EXPECT_FALSE(area->docks.value("R1")->isVisible());
    // R2 shared a container with R1; rearranging that container must not hide it.
    EXPECT_TRUE(area->docks.value("R2")->isVisible());
}

TEST_F(AreaFixture, SaveAndRestoreTheLayout)
{
    addSix();
    const DockState saved = area->saveState();
    const QString before = shape(*area);
    area->moveDock(area->docks.value("Left"), "bottom", area->docks.value("R2"));
    area->moveDock(area->docks.value("Image"), "above", area->docks.value("Tools"));
    // Makes sure the moves changed something, or the restore below would prove nothing.
    ASSERT_NE(shape(*area), before);
    area->restoreState(saved);
    EXPECT_EQ(shape(*area), before);
    settle();
    // One container for each bracket pair in the six-dock layout: two horizontal and three
    // vertical. Containers left behind by the moves or the restore would raise the number.
    EXPECT_EQ(area->findAll().containers.size(), 5);
}

TEST_F(AreaFixture, RestoreWithAMissingDock)
{
    addSix();
    const DockState saved = area->saveState();
    area->docks.value("R2")->close();
    settle();
    EXPECT_FALSE(area->docks.contains("R2"));

    // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                area->restoreState(saved, MissingDock::Error);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot restore dock state; no dock with name \"R2\"");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(shape(*area), "horizontal[Left,vertical[Tools,horizontal[vertical[Image,R3],R1]]]");   // untouched

    // Disturbs the layout first, so that the Ignore restore has something to put back. R2's slot
    // is dropped, and the container that would hold R1 alone collapses to R1.
    area->moveDock(area->docks.value("Left"), "bottom", area->docks.value("R1"));
    area->restoreState(saved, MissingDock::Ignore);
    EXPECT_EQ(shape(*area), "horizontal[Left,vertical[Tools,horizontal[vertical[Image,R3],R1]]]");

    // Create supplies a new dock named R2, so the saved tree comes back whole.
    area->restoreState(saved, MissingDock::Create);
    EXPECT_EQ(shape(*area), "horizontal[Left,vertical[Tools,horizontal[vertical[Image,R3],vertical[R1,R2]]]]");
}

TEST_F(AreaFixture, DocksTheStateDoesNotNameGoToTheExtraPlace)
{
    Dock* a = area->addDock(dock("A"));
    area->addDock(dock("B"), "right", a);
    const DockState saved = area->saveState();
    area->addDock(dock("Late"), "left", a);
    area->restoreState(saved);
    // Late was added after the save. The saved tree is rebuilt as it was, and Late goes below it
    // in a new outer vertical container, not back to the left of A.
    EXPECT_EQ(shape(*area), "vertical[horizontal[A,B],Late]");
}

TEST_F(AreaFixture, FloatingAndClosingTheWindowReturnsTheDock)
{
    addSix();
    area->show();
    Dock* image = area->docks.value("Image");
    image->float_();
    ASSERT_EQ(area->tempAreas.size(), 1);
    DockArea* temp = area->tempAreas.first();
    EXPECT_EQ(image->area, temp);
    EXPECT_EQ(image->window(), temp->win);
    EXPECT_EQ(image->orig_area, area.get());   // a temporary area is never a dock's home
    // A search from the home area also covers its floating areas.
    EXPECT_TRUE(area->findAll().docks.contains("Image"));
    EXPECT_EQ(area->saveState().floats.size(), 1u);
    // QPointer turns null when the window is destroyed, so it can be tested after the close
    // without touching freed memory.
    QPointer<TempAreaWindow> window = temp->win;
    window->close();
    settle();
    EXPECT_TRUE(window.isNull());
    // Either outcome is accepted: the entry is removed from the list, or it stays as a null
    // pointer.
    EXPECT_TRUE(area->tempAreas.isEmpty() || area->tempAreas.first().isNull());
    EXPECT_EQ(image->area, area.get());
    EXPECT_EQ(image->window(), area->window());
}

TEST_F(AreaFixture, DroppingADockOnTheCentreOfAnotherStacksThem)
{
    addSix();
    area->resize(900, 700);
    area->show();
    settle();
    Dock* target = area->docks.value("R1");
    Dock* dragged = area->docks.value("Left");
    // No QDrag takes this data over, so the test owns it. The events keep just a raw pointer, and
    // the data must outlive all three.
    std::unique_ptr<QMimeData> mime(dragged->dragMimeData());
    const QPointF centre(target->width() / 2.0, target->height() / 2.0);
    // Through the widget, as a real drag arrives: enter, move, drop.
    QDragEnterEvent enter(centre.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(centre.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    ASSERT_EQ(target->dockdrop->dropArea, std::optional<QString>("center"));
    EXPECT_TRUE(target->dockdrop->overlay->isVisible());
    QDropEvent drop(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_FALSE(target->dockdrop->overlay->isVisible());
    // Left was the first child of the top horizontal container. Once it leaves, that container has
    // one child and gives way to vertical[Tools,...]. The centre drop lists Left ahead of R1 in
    // the new tab stack.
    EXPECT_EQ(shape(*area), "vertical[Tools,horizontal[vertical[Image,R3],vertical[tab[Left,R1],R2]]]");
}

TEST_F(AreaFixture, ADockDraggedOverAViewReachesTheDockAroundIt)
{
    addSix();
    Dock* target = area->docks.value("R1");
    auto* view = new graphics::GraphicsLayoutWidget;
    target->addWidget(view);
    area->resize(900, 700);
    area->show();
    settle();
    std::unique_ptr<QMimeData> mime(area->docks.value("Left")->dragMimeData());
    const QPoint centre = view->viewport()->rect().center();
    QDragEnterEvent enter(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, the widget under the pointer in a real drag. The point is in the
    // viewport's coordinates, not the dock's, so the test asks below for some drop zone and not
    // for a particular one.
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_TRUE(target->dockdrop->dropArea.has_value());
}

TEST(DockDropZones, AreaFromThePointerPosition)
{
    struct Case {
        QPoint pos;
        const char* area;
    };
    const QSize size(300, 200);
    // The last case lies 31 pixels from the left edge, its nearest, and is already the centre,
    // which limits how wide the edge zone may grow.
    for (const Case& c : {Case{{150, 100}, "center"}, Case{{5, 100}, "left"}, Case{{295, 100}, "right"},
                          Case{{150, 3}, "top"}, Case{{150, 198}, "bottom"}, Case{{31, 100}, "center"}}) {
        SCOPED_TRACE(c.area);
        EXPECT_EQ(DockDrop::areaAt(c.pos, size), c.area);
    }
    // On a small widget a pointer a third of the way in counts as the centre.
    EXPECT_EQ(DockDrop::areaAt({20, 25}, QSize(50, 50)), "center");
}

TEST(DockDropZones, ForeignDragsAreRefused)
{
    DockArea area;
    Dock* a = area.addDock(new Dock("A", {}, &area));
    QMimeData text;
    text.setText("not a dock");
    QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(DockWarningFilter, SilencesOnlyTheChosenWarning)
{
    // The first pattern is for the message, the second for the module, and both must match. The
    // message is matched from its start, so the "Note:" case stays visible, while trailing text as
    // in the first case does no harm.
    ignoreDockWarnings("Failed to disconnect.*sigStretchChanged", "graphics\\.dock\\.Container");
    struct Case {
        const char* module;
        const char* message;
        bool shown;
    };
    for (const Case& c : {Case{"graphics.dock.Container", "Failed to disconnect sigStretchChanged from a child", false},
                          Case{"graphics.dock.Container", "Failed to disconnect sigClosed", true},
                          Case{"graphics.dock.Container", "Note: Failed to disconnect sigStretchChanged", true},
                          Case{"graphics.dock.Dock", "Failed to disconnect sigStretchChanged", true}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(dockWarningShown(c.module, c.message), c.shown);
    }
}

TEST(DockStyleSheets, SelectorsAreQualifiedForQt)
{
    // Qt style sheets write the :: of a namespace as --, so graphics::Dock has to be named
    // graphics--Dock for the rule to match.
    EXPECT_EQ(qualifiedDockStyleSheet("\n        Dock > QWidget {\n            border: 1px solid #808080;\n        }"),
              "\n        graphics--Dock > QWidget {\n            border: 1px solid #808080;\n        }");
    EXPECT_EQ(qualifiedDockStyleSheet("DockLabel {\n            color : #fff;\n        }"),
              "graphics--DockLabel {\n            color : #fff;\n        }");
    // Words that are not selectors stay as they are.
    EXPECT_EQ(qualifiedDockStyleSheet("QLabel { font-family: Dock; }"), "QLabel { font-family: Dock; }");

    // Applied, the border reaches the content area of a real dock.
    QWidget window;
    window.resize(200, 200);
    Dock* dock = new Dock("D", {}, &window);
    dock->setGeometry(0, 0, 200, 200);
    dock->hideTitleBar();
    dock->nStyle = "Dock > QWidget { background-color: #ff0000; }";
    // Setting nStyle alone is not enough; updateStyle() applies it, with the short selector
    // qualified on the way.
    dock->updateStyle();
    window.show();
    const QImage image = window.grab().toImage();
    // With the title bar hidden, the middle of the 200 x 200 dock belongs to its content.
    EXPECT_EQ(image.pixelColor(100, 100), QColor("#ff0000"));
}

TEST_F(AreaFixture, FloatingWindowsGoWithTheirArea)
{
    Dock* a = area->addDock(dock("A"));
    area->addDock(dock("B"), "right", a);
    area->show();
    a->float_();
    ASSERT_EQ(area->tempAreas.size(), 1);
    QPointer<TempAreaWindow> window = area->tempAreas.first()->win;
    area.reset();
    // There is no settle() before this check, so the floating window must be gone as soon as the
    // area's destructor returns, not through a deferred deletion.
    EXPECT_TRUE(window.isNull());
}

TEST_F(AreaFixture, ClosingATabbedDockLeavesItsNeighbour)
{
    Dock* a = area->addDock(dock("A"));
    Dock* b = area->addDock(dock("B"), "below", a);
    // B is in a stack, so C goes below the stack, giving vertical[tab[A,B],C].
    area->addDock(dock("C"), "bottom", b);
    b->close();
    settle();
    // Closing B leaves a stack of one, which collapses to A itself.
    EXPECT_EQ(shape(*area), "vertical[A,C]");
    EXPECT_EQ(a->label->parentWidget(), a);   // the title is back on its dock
    // A was the hidden tab behind B, so its label has to lose the dim look when it stands alone
    // again.
    EXPECT_FALSE(a->label->dim);
    EXPECT_EQ(area->docks.names(), (QStringList{"A", "C"}));
}
