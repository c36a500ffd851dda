// The host program's command-line paths: existing ones load as a drop, missing ones are named on the
// window's status bar and in the log.

#include "app/CommandLinePaths.h"
#include "window/Brevant.h"
#include "host/kit/AppContext.h"
#include "core/LogCapture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window as the host program creates it: it builds itself over the next turns of the event loop.
struct HostWindow {
    std::unique_ptr<host::AppContext> context{host::AppContext::createDefault()};
    tessary::BrevantClass window{nullptr, context.get()};

    QString status() const { return window.statusbar ? window.statusbar->currentMessage() : QString(); }
    bool waitForStatus(const QString& text, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return status() == text; }, timeoutMs);
    }
};

TEST(HostCommandLine, MissingPathsAreNamedOnTheStatusBarAndLogged)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("typo.png");
    const QString gone = dir.filePath("gone");
    core::LogCapture log;
    HostWindow host;
    app::openCommandLinePaths(&host.window, {missing, gone});
    EXPECT_EQ(log.count("Tessary: Command-line path not found: " + missing), 1);
    EXPECT_EQ(log.count("Tessary: Command-line path not found: " + gone), 1);

    ASSERT_TRUE(host.waitForStatus("Not found: " + missing + ", " + gone)) << host.status().toStdString();
    // The set-up finishes without taking the note away, and nothing was loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.current_step == 7; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(host.status(), "Not found: " + missing + ", " + gone);
    EXPECT_TRUE(host.window.series().records().empty());
}

TEST(HostCommandLine, ExistingPathsStillLoadAndTheNoteComesBackAfterTheirLoad)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("scan.png");
    QImage picture(8, 6, QImage::Format_Grayscale8);
    picture.fill(50);
    ASSERT_TRUE(picture.save(image));
    const QString missing = dir.filePath("typo.png");

    HostWindow host;
    QStringList statuses;
    app::openCommandLinePaths(&host.window, {image, missing});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.statusbar != nullptr; }, 20000));
    QObject::connect(host.window.statusbar, &QStatusBar::messageChanged,
                     [&](const QString& text) { statuses << text; });

    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.series().loadedImageCount() == 1; }, 20000));
    EXPECT_EQ(host.window.series().imagePaths(), QStringList{image});
    // The load's messages take the status bar for their while; then the note is there again.
    ASSERT_TRUE(host.waitForStatus("Not found: " + missing)) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Loading images... Finished!"))) << statuses.join(" | ").toStdString();
}

TEST(HostCommandLine, TheHostProgramLogsAMissingPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir dir;
    const QString missing = dir.filePath("typo.png");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QDir(QStringLiteral(TESSARY_PLUGIN_DIR)).absoluteFilePath(QStringLiteral("tessary")),
                  {QStringLiteral("--quit-after-start"), missing});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Tessary: Command-line path not found: " + missing)) << err.toStdString();
}

}  // namespace
