#pragma once
// The custom-loader choice that the loader-settings dialogs produce and the main window's loading
// consumes. A missing record (std::nullopt where it is held) means the host readers for both.

#include "host/python/LoaderFunctions.h"

#include <QString>

#include <memory>

namespace tessary {

// Which function loads one kind of data. The module "default" means the host's own reader.
struct LoaderChoice {
    QString module = QStringLiteral("default");
    QString function;

    bool isDefault() const { return module == QLatin1String("default"); }
    bool operator==(const LoaderChoice&) const = default;
};

struct LoaderSettings {
    QString path;  // the loader folder (or the script the user named in the older dialog)
    // The producing dialog's own import result, shared: its functions stay callable for as long as
    // the window holds the record, after the dialog is gone.
    std::shared_ptr<const host::LoadedFunctions> loaded_functions;
    LoaderChoice data_loader;
    LoaderChoice label_loader;

    // The chosen callable, or nullptr for the host reader; a choice naming a function the record
    // does not hold is a core::KeyError naming it.
    const host::LoaderFunction* imageLoader() const { return resolve(data_loader); }
    const host::LoaderFunction* labelLoader() const { return resolve(label_loader); }

private:
    const host::LoaderFunction* resolve(const LoaderChoice& choice) const;
};

}  // namespace tessary
