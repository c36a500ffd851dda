// Which files make an image series: extensions, folder expansion, order, and the common folder.
#include "series/ImageSeriesPaths.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessary;

namespace {

void touch(const QString& file)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

std::string joined(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

}  // namespace

TEST(BrevantLoadingPaths, ExtensionRule)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* base;
    };
    const Case cases[] = {
        {"/data/case01/img_007.png", ".png", "img_007"},
        {"scan.final.tif", ".tif", "scan.final"},
        {"/d/.png", "", ".png"},
        {"/d/..hidden.TIF", ".TIF", "..hidden"},
        {"/d.x/noext", "", "noext"},
        {"a.", ".", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(_file_extension(c.path).toStdString(), c.extension);
        EXPECT_EQ(_base_name(c.path).toStdString(), c.base);
    }
    EXPECT_EQ(_strip_extension("/d.x/scan.final.tif"), "/d.x/scan.final");
}

TEST(BrevantLoadingPaths, FoldersExpandToSortedImagesOnce)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* name : {"B.TIF", "a.png", "notes.txt", ".png", "x.jp2", "sub/deep/c.tiff", "sub/z.webp",
                             "a_lmp.tiff", "orphan_lmp.tiff"})
        touch(root + "/" + name);
    QDir().mkpath(root + "/folder.png");
    // A label-map file is no image, whether its image is beside it or not (renamed, moved away).
    const QStringList expected = {root + "/B.TIF", root + "/a.png", root + "/sub/deep/c.tiff", root + "/sub/z.webp"};
    EXPECT_EQ(joined(_collect_image_paths({root})), joined(expected));
    // A file named twice, and a file that the folder also lists, are taken once; missing entries drop.
    EXPECT_EQ(joined(_collect_image_paths({root + "/a.png", root + "/missing.png", root + "/a.png", root})),
              joined(expected));
    // Saved into a save folder inside the tree, the maps of the series' images are not images either.
    for (const char* name : {"labels/a_lmp.tiff", "labels/sub/deep/c_lmp.tiff", "labels/B.TIF_lmp.tiff"})
        touch(root + "/" + name);
    EXPECT_EQ(joined(_collect_image_paths({root})), joined(expected));
    // Nor is one named on its own.
    EXPECT_EQ(joined(_collect_image_paths({root + "/a_lmp.tiff"})), "");
}

TEST(BrevantLoadingPaths, CommonFolder)
{
    struct Case {
        QStringList files;
        const char* common;
    };
    const Case cases[] = {
        {{"/data/case01/a.png", "/data/case01/b.png"}, "/data/case01"},
        {{"/data/case01/a.png", "/data/case02/x/b.png"}, "/data"},
        {{"/data/a.png", "/other/b.png"}, "/"},
        {{"/data//x/a.png", "/data/x/./b.png"}, "/data/x"},
        {{"rel/a.png", "other/b.png"}, ""},
        {{"a.png", "b.png"}, ""},
        {{"rel/x/a.png", "rel/x/b.png"}, "rel/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.files));
        EXPECT_EQ(_common_folder(c.files).toStdString(), c.common);
    }
    EXPECT_THROW(_common_folder({"/data/a.png", "rel/b.png"}), core::ValueError);
}
