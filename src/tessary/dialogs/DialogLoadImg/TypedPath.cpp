/*
 * Cleans a typed path by trimming it and, unless it already names something that exists, peeling
 * off the quotes around it.
 */
#include "tessary/dialogs/DialogLoadImg/TypedPath.h"

#include "tessary/dialogs/DialogLoadImg/PathListFile.h"

#include <QFileInfo>

namespace tessary {

QString cleanTypedPath(const QString& text, const std::function<bool(const QString&)>& exists)
{
    QString path = trimmedPathText(text);
    if (path.isEmpty() || exists(path)) return path;
    // Takes one matching pair per turn. Three double quotes leave a single one, which the next
    // line clears.
    while (path.size() >= 2 && (path.front() == u'"' || path.front() == u'\'') && path.back() == path.front())
        path = path.mid(1, path.size() - 2);
    if (path == u"\"" || path == u"'") path.clear();
    return trimmedPathText(path).isEmpty() ? QString() : path;
}

bool isExistingFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool isExistingFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

}  // namespace tessary
