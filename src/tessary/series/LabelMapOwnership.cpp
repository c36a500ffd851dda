/*
 * Decides whose labels a label-map file holds by comparing the image identity it records with the
 * image at hand, then words the answer for display. The stemShared argument of ownerOfLabelFile
 * has the meaning of stemSharedBeside's result. ownerText reads the recorded shape and name again,
 * so it needs the same identities the owner was decided from.
 */
#include "series/LabelMapOwnership.h"

#include "series/ImageSeriesPaths.h"
#include "series/LabelMapNaming.h"

#include <QDir>
#include <QFileInfo>

namespace tessary {

LabelFileOwner ownerOfLabelFile(const std::optional<host::records::ImageIdentity>& recorded,
                                const host::records::ImageIdentity& image, bool stemShared)
{
    if (!recorded) return LabelFileOwner::NoRecord;
    if (recorded->sameImage(image)) return LabelFileOwner::ThisImage;
    const bool samePixels = recorded->height == image.height && recorded->width == image.width &&
                            recorded->fingerprint == image.fingerprint;
    // Tested before the pixels are weighed, so a record under the same name that sameImage refused
    // never reaches the conversion rule below.
    if (recorded->name == image.name) return LabelFileOwner::EarlierVersion;
    const bool files = !isWorkspaceImageName(recorded->name) && !isWorkspaceImageName(image.name);
    if (samePixels && files && !stemShared && _base_name(recorded->name) == _base_name(image.name))
        return LabelFileOwner::ThisImage;
    return LabelFileOwner::AnotherImage;
}

bool stemSharedBeside(const QString& imagePath)
{
    if (isWorkspaceImageName(imagePath)) return false;
    const QFileInfo image(imagePath);
    const QString stem = image.dir().filePath(_base_name(imagePath));
    for (const QString& extension : IMAGE_EXTENSIONS)
        for (const QString& spelled : {extension, extension.toUpper()}) {
            // The image's own name is skipped, or every image would count as sharing its stem with
            // itself.
            const QFileInfo other(stem + spelled);
            if (other.fileName() != image.fileName() && other.isFile()) return true;
        }
    return false;
}

bool namedAfterStem(const QString& mapPath, const QString& imagePath)
{
    const std::optional<QString> base = labelMapBaseOfFile(mapPath);
    // An image without an extension gives false, since its stem is already its whole name.
    return base && *base == _base_name(imagePath) && *base != QFileInfo(imagePath).fileName();
}

QString ownerText(LabelFileOwner owner, const std::optional<host::records::ImageIdentity>& recorded,
                  const host::records::ImageIdentity& image)
{
    switch (owner) {
    case LabelFileOwner::ThisImage: return QStringLiteral("labels of this image");
    case LabelFileOwner::NoRecord: return QStringLiteral("it records no image, and another image beside this one shares its name");
    case LabelFileOwner::EarlierVersion:
        // The owner value does not say what changed, so the shapes are compared again; 512 high by
        // 640 wide reads "640 x 512".
        return recorded && (recorded->height != image.height || recorded->width != image.width)
                   ? QStringLiteral("labels of an earlier version of this image, of another size (%1 x %2)")
                         .arg(recorded->width)
                         .arg(recorded->height)
                   : QStringLiteral("labels of an earlier version of this image: its pixels have changed since");
    case LabelFileOwner::AnotherImage: return QStringLiteral("labels of %1").arg(recorded ? recorded->name : QString());
    }
    return {};
}

}  // namespace tessary
