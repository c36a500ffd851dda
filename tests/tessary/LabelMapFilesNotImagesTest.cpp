// The program's label-map files are never images of a series, whatever they are called now: a
// folder dropped on the window, files dropped one by one, and the load dialog's folder scan and file
// chooser all leave them out; a drop of label-map files alone loads nothing and says why. The files
// are written by the file module as a save writes them, then renamed as users rename them.
#include "BrevantWorkspaceFixture.h"

#include "window/BrevantDragDrop.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/FolderScan.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "dialogs/DialogLoadImg/TypingPause.h"
#include "panels/Quillet.h"
#include "series/ImageSeriesPaths.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/LabelMapFileSniff.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using testsupport::WorkspaceWindow;

namespace {

// What a file of a case is, as written to disk.
enum class Kind {
    Image,           // a PNG picture
    LabelMap,        // a label-map TIFF as a save writes it, recording the image "scan.png"
    ScriptLabelMap,  // a label-map TIFF whose description names maps but not the program
    ForeignTiff,     // a TIFF of another program, with a JSON description of its own
};

struct FileSpec {
    const char* name;
    Kind kind;
};

void write(const QString& path, Kind kind)
{
    QDir().mkpath(QFileInfo(path).path());
    core::NdArray map(core::DType::UInt8, {10, 12});
    map.at<std::uint8_t>({1, 1}) = 1;
    switch (kind) {
    case Kind::Image: {
        QImage picture(12, 10, QImage::Format_Grayscale8);
        picture.fill(40);
        ASSERT_TRUE(picture.save(path, "PNG"));
        return;
    }
    case Kind::LabelMap:
        host::FileIO::write_stack_image_file(
            path, map, core::LabelColorTable(),
            host::records::tiffDescription(QStringLiteral("checked"), {QStringLiteral("Default")},
                                           host::records::ImageIdentity{QStringLiteral("scan.png"), 10, 12, 1}));
        return;
    case Kind::ScriptLabelMap:
        host::FileIO::write_stack_image_file(
            path, map, core::LabelColorTable(),
            core::Value(core::ValueDict{{QStringLiteral("map_names"), core::Value(core::ValueList{core::Value(QStringLiteral("m"))})}}));
        return;
    case Kind::ForeignTiff:
        host::FileIO::write_stack_image_file(
            path, map, core::LabelColorTable(),
            core::Value(core::ValueDict{{QStringLiteral("shape"),
                                         core::Value(core::ValueList{core::Value(std::int64_t{10}), core::Value(std::int64_t{12})})}}));
        return;
    }
}

// Drops `paths` on the window as the user's drag does, and waits for what it loads.
void dropOnWindow(WorkspaceWindow& s, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.window.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.window.get(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.window.get(), &drop);
    ASSERT_TRUE(tessary::droppedFolderWalk(*s.window).waitForLatest());
    ASSERT_TRUE(testsupport::serveEventsUntilFinished(s.window->imageLoaderThread_img()));
    QCoreApplication::processEvents();
}

struct Case {
    const char* name;
    std::vector<FileSpec> files;
    QStringList images;   // the series' images, by file name; none: the drop loads nothing
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table{
        {"an image renamed, its label-map file left behind",
         {{"other.png", Kind::Image}, {"scan_v2.png", Kind::Image}, {"scan_lmp.tiff", Kind::LabelMap}},
         {"other.png", "scan_v2.png"}},
        {"a label-map file renamed without its ending",
         {{"other.png", Kind::Image}, {"notes.tif", Kind::LabelMap}, {"copy.TIFF", Kind::LabelMap}},
         {"other.png"}},
        {"label-map files of the earlier naming and of a script",
         {{"other.png", Kind::Image}, {"scan.png_lmp.tiff", Kind::LabelMap}, {"masks.tiff", Kind::ScriptLabelMap}},
         {"other.png"}},
        {"a TIFF of another program is an image",
         {{"other.png", Kind::Image}, {"photo.tif", Kind::ForeignTiff}},
         {"other.png", "photo.tif"}},
        {"label-map files only",
         {{"scan_lmp.tiff", Kind::LabelMap}, {"notes.tif", Kind::LabelMap}},
         {}},
    };
    return table;
}

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) names.append(QFileInfo(path).fileName());
    return names;
}

class LabelMapFilesNotImages : public ::testing::Test {
protected:
    // The case's files in a folder of their own; an image shown before the drop in "before/".
    QString setUp(const Case& c)
    {
        const QString folder = dir.filePath(QString::fromUtf8(c.name).replace(' ', '_'));
        for (const FileSpec& file : c.files) write(folder + QLatin1Char('/') + QString::fromUtf8(file.name), file.kind);
        write(dir.filePath("before/shown.png"), Kind::Image);
        return folder;
    }
    QStringList casePaths(const QString& folder, const Case& c) const
    {
        QStringList paths;
        for (const FileSpec& file : c.files) paths.append(folder + QLatin1Char('/') + QString::fromUtf8(file.name));
        return paths;
    }
    // The images of the series after the drop: the case's, or (when it loads nothing) those shown
    // before, with the status bar saying that the drop held label-map files.
    void expectSeries(WorkspaceWindow& s, const Case& c)
    {
        if (c.images.isEmpty()) {
            EXPECT_EQ(s.window->series().imagePaths(), QStringList{dir.filePath("before/shown.png")});
            EXPECT_EQ(s.status(), tessary::kOnlyLabelMapFilesDropped);
            return;
        }
        QStringList expected = c.images;
        std::sort(expected.begin(), expected.end());
        QStringList shown = fileNames(s.window->series().imagePaths());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected);
    }
    QTemporaryDir dir;
};

TEST_F(LabelMapFilesNotImages, DroppedFolderOrFilesLeaveThemOut)
{
    for (const Case& c : cases()) {
        for (const bool oneByOne : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneByOne ? ", files dropped one by one" : ", folder dropped"));
            const QString folder = setUp(c);
            WorkspaceWindow s;
            dropOnWindow(s, {dir.filePath("before")});
            ASSERT_EQ(s.window->series().imagePaths(), QStringList{dir.filePath("before/shown.png")}) << s.status().toStdString();
            dropOnWindow(s, oneByOne ? casePaths(folder, c) : QStringList{folder});
            expectSeries(s, c);
        }
    }
}

TEST_F(LabelMapFilesNotImages, LoadDialogScanAndPickerLeaveThemOutAndItsLabelMapSideTakesThem)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const QString folder = setUp(c);
        WorkspaceWindow s;
        dropOnWindow(s, {dir.filePath("before")});
        QStringList labelMapsFound;
        QStringList picked;
        s.prompts.onDialog = [&](QDialog* dialog) {
            auto* load = qobject_cast<tessary::Dorvel*>(dialog);
            EXPECT_NE(load, nullptr);
            if (!load) return int(QDialog::Rejected);
            // Every file of the folder picked by the file chooser: only the images are kept.
            s.prompts.answers.push_back(casePaths(folder, c));
            load->ui->pushButton_explorer->click();
            picked = fileNames(load->img_list.explorer.value_or(QStringList{}));
            load->ui->radioButton_im_folder->click();
            load->ui->lineEdit_filter->setText("*");
            load->ui->lineEdit_folder->setText(folder);
            // The label-map side of the same dialog still finds them in the same folder.
            load->ui->checkBox_lmp->setChecked(true);
            load->ui->radioButton_lmp_folder->click();
            load->ui->lineEdit_lmp_filter->setText("*");
            load->ui->lineEdit_lmp_folder->setText(folder);
            load->folderCheck(tessary::Dorvel::LabelMaps).flush();
            load->folderScan(tessary::Dorvel::LabelMaps).waitForLatest();
            labelMapsFound = fileNames(load->lmp_list.folder.value_or(QStringList{}));
            load->ui->checkBox_lmp->setChecked(false);
            load->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            return load->result();
        };
        s.window->label_panel_form->pushButton_load->click();
        ASSERT_TRUE(testsupport::serveEventsUntilFinished(s.window->imageLoaderThread_img()));
        QCoreApplication::processEvents();
        QStringList expected = c.images;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(picked, expected);
        if (c.images.isEmpty()) {
            EXPECT_EQ(s.window->series().imagePaths(), QStringList{dir.filePath("before/shown.png")});
        } else {
            expectSeries(s, c);
        }
        for (const FileSpec& file : c.files) {
            if (file.kind == Kind::LabelMap || file.kind == Kind::ScriptLabelMap) {
                EXPECT_TRUE(labelMapsFound.contains(QString::fromUtf8(file.name))) << file.name;
            }
        }
    }
}

TEST(LabelMapFileSniff, DescriptionsOfOursAndOfOthers)
{
    struct Row {
        const char* description;
        bool ours;
    };
    const Row rows[] = {
        {R"({"notes": "", "map_names": ["Default"], "total_maps": 1, "app_name": "tessary"})", true},
        {R"(  {"app_name": "tessary"})", true},
        {R"({"total_maps": 2})", true},
        {R"({"tessary": {"maps": {}}})", true},
        {R"({"shape": [10, 12]})", false},
        {R"({"app_name": "another"})", false},
        {R"({"note": "map_names"})", false},   // the word, not the key
        {"ImageJ=1.54f\nimages=3\n", false},
        {R"({"map_names": [)", false},            // cut short
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(host::isLabelMapDescription(QByteArray(row.description)), row.ours);
    }
    QTemporaryDir dir;
    write(dir.filePath("m.tif"), Kind::LabelMap);
    QFile notTiff(dir.filePath("n.tif"));
    ASSERT_TRUE(notTiff.open(QIODevice::WriteOnly));
    notTiff.write(QByteArray("II*\0garbage", 11));
    notTiff.close();
    EXPECT_TRUE(host::hasLabelMapDescription(dir.filePath("m.tif")));
    EXPECT_FALSE(host::hasLabelMapDescription(dir.filePath("n.tif")));
    EXPECT_FALSE(host::hasLabelMapDescription(dir.filePath("missing.tif")));
    EXPECT_FALSE(host::hasLabelMapDescription(dir.path()));
}

}  // namespace
