/*
 * Keeps components in a name-to-pointer registry and builds the standard set of managers. The
 * registry holds guarded pointers and owns nothing, so a destroyed component reads as nullptr
 * although its name stays registered. Lifetime comes from the QObject parents given in
 * createDefault: deleting the context deletes the whole tree.
 */
#include "host/kit/AppContext.h"

#include "host/kit/ThemeManager.h"
#include "host/kit/ToolboxManager.h"
#include "host/kit/UiManager.h"
#include "host/kit/WorkspaceManager.h"

namespace host {

AppContext::AppContext(QObject* parent) : QObject(parent) {}

QObject* AppContext::get_component(const QString& name) const
{
    const auto it = components_.constFind(name);
    return it == components_.constEnd() ? nullptr : it->data();
}

void AppContext::register_component(const QString& name, QObject* component)
{
    // A second registration under the same name replaces the pointer; the earlier object is not
    // deleted.
    components_.insert(name, component);
}

WorkspaceManager* AppContext::workspace_manager() const
{
    // The cast also gives nullptr when the object registered under this name is of another class.
    return qobject_cast<WorkspaceManager*>(get_component(QStringLiteral("workspace_manager")));
}

AppContext* AppContext::createDefault(QObject* parent)
{
    auto* context = new AppContext(parent);
    context->register_component(QStringLiteral("workspace_manager"), new WorkspaceManager(context));
    context->register_component(QStringLiteral("theme_manager"), new ThemeManager(QStringLiteral("Dark"), context));
    context->register_component(QStringLiteral("toolbox_manager"), new ToolboxManager(context));
    auto* ui = new UiManager(context);
    auto* docks = new DockManager(ui);
    docks->set_logger(new HostLogger(docks));
    ui->set_dock_manager(docks);
    context->register_component(QStringLiteral("ui_manager"), ui);
    return context;
}

}  // namespace host
