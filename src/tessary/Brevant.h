#pragma once
// The extension's main window. Its methods are shared by the shell (construction, staged set-up,
// docks, drops and keys), image loading and label-map files, and the labeling interaction; the
// sources are split accordingly (Brevant*.cpp).

#include "core/NamedOptions.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

namespace host { class AppContext; }

namespace tessary {

class BrevantClass : public QMainWindow {
    Q_OBJECT
public:
    // Named options: "parentWindow" (QWidget*, required), "app_context" (host::AppContext*, required)
    // and "theme" (text, default "dark"). Any other option, or a theme that is not text, is a
    // core::TypeError naming it; nothing is built then.
    explicit BrevantClass(const core::NamedOptions& options);

    // The same, by position.
    BrevantClass(QWidget* parentWindow, host::AppContext* app_context, const QString& theme = QStringLiteral("dark"));

    QString extension_name = QStringLiteral("Tessary");
    QPointer<host::AppContext> app_context;

private:
    struct Arguments {
        QWidget* parentWindow = nullptr;
        host::AppContext* app_context = nullptr;
        QString theme = QStringLiteral("dark");
    };
    static Arguments parseOptions(const core::NamedOptions& options);
    explicit BrevantClass(const Arguments& arguments);
};

}  // namespace tessary
