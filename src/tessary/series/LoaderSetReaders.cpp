#include "series/LoaderSetReaders.h"

#include "series/LabelMapNaming.h"

#include "core/Errors.h"
#include "host/PythonRuntime.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>

#include <exception>

#include <utility>

namespace tessary {

namespace {

std::atomic<std::chrono::milliseconds::rep> guiThreadLabelLoaderLimitMs{5000};

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(static_cast<double>(limit.count()) / 1000.0, 'g', 3);
}

// On the loader threads a call runs where stopping the loader can interrupt it. The GUI thread
// (maps read again after Discard, or from a newly chosen save folder) never takes the interpreter:
// the call runs on a thread of its own and is waited for a bounded time, so that a loader that
// never returns cannot freeze the window. A call given up reads as a file that cannot be read.
host::LabelLoaderResult callLabelLoaderFromAnyThread(const std::shared_ptr<const LoaderSettings>& settings,
                                                     const host::LoaderFunction& loader, const QString& path,
                                                     const QString& appName)
{
    if (!onGuiThread()) return loader.callLabelLoader(path, appName);
    // Shared with the calling thread, which may outlive this call when it cannot be stopped; the
    // settings keep the function alive as long.
    auto result = std::make_shared<host::LabelLoaderResult>();
    const std::chrono::milliseconds limit = guiThreadLabelLoaderLimit();
    const host::python::TimedOutcome outcome = host::python::runWithTimeLimit(
        [result, settings, function = &loader, path, appName] { *result = function->callLabelLoader(path, appName); }, limit);
    if (outcome == host::python::TimedOutcome::TimedOut)
        throw core::ValueError(QStringLiteral("the label-map loader did not return within %1 s and was stopped")
                                   .arg(secondsText(limit))
                                   .toStdString());
    if (outcome == host::python::TimedOutcome::NeverStarted)
        throw core::ValueError(QStringLiteral("Python stayed busy for %1 s with another loader call, so the label-map "
                                              "loader was not run")
                                   .arg(secondsText(limit))
                                   .toStdString());
    return std::move(*result);
}

}  // namespace

std::chrono::milliseconds guiThreadLabelLoaderLimit()
{
    return std::chrono::milliseconds(guiThreadLabelLoaderLimitMs.load());
}

void setGuiThreadLabelLoaderLimit(std::chrono::milliseconds limit)
{
    guiThreadLabelLoaderLimitMs = limit.count();
}

ImageSetReaders loaderSetReaders(std::shared_ptr<const LoaderSettings> settings, const QString& appName)
{
    ImageSetReaders readers = hostImageSetReaders(appName);
    if (!settings) return readers;
    if (settings->imageLoader() || settings->labelLoader()) readers.concurrent = false;
    if (const host::LoaderFunction* imageLoader = settings->imageLoader()) {
        readers.readImage = [settings, imageLoader](const QString& path) {
            std::optional<core::NdArray> image = imageLoader->callImageLoader(path);
            if (!image) throw core::ValueError("the image loader gave no image");
            return std::move(*image);
        };
    }
    if (const host::LoaderFunction* labelLoader = settings->labelLoader()) {
        readers.readLabelMaps = [settings, labelLoader, appName, ownFiles = readers.readLabelMaps](const QString& path) {
            // The program's own label-map files (the user's saved work) are read by the program:
            // the user's loader reads the user's format, and would fail on ours or read it wrong.
            if (labelMapBaseOfFile(path)) {
                try {
                    return ownFiles(path);
                } catch (const std::exception&) {
                    // Not ours after all: the user's loader may know it.
                }
            }
            host::LabelLoaderResult result = callLabelLoaderFromAnyThread(settings, *labelLoader, path, appName);
            return ImageSetReaders::LabelMaps{std::move(result.maps), result.notes.value_or(QString()), std::nullopt};
        };
    }
    return readers;
}

ImageFileRule imageFileRuleFor(const LoaderSettings* settings)
{
    return settings && !settings->data_loader.isDefault() ? ImageFileRule::AnyFile : ImageFileRule::BuiltInReaders;
}

}  // namespace tessary
