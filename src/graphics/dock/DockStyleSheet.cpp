/*
 * Adds the namespace to dock selectors before a style sheet is set.
 */
#include "graphics/dock/DockStyleSheet.h"

#include <QRegularExpression>
#include <QWidget>

namespace graphics {

QString qualifiedDockStyleSheet(const QString& text)
{
    // "Dock {" becomes "graphics--Dock {"; a name already qualified follows a hyphen, so it is not
    // matched again.
    static const QRegularExpression selector(QStringLiteral("(^|[\\s,>])(DockLabel|Dock)(?=\\s*[{>,])"));
    QString result = text;
    result.replace(selector, QStringLiteral("\\1graphics--\\2"));
    return result;
}

void applyDockStyleSheet(QWidget* widget, const QString& text)
{
    widget->setStyleSheet(qualifiedDockStyleSheet(text));
}

}  // namespace graphics
