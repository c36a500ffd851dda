// The built plugin, loaded as the host program loads it, and the host program itself.

#include "window/Abrenn.h"
#include "window/Brevant.h"
#include "host/kit/AppContext.h"
#include "host/kit/ExtensionLoader.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace {

const QString kBinDir = QStringLiteral(TESSARY_PLUGIN_DIR);
// Both the in-process and the child-process test expect this line; only the identifier after it
// differs.
const char kStartLine[] = "[Tessary] Extension initialized with ID: ";

QString pluginPath()
{
    return QDir(kBinDir).absoluteFilePath(host::kExtensionPluginFileName);
}

TEST(ExtensionPlugin, LoadsWithGlobalSymbolsAndCreatesAWorkingExtension)
{
    // Installed before the load, because the start line with the identifier is printed during it.
    // The previous source is put back right after, so the fixed 42 doesn't leak into other tests.
    const auto previous = host::BaseExtension::setIdentifierSource([] { return QStringLiteral("42"); });
    testing::internal::CaptureStdout();
    std::unique_ptr<host::BaseExtension> extension = host::loadExtension(pluginPath());
    const std::string printed = testing::internal::GetCapturedStdout();
    host::BaseExtension::setIdentifierSource(previous);

    ASSERT_NE(extension, nullptr);
    // The plugin runs the program's copy of the host kit, so the program's identifier source is used.
    EXPECT_EQ(printed, std::string(kStartLine) + "42\n");
    EXPECT_EQ(extension->id, QStringLiteral("42"));
    EXPECT_EQ(extension->get_category(), QStringLiteral("Medical Imaging"));
    // Loaded into the global scope: the plugin's own symbols are visible to later libraries.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "qt_plugin_instance"), nullptr);

    // Locals are destroyed in reverse order: the window goes before the context it points to, and
    // the extension goes last.
    std::unique_ptr<host::AppContext> context(host::AppContext::createDefault());
    extension->app_context = context.get();
    std::unique_ptr<QWidget> window(extension->create_widget(nullptr, {{QStringLiteral("theme"), QStringLiteral("dark")}}));
    // The cast gives null unless the window's meta-object is the very one this test links to, so
    // it also shows that plugin and program share the class.
    auto* main = qobject_cast<tessary::BrevantClass*>(window.get());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->app_context, context.get());
}

struct HostRun {
    int exitCode;
    QString out;
    QString err;
};

HostRun runHost(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QDir(kBinDir).absoluteFilePath(QStringLiteral("tessary")), arguments);
    if (!process.waitForFinished(60000)) process.kill();
    // exitCode() has meaning only after a normal exit, so a crashed run is reported as -1, which
    // no test here accepts as success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(HostProgram, StartsLoadsThePluginAndPrintsTheStartLine)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An inherited value would send the host to another plugin file, so it is removed and the
    // default location is what gets tested.
    environment.remove(QString::fromLatin1(host::kExtensionPluginVariable));
    const HostRun run = runHost({QStringLiteral("--quit-after-start")}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole standard output is compared, so any extra line fails. The identifier is 1 here
    // because a source set in the test process doesn't reach the child.
    EXPECT_EQ(run.out, QString::fromLatin1(kStartLine) + QStringLiteral("1\n"));
}

TEST(HostProgram, WithoutItsPluginFailsWithAClearMessage)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The variable replaces the plugin's path with one that has no file behind it. The empty
    // standard output checked below shows that no start line was printed before the failure.
    environment.insert(QString::fromLatin1(host::kExtensionPluginVariable), QStringLiteral("/nonexistent/plugin.so"));
    const HostRun run = runHost({QStringLiteral("--quit-after-start")}, environment);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("extension plugin not found: /nonexistent/plugin.so"))) << run.err.toStdString();
}

}  // namespace
