// Finding the extension plugin and the errors of loading something that is none.

#include "host/kit/ExtensionLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks how the plugin path is chosen and what loading reports for a path that cannot be loaded.
// The class sets or clears one environment variable for the length of a scope and then puts the
// earlier state back, so each row of the path table starts from the environment the test was
// given. The loading test needs no variable and works on paths in a temporary folder.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QString& value) : name_(name)
    {
        // An unset variable leaves previous_ empty, which is how the destructor tells it from one
        // that was set to an empty string.
        if (qEnvironmentVariableIsSet(name)) previous_ = qEnvironmentVariable(name);
        // A null value unsets the variable, while QString("") is empty but not null and sets it to
        // an empty string; the table below needs both.
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment()
    {
        if (previous_) qputenv(name_, previous_->toLocal8Bit());
        else qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QString> previous_;
};

TEST(ExtensionLoader, FindsThePluginBesideTheProgramUnlessOverridden)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other_plugin.so"));
    const QString defaultPath = QDir(QStringLiteral("/opt/host")).absoluteFilePath(host::kExtensionPluginFileName);
    const std::pair<QString, QString> table[] = {
        {QString(), defaultPath},                                              // no override
        {QString(""), defaultPath},                                            // empty override
        {file, file},                                                          // a plugin file
        {dir.path(), QDir(dir.path()).absoluteFilePath(host::kExtensionPluginFileName)},  // a folder
    };
    for (const auto& [override, expected] : table) {
        ScopedEnvironment env(host::kExtensionPluginVariable, override);
        EXPECT_EQ(host::findExtensionPlugin(QStringLiteral("/opt/host")), expected) << override.toStdString();
    }
}

TEST(ExtensionLoader, ReportsWhatIsWrongWithAFileThatIsNoPlugin)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.so"));
    const QString garbage = dir.filePath(QStringLiteral("garbage.so"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a shared library");
    file.close();

    const std::pair<QString, const char*> table[] = {
        {missing, "extension plugin not found: "},
        {garbage, "cannot load extension plugin "},
    };
    for (const auto& [path, prefix] : table) {
        try {
            host::loadExtension(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const host::ExtensionLoadError& error) {
            const std::string text = error.what();
            // rfind with start 0 can match only at position 0, so this tests that the message
            // begins with the prefix.
            EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
            EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
        }
    }
}

}  // namespace
