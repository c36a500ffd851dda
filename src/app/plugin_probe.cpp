// Loads the extension plugin into a process that has no Python of its own (as the host program) and
// asks the plugin to import NumPy. Usage: tessary_plugin_probe <plugin> [--local]; --local loads the
// plugin without global symbol visibility. Prints Python's error text and exits 1 when the import fails.

#include <QCoreApplication>
#include <QLibrary>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::cerr << "usage: tessary_plugin_probe <plugin> [--local]\n";
        return 2;
    }
    QLibrary plugin(arguments[1]);
    if (!arguments.contains(QStringLiteral("--local"))) plugin.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    using Probe = int (*)(char*, int);
    const auto probe = reinterpret_cast<Probe>(plugin.resolve("tessary_plugin_import_numpy"));
    if (!probe) {
        std::cerr << "no probe: " << plugin.errorString().toStdString() << "\n";
        return 2;
    }
    char message[1024] = {};
    const int status = probe(message, sizeof message);
    std::cout << (status == 0 ? "numpy imported" : message) << "\n";
    return status;
}
