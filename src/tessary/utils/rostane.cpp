/*
 * Answers the older main-window calls by fetching a named component from the application context
 * and forwarding to it. Most methods pass the component through asHost, so two cases stay apart:
 * an absent component leads to a default such as an empty map, an empty list or a dummy dock,
 * while a component of the wrong type raises AttributeError. The list of enabled toolboxes is the
 * one answer that is remembered; the others are looked up again at each call.
 */
#include "utils/rostane.h"

#include "core/Errors.h"
#include "host/kit/AppContext.h"
#include "host/kit/ObjectAttributes.h"
#include "host/kit/ThemeManager.h"
#include "host/kit/ToolboxManager.h"
#include "host/kit/UiManager.h"
#include "host/kit/WorkspaceManager.h"

#include <array>

namespace tessary {

namespace {

const QString kThemeManager = QStringLiteral("theme_manager");
const QString kWorkspaceManager = QStringLiteral("workspace_manager");
const QString kToolboxManager = QStringLiteral("toolbox_manager");
const QString kUiManager = QStringLiteral("ui_manager");

// Words the error as Python does, for example "'LegacyVarnicWrapper' object has no attribute
// 'app_context'". Being noreturn, it lets asHost end without a return statement.
[[noreturn]] void throwMissing(const QObject* object, const char* member)
{
    throw core::AttributeError("'" + host::plainClassName(object).toStdString() + "' object has no attribute '" +
                               member + "'");
}

// The component as the host type whose members the wrapper calls; an object of another kind lacks them.
template <class T> T* asHost(QObject* component, const char* member)
{
    // Null is handed back as null so that each caller can choose its own default; `member` serves
    // only the error text.
    if (!component) return nullptr;
    if (auto* typed = qobject_cast<T*>(component)) return typed;
    throwMissing(component, member);
}

}  // namespace

LegacyVarnicWrapper::LegacyVarnicWrapper(host::AppContext* context) : QWidget(nullptr), app_context(context) {}

QObject* LegacyVarnicWrapper::get_component(const QString& name) const
{
    // app_context is a QPointer, so this also catches a context destroyed after the wrapper was
    // built.
    if (!app_context) throwMissing(this, "app_context");
    return app_context->get_component(name);
}

QString LegacyVarnicWrapper::globalTheme() const
{
    QObject* themeManager = get_component(kThemeManager);
    if (!themeManager) return QStringLiteral("Dark");
    // A theme manager without current_theme is an error, unlike a theme without a name, which
    // falls back to "Dark" below.
    if (!host::hasAttribute(themeManager, QStringLiteral("current_theme"))) throwMissing(themeManager, "current_theme");
    QObject* theme = host::objectAttribute(themeManager, QStringLiteral("current_theme"));
    if (!host::hasAttribute(theme, QStringLiteral("name"))) return QStringLiteral("Dark");
    return host::attribute(theme, QStringLiteral("name")).toString();
}

std::shared_ptr<dataDict> LegacyVarnicWrapper::workspace() const
{
    auto* manager = asHost<host::WorkspaceManager>(get_component(kWorkspaceManager), "workspace");
    // Without a manager each call makes its own map, so entries written into one are not seen by
    // the next call.
    return manager ? manager->workspace_store() : std::make_shared<dataDict>();
}

void LegacyVarnicWrapper::setWorkspace(const dataDict& value)
{
    auto* manager = asHost<host::WorkspaceManager>(get_component(kWorkspaceManager), "workspace");
    if (!manager) return;
    const dataDict entries = value;  // taken first: `value` may be the store that is cleared next
    // The store is emptied and refilled in place, not replaced, so a pointer obtained earlier from
    // workspace() shows the new entries.
    manager->workspace().clear();
    manager->workspace().update(entries);
}

void LegacyVarnicWrapper::updateWorkspaceData(const dataDict& workspace_data, const QString& source)
{
    if (auto* manager = asHost<host::WorkspaceManager>(get_component(kWorkspaceManager), "update_workspace_data"))
        manager->update_workspace_data(workspace_data, source);
}

dataDict LegacyVarnicWrapper::getWorkspaceData() const
{
    auto* manager = asHost<host::WorkspaceManager>(get_component(kWorkspaceManager), "get_workspace_data");
    return manager ? manager->get_workspace_data() : dataDict();
}

const QString& LegacyVarnicWrapper::expansionToolbox()
{
    // Compared with names already turned to lower case in enabledToolboxes, so this key must
    // itself be lower case.
    static const QString key = QStringLiteral("imagingsuite");
    return key;
}

const QStringList& LegacyVarnicWrapper::submodule_names()
{
    static const QStringList names{
        QStringLiteral("histogram"),    QStringLiteral("filtering"),      QStringLiteral("morphology"),
        QStringLiteral("segmentation"), QStringLiteral("registration"),   QStringLiteral("measurement"),
        QStringLiteral("annotation"),   QStringLiteral("colocalization"), QStringLiteral("deconvolution"),
        QStringLiteral("tracking"),     QStringLiteral("statistics"),     QStringLiteral("export"),
    };
    return names;
}

// Loaded toolboxes named "Viewer" and "ImagingSuite" give "viewer", "imagingsuite" and then the
// twelve sub-module names, 14 entries in all.
QStringList LegacyVarnicWrapper::enabledToolboxes()
{
    if (_cached_enabled_toolboxes) return *_cached_enabled_toolboxes;
    auto* manager = asHost<host::ToolboxManager>(get_component(kToolboxManager), "get_loaded_toolboxes");
    // The empty answer is kept as well. A component of the wrong type throws in the line before
    // and leaves nothing stored.
    if (!manager) return *(_cached_enabled_toolboxes = QStringList());

    // Built aside and kept only when complete: a toolbox whose name cannot be read must not leave a
    // partial list behind as the answer for the wrapper's whole life. The next read tries again.
    const host::LoadedToolboxes loaded = manager->get_loaded_toolboxes();
    QStringList names;
    for (const auto& [key, record] : loaded) {
        // A record can be listed without an instance; it has no object to ask for a name and is
        // passed over.
        if (!record.instance) continue;
        const QString name = record.instance->get_name().toLower();
        names.append(name);
        if (name == expansionToolbox()) names.append(submodule_names());
    }
    return *(_cached_enabled_toolboxes = std::move(names));
}

QObject* LegacyVarnicWrapper::dockManager() const
{
    QObject* ui = get_component(kUiManager);
    if (!host::hasAttribute(ui, QStringLiteral("dock_manager"))) return nullptr;
    return host::objectAttribute(ui, QStringLiteral("dock_manager"));
}

LegacyDockWidget LegacyVarnicWrapper::dockWidget(const QString& id) const
{
    // Both a missing dock manager and an unknown id fall through to the dummy, so callers need no
    // null test for the second alternative.
    if (auto* docks = asHost<host::DockManager>(dockManager(), "get_dock_widget"))
        if (QWidget* widget = docks->get_dock_widget(id)) return widget;
    return DummyDockWidget{};
}

// Decides first and changes afterwards, so that all four docks get the same state. If only the
// terminal is visible, all four are hidden; the next call shows all four, including those that
// were hidden before.
void LegacyVarnicWrapper::toggleDockWidgetsByTabDoubleClick()
{
    auto* docks = asHost<host::DockManager>(dockManager(), "get_dock_widget");
    if (!docks) return;

    static const std::array<QString, 4> toggled{QStringLiteral("explorer"), QStringLiteral("terminal"),
                                                QStringLiteral("logging"), QStringLiteral("variables")};
    bool anyVisible = false;
    for (const QString& id : toggled) {
        QWidget* widget = docks->get_dock_widget(id);
        // isVisible() is also false while a parent widget is hidden, so such a dock does not count
        // as visible here.
        if (widget && widget->isVisible()) {
            anyVisible = true;
            break;
        }
    }
    for (const QString& id : toggled)
        if (QWidget* widget = docks->get_dock_widget(id)) widget->setVisible(!anyVisible);

    // The docks have already changed by now, so an error from the logger does not undo the toggle.
    // No logger attribute means no record, whereas an attribute holding null raises.
    if (!host::hasAttribute(docks, QStringLiteral("logger"))) return;
    QObject* logger = host::objectAttribute(docks, QStringLiteral("logger"));
    if (!logger) throw core::AttributeError("'NoneType' object has no attribute 'info'");
    // anyVisible is the state before the change, hence "Hidden" when it is true.
    asHost<host::HostLogger>(logger, "info")->info(QString::fromLatin1(anyVisible ? "Hidden" : "Showed") +
                     QStringLiteral(" all dock widgets via tab double-click"));
}

QVariant LegacyVarnicWrapper::attribute(const QString& name) const
{
    QObject* mainWindow = app_context ? host::objectAttribute(app_context, QStringLiteral("main_window")) : nullptr;
    // The main window's attribute shadows one of the same name on the context.
    if (host::hasAttribute(mainWindow, name)) return host::attribute(mainWindow, name);
    if (host::hasAttribute(app_context, name)) return host::attribute(app_context, name);
    throw core::AttributeError("'" + host::plainClassName(this).toStdString() + "' object has no attribute '" +
                               name.toStdString() + "'");
}

}  // namespace tessary
