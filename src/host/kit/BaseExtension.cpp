/*
 * Checks an extension's named options and gives the new object its identifier from a process-wide,
 * replaceable source. The constructor walks the options once, rejecting unknown, repeated and
 * non-text ones, then checks that the required name was there. The identifier is drawn last, so a
 * rejected construction uses up no number.
 */
#include "host/kit/BaseExtension.h"

#include "core/Errors.h"

#include <atomic>
#include <utility>

namespace host {

namespace {
std::function<QString()>& identifierSource()
{
    // A function-local static is built on first use, so extensions constructed during static
    // initialisation find it ready.
    static std::function<QString()> source = [] {
        static std::atomic<int> next{1};
        return QString::number(next++);
    };
    return source;
}
}  // namespace

std::function<QString()> BaseExtension::setIdentifierSource(std::function<QString()> source)
{
    return std::exchange(identifierSource(), std::move(source));
}

BaseExtension::BaseExtension(const core::NamedOptions& options)
{
    bool haveName = false;
    bool haveAuthor = false;
    for (const auto& [key, value] : options) {
        // The flag's address also tells which option this is: it detects a repeat here and selects
        // the field to fill below.
        bool* seen = key == QLatin1String("extension_name") ? &haveName
                   : key == QLatin1String("author_name")    ? &haveAuthor
                                                            : nullptr;
        if (!seen)
            throw core::TypeError("BaseExtension() got an unexpected keyword argument '" + key.toStdString() + "'");
        if (*seen)
            throw core::TypeError("BaseExtension() got multiple values for argument '" + key.toStdString() + "'");
        if (value.typeId() != QMetaType::QString)
            throw core::TypeError("BaseExtension() argument '" + key.toStdString() + "' must be str");
        *seen = true;
        (seen == &haveName ? extension_name_ : author_name_) = value.toString();
    }
    // Only the extension name is required; without "author_name" the author stays an empty string.
    if (!haveName) throw core::TypeError("BaseExtension() missing required keyword argument 'extension_name'");
    id = identifierSource()();
}

}  // namespace host
