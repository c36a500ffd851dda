#pragma once
// Workspace image sources of the main window module: resolving "ws." references against the host's
// variable store and sorting the values reached into in-memory images.

#include "core/NdArray.h"
#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessary {

// Images taken from the workspace and their names, in equal numbers.
struct WorkspaceImages {
    std::vector<core::NdArray> images;
    QStringList names;
};

// The value that `ws_path` names in `workspace` (null: no store), or none. Steps index sequences
// (negative from the end) and look up text keys in dictionaries; arrays are never indexed. A step
// that fails (an index out of range) gives none and the debug record
// "Tessary: Failed to resolve workspace path %s" with the details.
std::optional<core::Value> _resolve_ws_path(const core::DataDict* workspace, const QString& ws_path);

// `data` as in-memory images named after `label`: a 2-D array, or a 3-D array with its channels last
// (1, 3 or 4, both other axes longer than 1), is one image; any other 3-D array is split into its
// planes, named label[i]; a non-empty sequence of arrays joins what each element gives, named
// label[i] (label[i][j] for the planes of element i). None for anything else, and for a sequence
// with any element that gives none. Planes share the stack's memory.
std::optional<WorkspaceImages> _coerce_workspace_data_to_images(const core::Value& data, const QString& label);

// What a list of references names, reference by reference: existing paths (a path value, or the
// existing elements of a sequence of paths) and in-memory images. A reference that names nothing is
// logged as "Tessary: Workspace variable not found: %s"; other unusable values are skipped silently.
struct WorkspaceSources {
    QStringList paths;
    WorkspaceImages images;
};
WorkspaceSources collectWorkspaceSources(const core::DataDict& workspace, const QStringList& ws_paths);

}  // namespace tessary
