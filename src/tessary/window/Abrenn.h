#pragma once
// The extension entry: the object the host creates (without arguments) from the plugin. It answers
// the host's metadata questions and turns each widget request into a new main window.

#include "host/kit/BaseExtension.h"

namespace tessary {

class TessaryExtension : public host::BaseExtension {
public:
    // Registers the extension with the host kit and prints the start line, with the identifier the
    // host assigned, to standard output.
    TessaryExtension();

    QString get_version() const override;
    QString get_description() const override;
    QString get_category() const override;

    // A new BrevantClass window with the named options parentWindow = `parent`,
    // app_context = this->app_context, then `options` in their order ("theme" is the only one the
    // window takes). The caller owns the window; the extension keeps no reference.
    // Throws core::AttributeError when no app_context has been given, core::TypeError for an option
    // that repeats parentWindow or app_context and for the options the window rejects.
    QWidget* create_widget(QWidget* parent = nullptr, const core::NamedOptions& options = {}) override;
};

}  // namespace tessary
