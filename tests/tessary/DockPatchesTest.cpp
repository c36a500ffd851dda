// What the main window module changes in the dock library: palette-aware titles and borders,
// orientation kept, drops and floats outside an area ignored, floating and closing restoring the
// layout and the hidden docks, horizontal titles sized for their frame.
#include "window/Brevant.h"

#include "window/BrevantDockPatches.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockLabel.h"
#include "graphics/dock/DockStyleSheet.h"
#include "graphics/dock/DockWarnings.h"
#include "graphics/dock/TempAreaWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using tessary::BrevantClass;

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the global
// namespace, where QString is declared; inside the unnamed namespace below it would not be found.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Handling one event can post others, so several rounds are run. Objects released with
// deleteLater() are then deleted explicitly, because processEvents() does not deliver those
// deletions when no event loop is running.
void settle()
{
    for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns the saved layout into text such as "vertical[Image,Reference 3]", so two layouts can be
// compared as strings and a mismatch is readable.
QString shape(const graphics::DockArea& area) { return graphics::layoutText(area.saveState()); }

// Each role gets a different colour, so a style text that takes its colour from the wrong role
// fails the comparison.
QPalette testPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor("#404040"));
    p.setColor(QPalette::WindowText, QColor("#f0f0f0"));
    p.setColor(QPalette::Mid, QColor("#808080"));
    p.setColor(QPalette::PlaceholderText, QColor("#a0a0a0"));
    p.setColor(QPalette::Dark, QColor("#202020"));
    p.setColor(QPalette::Highlight, QColor("#3daee9"));
    return p;
}

// SetUp runs before each test, so the module is loaded repeatedly in one process and loading it
// again must do no harm.
struct Patched : ::testing::Test {
    void SetUp() override { tessary::loadBrevantModule(); }
};

// A window after its set-up, shown.
struct ShownWindow {
    std::unique_ptr<BrevantClass> w = std::make_unique<BrevantClass>(nullptr, nullptr);
    ShownWindow()
    {
        w->resize(1200, 800);
        w->show();
        settle();
    }
    // The window is destroyed first and the events are served afterwards, so deletions it leaves
    // pending finish before the next window or test starts.
    ~ShownWindow()
    {
        w.reset();
        settle();
    }
};

}  // namespace

TEST_F(Patched, TitleStyleTextsFollowThePalette)
{
    QMainWindow window;
    // The palette is set on the window alone, so the expected colours show that it reaches a title
    // nested inside.
    window.setPalette(testPalette());
    graphics::DockArea* area = new graphics::DockArea(&window);
    window.setCentralWidget(area);
    graphics::Dock* dock = area->addDock(new graphics::Dock("Image", {}, area));
    graphics::DockLabel& label = *dock->label;
    // darker(108) divides the brightness by 1.08: 0x40 is 64, which becomes about 59, so the text
    // holds #3b3b3b.
    const QString background = QColor("#404040").darker(108).name();

    label.setOrientation("horizontal");
    // The comparison is exact, blanks included. A title that is not dim takes its text from
    // WindowText and its line from Mid; the line runs along the bottom and the top corners are
    // rounded. No font size was set, so 12px is used.
    EXPECT_EQ(label.hStyle, "DockLabel {\n"
                            "            background-color : " + background + ";\n"
                            "            color : #f0f0f0;\n"
                            "            border-top-right-radius: 3px;\n"
                            "            border-top-left-radius: 3px;\n"
                            "            border-bottom-right-radius: 0px;\n"
                            "            border-bottom-left-radius: 0px;\n"
                            "            border-width: 0px;\n"
                            "            border-bottom: 2px solid #808080;\n"
                            "            padding-left: 3px;\n"
                            "            padding-right: 3px;\n"
                            "            font-size: 12px;\n"
                            "        }");
    // The widget is given a qualified form of the text, while hStyle keeps the plain one.
    EXPECT_EQ(label.styleSheet(), graphics::qualifiedDockStyleSheet(label.hStyle));

    // Font size and dimming are set before the orientation, and the vertical text below must
    // reflect all three.
    label.fontSize = "9pt";
    label.setDim(true);
    label.setOrientation("vertical");
    // Dimming moves the background to Mid, the text to PlaceholderText and the line to Dark. Being
    // vertical puts the line on the right and rounds the left corners.
    EXPECT_EQ(label.vStyle, "DockLabel {\n"
                            "            background-color : #808080;\n"
                            "            color : #a0a0a0;\n"
                            "            border-top-right-radius: 0px;\n"
                            "            border-top-left-radius: 3px;\n"
                            "            border-bottom-right-radius: 0px;\n"
                            "            border-bottom-left-radius: 3px;\n"
                            "            border-width: 0px;\n"
                            "            border-right: 2px solid #202020;\n"
                            "            padding-top: 3px;\n"
                            "            padding-bottom: 3px;\n"
                            "            font-size: 9pt;\n"
                            "        }");
    EXPECT_EQ(label.styleSheet(), graphics::qualifiedDockStyleSheet(label.vStyle));
}

TEST_F(Patched, BorderStyleTexts)
{
    graphics::Dock dock("Image");
    tessary::_refresh_dock_border_styles(dock, testPalette());
    // The part that the horizontal, vertical and plain styles share. The first two then drop the
    // border and square the corners on one side, the top or the left, while the plain style keeps
    // the whole frame.
    const QString head = "\n        Dock > QWidget {\n            border: 1px solid #808080;\n"
                         "            border-radius: 5px;\n";
    EXPECT_EQ(dock.hStyle, head + "            border-top-left-radius: 0px;\n"
                                  "            border-top-right-radius: 0px;\n"
                                  "            border-top-width: 0px;\n        }");
    EXPECT_EQ(dock.vStyle, head + "            border-top-left-radius: 0px;\n"
                                  "            border-bottom-left-radius: 0px;\n"
                                  "            border-left-width: 0px;\n        }");
    EXPECT_EQ(dock.nStyle, head + "        }");
    // The drag style stands apart from the shared part: a 4px frame in the Highlight colour.
    EXPECT_EQ(dock.dragStyle, "\n        Dock > QWidget {\n            border: 4px solid #3daee9;\n"
                              "            border-radius: 5px;\n        }");
}

TEST_F(Patched, PaletteSourceIsTheNearestWindow)
{
    QMainWindow window;
    QWidget* inner = new QWidget(&window);
    QWidget* deeper = new QWidget(inner);
    // The widget in between is passed over: the answer is the enclosing window, not the direct
    // parent.
    EXPECT_EQ(tessary::_dock_palette_widget(deeper), &window);
    QWidget topLevel;
    EXPECT_EQ(tessary::_dock_palette_widget(&topLevel), &topLevel);
    // Without a widget the active window is used. That may itself be null, and the comparison
    // holds then too.
    EXPECT_EQ(tessary::_dock_palette_widget(nullptr), QApplication::activeWindow());
}

TEST_F(Patched, OrientationIsKeptWhenAutomaticOrientationIsOff)
{
    struct Case {
        bool autoOrient;
        const char* current;
        const char* requested;
        const char* expected;
    };
    // With automatic orientation off, "auto" keeps a current "vertical" or "horizontal", an
    // unknown value such as "sideways" becomes "horizontal", and an explicit request is followed.
    // The last case has it on, so the square shape decides and "vertical" gives way.
    for (const Case& c : {Case{false, "vertical", "auto", "vertical"}, Case{false, "horizontal", "auto", "horizontal"},
                          Case{false, "sideways", "auto", "horizontal"}, Case{false, "horizontal", "vertical", "vertical"},
                          Case{true, "vertical", "auto", "horizontal"}}) {
        SCOPED_TRACE(std::string(c.current) + " " + c.requested);
        graphics::DockOptions options;
        options.autoOrientation = c.autoOrient;
        graphics::Dock dock("D", options);
        dock.resize(100, 100);   // square: automatic orientation picks "horizontal"
        // Written straight to the field, so that a value such as "sideways" can be planted as the
        // starting state.
        dock.orientation = c.current;
        dock.setOrientation(c.requested);
        EXPECT_EQ(dock.orientation, c.expected);
    }
}

TEST_F(Patched, DropsAndFloatsOutsideAnAreaAreIgnored)
{
    graphics::DockArea area;
    graphics::Dock* inArea = area.addDock(new graphics::Dock("In", {}, &area));
    graphics::Dock loose("Loose");
    loose.resize(300, 300);
    // The events below hold only a plain pointer to this data, so it must outlive them.
    std::unique_ptr<QMimeData> mime(inArea->dragMimeData());
    // (150, 150) is the middle of the 300 by 300 dock, which selects the "center" drop area.
    QDragMoveEvent move(QPoint(150, 150), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The move comes first so that a drop area and a visible overlay exist; otherwise the checks
    // after the drop would pass without proving anything.
    loose.dockdrop->dragMoveEvent(&move);
    ASSERT_EQ(loose.dockdrop->dropArea, std::optional<QString>("center"));
    ASSERT_TRUE(loose.dockdrop->overlay->isVisibleTo(&loose));
    QDropEvent drop(QPointF(150, 150), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    loose.dockdrop->dropEvent(&drop);
    EXPECT_FALSE(loose.dockdrop->dropArea.has_value());
    EXPECT_FALSE(loose.dockdrop->overlay->isVisibleTo(&loose));
    // The ignored drop must also leave the dragged dock where it was.
    EXPECT_EQ(inArea->area, &area);

    // Floating would open a new top-level window, so an unchanged count shows that nothing
    // happened.
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    loose.float_();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(Patched, FloatingAndClosingRestoresLayoutAndHiddenDocks)
{
    ShownWindow s;
    BrevantClass& w = *s.w;
    const QString before = shape(*w.dock_area);
    w.dock_a->float_();
    settle();
    ASSERT_EQ(w.dock_area->tempAreas.size(), 1);
    graphics::TempAreaWindow* window = w.dock_area->tempAreas.first()->win;
    // A floated dock sits in a window of its own, which must still show the area's colours.
    EXPECT_EQ(window->palette().color(QPalette::Mid), w.dock_area->palette().color(QPalette::Mid));
    EXPECT_FALSE(w.dock_b->isVisible());
    EXPECT_FALSE(w.dock_c->isVisible());
    EXPECT_FALSE(w.dock_d->isVisible());

    window->close();
    settle();
    // Compared with the layout taken before floating, so the dock has to return to its old place
    // and not merely to the area.
    EXPECT_EQ(shape(*w.dock_area), before);
    EXPECT_EQ(w.dock_a->area, w.dock_area);
    EXPECT_TRUE(w.dock_a->isVisible());
    EXPECT_FALSE(w.dock_b->isVisible());
    EXPECT_FALSE(w.dock_c->isVisible());
    EXPECT_FALSE(w.dock_d->isVisible());
    // The remembered layout and visibility are dropped once restored; left in place, they would be
    // taken for the state before a later float.
    EXPECT_FALSE(w.dock_area->_pre_float_state.has_value());
    EXPECT_FALSE(w.dock_area->_pre_float_visibility.has_value());
}

TEST_F(Patched, ASecondFloatKeepsTheLayoutFromBeforeTheFirst)
{
    // The two windows are closed in both orders, since the final layout must not depend on which
    // dock comes back first.
    for (bool closeFirstWindowFirst : {true, false}) {
        SCOPED_TRACE(closeFirstWindowFirst);
        ShownWindow s;
        BrevantClass& w = *s.w;
        // A new window starts with this dock hidden. It is shown before the layout is noted, so
        // its visibility belongs to the state to be restored.
        w.dock_d->setVisible(true);
        settle();
        const QString before = shape(*w.dock_area);
        w.dock_a->float_();
        settle();
        w.dock_d->float_();
        settle();
        ASSERT_EQ(w.dock_area->tempAreas.size(), 2);
        // Both windows are looked up before either closes, because closing one shortens the list
        // and shifts the indexes. QPointer becomes null if its window is deleted.
        QPointer<graphics::TempAreaWindow> first = w.dock_area->tempAreas[0]->win;
        QPointer<graphics::TempAreaWindow> second = w.dock_area->tempAreas[1]->win;

        (closeFirstWindowFirst ? first : second)->close();
        settle();
        // The other window stays open with its dock.
        graphics::Dock* stillFloating = closeFirstWindowFirst ? w.dock_d : w.dock_a;
        // Closing one window must not pull the other dock back into the main area.
        EXPECT_NE(stillFloating->area, w.dock_area);
        EXPECT_EQ(w.dock_area->tempAreas.size(), 1);

        (closeFirstWindowFirst ? second : first)->close();
        settle();
        // The target is the layout from before the first float. Had the second float replaced it,
        // the remembered layout would be one with the first dock already gone.
        EXPECT_EQ(shape(*w.dock_area), before);
        EXPECT_TRUE(w.dock_area->tempAreas.isEmpty());
        EXPECT_TRUE(w.dock_d->isVisible());
        EXPECT_FALSE(w.dock_b->isVisible());
    }
}

TEST_F(Patched, ADockRemovedWhileFloatingIsSkippedByTheRestore)
{
    ShownWindow s;
    BrevantClass& w = *s.w;
    w.dock_a->float_();
    settle();
    // Removed while another dock floats, so the layout remembered at the float still includes a
    // dock that no longer exists when it is restored.
    w.dock_c->close();
    // The window's own pointer is cleared so that nothing reaches the closed dock through it.
    w.dock_c = nullptr;
    settle();
    w.dock_area->tempAreas.first()->win->close();
    settle();
    // The restore must go on past the missing dock: the others keep their nesting and order, and
    // the ones hidden before stay hidden.
    EXPECT_EQ(shape(*w.dock_area), "horizontal[Label variables,vertical[Tools,horizontal[vertical[Image,Reference 3],"
                                   "Reference 1]]]");
    EXPECT_FALSE(w.dock_b->isVisible());
    EXPECT_FALSE(w.dock_d->isVisible());
    EXPECT_TRUE(w.dock_a->isVisible());
}

TEST_F(Patched, HorizontalTitleHasRoomForItsFrame)
{
    QWidget window;
    graphics::DockLabel label("Reference 1", false, std::nullopt, nullptr);
    label.setParent(&window);
    label.setOrientation("horizontal");
    label.setContentsMargins(0, 4, 0, 6);   // the frame above and below the text
    label.resize(200, 40);
    window.show();
    label.ensurePolished();
    // grab() paints the label at once, without waiting for the event loop; the size hint checked
    // next has to be set by then.
    label.grab();
    ASSERT_TRUE(label.hint.has_value());
    const int frame = label.height() - label.contentsRect().height();
    EXPECT_EQ(frame, 10);
    // The frame is 4 + 6 = 10 pixels, so the limit is the text's hint plus 10. A limit of the hint
    // alone would cut into the text.
    EXPECT_EQ(label.maximumHeight(), label.hint->height() + frame);

    graphics::DockLabel vertical("Reference 2", false, std::nullopt, nullptr);
    vertical.setParent(&window);
    vertical.setOrientation("vertical");
    vertical.resize(30, 200);
    vertical.grab();
    // QWIDGETSIZE_MAX is Qt's value for no limit: a vertical title must be free to grow along its
    // dock.
    EXPECT_EQ(vertical.maximumHeight(), QWIDGETSIZE_MAX);
}

// A title in the tab row of a dock area (a dock dropped onto the middle of another) settles: once
// laid out, it paints only when something changes, not again and again from its own sizing.
TEST_F(Patched, ATitleInATabRowSettlesInsteadOfRepaintingItself)
{
    graphics::DockArea area;
    auto* image = new graphics::Dock(QStringLiteral("Image"));
    auto* reference = new graphics::Dock(QStringLiteral("Reference 1"));
    image->addWidget(new QWidget);
    reference->addWidget(new QWidget);
    area.addDock(image);
    area.addDock(reference, QStringLiteral("above"), image);
    area.resize(600, 400);
    area.show();
    ASSERT_TRUE(reference->label->isVisible());
    ASSERT_NE(reference->label->orientation, QStringLiteral("vertical"));
    // The first layout and its paints are finished here, before the counter is attached, so they
    // are not counted.
    settle();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            // Returning false lets the event through, so the titles still paint as usual while
            // being counted.
            return false;
        }
    } counter;
    for (graphics::Dock* dock : {image, reference}) dock->label->installEventFilter(&counter);
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    // A title that triggered its own repaint would paint on about every one of the 20 turns. The
    // limit of 4 for both titles together leaves room for a few late paints.
    EXPECT_LE(counter.paints, 4);
    // The title keeps room for its frame.
    const graphics::DockLabel& title = *reference->label;
    ASSERT_TRUE(title.hint.has_value());
    EXPECT_EQ(title.maximumHeight(), title.hint->height() + (title.height() - title.contentsRect().height()));
}

TEST_F(Patched, OnlyTheStretchDisconnectWarningIsSilenced)
{
    // Both the source and the message have to match for silence: another signal from the
    // container, or the same signal from the area, is still shown.
    EXPECT_FALSE(graphics::dockWarningShown("graphics.dock.Container", "Failed to disconnect sigStretchChanged"));
    EXPECT_TRUE(graphics::dockWarningShown("graphics.dock.Container", "Failed to disconnect sigClosed"));
    EXPECT_TRUE(graphics::dockWarningShown("graphics.dock.Area", "Failed to disconnect sigStretchChanged"));
    // A dock deleted inside a splitter triggers it, and nothing reaches the log.
    core::LogCapture log;
    graphics::DockArea area;
    graphics::Dock* a = area.addDock(new graphics::Dock("A", {}, &area));
    graphics::Dock* b = area.addDock(new graphics::Dock("B", {}, &area), "right", a);
    // Deleted directly while still in the splitter beside the first dock, which is the situation
    // that raises the warning.
    delete b;
    EXPECT_FALSE(log.contains("sigStretchChanged"));
}
