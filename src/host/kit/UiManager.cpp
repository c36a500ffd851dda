/*
 * Implements the host's logger and the lookup of dock widgets, which are held by guarded pointers.
 */
#include "host/kit/UiManager.h"

#include <QLoggingCategory>

namespace host {

namespace {
Q_LOGGING_CATEGORY(lcHostUi, "host")
}

void HostLogger::info(const QString& message)
{
    records_.append(message);
    qCInfo(lcHostUi).noquote() << message;
}

QWidget* DockManager::get_dock_widget(const QString& id) const
{
    return docks_.value(id);
}

void DockManager::register_dock_widget(const QString& id, QWidget* widget)
{
    docks_.insert(id, widget);
}

void DockManager::set_logger(HostLogger* logger)
{
    // Stored as QObject*, the type objectAttribute() asks for; a null logger still leaves the
    // property present.
    setProperty("logger", QVariant::fromValue<QObject*>(logger));
}

}  // namespace host
