#include "series/ImageRecord.h"

#include "series/LabelMapNaming.h"

#include <QFileInfo>

namespace tessary {

std::optional<host::records::ImageIdentity> ImageRecord::identity() const
{
    if (!fingerprint || img.ndim() < 2) return std::nullopt;
    const QString name = isWorkspaceImageName(img_fn) ? img_fn : QFileInfo(img_fn).fileName();
    return host::records::ImageIdentity{name, img.dim(0), img.dim(1), *fingerprint};
}

}  // namespace tessary
