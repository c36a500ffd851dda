// The host program: loads the Tessary extension plugin, gives it an application context, and shows
// the extension's window in a main window of its own. Paths on the command line are handed to the
// window as a drop of those paths; those that do not exist are named on its status bar and logged.

#include "app/CommandLinePaths.h"
#include "app/ProcessEnd.h"
#include "host/kit/AppContext.h"
#include "host/kit/ExtensionLoader.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessary"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessary image labeling, in a small host program."));
    parser.addHelpOption();
    const QCommandLineOption quitAfterStart(QStringLiteral("quit-after-start"),
                                            QStringLiteral("Quit once the window is shown (for checks)."));
    parser.addOption(quitAfterStart);
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Image files or folders to load."),
                                 QStringLiteral("[paths...]"));
    parser.process(app);

    const QString pluginPath = host::findExtensionPlugin(QCoreApplication::applicationDirPath());
    std::unique_ptr<host::BaseExtension> extension;
    try {
        extension = host::loadExtension(pluginPath);
    } catch (const std::exception& error) {
        std::cerr << "tessary: " << error.what() << "\n"
                  << "tessary: set " << host::kExtensionPluginVariable << " to the plugin file to load another one.\n";
        return 1;
    }

    host::AppContext* context = host::AppContext::createDefault(&app);
    extension->app_context = context;

    auto host = std::make_unique<QMainWindow>();
    QMainWindow& hostWindow = *host;
    hostWindow.setWindowTitle(QStringLiteral("Tessary host"));
    hostWindow.resize(1400, 900);
    QWidget* window = nullptr;
    try {
        window = extension->create_widget(&hostWindow, {{QStringLiteral("theme"), QStringLiteral("dark")}});
    } catch (const std::exception& error) {
        std::cerr << "tessary: the extension could not create its window: " << error.what() << "\n";
        return 1;
    }
    // The extension's window is a QMainWindow, a top-level window by default; inside the host it is
    // a plain child widget.
    window->setWindowFlags(Qt::Widget);
    hostWindow.setCentralWidget(window);
    context->set_main_window(&hostWindow);
    hostWindow.show();

    app::openCommandLinePaths(window, parser.positionalArguments());
    if (parser.isSet(quitAfterStart)) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = QApplication::exec();
    // The window goes first: its threads end and whatever it still holds unsaved is written. Then
    // nothing is left to do but hand the memory back, which the system does after the process ended.
    host.reset();
    app::endProcessLeavingMemory(code);
}
