#pragma once
// The per-user loader folder and the text of a new loader script.

#include <QString>

namespace tessary::deltrow {

extern const char* const DEFAULT_LOADER_TEMPLATE;

// ~/.varnic/customDataLoader, created (with missing parents) on every call. A folder that cannot be
// created (no home, no permission, a file in the way) is a std::runtime_error.
QString get_custom_data_loader_dir();

}  // namespace tessary::deltrow
