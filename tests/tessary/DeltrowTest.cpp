/*
 * Checks the lookup of the custom loader folder under the home folder, and the script text a new
 * loader starts from. The folder tests first point HOME at a temporary folder, so the helper works
 * there and not in the user's real home. HOME belongs to the whole process, so these tests must
 * not run at the same time in threads of one process.
 */
#include "utils/deltrow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {
struct HomeIn {
    QTemporaryDir dir;
    // Members are initialised before the constructor body runs, so this holds the earlier HOME and
    // not the temporary path.
    QByteArray saved = qgetenv("HOME");
    HomeIn() { qputenv("HOME", dir.path().toUtf8()); }
    // The body runs before the members are destroyed, so HOME no longer points at the temporary
    // folder when that folder is deleted.
    ~HomeIn() { qputenv("HOME", saved); }
};
}  // namespace

TEST(Deltrow, LoaderFolderIsCreatedAndReused)
{
    HomeIn home;
    const QString expected = QDir(home.dir.path()).filePath(".varnic/customDataLoader");
    EXPECT_EQ(tessary::deltrow::get_custom_data_loader_dir(), expected);
    EXPECT_TRUE(QDir(expected).exists());
    // The temporary QFile leaves an empty file behind and closes it at the end of the statement.
    // If the second call emptied or recreated the folder, the file would be gone.
    QFile(expected + "/keep.py").open(QIODevice::WriteOnly);
    EXPECT_EQ(tessary::deltrow::get_custom_data_loader_dir(), expected);
    EXPECT_TRUE(QFile::exists(expected + "/keep.py"));
}

TEST(Deltrow, FileInTheWayIsAnError)
{
    HomeIn home;
    QDir(home.dir.path()).mkpath(".varnic");
    // The parent folder has to exist first, or this file could not be created to occupy the
    // folder's name.
    QFile(home.dir.filePath(".varnic/customDataLoader")).open(QIODevice::WriteOnly);
    EXPECT_THROW(tessary::deltrow::get_custom_data_loader_dir(), std::runtime_error);
}

TEST(Deltrow, NoHomeFolderIsAnError)
{
    HomeIn home;  // restores HOME afterwards
    // QDir::homePath() falls back to the root folder when HOME gives nothing, so this is where a
    // stray folder would turn up.
    const QString underRoot = QDir(QDir::rootPath()).filePath(".varnic/customDataLoader");
    const bool existedUnderRoot = QFileInfo::exists(underRoot);
    // Covers HOME missing altogether, then HOME present but empty; both must give the same error.
    for (bool unset : {true, false}) {
        if (unset) qunsetenv("HOME");
        else qputenv("HOME", QByteArray());
        try {
            tessary::deltrow::get_custom_data_loader_dir();
            ADD_FAILURE() << "no error without a home folder";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot determine the home folder (HOME is not set)");
        }
    }
    // Compared with the state before the calls, so a folder that was already there does not fail
    // the test.
    EXPECT_EQ(QFileInfo::exists(underRoot), existedUnderRoot);
}

// The script a new loader starts from, byte for byte: 19 lines, each ended by a line feed, four
// blanks of indentation, no tabs and no trailing blanks.
TEST(Deltrow, TemplateIsTheExpectedScript)
{
    const std::string expected = R"py("""Custom data loader for Tessary.

Instructions:
1. Change the Save name field above if you want a different file name.
2. Implement the loader functions below.
3. Click Test to verify the script, then OK to save and apply it.

Image loader: return a numpy array (H, W) or (H, W, C).
Label loader: return (maps_dict, notes), a maps dict, or a dict of fields.
"""

def load_image(file_path):
    """Load a 2D image from ``file_path``."""
    raise NotImplementedError("Implement load_image")


def load_label_map(file_path, app_name="tessary"):
    """Load label map data from ``file_path``."""
    raise NotImplementedError("Implement load_label_map")
)py";
    EXPECT_EQ(std::string(tessary::deltrow::DEFAULT_LOADER_TEMPLATE), expected);
}
