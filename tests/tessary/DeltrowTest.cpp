#include "utils/deltrow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct HomeIn {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("HOME");
    HomeIn() { qputenv("HOME", dir.path().toUtf8()); }
    ~HomeIn() { qputenv("HOME", saved); }
};
}  // namespace

TEST(Deltrow, LoaderFolderIsCreatedAndReused)
{
    HomeIn home;
    const QString expected = QDir(home.dir.path()).filePath(".varnic/customDataLoader");
    EXPECT_EQ(tessary::deltrow::get_custom_data_loader_dir(), expected);
    EXPECT_TRUE(QDir(expected).exists());
    QFile(expected + "/keep.py").open(QIODevice::WriteOnly);
    EXPECT_EQ(tessary::deltrow::get_custom_data_loader_dir(), expected);
    EXPECT_TRUE(QFile::exists(expected + "/keep.py"));
}

TEST(Deltrow, FileInTheWayIsAnError)
{
    HomeIn home;
    QDir(home.dir.path()).mkpath(".varnic");
    QFile(home.dir.filePath(".varnic/customDataLoader")).open(QIODevice::WriteOnly);
    EXPECT_THROW(tessary::deltrow::get_custom_data_loader_dir(), std::runtime_error);
}

TEST(Deltrow, NoHomeFolderIsAnError)
{
    HomeIn home;  // restores HOME afterwards
    const QString underRoot = QDir(QDir::rootPath()).filePath(".varnic/customDataLoader");
    const bool existedUnderRoot = QFileInfo::exists(underRoot);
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
    EXPECT_EQ(QFileInfo::exists(underRoot), existedUnderRoot);
}

TEST(Deltrow, TemplateHasNineteenLinesEachEndedByALineFeed)
{
    const QByteArray text(tessary::deltrow::DEFAULT_LOADER_TEMPLATE);
    EXPECT_EQ(text.count('\n'), 19);
    EXPECT_TRUE(text.endsWith("raise NotImplementedError(\"Implement load_label_map\")\n"));
    EXPECT_FALSE(text.contains('\t'));
    EXPECT_FALSE(text.contains(" \n"));
    EXPECT_TRUE(text.startsWith("\"\"\"Custom data loader for Tessary.\n\nInstructions:\n"));
}
