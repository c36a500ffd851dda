#pragma once
// Clean-up of a folder or list-file path typed or pasted into the load-images dialog.

#include <QString>

#include <functional>

namespace tessary {

// Trims white space at both ends. A text that names an existing path (`exists`) is kept as it is,
// quotes and apostrophes included, so that a path holding them is never turned into another one.
// Otherwise quotes around the whole text ("..." or '...', also nested) are taken off, leaving any
// white space inside them. A result that is only white space is returned empty.
QString cleanTypedPath(const QString& text, const std::function<bool(const QString&)>& exists);

bool isExistingFolder(const QString& path);
bool isExistingFile(const QString& path);

}  // namespace tessary
