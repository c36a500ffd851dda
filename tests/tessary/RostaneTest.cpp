// The legacy application wrapper: fallbacks when components are missing, the toolbox cache, the
// dock toggle and the attribute look-up.

#include "utils/rostane.h"

#include "core/Errors.h"
#include "host/kit/AppContext.h"
#include "host/kit/ThemeManager.h"
#include "host/kit/ToolboxManager.h"
#include "host/kit/UiManager.h"
#include "host/kit/WorkspaceManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tessary::DummyDockWidget;
using tessary::LegacyDockWidget;
using tessary::LegacyVarnicWrapper;

// Checks the legacy wrapper against a real host context that starts without any components, so
// every test decides which managers exist. The helpers build a manager and register it under the
// name the wrapper looks up, and the test then reads or writes through the wrapper and compares
// with the manager itself. Several tests call the wrapper before and after a registration, since
// most answers follow the context's present state. The toolbox list is the exception: its first
// successful read is kept, so the order of loading and reading matters there.
class Rostane : public testing::Test {
protected:
    // Declared before the wrapper, which is given its address, and therefore destroyed after it.
    host::AppContext context;
    LegacyVarnicWrapper wrapper{&context};

    host::WorkspaceManager* addWorkspace()
    {
        auto* manager = new host::WorkspaceManager(&context);
        context.register_component(QStringLiteral("workspace_manager"), manager);
        return manager;
    }
    host::ToolboxManager* addToolboxes()
    {
        auto* manager = new host::ToolboxManager(&context);
        context.register_component(QStringLiteral("toolbox_manager"), manager);
        return manager;
    }
    // A ui manager whose dock manager has the given docks; with a logger unless told otherwise.
    host::DockManager* addDocks(const std::vector<std::pair<QString, QWidget*>>& docks, bool withLogger = true)
    {
        auto* ui = new host::UiManager(&context);
        auto* manager = new host::DockManager(ui);
        // The logger is handed over before the manager is reachable through the context. Without
        // it the manager has no "logger" property, which the wrapper has to cope with.
        if (withLogger) manager->set_logger(new host::HostLogger(manager));
        for (const auto& [id, widget] : docks) manager->register_dock_widget(id, widget);
        ui->set_dock_manager(manager);
        context.register_component(QStringLiteral("ui_manager"), ui);
        return manager;
    }
};

// Reads the logger back through the manager's "logger" property. It needs a manager made with a
// logger: without one the cast gives null, and records() would be called on it.
QStringList logged(const host::DockManager* docks)
{
    return qobject_cast<host::HostLogger*>(docks->property("logger").value<QObject*>())->records();
}

core::DataDict dict(std::initializer_list<std::pair<const char*, int>> entries)
{
    core::DataDict d;
    for (const auto& [name, value] : entries) d.set(QString::fromLatin1(name), value);
    return d;
}

// Gives the keys in the dict's own iteration order. List comparison depends on order, so the tests
// using this also check that entries keep their place; the values are not compared.
QStringList names(const core::DataDict& d)
{
    QStringList out;
    for (const auto& [name, value] : d) out << name;
    return out;
}

TEST_F(Rostane, GlobalThemeFallsBackToDarkOnlyWhenThereIsNoNameToRead)
{
    EXPECT_EQ(wrapper.globalTheme(), QStringLiteral("Dark"));  // no theme manager

    auto* themes = new host::ThemeManager(QStringLiteral("Ocean"), &context);
    context.register_component(QStringLiteral("theme_manager"), themes);
    EXPECT_EQ(wrapper.globalTheme(), QStringLiteral("Ocean"));

    // A plain QObject has no "name" property at all, which is a different case from the theme
    // further down whose name exists but is null.
    QObject nameless;
    themes->set_current_theme(&nameless);
    EXPECT_EQ(wrapper.globalTheme(), QStringLiteral("Dark"));

    nameless.setProperty("name", QStringLiteral("Solar"));  // a name given at run time counts too
    EXPECT_EQ(wrapper.globalTheme(), QStringLiteral("Solar"));

    // The name can be read here, so it is passed on as it is. isNull() is stricter than isEmpty():
    // a fallback to "Dark" and a conversion to an empty non-null string would both fail.
    host::Theme unnamed{QString()};
    themes->set_current_theme(&unnamed);
    EXPECT_TRUE(wrapper.globalTheme().isNull());  // a null name stays null
}

TEST_F(Rostane, WithoutAWorkspaceManagerEachReadIsANewEmptyDictAndWritesAreDropped)
{
    const auto first = wrapper.workspace();
    first->set(QStringLiteral("img"), 1);
    // The first dict is still held, so the second cannot be given the same address, and differing
    // pointers really mean two objects.
    const auto second = wrapper.workspace();
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(second->empty());
    // Neither call reports an error; the two reads that follow show that nothing was stored
    // anywhere.
    wrapper.setWorkspace(dict({{"a", 1}}));
    wrapper.updateWorkspaceData(dict({{"a", 1}}));
    EXPECT_TRUE(wrapper.workspace()->empty());
    EXPECT_TRUE(wrapper.getWorkspaceData().empty());
}

TEST_F(Rostane, WorkspaceIsTheHostStoreAndAssignmentReplacesItsEntries)
{
    host::WorkspaceManager* manager = addWorkspace();
    manager->workspace() = dict({{"old", 1}, {"kept", 2}});

    const auto store = wrapper.workspace();
    // The same object, not a copy, which is why a change made through the store further down
    // reaches the host without an assignment.
    EXPECT_EQ(store.get(), &manager->workspace());

    // "old" is missing from the new dict and disappears, "kept" is overwritten and "new" is added:
    // assignment replaces, whereas updateWorkspaceData merges.
    wrapper.setWorkspace(dict({{"kept", 3}, {"new", 4}}));
    EXPECT_EQ(names(manager->workspace()), QStringList({"kept", "new"}));

    // Read, change in place, assign back: the store keeps everything it had plus the addition.
    store->set(QStringLiteral("added"), 5);
    // Source and target are the same dict here. Clearing the target before reading a source passed
    // by reference would leave nothing of the three entries.
    wrapper.setWorkspace(*store);
    EXPECT_EQ(names(manager->workspace()), QStringList({"kept", "new", "added"}));
    EXPECT_EQ(names(wrapper.getWorkspaceData()), QStringList({"kept", "new", "added"}));
}

TEST_F(Rostane, UpdateWorkspaceDataPassesItsSourceWithJupyterByDefault)
{
    host::WorkspaceManager* manager = addWorkspace();
    QSignalSpy sources(manager, &host::WorkspaceManager::workspaceChanged);
    wrapper.updateWorkspaceData(dict({{"a", 1}}));
    wrapper.updateWorkspaceData(dict({{"b", 2}}), QStringLiteral("console"));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0][0].toString(), QStringLiteral("jupyter"));
    EXPECT_EQ(sources[1][0].toString(), QStringLiteral("console"));
    // "a" survives the second update, so an update adds to the entries already there.
    EXPECT_EQ(names(manager->workspace()), QStringList({"a", "b"}));
}

TEST_F(Rostane, EnabledToolboxesListsLoadedNamesInOrderWithTheExpansionKeysSubmodules)
{
    host::ToolboxManager* manager = addToolboxes();
    host::Toolbox viewer(QStringLiteral("Viewer"));
    // Given in upper case while the expected list has the name as expansionToolbox() returns it,
    // so the names must be lowered before they are compared and listed.
    host::Toolbox suite(LegacyVarnicWrapper::expansionToolbox().toUpper());
    host::Toolbox scripts(QStringLiteral("Scripts"));
    manager->add_toolbox(QStringLiteral("v"), &viewer);
    // A toolbox registered without an object is left out: neither its key nor a blank entry
    // appears in the expected list.
    manager->add_toolbox(QStringLiteral("broken"), nullptr);
    manager->add_toolbox(QStringLiteral("s"), &suite);
    manager->add_toolbox(QStringLiteral("x"), &scripts);

    // The expected list has 15 names: "viewer", the expansion toolbox, its 12 submodules directly
    // behind it, then "scripts". The registration keys "v", "s" and "x" do not show up.
    QStringList expected{QStringLiteral("viewer"), LegacyVarnicWrapper::expansionToolbox()};
    expected << LegacyVarnicWrapper::submodule_names() << QStringLiteral("scripts");
    ASSERT_EQ(LegacyVarnicWrapper::submodule_names().size(), 12);
    EXPECT_EQ(wrapper.enabledToolboxes(), expected);

    // Computed once: later loads do not change the answer.
    host::Toolbox late(QStringLiteral("Late"));
    manager->add_toolbox(QStringLiteral("late"), &late);
    EXPECT_EQ(wrapper.enabledToolboxes(), expected);
}

TEST_F(Rostane, EnabledToolboxesReadBeforeTheManagerExistsStaysEmpty)
{
    // This read succeeds with an empty list, and that answer is kept like any other, so the
    // toolbox added below no longer shows. A read that throws behaves differently and is tried
    // again.
    EXPECT_TRUE(wrapper.enabledToolboxes().isEmpty());
    host::Toolbox viewer(QStringLiteral("Viewer"));
    addToolboxes()->add_toolbox(QStringLiteral("v"), &viewer);
    EXPECT_TRUE(wrapper.enabledToolboxes().isEmpty());
}

// Throws from get_name() while fail is set, so a test can break one toolbox in the middle of a
// read and then repair it.
class FailingToolbox : public host::Toolbox {
public:
    using host::Toolbox::Toolbox;
    bool fail = true;
    QString get_name() const override
    {
        if (fail) throw std::runtime_error("toolbox not ready");
        return host::Toolbox::get_name();
    }
};

// Fails one step earlier than FailingToolbox: with fail set, the wrapper does not even get the
// collection of toolboxes.
class FailingToolboxManager : public host::ToolboxManager {
public:
    using host::ToolboxManager::ToolboxManager;
    bool fail = true;
    host::LoadedToolboxes get_loaded_toolboxes() const override
    {
        if (fail) throw std::runtime_error("manager not ready");
        return host::ToolboxManager::get_loaded_toolboxes();
    }
};

TEST_F(Rostane, AFailedToolboxReadLeavesNothingCachedAndTheNextReadTriesAgain)
{
    auto* manager = new FailingToolboxManager(&context);
    context.register_component(QStringLiteral("toolbox_manager"), manager);
    host::Toolbox first(QStringLiteral("First"));
    FailingToolbox second(QStringLiteral("Second"));
    manager->add_toolbox(QStringLiteral("1"), &first);
    manager->add_toolbox(QStringLiteral("2"), &second);

    EXPECT_THROW(wrapper.enabledToolboxes(), std::runtime_error);  // the manager fails
    manager->fail = false;
    // "First" has been read by the time the second toolbox throws. If that partial list were kept,
    // the last read would return "first" alone or list it twice.
    EXPECT_THROW(wrapper.enabledToolboxes(), std::runtime_error);  // the second name fails part-way
    second.fail = false;
    EXPECT_EQ(wrapper.enabledToolboxes(), QStringList({"first", "second"}));
}

TEST_F(Rostane, DockPropertiesGiveTheHostDockOrANewDummy)
{
    using Property = LegacyDockWidget (LegacyVarnicWrapper::*)() const;
    // Pairs each property with the id its dock is registered under, so one loop covers all five;
    // the names differ in places, as with dockWidgetTLogging and "logging".
    const std::pair<Property, const char*> table[] = {
        {&LegacyVarnicWrapper::dockWidgetExplorer, "explorer"},
        {&LegacyVarnicWrapper::dockWidgetTerminal, "terminal"},
        {&LegacyVarnicWrapper::dockWidgetVariables, "variables"},
        {&LegacyVarnicWrapper::dockWidgetExtensions, "extensions"},
        {&LegacyVarnicWrapper::dockWidgetTLogging, "logging"},
    };
    for (const auto& [property, id] : table)
        EXPECT_TRUE(std::holds_alternative<DummyDockWidget>((wrapper.*property)())) << id << " without ui manager";

    // A component is present under the right name but offers no dock manager, and the wrapper must
    // treat this like a missing one.
    QObject uiWithoutDocks;
    context.register_component(QStringLiteral("ui_manager"), &uiWithoutDocks);
    EXPECT_TRUE(std::holds_alternative<DummyDockWidget>(wrapper.dockWidgetExplorer()));

    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<std::pair<QString, QWidget*>> docks;
    for (const auto& [property, id] : table) {
        widgets.push_back(std::make_unique<QWidget>());
        docks.emplace_back(QString::fromLatin1(id), widgets.back().get());
    }
    // Registers a real manager under the same name "ui_manager", so the wrapper has to look the
    // component up again instead of holding on to the earlier object.
    addDocks(docks);
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const LegacyDockWidget dock = (wrapper.*table[i].first)();
        // Must stop the test on failure, since std::get on the other alternative would throw.
        ASSERT_TRUE(std::holds_alternative<QWidget*>(dock)) << table[i].second;
        EXPECT_EQ(std::get<QWidget*>(dock), widgets[i].get()) << table[i].second;
    }

    // The dummy accepts the call and stays hidden, so callers can treat it like a dock without
    // checking which one they got.
    DummyDockWidget dummy;
    dummy.setVisible(true);
    EXPECT_FALSE(dummy.isVisible());
}

TEST_F(Rostane, ToggleShowsAllWhenNoneOfTheFourIsVisibleAndHidesAllOtherwise)
{
    // Top-level widgets start hidden, so none of the counted docks is visible at the first toggle.
    QWidget explorer, terminal, logging, extensions;  // no "variables" dock: it is skipped
    host::DockManager* docks = addDocks({{"explorer", &explorer},
                                         {"terminal", &terminal},
                                         {"logging", &logging},
                                         {"extensions", &extensions}});
    extensions.show();  // the extensions dock is never toggled and does not count

    wrapper.toggleDockWidgetsByTabDoubleClick();
    EXPECT_TRUE(explorer.isVisible() && terminal.isVisible() && logging.isVisible());
    EXPECT_EQ(logged(docks), QStringList({"Showed all dock widgets via tab double-click"}));

    // Of the docks that count, "logging" alone stays visible. That is enough for the toggle to
    // hide them all; the two already hidden are not shown again.
    explorer.hide();
    terminal.hide();  // one of the four still visible
    wrapper.toggleDockWidgetsByTabDoubleClick();
    EXPECT_FALSE(explorer.isVisible() || terminal.isVisible() || logging.isVisible());
    EXPECT_TRUE(extensions.isVisible());
    EXPECT_EQ(logged(docks).last(), QStringLiteral("Hidden all dock widgets via tab double-click"));
}

TEST_F(Rostane, ToggleWithoutLoggerStillActsAndWithoutDockManagerDoesNothing)
{
    wrapper.toggleDockWidgetsByTabDoubleClick();  // no ui manager: nothing to do, no error

    QWidget terminal;
    host::DockManager* docks = addDocks({{"terminal", &terminal}}, /*withLogger=*/false);
    wrapper.toggleDockWidgetsByTabDoubleClick();
    EXPECT_TRUE(terminal.isVisible());
    // Confirms that the toggle above really ran without a logger and did not add one to the
    // manager.
    EXPECT_FALSE(docks->dynamicPropertyNames().contains("logger"));
}

// Q_OBJECT gives the subclass its own class name at run time, which the error text has to show.
// Because the class sits in a source file, the moc output is included at the end.
class DerivedWrapper : public LegacyVarnicWrapper {
    Q_OBJECT
public:
    using LegacyVarnicWrapper::LegacyVarnicWrapper;
};

TEST_F(Rostane, AttributeLookUpAsksTheMainWindowFirstThenTheContext)
{
    QObject mainWindow;
    mainWindow.setProperty("zoom", 2);
    context.setProperty("zoom", 1);
    context.setProperty("host_version", QStringLiteral("4.2"));

    // Both objects have "zoom", with 1 on the context and 2 on the main window, so the value tells
    // which one answered.
    EXPECT_EQ(wrapper.attribute(QStringLiteral("zoom")).toInt(), 1);  // no main window yet
    context.set_main_window(&mainWindow);
    EXPECT_EQ(wrapper.attribute(QStringLiteral("zoom")).toInt(), 2);
    EXPECT_EQ(wrapper.attribute(QStringLiteral("host_version")).toString(), QStringLiteral("4.2"));
    // The main window has no property of this name, so the look-up goes on to the context, which
    // answers with the window set above.
    EXPECT_EQ(wrapper.attribute(QStringLiteral("main_window")).value<QObject*>(), &mainWindow);

    DerivedWrapper derived(&context);
    // The same missing attribute is asked of the base and the derived wrapper; the messages differ
    // in the class name alone.
    const std::pair<LegacyVarnicWrapper*, const char*> cases[] = {
        {&wrapper, "'LegacyVarnicWrapper' object has no attribute 'statusBarText'"},
        {&derived, "'DerivedWrapper' object has no attribute 'statusBarText'"},
    };
    for (const auto& [target, message] : cases) {
        try {
            target->attribute(QStringLiteral("statusBarText"));
            // Reached when no exception was thrown. An exception of another type passes the
            // handler by and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const core::AttributeError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST_F(Rostane, GetComponentHandsOnTheContextsAnswer)
{
    host::WorkspaceManager* manager = addWorkspace();
    EXPECT_EQ(wrapper.get_component(QStringLiteral("workspace_manager")), manager);
    // An unknown component gives null and no exception, unlike an unknown attribute, so callers
    // have to check the result.
    EXPECT_EQ(wrapper.get_component(QStringLiteral("nothing")), nullptr);
}

}  // namespace

#include "RostaneTest.moc"
