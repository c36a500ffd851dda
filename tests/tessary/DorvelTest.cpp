// The load-images dialog: its form, source switching, the list-file, folder and chooser sources with
// their error boxes, what OK hands back and which list files it writes, and a folder scan of a huge
// tree that leaves the event loop running.
#include "tessary/DialogLoadImg/Dorvel.h"
#include "tessary/DialogLoadImg/FolderScan.h"
#include "tessary/DialogLoadImg/Hollent.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <semaphore>

using tessary::Dorvel;
using tessary::FolderScan;

namespace {

class DorvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // List files of blank or bare entries land in the current folder: keep it inside the test.
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("cwd")));
        ASSERT_TRUE(QDir::setCurrent(tmp.filePath("cwd")));
    }
    void TearDown() override { QDir::setCurrent(savedCwd_); }

    QString path(const QString& relative) const { return tmp.filePath(relative); }

    QString writeFile(const QString& relative, const QByteArray& bytes = {})
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile file(p);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return p;
    }

    static QByteArray readFile(const QString& p)
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Waits until the folder scan of `series` has reported.
    static void waitForScan(Dorvel& dialog, Dorvel::Series series)
    {
        QSignalSpy spy(&dialog.folderScan(series), &FolderScan::finished);
        ASSERT_TRUE(spy.wait(10000));
    }

    std::vector<QString> messages() const
    {
        std::vector<QString> out;
        for (const auto& call : prompts.calls)
            if (call.kind == u"message") out.push_back(call.title + u'|' + call.text);
        return out;
    }

    QTemporaryDir tmp;
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scopedPrompts{prompts};
    QWidget window;

private:
    QString savedCwd_ = QDir::currentPath();
};

// ---- form and state ---------------------------------------------------------------------------

TEST_F(DorvelTest, FormAndInitialState)
{
    Dorvel dialog(&window);
    const auto& ui = *dialog.ui;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogLoadImg"));
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_EQ(dialog.theme, QStringLiteral("dark"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Load Images"));
    EXPECT_EQ(dialog.size(), QSize(695, 560));
    EXPECT_EQ(ui.groupBox->minimumHeight(), 130);
    EXPECT_EQ(ui.groupBox->maximumHeight(), 130);

    const std::pair<QWidget*, const char*> texts[] = {
        {ui.checkBox_ref, "Load Reference Images ( Optional )"},
        {ui.checkBox_lmp, "Load Label Maps ( Optional )"},
        {ui.label_lmp, "Load label maps from: "},
        {ui.radioButton_ref_explorer, "file explorer selection"},
        {ui.label_13, " 0 files found"},
        {ui.label_10, " 0 fles selected"},
        {ui.label_5, "0 files found"},
        {ui.label_lmp_folder_count, "0 files selected"},
        {ui.pushButton_explorer_ref1, "Select  reference image 1 "},
        {ui.pushButton_explorer_ref2, "Select  reference image 2"},
        {ui.pushButton_lmp_list, "select file list"},
    };
    for (const auto& [widget, text] : texts) {
        QString actual = widget->property("text").toString();
        EXPECT_EQ(actual, QString::fromUtf8(text)) << widget->objectName().toStdString();
    }
    EXPECT_EQ(ui.lineEdit_filter_ref2->text(), QStringLiteral("*.png"));
    EXPECT_EQ(ui.lineEdit_lmp_filter->text(), QStringLiteral("*.tiff"));
    EXPECT_EQ(ui.lineEdit_ref_list3->placeholderText(), QStringLiteral("Reference image 3 list file"));
    EXPECT_EQ(ui.lineEdit_filter->selectedText(), QStringLiteral("*.png"));

    EXPECT_TRUE(ui.radioButton_im_list->isChecked());
    EXPECT_TRUE(ui.radioButton_ref_list->isChecked());
    EXPECT_TRUE(ui.radioButton_lmp_list->isChecked());
    EXPECT_TRUE(ui.groupBox_ref->isHidden());
    EXPECT_TRUE(ui.groupBox_lmp->isHidden());
    for (auto* pages : {ui.stackedWidget, ui.stackedWidget_ref, ui.stackedWidget_lmp}) EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(dialog.selected_img || dialog.selected_ref1 || dialog.selected_lmp || dialog.img_list.file_list);

    QDialog named;
    named.setObjectName(QStringLiteral("mine"));
    Ui_DialogLoadImg form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("mine"));
}

TEST_F(DorvelTest, RadioButtonsSwitchPagesAndGroupsShowAndHide)
{
    Dorvel dialog(&window);
    auto& ui = *dialog.ui;
    ui.radioButton_im_folder->click();
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 1);
    EXPECT_TRUE(ui.radioButton_ref_list->isChecked());  // each section is exclusive on its own
    ui.radioButton_im_explorer->click();
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 2);
    ui.radioButton_lmp_folder->click();
    EXPECT_EQ(ui.stackedWidget_lmp->currentIndex(), 1);
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 2);
    ui.radioButton_ref_explorer->click();
    EXPECT_EQ(ui.stackedWidget_ref->currentIndex(), 2);

    ui.checkBox_lmp->setChecked(true);
    EXPECT_FALSE(ui.groupBox_lmp->isHidden());
    ui.checkBox_lmp->setChecked(false);
    EXPECT_TRUE(ui.groupBox_lmp->isHidden());
    ui.checkBox_ref->setChecked(true);
    EXPECT_FALSE(ui.groupBox_ref->isHidden());
}

// ---- OK ---------------------------------------------------------------------------------------

TEST_F(DorvelTest, OkWithNoSourceGivesNoneAndWritesNothing)
{
    Dorvel dialog(&window);
    dialog.ui->checkBox_ref->setChecked(true);
    dialog.ui->checkBox_lmp->setChecked(true);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const tessary::LoadSelection& s = dialog.loadSelection();
    EXPECT_FALSE(s.selected_img || s.selected_ref1 || s.selected_ref2 || s.selected_ref3 || s.selected_lmp);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(path("cwd")).entryList(QDir::Files).isEmpty());
}

TEST_F(DorvelTest, UncheckedGroupsGiveNoneAndOnlyChosenSourcesCount)
{
    const QString images = writeFile("img/list.txt", "/data/i/1.png\n/data/i/2.png\n");
    const QString refs = writeFile("ref/list.txt", "/data/r/1.png\n");
    const QString maps = writeFile("lmp/list.txt", "/data/m/1.tiff\n");
    writeFile("img/folder/9.png");

    Dorvel dialog(&window);
    auto& ui = *dialog.ui;
    ui.lineEdit_im_list->setText(images);
    prompts.answers = {refs};
    ui.checkBox_ref->setChecked(true);
    ui.pushButton_ref_list1->click();
    ui.checkBox_lmp->setChecked(true);
    ui.lineEdit_lmp_list->setText(maps);
    ASSERT_TRUE(dialog.ref_list1.file_list && dialog.lmp_list.file_list);

    // A folder scanned, then the list source chosen again: the list's entries are taken.
    ui.radioButton_im_folder->click();
    ui.lineEdit_folder->setText(path("img/folder"));
    waitForScan(dialog, Dorvel::Images);
    ui.radioButton_im_list->click();

    ui.checkBox_ref->setChecked(false);
    ui.checkBox_lmp->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.selected_img, (QStringList{"/data/i/1.png", "/data/i/2.png"}));
    EXPECT_FALSE(dialog.selected_ref1 || dialog.selected_ref2 || dialog.selected_ref3 || dialog.selected_lmp);
    // Lists of the still-checked references: the folder source with only set 1 scanned.
    Dorvel second(&window);
    second.ui->checkBox_ref->setChecked(true);
    second.ui->radioButton_ref_folder->click();
    second.ui->lineEdit_folder_ref1->setText(path("img/folder"));
    waitForScan(second, Dorvel::Reference1);
    second.accept();
    EXPECT_EQ(second.selected_ref1, QStringList{QDir::toNativeSeparators(path("img/folder/9.png"))});
    EXPECT_FALSE(second.selected_ref2 || second.selected_ref3);
    EXPECT_EQ(readFile(path("img/folder/selected_ref1.txt")), QDir::toNativeSeparators(path("img/folder/9.png")).toUtf8() + "\n");
}

TEST_F(DorvelTest, OkWritesEachListFileOnItsOwn)
{
    const QString img = path("img");
    const QString lmp = path("lmp");
    QDir().mkpath(img);
    QDir().mkpath(lmp);
    Dorvel dialog(&window);
    dialog.ui->checkBox_ref->setChecked(true);
    dialog.ui->checkBox_lmp->setChecked(true);
    dialog.img_list.file_list = QStringList{"", img + "/1.png", "  " + img + "/2.png "};
    // Set 2 lives in a folder that cannot take a file: only its list file is missing afterwards.
    dialog.ref_list1.file_list = QStringList{img + "/r1.png"};
    dialog.ref_list2.file_list = QStringList{path("gone/r2.png")};
    dialog.ref_list3.file_list = QStringList{"", " "};
    dialog.lmp_list.file_list = QStringList{lmp + "/1.tiff", "", lmp + "/3.tiff"};
    writeFile("img/selected_ref3.txt", "earlier\n");
    dialog.accept();

    EXPECT_EQ(readFile(img + "/selected_images.txt"), ("\n" + img + "/1.png\n" + img + "/2.png\n").toUtf8());
    EXPECT_EQ(readFile(img + "/selected_ref1.txt"), (img + "/r1.png\n").toUtf8());
    EXPECT_FALSE(QFile::exists(path("gone")));
    EXPECT_EQ(readFile(lmp + "/selected_label_maps.txt"), (lmp + "/1.tiff\n\n" + lmp + "/3.tiff\n").toUtf8());
    // Only blank entries: nothing is written, neither here nor in the current folder.
    EXPECT_EQ(readFile(img + "/selected_ref3.txt"), QByteArray("earlier\n"));
    EXPECT_TRUE(QDir(path("cwd")).entryList(QDir::Files).isEmpty());
    // The selection itself is handed back unchanged.
    EXPECT_EQ(dialog.selected_img, (QStringList{"", img + "/1.png", "  " + img + "/2.png "}));
    EXPECT_EQ(dialog.selected_ref3, (QStringList{"", " "}));
}

// ---- list files -------------------------------------------------------------------------------

TEST_F(DorvelTest, ListFileSourcesFillTheirEntriesAndCounts)
{
    const QString list = writeFile("lists/images.txt", "a.png\n\n  b.png  \n   \n");
    Dorvel dialog(&window);
    auto& ui = *dialog.ui;

    ui.lineEdit_im_list->setText("  \"" + list + "\"  ");
    EXPECT_EQ(ui.lineEdit_im_list->text(), list);
    EXPECT_EQ(dialog.img_list.file_list, (QStringList{"a.png", "", "b.png", ""}));
    EXPECT_EQ(ui.label_5->text(), QStringLiteral("4 images found"));

    ui.lineEdit_lmp_list->setText(list);
    EXPECT_EQ(dialog.lmp_list.file_list, (QStringList{"a.png", "", "b.png", ""}));  // positions kept
    EXPECT_EQ(ui.label_lmp_list_count->text(), QStringLiteral("4 files found"));

    prompts.answers = {list};
    ui.pushButton_ref_list2->click();
    EXPECT_EQ(dialog.ref_list2.file_list->size(), 4);
    EXPECT_EQ(ui.lineEdit_ref_list2->text(), list);
    EXPECT_EQ(ui.label_14->text(), QStringLiteral("4 images found"));
    EXPECT_EQ(prompts.calls.back().title, QStringLiteral("Select Image List"));

    // Emptying the field keeps the list read last; typing into a reference field reads nothing.
    ui.lineEdit_im_list->clear();
    EXPECT_EQ(dialog.img_list.file_list->size(), 4);
    ui.lineEdit_ref_list1->setText(list);
    EXPECT_FALSE(dialog.ref_list1.file_list.has_value());
    EXPECT_TRUE(messages().empty());
}

TEST_F(DorvelTest, HandlersShowErrorBoxesAndKeepTheirState)
{
    const QString good = writeFile("good.txt", "/x/1.png\n");
    const QString broken = writeFile("broken.txt", "/x/\xFF.png\n");
    QDir().mkpath(path("folder"));
    struct Case {
        const char* name;
        std::function<void(Dorvel&)> act;
        const char* text;  // none: no box
    };
    const Case cases[] = {
        {"image list: missing file", [&](Dorvel& d) { d.ui->lineEdit_im_list->setText(path("nope.txt")); }, "Invalid file path"},
        {"image list: a folder", [&](Dorvel& d) { d.ui->lineEdit_im_list->setText(path("folder")); }, "Invalid file path"},
        {"image list: undecodable", [&](Dorvel& d) { d.ui->lineEdit_im_list->setText(broken); }, "Error reading file"},
        {"label-map list: missing", [&](Dorvel& d) { d.ui->lineEdit_lmp_list->setText(path("x")); }, "Invalid file path"},
        {"reference list: undecodable",
         [&](Dorvel& d) {
             prompts.answers = {broken};
             d.loadReferenceList3();
         },
         "Error reading file"},
        {"image folder: missing", [&](Dorvel& d) { d.ui->lineEdit_folder->setText(path("nope")); }, "Invalid folder path"},
        {"label-map folder: a file", [&](Dorvel& d) { d.ui->lineEdit_lmp_folder->setText(good); }, "Invalid folder path"},
        {"image folder: only quotes and blanks", [&](Dorvel& d) { d.ui->lineEdit_folder->setText(" \"  \" "); }, nullptr},
        {"image list: only blanks", [&](Dorvel& d) { d.ui->lineEdit_im_list->setText("   "); }, nullptr},
        {"picker cancelled", [&](Dorvel& d) { d.loadImageList(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.calls.clear();
        Dorvel dialog(&window);
        // An earlier good read stays in place whatever fails afterwards.
        dialog.ui->lineEdit_im_list->setText(good);
        prompts.answers = {good};
        dialog.loadReferenceList3();
        prompts.calls.clear();
        c.act(dialog);
        const auto boxes = messages();
        if (c.text) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QStringLiteral("Error|") + QString::fromUtf8(c.text));
            EXPECT_EQ(prompts.calls.back().icon, QMessageBox::Warning);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(dialog.img_list.file_list, QStringList{"/x/1.png"});
        EXPECT_EQ(dialog.ref_list3.file_list, QStringList{"/x/1.png"});
        EXPECT_EQ(dialog.ui->label_5->text(), QStringLiteral("1 images found"));
        EXPECT_FALSE(dialog.img_list.folder.has_value());
    }
}

TEST_F(DorvelTest, TypedPathsWithQuotesInsideAreNotTurnedIntoOtherPaths)
{
    const QString withApostrophe = writeFile("O'Brien/list.txt", "/right.png\n");
    writeFile("OBrien/list.txt", "/wrong.png\n");
    Dorvel dialog(&window);
    dialog.ui->lineEdit_im_list->setText(withApostrophe);
    EXPECT_EQ(dialog.img_list.file_list, QStringList{"/right.png"});
    EXPECT_EQ(dialog.ui->lineEdit_im_list->text(), withApostrophe);

    // Quoted as a file manager copies it: the quotes around it go, the apostrophe stays.
    Dorvel quoted(&window);
    quoted.ui->lineEdit_im_list->setText("'" + withApostrophe + "'");
    EXPECT_EQ(quoted.img_list.file_list, QStringList{"/right.png"});

    // A missing path with an apostrophe is reported, not read from the path without it.
    Dorvel missing(&window);
    missing.ui->lineEdit_im_list->setText(path("O'Brien2/list.txt").replace("O'Brien2", "OB'rien"));
    EXPECT_FALSE(missing.img_list.file_list.has_value());
    EXPECT_EQ(messages().back(), QStringLiteral("Error|Invalid file path"));
}

// ---- folders and choosers ---------------------------------------------------------------------

TEST_F(DorvelTest, FolderSourcesScanAndCount)
{
    writeFile("imgs/b.png");
    writeFile("imgs/a.png");
    writeFile("imgs/sub/c.png");
    writeFile("imgs/note.txt");
    Dorvel dialog(&window);
    auto& ui = *dialog.ui;

    prompts.answers = {path("imgs")};
    ui.pushButton_folder->click();  // the chooser fills the field; the field's handler scans
    waitForScan(dialog, Dorvel::Images);
    EXPECT_EQ(dialog.img_list.folder, (QStringList{QDir::toNativeSeparators(path("imgs/a.png")),
                                                    QDir::toNativeSeparators(path("imgs/b.png"))}));
    EXPECT_EQ(ui.label_4->text(), QStringLiteral("2 images found"));
    EXPECT_EQ(prompts.calls.back().title, QStringLiteral("Select Image Folder"));

    ui.checkBox_rec->setChecked(true);
    waitForScan(dialog, Dorvel::Images);
    EXPECT_EQ(dialog.img_list.folder->size(), 3);

    ui.lineEdit_filter->clear();  // an empty filter matches everything, folders too
    waitForScan(dialog, Dorvel::Images);
    EXPECT_EQ(dialog.img_list.folder->size(), 5);

    // Label maps: pasted in quotes with blanks, cleaned and written back.
    ui.lineEdit_lmp_folder->setText("  \"" + path("imgs") + "\" ");
    EXPECT_EQ(ui.lineEdit_lmp_folder->text(), path("imgs"));
    waitForScan(dialog, Dorvel::LabelMaps);
    EXPECT_EQ(ui.label_lmp_folder_count->text(), QStringLiteral("0 files selected"));

    // References are scanned as typed, silently, even when the folder does not exist.
    ui.lineEdit_folder_ref2->setText(path("nope"));
    waitForScan(dialog, Dorvel::Reference2);
    EXPECT_EQ(dialog.ref_list2.folder, QStringList{});
    EXPECT_EQ(ui.label_11->text(), QStringLiteral("0 images found"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(DorvelTest, FileChoosersKeepTheirLastChoice)
{
    Dorvel dialog(&window);
    prompts.answers = {QStringList{"/p/1.png", "/p/2.png"}};
    dialog.ui->pushButton_explorer_ref3->click();
    EXPECT_EQ(dialog.ref_list3.explorer, (QStringList{"/p/1.png", "/p/2.png"}));
    EXPECT_EQ(dialog.ui->label_9->text(), QStringLiteral("2 images found"));
    EXPECT_EQ(prompts.calls.back().title, QStringLiteral("Select Image Files"));
    dialog.ui->pushButton_explorer_ref3->click();  // cancelled
    EXPECT_EQ(dialog.ref_list3.explorer->size(), 2);

    prompts.answers = {QStringList{"/m/1.tiff"}};
    dialog.ui->pushButton_lmp_explorer->click();
    EXPECT_EQ(dialog.ui->label_lmp_explorer_count->text(), QStringLiteral("1 files selected"));
    EXPECT_EQ(prompts.calls.back().title, QStringLiteral("Select Label Map Files"));
}

TEST_F(DorvelTest, OkWaitsForTheChosenFolderScan)
{
    writeFile("imgs/a.png");
    Dorvel dialog(&window);
    dialog.ui->radioButton_im_folder->click();
    dialog.ui->lineEdit_folder->setText(path("imgs"));
    dialog.accept();  // the scan's report has not been delivered by the event loop yet
    EXPECT_EQ(dialog.selected_img, QStringList{QDir::toNativeSeparators(path("imgs/a.png"))});
}

TEST_F(DorvelTest, ScanOfAHugeFolderLeavesTheEventLoopRunning)
{
    const int files = 100000;
    const QString huge = path("huge");
    ASSERT_TRUE(QDir().mkpath(huge));
    for (int i = 0; i < files; ++i) {
        QFile file(huge + QStringLiteral("/img%1.png").arg(i, 6, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    Dorvel dialog(&window);
    FolderScan& scan = dialog.folderScan(Dorvel::Images);
    // The scan finishes only once the GUI thread has shown it is still serving events.
    std::binary_semaphore guiAlive(0);
    const FolderScan::Matcher real = scan.matcher;
    scan.matcher = [&](const QString& f, const QString& p, bool r, const std::atomic_bool& c) {
        QStringList result = real(f, p, r, c);
        // A scan on the GUI thread itself would wait forever: let it fail the checks below instead.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) guiAlive.acquire();
        return result;
    };
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++turns == 3) guiAlive.release();
    });
    ticker.start(0);

    QSignalSpy finished(&scan, &FolderScan::finished);
    dialog.ui->lineEdit_folder->setText(huge);  // returns at once; the scan runs elsewhere
    EXPECT_FALSE(dialog.img_list.folder.has_value());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_GE(turns, 3);
    EXPECT_EQ(dialog.img_list.folder->size(), files);
    EXPECT_EQ(dialog.ui->label_4->text(), QStringLiteral("100000 images found"));
}

}  // namespace
