// Label-map names and folders: two images of a series never get the same file.
#include "series/LabelMapNaming.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(LabelMapNaming, BaseNameKeepsTheExtensionOnlyWhereStemsMeetInOneFolder)
{
    const QStringList series = {"/r/a/scan.png", "/r/a/scan.bmp", "/r/b/scan.png", "/r/a/other.tif"};
    EXPECT_EQ(labelMapBaseName("/r/a/scan.png", series), "scan.png");
    EXPECT_EQ(labelMapBaseName("/r/a/scan.bmp", series), "scan.bmp");
    EXPECT_EQ(labelMapBaseName("/r/b/scan.png", series), "scan");
    EXPECT_EQ(labelMapBaseName("/r/a/other.tif", series), "other");
    QStringList each;
    for (const QString& image : series) each.append(labelMapBaseName(image, series));
    EXPECT_EQ(labelMapBaseNames(series), each);
    EXPECT_EQ(labelMapBaseNames({"/r/a/x.png", "/r/a/x.png"}), (QStringList{"x", "x"}));   // one file twice
}

TEST(LabelMapNaming, FolderMirrorsTheImageUnderTheSaveFolder)
{
    struct Case {
        QString save, root, image, folder;
    } cases[] = {
        {"/r", "/r", "/r/x.png", "/r"},
        {"/r", "/r", "/r/case01/x.png", "/r/case01"},
        {"/out", "/r", "/r/case01/x.png", "/out/case01"},
        {"/out", "/r", "/r/case02/deep/x.png", "/out/case02/deep"},
        {"/out", "/r", "/elsewhere/x.png", "/out"},
        {"", "/r", "/r/x.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(labelMapFolder(c.save, c.root, c.image), c.folder) << c.image.toStdString();
}

TEST(LabelMapNaming, FileNamesGiveBackTheirBase)
{
    EXPECT_EQ(labelMapBaseOfFile("/d/scan_lmp.tiff"), "scan");
    EXPECT_EQ(labelMapBaseOfFile("scan.png_lmp.vrk"), "scan.png");
    EXPECT_EQ(labelMapBaseOfFile("/d/a_ungradable.json"), "a");
    EXPECT_EQ(labelMapBaseOfFile("/d/_lmp.tiff"), std::nullopt);
    EXPECT_EQ(labelMapBaseOfFile("/d/scan.tiff"), std::nullopt);
}
