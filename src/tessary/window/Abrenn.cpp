/*
 * Connects the host to the labeling window: it registers under a fixed name and author, reports
 * metadata and builds windows on request. The host context must be set before a window is
 * requested, though not for construction or the metadata calls.
 */
#include "window/Abrenn.h"

#include "window/Brevant.h"
#include "core/Errors.h"
#include "host/kit/AppContext.h"

#include <iostream>

namespace tessary {

namespace {
const QString kExtensionName = QStringLiteral("Tessary");
const QString kAuthorName = QStringLiteral("The Tessary developers");
const char kStartLinePrefix[] = "[Tessary] Extension initialized with ID: ";

core::NamedOptions baseOptions()
{
    return {{QStringLiteral("extension_name"), kExtensionName}, {QStringLiteral("author_name"), kAuthorName}};
}
}  // namespace

TessaryExtension::TessaryExtension() : host::BaseExtension(baseOptions())
{
    // The identifier must exist once the base constructor has run; without one, construction fails
    // before the start line is printed.
    if (id.isNull()) throw core::AttributeError("'TessaryExtension' object has no attribute 'id'");
    std::cout << kStartLinePrefix << id.toStdString() << std::endl;
}

QString TessaryExtension::get_version() const
{
    return QStringLiteral("202608281603");
}

QString TessaryExtension::get_description() const
{
    return QStringLiteral("Comprehensive image labeling tool with automated analysis and quantitative features");
}

QString TessaryExtension::get_category() const
{
    return QStringLiteral("Medical Imaging");
}

QWidget* TessaryExtension::create_widget(QWidget* parent, const core::NamedOptions& options)
{
    if (!app_context) throw core::AttributeError("'TessaryExtension' object has no attribute 'app_context'");

    core::NamedOptions windowOptions{
        {QStringLiteral("parentWindow"), QVariant::fromValue<QWidget*>(parent)},
        {QStringLiteral("app_context"), QVariant::fromValue<host::AppContext*>(app_context.data())},
    };
    for (const auto& [name, value] : options) {
        // Accepted options join the same list that is searched, so a name given twice within
        // `options` is refused too, not just a repeat of the two set above.
        if (core::findOption(windowOptions, name))
            throw core::TypeError("BrevantClass() got multiple values for keyword argument '" + name.toStdString() + "'");
        windowOptions.emplace_back(name, value);
    }
    // Option names not checked here are left to the window's constructor, whose core::TypeError
    // passes through to the caller.
    return new BrevantClass(windowOptions);
}

}  // namespace tessary
