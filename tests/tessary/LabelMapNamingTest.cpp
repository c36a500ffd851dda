// Label-map names and folders: where an image's file lies depends on the image and the save folder
// alone, and label-map folders given with a series line up with its images.
#include "series/LabelMapNaming.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(LabelMapNaming, BaseNamesDependOnTheImageAlone)
{
    EXPECT_EQ(labelMapBaseCandidates("/r/a/scan.png"), (QStringList{"scan", "scan.png"}));
    // Only the last suffix is dropped, and the shorter base comes first, ahead of the full file
    // name.
    EXPECT_EQ(labelMapBaseCandidates("/r/a/a.png.png"), (QStringList{"a.png", "a.png.png"}));
    // Without a suffix both candidates would be equal, so the list holds one entry.
    EXPECT_EQ(labelMapBaseCandidates("/r/a/noext"), QStringList{"noext"});
}

TEST(LabelMapNaming, SavedFolderIsTheImagesPlaceBelowTheFolderItSharesWithTheSaveFolder)
{
    // In the first row the paths share /data, so ct/case01 is appended to the save folder; /out
    // shares only the root with its image, so all of data/x is appended. An empty save folder
    // gives an empty result.
    struct Case {
        QString save, image, folder;
    } cases[] = {
        {"/data/labels", "/data/ct/case01/s1.png", "/data/labels/ct/case01"},
        {"/data/labels", "/data/ct/case02/s1.png", "/data/labels/ct/case02"},
        {"/out", "/data/x/s.png", "/out/data/x"},
        {"/data/ct", "/data/ct/case01/s.png", "/data/ct/case01"},   // the save folder holds the image: beside it
        {"/data/ct/case01", "/data/ct/case01/s.png", "/data/ct/case01"},
        {"/data/ct/labels", "/data/ct/case01/s.png", "/data/ct/labels/case01"},
        {"/", "/data/s.png", "/data"},
        {"", "/data/s.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(savedLabelMapFolder(c.save, c.image), c.folder) << c.image.toStdString();
}

TEST(LabelMapNaming, FolderMirrorsTheImageUnderTheSaveFolder)
{
    // The image's path below root is appended to save; an image outside root falls back to the
    // save folder itself, with none of its own folders added.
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
    // The base keeps .png, matching the second candidate that labelMapBaseCandidates gives for
    // scan.png.
    EXPECT_EQ(labelMapBaseOfFile("scan.png_lmp.vrk"), "scan.png");
    EXPECT_EQ(labelMapBaseOfFile("/d/a_ungradable.json"), "a");
    // A marker with nothing before it yields nullopt, not an empty base.
    EXPECT_EQ(labelMapBaseOfFile("/d/_lmp.tiff"), std::nullopt);
    EXPECT_EQ(labelMapBaseOfFile("/d/scan.tiff"), std::nullopt);
}
