#include "series/LoaderSetReaders.h"

#include "core/Errors.h"

#include <utility>

namespace tessary {

ImageSetReaders loaderSetReaders(std::shared_ptr<const LoaderSettings> settings, const QString& appName)
{
    ImageSetReaders readers = hostImageSetReaders(appName);
    if (!settings) return readers;
    if (const host::LoaderFunction* imageLoader = settings->imageLoader()) {
        readers.readImage = [settings, imageLoader](const QString& path) {
            std::optional<core::NdArray> image = imageLoader->callImageLoader(path);
            if (!image) throw core::ValueError("the image loader gave no image");
            return std::move(*image);
        };
    }
    if (const host::LoaderFunction* labelLoader = settings->labelLoader()) {
        readers.readLabelMaps = [settings, labelLoader, appName](const QString& path) {
            host::LabelLoaderResult result = labelLoader->callLabelLoader(path, appName);
            return ImageSetReaders::LabelMaps{std::move(result.maps), result.notes.value_or(QString())};
        };
    }
    return readers;
}

}  // namespace tessary
