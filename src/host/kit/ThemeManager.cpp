/*
 * Creates the starting theme as the manager's child, which ties their lifetimes.
 */
#include "host/kit/ThemeManager.h"

namespace host {

ThemeManager::ThemeManager(const QString& themeName, QObject* parent)
    : QObject(parent), current_theme_(new Theme(themeName, this))
{
}

}  // namespace host
