#pragma once
// The host's extension kit: the base class of every extension. The host assigns `id` while the base
// is constructed and sets `app_context` before it first asks for a widget.

#include "core/NamedOptions.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace host {

class AppContext;

class BaseExtension {
public:
    // Takes exactly the named options "extension_name" and "author_name" (text); anything else is a
    // core::TypeError naming the option.
    explicit BaseExtension(const core::NamedOptions& options);
    virtual ~BaseExtension() = default;
    BaseExtension(const BaseExtension&) = delete;
    BaseExtension& operator=(const BaseExtension&) = delete;

    QString id;
    QPointer<AppContext> app_context;

    const QString& extension_name() const { return extension_name_; }
    const QString& author_name() const { return author_name_; }

    virtual QString get_version() const = 0;
    virtual QString get_description() const = 0;
    virtual QString get_category() const = 0;
    // A new window, owned by the caller (the host). `options` are further named options.
    virtual QWidget* create_widget(QWidget* parent = nullptr, const core::NamedOptions& options = {}) = 0;

    // How the host makes identifiers; by default "1", "2", ... in creation order. Returns the
    // source it replaces.
    static std::function<QString()> setIdentifierSource(std::function<QString()> source);

private:
    QString extension_name_;
    QString author_name_;
};

}  // namespace host
