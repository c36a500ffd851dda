// Workspace image sources: reaching the host's variable store, resolving "ws." references, and
// loading what they name, as files through the loading pipeline or as in-memory images.
#include "window/BrevantWorkspace.h"

#include "window/Brevant.h"
#include "log/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "series/ImageSetReader.h"
#include "panels/Quillet.h"
#include "window/WorkspacePath.h"
#include "core/Errors.h"
#include "core/LabelMapDict.h"
#include "graphics/dock/Dock.h"
#include "tessary/views/Fenwix.h"
#include "host/kit/AppContext.h"
#include "host/plot/TessaryPlot.h"
#include "host/kit/WorkspaceManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>

#include <stdexcept>

namespace tessary {

namespace {

constexpr int kStatusTimeoutMs = 3000;

// The path text of a text or path value; none for other kinds.
std::optional<QString> pathText(const core::Value& value)
{
    if (const QString* text = value.text()) return *text;
    if (const core::FilePath* path = value.path()) return path->path;
    return std::nullopt;
}

bool pathExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The path texts of a non-empty sequence whose elements are all paths; none otherwise.
std::optional<QStringList> sequenceOfPaths(const core::Value& value)
{
    const core::ValueList* list = value.list();
    if (!list || list->empty()) return std::nullopt;
    QStringList paths;
    for (const core::Value& element : *list) {
        const std::optional<QString> path = pathText(element);
        if (!path) return std::nullopt;
        paths.append(*path);
    }
    return paths;
}

// Applies one step to `current`; none when the step leads nowhere. An index out of range throws.
std::optional<core::Value> applyStep(const core::Value& current, const WorkspacePathStep& step)
{
    if (const core::ValueList* list = current.list(); list && step.wholeNumber) {
        const auto size = static_cast<std::int64_t>(list->size());
        std::optional<std::int64_t> index = step.index;
        if (index && *index < 0) *index += size;
        if (!index || *index < 0 || *index >= size) throw std::out_of_range("list index out of range");
        return (*list)[static_cast<std::size_t>(*index)];
    }
    if (!current.dict()) return std::nullopt;
    const core::Value* entry = current.item(core::ValueKey{step.key});
    if (!entry) return std::nullopt;
    return *entry;
}

QString indexedName(const QString& label, std::size_t i)
{
    return label + u'[' + QString::number(i) + u']';
}

bool isSingleImage(const core::NdArray& array)
{
    if (array.ndim() == 2) return true;
    if (array.ndim() != 3) return false;
    const std::int64_t channels = array.dim(2);
    return (channels == 1 || channels == 3 || channels == 4) && array.dim(0) > 1 && array.dim(1) > 1;
}

// The array as the window shows it: kept when 2-D or 3-D with 1, 3 or 4 channels last, else without
// its axes of length 1; none when that is neither 2-D nor 3-D, or has no pixels to show and label.
std::optional<core::NdArray> displayableImage(const core::NdArray& image)
{
    const bool imageShaped =
        image.ndim() == 2 || (image.ndim() == 3 && (image.dim(2) == 1 || image.dim(2) == 3 || image.dim(2) == 4));
    core::NdArray shown = imageShaped ? image : image.squeeze();
    if (shown.ndim() != 2 && shown.ndim() != 3) return std::nullopt;
    if (shown.size() == 0) return std::nullopt;
    return shown;
}

}  // namespace

std::optional<core::Value> _resolve_ws_path(const core::DataDict* workspace, const QString& ws_path)
{
    if (!workspace || ws_path.isEmpty() || !ws_path.startsWith(kWorkspacePrefix))
        return std::nullopt;
    try {
        const std::optional<WorkspacePath> path = parseWorkspacePath(ws_path);
        if (!path) return std::nullopt;
        const core::Value* root = workspace->get(path->root);
        if (!root || root->isNone()) return std::nullopt;
        std::optional<core::Value> current = *root;
        for (const WorkspacePathStep& step : path->steps) {
            if (!current || current->isNone()) return std::nullopt;
            current = applyStep(*current, step);
        }
        if (!current || current->isNone()) return std::nullopt;
        return current;
    } catch (const std::exception& error) {
        core::logDebug(lcBrevant(), "Failed to resolve workspace path %s\n%s", ws_path, QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<WorkspaceImages> _coerce_workspace_data_to_images(const core::Value& data, const QString& label)
{
    if (const core::NdArray* array = data.array()) {
        if (isSingleImage(*array)) return WorkspaceImages{{*array}, {label}};
        if (array->ndim() != 3) return std::nullopt;
        WorkspaceImages planes;
        for (std::int64_t i = 0; i < array->dim(0); ++i) {
            planes.images.push_back(array->plane(i));
            planes.names.append(indexedName(label, static_cast<std::size_t>(i)));
        }
        return planes;
    }
    const core::ValueList* list = data.list();
    if (!list || list->empty()) return std::nullopt;
    for (const core::Value& element : *list)
        if (!element.array()) return std::nullopt;
    WorkspaceImages joined;
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::optional<WorkspaceImages> part = _coerce_workspace_data_to_images((*list)[i], indexedName(label, i));
        if (!part) return std::nullopt;
        joined.images.insert(joined.images.end(), part->images.begin(), part->images.end());
        joined.names.append(part->names);
    }
    return joined;
}

WorkspaceSources collectWorkspaceSources(const core::DataDict& workspace, const QStringList& ws_paths)
{
    WorkspaceSources sources;
    for (const QString& reference : ws_paths) {
        const std::optional<core::Value> value = _resolve_ws_path(&workspace, reference);
        if (!value) {
            core::logDebug(lcBrevant(), "Workspace variable not found: %s", reference);
            continue;
        }
        if (const std::optional<QString> path = pathText(*value); path && pathExists(*path)) {
            sources.paths.append(*path);
            continue;
        }
        if (const std::optional<QStringList> listed = sequenceOfPaths(*value)) {
            for (const QString& path : *listed)
                if (pathExists(path)) sources.paths.append(path);
            continue;
        }
        if (std::optional<WorkspaceImages> coerced = _coerce_workspace_data_to_images(*value, reference)) {
            auto& images = sources.images.images;
            images.insert(images.end(), coerced->images.begin(), coerced->images.end());
            sources.images.names.append(coerced->names);
        }
    }
    return sources;
}

host::WorkspaceManager* BrevantClass::_get_workspace_manager()
{
    if (!app_context) return nullptr;
    return qobject_cast<host::WorkspaceManager*>(app_context->get_component(QStringLiteral("workspace_manager")));
}

std::optional<core::DataDict> BrevantClass::_get_workspace_data()
{
    host::WorkspaceManager* manager = _get_workspace_manager();
    if (!manager) return std::nullopt;
    return manager->workspace();
}

bool BrevantClass::_load_from_workspace_paths(const QStringList& ws_paths)
{
    const std::optional<core::DataDict> store = _get_workspace_data();
    if (!store) {
        if (statusbar) statusbar->showMessage(QStringLiteral("Workspace is not available in standalone mode."), kStatusTimeoutMs);
        return false;
    }
    const WorkspaceSources sources = collectWorkspaceSources(*store, ws_paths);
    // Files win: in-memory images named next to them are dropped.
    if (!sources.paths.isEmpty()) return _prepare_and_load_file_lists(sources.paths);
    if (!sources.images.images.empty()) return _load_preloaded_images(sources.images.images, sources.images.names);
    if (statusbar)
        statusbar->showMessage(QStringLiteral("Dropped workspace variable is not a supported image type."), kStatusTimeoutMs);
    return false;
}

bool BrevantClass::_load_preloaded_images(const std::vector<core::NdArray>& images, const QStringList& labels)
{
    if (images.empty()) return false;
    if (labels.size() != static_cast<qsizetype>(images.size()))
        throw core::ValueError("_load_preloaded_images() needs one name per image");
    // Every image is checked before anything changes: a series is loaded whole or not at all, so the
    // lists never disagree with each other or with the navigation widgets.
    std::vector<core::NdArray> shown;
    shown.reserve(images.size());
    for (const core::NdArray& image : images) {
        std::optional<core::NdArray> displayable = displayableImage(image);
        if (!displayable) {
            if (statusbar) statusbar->showMessage(QStringLiteral("Unsupported workspace image shape."), kStatusTimeoutMs);
            return false;
        }
        shown.push_back(std::move(*displayable));
    }

    if (!_settle_unsaved_changes(Leaving::Series))
        throw core::ValueError("The new images were not loaded: the current images keep their unsaved changes.");
    _reset_loaded_images();

    series_->setSaveFolder(series_->chosenSaveFolder().value_or(QDir::currentPath()));
    // Label maps saved for these names earlier are found again in the save folder.
    const std::vector<QStringList> masks = series_->discoverLabelMapFiles(labels);
    for (graphics::Dock* dock : {dock_b, dock_c, dock_d})
        if (dock) dock->setVisible(false);

    // Each image with its workspace name, no files, and itself as its references; all are read
    // here, and keep their pixels (there are no files to read them again from).
    std::vector<ImageRecord> records;
    records.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const core::NdArray& image = shown[i];
        ImageRecord record;
        record.img_fn = labels.at(static_cast<qsizetype>(i));
        record.mask_candidates = masks.at(i);
        record.mask_fn = record.mask_candidates.value(0);
        ImageSetReaders readers = hostImageSetReaders(extension_name);
        readers.readImage = [&image](const QString&) { return image; };
        readImageSet(record, readers);
        records.push_back(std::move(record));
    }
    series_->replaceSeries(std::move(records));
    // The navigation follows the new series; the move to its first image shows it.
    _move_to_image(0);
    for (Fenwix* view : existingLabelerViews()) view->tessary_plot->vb->autoRange();

    const int n = static_cast<int>(images.size());
    if (statusbar)
        statusbar->showMessage(QStringLiteral("Loaded %1 image(s) from workspace.").arg(n), kStatusTimeoutMs);
    core::logInfo(lcBrevant(), "Loaded %d image(s) from workspace.", n);
    return true;
}

}  // namespace tessary
