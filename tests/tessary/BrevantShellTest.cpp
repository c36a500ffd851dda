// The main window's construction, staged set-up, default labels, docks, status bar and palette.
#include "window/Brevant.h"
#include "series/ImageSeriesPaths.h"
#include "ImageRecordColumns.h"

#include "core/LogCapture.h"
#include "graphics/GraphicsOptions.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockLabel.h"
#include "utils/lumbrex.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using tessary::BrevantClass;

namespace {

// Nothing past the constructor has happened when this returns: the remaining set-up steps need
// turns of the event loop, so a test can inspect or replace them first. The caller owns the
// window.
std::unique_ptr<BrevantClass> makeWindow(QWidget* parent = nullptr)
{
    return std::make_unique<BrevantClass>(parent, nullptr);
}

// One turn of the event loop: the zero-delay timers that are due now run, the ones they start wait.
void oneTurn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the set-up chain to its end. A fresh window stands at 1 and gains one step a turn, so six
// turns bring it to 7.
void finishSetUp(BrevantClass& w)
{
    // The limit of 20 turns matters when a step fails: the counter then stays below 7 and the loop
    // would otherwise never end.
    for (int i = 0; i < 20 && w.current_step < 7; ++i) oneTurn();
    // One more turn runs whatever the last step left queued.
    oneTurn();
}

}  // namespace

// No event turn is run here, so these are the constructor's own results: the counter at 1 says the
// first step is already done, and everything later steps build must still be null rather than
// uninitialised.
TEST(BrevantShell, ConstructionBuildsOnlyTheDockArea)
{
    auto w = makeWindow();
    EXPECT_EQ(w->current_step, 1);
    // Fatal on failure, because the lines below dereference the dock area.
    ASSERT_NE(w->dock_area, nullptr);
    EXPECT_EQ(w->centralWidget(), static_cast<QWidget*>(w->dock_area));
    EXPECT_EQ(w->windowTitle(), "Tessary");
    EXPECT_EQ(w->dock_area->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_TRUE(w->acceptDrops());
    EXPECT_EQ(w->statusbar, nullptr);
    for (auto* dock : {w->dock_left, w->dock_top, w->dock_a, w->dock_b, w->dock_c, w->dock_d}) EXPECT_EQ(dock, nullptr);
    EXPECT_EQ(w->_dock_collapse_mgr, nullptr);
    EXPECT_EQ(w->label_panel_form, nullptr);
    EXPECT_EQ(w->toolbox_form, nullptr);
    EXPECT_EQ(w->widget_labeler_a, nullptr);
    // The working state of an empty window.
    EXPECT_TRUE(w->series().records().empty());
    EXPECT_EQ(w->series().loadedImageCount(), 0);
    EXPECT_EQ(w->label_map_list, QStringList{"Default"});
    EXPECT_EQ(w->data_loader_settings, nullptr);
    EXPECT_FALSE(w->common_dir().has_value());
    EXPECT_EQ(w->extension_name, "Tessary");
}

// The counter is read after each turn: six turns take it from 2 to 7, and the two extra turns show
// that it stays there.
TEST(BrevantShell, StepsRunOnePerTurnAndStopAtSeven)
{
    auto w = makeWindow();
    std::vector<int> seen;
    for (int turn = 0; turn < 8; ++turn) {
        oneTurn();
        seen.push_back(w->current_step);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 6, 7, 7, 7}));
    EXPECT_NE(w->_dock_collapse_mgr, nullptr);
    EXPECT_NE(w->statusbar, nullptr);
    EXPECT_NE(w->dock_a, nullptr);
    w->executeSetupStep();   // the chain has ended: nothing runs, nothing is scheduled
    EXPECT_EQ(w->current_step, 7);
}

// `setup_steps` counts from 0, so index 1 is step 2, the next to run after construction. Replacing
// it before the first turn lets the test sample the manager at the moment that step starts.
TEST(BrevantShell, IndicatorManagerComesBeforeStepTwo)
{
    auto w = makeWindow();
    bool managerBeforeStep2 = false;
    w->setup_steps[1] = [&] { managerBeforeStep2 = w->_dock_collapse_mgr != nullptr; };
    oneTurn();
    EXPECT_TRUE(managerBeforeStep2);
    auto* manager = w->_dock_collapse_mgr.get();
    w->_setup_lumbrex();   // a second call keeps the same manager
    EXPECT_EQ(w->_dock_collapse_mgr.get(), manager);
}

// The counter holds the number of completed steps. Indexes 0 to 2 succeed, index 3 throws, so it
// stays at 3 while the log names the failure as step 4.
TEST(BrevantShell, AFailingStepStopsTheChainAndIsLogged)
{
    core::LogCapture log;
    auto w = makeWindow();
    std::vector<int> ran;
    w->setup_steps[3] = [] { throw std::runtime_error("panel form missing"); };
    // `i` is captured by value because the steps would run after this loop has ended.
    for (int i = 4; i < 7; ++i) w->setup_steps[static_cast<std::size_t>(i)] = [&ran, i] { ran.push_back(i); };
    finishSetUp(*w);
    EXPECT_EQ(w->current_step, 3);
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(w->dock_a, nullptr);   // what the earlier steps built stays
    EXPECT_TRUE(log.contains("Tessary: Set-up step 4 failed; the window stays as far as it was built: panel form missing"));
}

// The window is destroyed with step 2 still pending. Setting up a second window then turns the
// event loop many times, giving a leftover timer its chance to fire; only the first window's step
// can set `ran`.
TEST(BrevantShell, APendingStepDoesNotRunAfterTheWindowIsGone)
{
    auto w = makeWindow();
    bool ran = false;
    w->setup_steps[1] = [&ran] { ran = true; };
    w.reset();
    finishSetUp(*makeWindow());
    EXPECT_FALSE(ran);
}

// Indexes start at 0 but labels at 1, so index 11 holds "12". The size check is fatal because
// index 151 is read below.
TEST(BrevantShell, DefaultLabels)
{
    auto w = makeWindow();
    ASSERT_EQ(w->label_list.size(), 152u);
    struct Row {
        std::size_t index;
        QString label;
        QColor colour;
        QString description;
    };
    for (const Row& row : {Row{0, "1", QColor(0, 255, 255), "Label 1"}, Row{11, "12", QColor(255, 181, 0), "Label 12"},
                           Row{122, "123", QColor(25, 24, 27), "Label 123"},
                           Row{151, "152", QColor(255, 181, 80), "Label 152"}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(w->label_list[row.index].label, row.label);
        EXPECT_EQ(w->label_list[row.index].colorbutton, row.colour);
        EXPECT_EQ(w->label_list[row.index].description, row.description);
    }
    // Each window owns its rows.
    auto other = makeWindow();
    w->label_list[0].colorbutton = QColor(1, 2, 3);
    EXPECT_EQ(other->label_list[0].colorbutton, QColor(0, 255, 255));
    EXPECT_EQ(tessary::defaultLabelList()[0].colorbutton, QColor(0, 255, 255));
}

// Neither window gets an event turn, so the palette must already be in place when the constructor
// returns. Without a parent, the application's palette applies.
TEST(BrevantShell, ParentPaletteIsCopiedBeforeTheFirstStep)
{
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    host.setPalette(palette);
    auto withParent = std::make_unique<BrevantClass>(&host, nullptr);
    EXPECT_EQ(withParent->palette().color(QPalette::Window), QColor(10, 20, 30));
    auto without = makeWindow();
    EXPECT_EQ(without->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    withParent.reset();
}

TEST(BrevantShell, ModuleLoadSetsTheBackgroundOption)
{
    tessary::loadBrevantModule();
    // The fourth component is alpha: 0x3c is 60 of 255, so the background is mostly transparent.
    EXPECT_EQ(graphics::backgroundOption(), QColor(0x15, 0x15, 0x15, 0x3c));
    EXPECT_TRUE(tessary::IMAGE_EXTENSIONS.contains(".tif"));
    EXPECT_TRUE(tessary::IMAGE_EXTENSIONS.contains(".tiff"));
    EXPECT_FALSE(tessary::IMAGE_EXTENSIONS.contains(".jpe"));
    EXPECT_FALSE(tessary::IMAGE_EXTENSIONS.contains(".svg"));
    // The exact size makes any added or dropped extension fail here, even one not named above.
    EXPECT_EQ(tessary::IMAGE_EXTENSIONS.size(), 8);
}

// Names match whole and by case: "brush" and "ON" give icons, while "Brush", "on" and the bare
// "transpose" give a null one.
TEST(BrevantShell, IconsByExactName)
{
    struct Case {
        const char* name;
        int side;   // 0: no icon
    };
    for (const Case& c : {Case{"windowIcon", 48}, Case{"brush", 48}, Case{"changeLabel", 48}, Case{"thresholdLow", 48},
                          Case{"thresholdUp", 48}, Case{"thresholdRange", 48}, Case{"reset", 32}, Case{"OFF", 32},
                          Case{"ON", 32}, Case{"run", 48}, Case{"run-disabled", 48}, Case{"transpose-on", 48},
                          Case{"transpose-off", 48}, Case{"expand", 48}, Case{"collapse", 48}, Case{"Brush", 0},
                          Case{"", 0}, Case{"transpose", 0}, Case{"on", 0}}) {
        SCOPED_TRACE(c.name);
        const QIcon icon = BrevantClass::getIcon(c.name);
        EXPECT_EQ(icon.isNull(), c.side == 0);
        if (c.side) {
            // Exactly one size is expected, so an icon carrying additional sizes would fail too.
            EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(c.side, c.side)});
        }
    }
    // Each call decodes anew: equal pictures, separate icons.
    const QIcon first = BrevantClass::getIcon("brush");
    const QIcon second = BrevantClass::getIcon("brush");
    EXPECT_NE(first.cacheKey(), second.cacheKey());
    // Compared as images because `QImage` equality looks at the pixels, whereas cache keys differ
    // between separately decoded icons.
    EXPECT_EQ(first.pixmap(48).toImage(), second.pixmap(48).toImage());
    auto w = makeWindow();
    EXPECT_FALSE(w->windowIcon().isNull());
}
