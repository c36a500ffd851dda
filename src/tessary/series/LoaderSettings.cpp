/*
 * Looks up a loader choice so that nullptr can only mean the host's own reader: a named function
 * that is absent, or a null loaded_functions, throws instead.
 */
#include "series/LoaderSettings.h"

#include "core/Errors.h"

namespace tessary {

const host::LoaderFunction* LoaderSettings::resolve(const LoaderChoice& choice) const
{
    if (choice.isDefault()) return nullptr;
    const host::LoaderFunction* function =
        loaded_functions ? loaded_functions->function(choice.module, choice.function) : nullptr;
    if (!function)
        throw core::KeyError("loader function " + choice.module.toStdString() + "." + choice.function.toStdString() +
                             " is not loaded");
    return function;
}

}  // namespace tessary
