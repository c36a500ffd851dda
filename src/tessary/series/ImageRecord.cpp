/*
 * Rebuilds a record's labels as last read or written by undoing later edits on copies, and derives
 * the identity used to match label-map files to it.
 */
#include "series/ImageRecord.h"

#include "series/LabelMapNaming.h"

#include <QFileInfo>

namespace tessary {

std::optional<LabelMapVersion> ImageRecord::labelsAsRead() const
{
    if (!read_labels) return LabelMapVersion{mask, notes};
    if (read_labels->lost) return std::nullopt;
    LabelMapVersion read{{}, read_labels->notes};
    for (const auto& [name, held] : read_labels->maps) {
        // The held buffer is the one edits change in place, so restoring into it directly would
        // undo the user's current labels.
        core::NdArray pixels = held.copy();
        // Latest edit first, so that a pixel changed twice gets its earliest value.
        for (auto edit = read_labels->edits.rbegin(); edit != read_labels->edits.rend(); ++edit)
            if (edit->first.sharesBufferWith(held) && edit->first.data() == held.data()) edit->second.restoreInto(pixels);
        read.maps.append(name, std::move(pixels));
    }
    return read;
}

std::optional<host::records::ImageIdentity> ImageRecord::identity() const
{
    // A failed read leaves a 512 by 512 placeholder without a fingerprint, so it gets no identity.
    if (!fingerprint || img.ndim() < 2) return std::nullopt;
    const QString name = isWorkspaceImageName(img_fn) ? img_fn : QFileInfo(img_fn).fileName();
    return host::records::ImageIdentity{name, img.dim(0), img.dim(1), *fingerprint};
}

}  // namespace tessary
