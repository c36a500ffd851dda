#include "series/ImageSeriesPaths.h"

#include "core/Errors.h"
#include "dialogs/DialogLoadImg/GlobMatcher.h"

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

void addIfImage(const QString& path, QStringList& result, QSet<QString>& seen)
{
    if (seen.contains(path) || !_is_image_file(path)) return;
    seen.insert(path);
    result.append(path);
}

// Top-down walk of `folder`, joining names onto the folder text as given; links to folders are
// listed as entries but not entered. The label-map TIFF of an image beside it (name + "_lmp.tiff",
// written there by saves) is not an image of the series.
void walkFolder(const QString& folder, QStringList& result, QSet<QString>& seen, const WalkControl& control = {})
{
    if (control.stopped()) return;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QLatin1String labelMapSuffix("_lmp.tiff");
    QSet<QString> imageBases;
    for (const QFileInfo& entry : entries)
        if (!entry.fileName().endsWith(labelMapSuffix) && _is_image_file(prefix + entry.fileName())) {
            imageBases.insert(_base_name(entry.fileName()));
            imageBases.insert(entry.fileName());   // "scan.png_lmp.tiff", beside scan.bmp
        }
    QStringList subfolders;
    for (const QFileInfo& entry : entries) {
        if (control.stopped()) return;
        // A folder of many thousand images reports as it goes, not only at its end.
        if (control.found && result.size() % 1024 == 1023) (*control.found)(result.size());
        const QString name = entry.fileName();
        const QString full = prefix + name;
        if (entry.isDir() && !entry.isSymLink()) subfolders.append(full);
        else if (!(name.endsWith(labelMapSuffix) && imageBases.contains(name.chopped(labelMapSuffix.size()))))
            addIfImage(full, result, seen);
    }
    if (control.found) (*control.found)(result.size());
    for (const QString& sub : subfolders) walkFolder(sub, result, seen, control);
}

}  // namespace

QStringList withoutLabelMapFiles(QStringList paths)
{
    const QLatin1String labelMapSuffix("_lmp.tiff");
    QSet<QString> imageBases;
    for (const QString& path : paths) {
        if (path.endsWith(labelMapSuffix)) continue;
        imageBases.insert(_base_name(path));
        imageBases.insert(QFileInfo(path).fileName());
    }
    paths.removeIf([&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        return name.endsWith(labelMapSuffix) && imageBases.contains(name.chopped(labelMapSuffix.size()));
    });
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
    if (path.isEmpty()) return false;
    if (rule == ImageFileRule::BuiltInReaders && !hasImageExtension(path)) return false;
    return QFileInfo(path).isFile();
}

QStringList _collect_image_paths(const QStringList& paths)
{
    const std::atomic_bool never{false};
    return _collect_image_paths(paths, never, {});
}

QStringList _collect_image_paths(const QStringList& paths, const std::atomic_bool& cancelled,
                                 const std::function<void(qsizetype)>& found)
{
    QStringList result;
    QSet<QString> seen;
    const WalkControl control{&cancelled, found ? &found : nullptr};
    for (const QString& entry : paths) {
        if (control.stopped()) return {};
        const QFileInfo info(entry);
        if (!entry.isEmpty() && info.isDir()) walkFolder(entry, result, seen, control);
        else addIfImage(entry, result, seen);
    }
    if (control.stopped()) return {};
    result = withoutLabelMapFiles(std::move(result));
    // QString's operator< compares UTF-16 units; compare code points as the sort order promises.
    std::sort(result.begin(), result.end(), codePointLess);
    return result;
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
