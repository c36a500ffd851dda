/*
 * Logs dock warnings unless a registered pair of patterns suppresses them. One mutex covers both
 * adding and matching filters.
 */
#include "graphics/dock/DockWarnings.h"

#include <QLoggingCategory>
#include <QMutex>

#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcDockWarnings, "graphics.dock")

namespace graphics {

namespace {
struct Filter {
    QRegularExpression message;
    QRegularExpression module;
};
QMutex filterMutex;
std::vector<Filter>& filters()
{
    static std::vector<Filter> list;
    return list;
}
bool matchesStart(const QRegularExpression& re, const QString& text)
{
    // The match must begin at the first character but need not reach the end: "size" matches "size
    // changed", not "bad size".
    return re.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}
}  // namespace

void ignoreDockWarnings(const QString& messagePattern, const QString& modulePattern)
{
    QMutexLocker lock(&filterMutex);
    filters().push_back({QRegularExpression(messagePattern), QRegularExpression(modulePattern)});
}

bool dockWarningShown(const QString& module, const QString& message)
{
    QMutexLocker lock(&filterMutex);
    for (const Filter& f : filters())
        if (matchesStart(f.message, message) && matchesStart(f.module, module)) return false;
    return true;
}

void dockWarning(const QString& module, const QString& message)
{
    // The check has released the mutex by the time it returns, so a message handler may call back
    // into these functions without deadlock.
    if (dockWarningShown(module, message)) qCWarning(lcDockWarnings).noquote() << module + QStringLiteral(": ") + message;
}

}  // namespace graphics
