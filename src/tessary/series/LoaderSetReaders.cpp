#include "series/LoaderSetReaders.h"

#include "series/LabelMapNaming.h"

#include "core/Errors.h"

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
        readers.labelMapsThroughLoader = true;
        readers.readLabelMaps = [settings, labelLoader, appName, ownFiles = readers.readLabelMaps](const QString& path) {
            // On a loader thread the call runs where stopping the loader can interrupt it. The GUI
            // thread has such sets read again off it (labelMapsThroughLoader); should it call anyway,
            // it waits a bounded time, and a call given up reads as a file that cannot be read.
            auto callUsersLoader = [&] {
                host::LabelLoaderResult result = onGuiThread()
                                                     ? labelLoader->callLabelLoaderWithin(path, appName, guiThreadLabelLoaderLimit())
                                                     : labelLoader->callLabelLoader(path, appName);
                return ImageSetReaders::LabelMaps{std::move(result.maps), result.notes.value_or(QString()), std::nullopt, false, {}};
            };
            // The program's own label-map files (the user's saved work) are read by the program:
            // the user's loader reads the user's format, and would fail on ours or read it wrong.
            if (!labelMapBaseOfFile(path)) return callUsersLoader();
            try {
                return ownFiles(path);
            } catch (const std::exception&) {
                // Perhaps the user's own format under our kind of name; if it is our file damaged,
                // the program's reason is the one that says what is wrong with it.
                const std::exception_ptr ours = std::current_exception();
                try {
                    ImageSetReaders::LabelMaps maps = callUsersLoader();
                    // Read as something the program could not check: a save keeps a copy first.
                    maps.keepACopyBeforeSaving = true;
                    return maps;
                } catch (const std::exception&) {
                    std::rethrow_exception(ours);
                }
            }
        };
    }
    return readers;
}

ImageFileRule imageFileRuleFor(const LoaderSettings* settings)
{
    return settings && !settings->data_loader.isDefault() ? ImageFileRule::AnyFile : ImageFileRule::BuiltInReaders;
}

}  // namespace tessary
