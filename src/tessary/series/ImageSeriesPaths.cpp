#include "series/ImageSeriesPaths.h"

#include "core/Errors.h"
#include "series/GlobMatcher.h"
#include "host/fileio/LabelMapFileSniff.h"
#include "series/LabelMapNaming.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace tessary {

namespace {

// Index of the dot that starts the file name's extension, or -1.
qsizetype extensionDot(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype firstNonDot = nameStart;
    while (firstNonDot < path.size() && path.at(firstNonDot) == QLatin1Char('.')) ++firstNonDot;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > firstNonDot ? dot : -1;
}

// The folder part of a path as Python's dirname gives it: "" for a bare name; trailing slashes of
// the folder dropped unless it is the root.
QString folderOf(const QString& path)
{
    QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    const bool onlySlashes =
        std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == QLatin1Char('/'); });
    if (!onlySlashes)
        while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

// What a walk off the GUI thread is told and tells: when to stop, and how many images it has.
struct WalkControl {
    const std::atomic_bool* cancelled = nullptr;
    const std::function<void(qsizetype)>* found = nullptr;
    bool stopped() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
};

bool hasTiffExtension(const QString& path)
{
    const QString extension = _file_extension(path).toLower();
    return extension == QLatin1String(".tif") || extension == QLatin1String(".tiff");
}

enum class FileKind { Other, Image, LabelMap };

// What `path` is to a series under `rule`: the name is looked at first, the file system next, and a
// TIFF's first directory last, so that most files cost no more than a name check and a stat.
FileKind kindOf(const QString& path, ImageFileRule rule)
{
    if (path.isEmpty()) return FileKind::Other;
    if (labelMapBaseOfFile(path)) return QFileInfo(path).isFile() ? FileKind::LabelMap : FileKind::Other;
    if (rule == ImageFileRule::BuiltInReaders && !hasImageExtension(path)) return FileKind::Other;
    if (!QFileInfo(path).isFile()) return FileKind::Other;
    return hasTiffExtension(path) && host::hasLabelMapDescription(path) ? FileKind::LabelMap : FileKind::Image;
}

void addIfImage(const QString& path, ImageWalk& walk, QSet<QString>& seen)
{
    if (seen.contains(path)) return;
    switch (kindOf(path, ImageFileRule::BuiltInReaders)) {
    case FileKind::Image:
        seen.insert(path);
        walk.images.append(path);
        break;
    case FileKind::LabelMap:
        seen.insert(path);
        ++walk.labelMapFiles;
        break;
    case FileKind::Other:
        break;
    }
}

// Top-down walk of `folder`, joining names onto the folder text as given; links to folders are
// listed as entries but not entered.
void walkFolder(const QString& folder, ImageWalk& walk, QSet<QString>& seen, const WalkControl& control)
{
    if (control.stopped()) return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList subfolders;
    for (const QFileInfo& entry : entries) {
        if (control.stopped()) return;
        // A folder of many thousand images reports as it goes, not only at its end.
        if (control.found && walk.images.size() % 1024 == 1023) (*control.found)(walk.images.size());
        const QString full = prefix + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) subfolders.append(full);
        else addIfImage(full, walk, seen);
    }
    if (control.found) (*control.found)(walk.images.size());
    for (const QString& sub : subfolders) walkFolder(sub, walk, seen, control);
}

}  // namespace

bool isLabelMapFile(const QString& path)
{
    if (labelMapBaseOfFile(path)) return true;
    return hasTiffExtension(path) && host::hasLabelMapDescription(path);
}

QStringList withoutLabelMapFiles(QStringList paths)
{
    paths.removeIf([](const QString& path) { return isLabelMapFile(path); });
    return paths;
}

QString _file_extension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString _strip_extension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

QString _base_name(const QString& path)
{
    const QString stripped = _strip_extension(path);
    return stripped.mid(stripped.lastIndexOf(QLatin1Char('/')) + 1);
}

bool hasImageExtension(const QString& path)
{
    return IMAGE_EXTENSIONS.contains(_file_extension(path).toLower());
}

bool _is_image_file(const QString& path)
{
    return isSeriesImageFile(path, ImageFileRule::BuiltInReaders);
}

bool isSeriesImageFile(const QString& path, ImageFileRule rule)
{
    return kindOf(path, rule) == FileKind::Image;
}

QStringList _collect_image_paths(const QStringList& paths)
{
    const std::atomic_bool never{false};
    return _collect_image_paths(paths, never, {});
}

QStringList _collect_image_paths(const QStringList& paths, const std::atomic_bool& cancelled,
                                 const std::function<void(qsizetype)>& found)
{
    return walkForImages(paths, cancelled, found).images;
}

ImageWalk walkForImages(const QStringList& paths, const std::atomic_bool& cancelled,
                        const std::function<void(qsizetype)>& found)
{
    ImageWalk walk;
    QSet<QString> seen;
    const WalkControl control{&cancelled, found ? &found : nullptr};
    for (const QString& entry : paths) {
        if (control.stopped()) return {};
        const QFileInfo info(entry);
        if (!entry.isEmpty() && info.isDir()) walkFolder(entry, walk, seen, control);
        else addIfImage(entry, walk, seen);
    }
    if (control.stopped()) return {};
    // QString's operator< compares UTF-16 units; compare code points as the sort order promises.
    std::sort(walk.images.begin(), walk.images.end(), codePointLess);
    return walk;
}

QString _common_folder(const QStringList& files)
{
    if (files.isEmpty()) throw core::ValueError("commonpath() arg is an empty sequence");
    std::optional<bool> absolute;
    std::optional<QStringList> common;
    for (const QString& file : files) {
        const QString folder = folderOf(file);
        const bool isAbsolute = folder.startsWith(QLatin1Char('/'));
        if (absolute && *absolute != isAbsolute) throw core::ValueError("Can't mix absolute and relative paths");
        absolute = isAbsolute;
        QStringList parts;
        for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (part != QLatin1String(".")) parts.append(part);
        if (!common) {
            common = parts;
            continue;
        }
        qsizetype shared = 0;
        while (shared < common->size() && shared < parts.size() && common->at(shared) == parts.at(shared)) ++shared;
        *common = common->mid(0, shared);
    }
    const QString joined = common->join(QLatin1Char('/'));
    return *absolute ? QLatin1Char('/') + joined : joined;
}

}  // namespace tessary
