#pragma once
// The host's former main-window interface, offered over its current application context, for older
// toolbox code. Every member is answered through the context at the moment of the call; the wrapper
// keeps no component between calls.

#include "core/Value.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

namespace host { class AppContext; }

namespace tessary {

// The workspace mapping type: variable name -> value of any kind.
using dataDict = core::DataDict;

// Stands in for a dock widget that the host does not have: never visible, ignores setVisible.
class DummyDockWidget {
public:
    void setVisible(bool) {}
    bool isVisible() const { return false; }
};

// A dock widget of the host, or a DummyDockWidget when the host has none with that id.
using LegacyDockWidget = std::variant<QWidget*, DummyDockWidget>;

class LegacyVarnicWrapper : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString globalTheme READ globalTheme)
    Q_PROPERTY(QStringList enabledToolboxes READ enabledToolboxes)
public:
    explicit LegacyVarnicWrapper(host::AppContext* app_context);

    // The current theme's name (a null name stays null), or "Dark" without a theme manager or when
    // the current theme has no name attribute.
    QString globalTheme() const;

    // The host's workspace store itself, or a new empty dataDict without a workspace manager.
    std::shared_ptr<dataDict> workspace() const;
    // Makes the host's store hold exactly the entries of `value` (also when `value` is that store);
    // dropped without a workspace manager.
    void setWorkspace(const dataDict& value);

    // The loaded toolboxes' names in lower case, in load order, the expansion key followed by its
    // sub-modules. Computed on the first read that succeeds and kept for the wrapper's life.
    QStringList enabledToolboxes();

    void updateWorkspaceData(const dataDict& workspace_data, const QString& source = QStringLiteral("jupyter"));
    dataDict getWorkspaceData() const;
    QObject* get_component(const QString& name) const;

    LegacyDockWidget dockWidgetExplorer() const { return dockWidget(QStringLiteral("explorer")); }
    LegacyDockWidget dockWidgetTerminal() const { return dockWidget(QStringLiteral("terminal")); }
    LegacyDockWidget dockWidgetVariables() const { return dockWidget(QStringLiteral("variables")); }
    LegacyDockWidget dockWidgetExtensions() const { return dockWidget(QStringLiteral("extensions")); }
    LegacyDockWidget dockWidgetTLogging() const { return dockWidget(QStringLiteral("logging")); }

    // Shows the explorer, terminal, logging and variables docks when none is visible, otherwise
    // hides them all, and records which on the dock manager's logger when it has one.
    void toggleDockWidgetsByTabDoubleClick();

    // The look-up for every other attribute: main_window's attribute of that name, else the
    // context's; core::AttributeError "'LegacyVarnicWrapper' object has no attribute '<name>'"
    // when neither has it. Attributes are Qt properties, static or dynamic.
    QVariant attribute(const QString& name) const;

    // The toolbox whose sub-modules count as enabled with it, and those sub-modules in order.
    static const QString& expansionToolbox();
    static const QStringList& submodule_names();

    QPointer<host::AppContext> app_context;

private:
    LegacyDockWidget dockWidget(const QString& id) const;
    QObject* dockManager() const;

    std::optional<QStringList> _cached_enabled_toolboxes;
};

}  // namespace tessary
