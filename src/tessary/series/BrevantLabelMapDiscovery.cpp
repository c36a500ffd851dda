// The window's label-map discovery: discoverLabelMapFiles with the window's save folders and series.
#include "window/Brevant.h"

#include "series/LabelMapDiscovery.h"
#include "series/LabelMapNaming.h"

#include <QDir>

namespace tessary {

LabelMapSearch BrevantClass::_label_map_search() const
{
    // Without a common_dir the search falls back to the process's current directory.
    return {chosen_save_folder, common_dir.value_or(QDir::currentPath()), label_map_file_changes};
}

QString BrevantClass::_discover_mask_fn(const QString& img_fn)
{
    const QStringList series = imagePaths();
    // An image outside the series gets a base name worked out from its own path alone.
    const QString base = labelMapBaseName(img_fn, series.contains(img_fn) ? series : QStringList{img_fn});
    // front() relies on the search returning an entry for the one image passed in.
    return discoverLabelMapFiles({img_fn}, {base}, seriesRoot(), _label_map_search()).front();
}

QStringList BrevantClass::_discover_mask_fns(const QStringList& images)
{
    return discoverLabelMapFiles(images, labelMapBaseNames(images), seriesRoot(), _label_map_search());
}

}  // namespace tessary
