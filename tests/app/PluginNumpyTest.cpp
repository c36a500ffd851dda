// NumPy imports inside the loaded plugin: its extension modules resolve the interpreter's symbols
// only when the plugin library is loaded with global symbol visibility, as the host loads it.

#include "host/kit/ExtensionLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(PluginPython, NumpyImportsInsideTheLoadedPlugin)
{
    QLibrary plugin(QDir(QStringLiteral(TESSARY_PLUGIN_DIR)).absoluteFilePath(host::kExtensionPluginFileName));
    plugin.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    using Probe = int (*)(char*, int);
    const auto probe = reinterpret_cast<Probe>(plugin.resolve("tessary_plugin_import_numpy"));
    ASSERT_NE(probe, nullptr);
    char message[512] = {};
    EXPECT_EQ(probe(message, sizeof message), 0) << message;
}

}  // namespace

namespace {

// The host program has no Python of its own: the plugin brings the interpreter, and NumPy finds the
// interpreter's symbols only because the plugin is loaded globally. Without that, the same import fails.
TEST(PluginPython, GlobalVisibilityIsWhatLetsNumpyImportInAProcessWithoutPython)
{
    const QString probe = QDir(QStringLiteral(TESSARY_PLUGIN_DIR)).absoluteFilePath(QStringLiteral("tessary_plugin_probe"));
    const QString plugin = QDir(QStringLiteral(TESSARY_PLUGIN_DIR)).absoluteFilePath(host::kExtensionPluginFileName);
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << "tessary_plugin_probe is not built";
    auto run = [&](const QStringList& extra) {
        QProcess process;
        process.start(probe, QStringList{plugin} + extra);
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };
    const auto global = run({});
    EXPECT_EQ(global.first, 0) << global.second.toStdString();
    EXPECT_EQ(global.second.trimmed(), "numpy imported");
    const auto local = run({QStringLiteral("--local")});
    EXPECT_EQ(local.first, 1);
    EXPECT_TRUE(local.second.contains("undefined symbol")) << local.second.toStdString();
}

}  // namespace
