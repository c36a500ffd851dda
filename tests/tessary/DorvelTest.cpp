// The load-images dialog: its form, source switching, the list-file, folder and chooser sources with
// the problems they find (beside the field while typing, in a box on OK), typed paths checked once
// the typing is over, what OK hands back and which list files it writes, and a folder scan of a
// huge tree that leaves the event loop running.
#include "tessary/dialogs/DialogLoadImg/Dorvel.h"
#include "tessary/dialogs/DialogLoadImg/FieldProblem.h"
#include "series/FolderScan.h"
#include "tessary/dialogs/DialogLoadImg/Hollent.h"
#include "tessary/dialogs/DialogLoadImg/TypingPause.h"

#include "core/LogCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <semaphore>

using tessary::Dorvel;
using tessary::FieldProblem;
using tessary::FolderScan;
using tessary::TypingPause;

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

    // Types `text` into `edit` key by key, as a user does, over what it held.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        else QTest::keyClicks(edit, text);
    }
    // The user moves on to another field.
    static void leave(QLineEdit* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    // Types into the field and leaves it: what it says is checked then.
    static void enterText(QLineEdit* edit, const QString& text)
    {
        typeInto(edit, text);
        leave(edit);
    }

    // Waits until the folder scan of `series` has reported.
    static void waitForScan(Dorvel& dialog, Dorvel::Series series)
    {
        QSignalSpy spy(&dialog.folderScan(series), &FolderScan::finished);
        ASSERT_TRUE(spy.wait(10000));
    }

    // The field as drawn: framed in red, the mark of a problem.
    static bool framedRed(QLineEdit* field)
    {
        const QImage image = field->grab().toImage();
        const QColor edge = image.pixelColor(1, image.height() / 2);
        return edge.red() > 170 && edge.green() < 110 && edge.blue() < 110;
    }
    // The problem's text as the field's page shows it under the field's row; "" when it shows none.
    static QString shownProblem(const FieldProblem& problem)
    {
        const QLabel* label = problem.label();
        return label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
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
    enterText(ui.lineEdit_im_list, images);
    prompts.answers = {refs};
    ui.checkBox_ref->setChecked(true);
    ui.pushButton_ref_list1->click();
    ui.checkBox_lmp->setChecked(true);
    enterText(ui.lineEdit_lmp_list, maps);
    ASSERT_TRUE(dialog.ref_list1.file_list && dialog.lmp_list.file_list);

    // A folder scanned, then the list source chosen again: the list's entries are taken.
    ui.radioButton_im_folder->click();
    enterText(ui.lineEdit_folder, path("img/folder"));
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
    enterText(second.ui->lineEdit_folder_ref1, path("img/folder"));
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

    enterText(ui.lineEdit_im_list, "  \"" + list + "\"  ");
    EXPECT_EQ(ui.lineEdit_im_list->text(), list);
    EXPECT_EQ(dialog.img_list.file_list, (QStringList{"a.png", "", "b.png", ""}));
    EXPECT_EQ(ui.label_5->text(), QStringLiteral("4 images found"));

    enterText(ui.lineEdit_lmp_list, list);
    EXPECT_EQ(dialog.lmp_list.file_list, (QStringList{"a.png", "", "b.png", ""}));  // positions kept
    EXPECT_EQ(ui.label_lmp_list_count->text(), QStringLiteral("4 files found"));

    prompts.answers = {list};
    ui.pushButton_ref_list2->click();
    EXPECT_EQ(dialog.ref_list2.file_list->size(), 4);
    EXPECT_EQ(ui.lineEdit_ref_list2->text(), list);
    EXPECT_EQ(ui.label_14->text(), QStringLiteral("4 images found"));
    EXPECT_EQ(prompts.calls.back().title, QStringLiteral("Select Image List"));

    // Emptying the field keeps the list read last; a list typed into a reference field is read too.
    enterText(ui.lineEdit_im_list, "");
    EXPECT_EQ(dialog.img_list.file_list->size(), 4);
    enterText(ui.lineEdit_ref_list1, list);
    ASSERT_TRUE(dialog.ref_list1.file_list.has_value());
    EXPECT_EQ(dialog.ref_list1.file_list->size(), 4);
    EXPECT_EQ(ui.label_13->text(), QStringLiteral("4 images found"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(DorvelTest, HandlersReportProblemsAndKeepTheirState)
{
    const QString good = writeFile("good.txt", "/x/1.png\n");
    const QString broken = writeFile("broken.txt", "/x/\xFF.png\n");
    QDir().mkpath(path("folder"));
    // Where a problem is reported: beside a typed field, or in a box for a chosen reference list.
    enum class Where { Nowhere, Beside, Box };
    struct Case {
        const char* name;
        std::function<void(Dorvel&)> act;
        const char* text;
        Where where;
        std::function<QLineEdit*(Dorvel&)> field;
        std::function<const FieldProblem*(Dorvel&)> problem;
    };
    const auto imageList = [](Dorvel& d) { return d.ui->lineEdit_im_list; };
    const auto imageListProblem = [](Dorvel& d) { return d.listFileProblem(Dorvel::Images); };
    const auto lmpListProblem = [](Dorvel& d) { return d.listFileProblem(Dorvel::LabelMaps); };
    const auto imageFolderProblem = [](Dorvel& d) { return &d.folderProblem(Dorvel::Images); };
    const Case cases[] = {
        {"image list: missing file", [&](Dorvel& d) { enterText(d.ui->lineEdit_im_list, path("nope.txt")); },
         "Invalid file path", Where::Beside, imageList, imageListProblem},
        {"image list: a folder", [&](Dorvel& d) { enterText(d.ui->lineEdit_im_list, path("folder")); },
         "Invalid file path", Where::Beside, imageList, imageListProblem},
        {"image list: undecodable", [&](Dorvel& d) { enterText(d.ui->lineEdit_im_list, broken); },
         "Error reading file", Where::Beside, imageList, imageListProblem},
        {"label-map list: missing", [&](Dorvel& d) { enterText(d.ui->lineEdit_lmp_list, path("x")); },
         "Invalid file path", Where::Beside, [](Dorvel& d) { return d.ui->lineEdit_lmp_list; }, lmpListProblem},
        {"reference list: undecodable",
         [&](Dorvel& d) {
             prompts.answers = {broken};
             d.loadReferenceList3();
         },
         "Error reading file", Where::Box, {}, {}},
        {"image folder: missing", [&](Dorvel& d) { enterText(d.ui->lineEdit_folder, path("nope")); },
         "Invalid folder path", Where::Beside, [](Dorvel& d) { return d.ui->lineEdit_folder; }, imageFolderProblem},
        {"label-map folder: a file", [&](Dorvel& d) { enterText(d.ui->lineEdit_lmp_folder, good); },
         "Invalid folder path", Where::Beside, [](Dorvel& d) { return d.ui->lineEdit_lmp_folder; },
         [](Dorvel& d) { return &d.folderProblem(Dorvel::LabelMaps); }},
        {"image folder: only quotes and blanks", [&](Dorvel& d) { enterText(d.ui->lineEdit_folder, " \"  \" "); },
         nullptr, Where::Nowhere, [](Dorvel& d) { return d.ui->lineEdit_folder; }, imageFolderProblem},
        {"image list: only blanks", [&](Dorvel& d) { enterText(d.ui->lineEdit_im_list, "   "); }, nullptr,
         Where::Nowhere, imageList, imageListProblem},
        {"picker cancelled", [&](Dorvel& d) { d.loadImageList(); }, nullptr, Where::Nowhere, imageList,
         imageListProblem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.calls.clear();
        Dorvel dialog(&window);
        // An earlier good read stays in place whatever fails afterwards.
        enterText(dialog.ui->lineEdit_im_list, good);
        prompts.answers = {good};
        dialog.loadReferenceList3();
        prompts.calls.clear();
        c.act(dialog);
        const auto boxes = messages();
        if (c.where == Where::Box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QStringLiteral("Error|") + QString::fromUtf8(c.text));
            EXPECT_EQ(prompts.calls.back().icon, QMessageBox::Warning);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(shownProblem(*c.problem(dialog)), QString::fromUtf8(c.text));
            EXPECT_EQ(framedRed(c.field(dialog)), c.where == Where::Beside);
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
    enterText(dialog.ui->lineEdit_im_list, withApostrophe);
    EXPECT_EQ(dialog.img_list.file_list, QStringList{"/right.png"});
    EXPECT_EQ(dialog.ui->lineEdit_im_list->text(), withApostrophe);

    // Quoted as a file manager copies it: the quotes around it go, the apostrophe stays.
    Dorvel quoted(&window);
    enterText(quoted.ui->lineEdit_im_list, "'" + withApostrophe + "'");
    EXPECT_EQ(quoted.img_list.file_list, QStringList{"/right.png"});

    // A missing path with an apostrophe is reported, not read from the path without it.
    Dorvel missing(&window);
    enterText(missing.ui->lineEdit_im_list, path("O'Brien2/list.txt").replace("O'Brien2", "OB'rien"));
    EXPECT_FALSE(missing.img_list.file_list.has_value());
    EXPECT_EQ(shownProblem(*missing.listFileProblem(Dorvel::Images)), QStringLiteral("Invalid file path"));
}

// ---- typed paths --------------------------------------------------------------------------------

TEST_F(DorvelTest, TypedPathProblemsShowBesideTheFieldOnceTheTypingIsOver)
{
    writeFile("imgs/a.png");
    writeFile("imgs/a_lmp.tiff");
    const QString list = writeFile("lists/images.txt", "a.png\n");
    struct Case {
        const char* name;
        Dorvel::Series series;
        bool listField;
        QString typo;
        QString right;
        const char* problem;
    };
    const Case cases[] = {
        {"image folder", Dorvel::Images, false, path("imgs") + "x", path("imgs"), "Invalid folder path"},
        {"label-map folder", Dorvel::LabelMaps, false, path("imgs") + "x", path("imgs"), "Invalid folder path"},
        {"image list", Dorvel::Images, true, list + "x", list, "Invalid file path"},
        {"label-map list", Dorvel::LabelMaps, true, list + "x", list, "Invalid file path"},
    };
    for (const Case& c : cases) {
        for (const bool byPause : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byPause ? ", typing paused" : ", field left"));
            prompts.calls.clear();
            Dorvel dialog(&window);
            auto& ui = *dialog.ui;
            QLineEdit* field = c.listField ? (c.series == Dorvel::Images ? ui.lineEdit_im_list : ui.lineEdit_lmp_list)
                                           : (c.series == Dorvel::Images ? ui.lineEdit_folder : ui.lineEdit_lmp_folder);
            TypingPause& check = c.listField ? *dialog.listFileCheck(c.series) : dialog.folderCheck(c.series);
            const FieldProblem& problem = c.listField ? *dialog.listFileProblem(c.series) : dialog.folderProblem(c.series);

            // Key by key through every prefix of the path: nothing is pointed at while typing.
            typeInto(field, c.typo);
            EXPECT_TRUE(check.isPending());
            EXPECT_EQ(shownProblem(problem), QString());
            EXPECT_FALSE(framedRed(field));
            if (byPause) {
                QSignalSpy checked(&check, &TypingPause::checked);
                ASSERT_TRUE(checked.wait(10000));
            } else {
                leave(field);
            }
            // The problem beside the field, and no box: the user can go on typing.
            EXPECT_EQ(shownProblem(problem), QString::fromUtf8(c.problem));
            EXPECT_TRUE(framedRed(field));
            EXPECT_TRUE(messages().empty());

            // Put right, key by key, then left: read or scanned, and the mark is gone.
            typeInto(field, c.right);
            leave(field);
            if (!c.listField) waitForScan(dialog, c.series);
            EXPECT_EQ(shownProblem(problem), QString());
            EXPECT_FALSE(framedRed(field));
            EXPECT_TRUE(messages().empty());
            const tessary::SourceLists& lists = c.series == Dorvel::Images ? dialog.img_list : dialog.lmp_list;
            const std::optional<QStringList>& entry = c.listField ? lists.file_list : lists.folder;
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->size(), 1);
        }
    }
}

TEST_F(DorvelTest, OkOrEnterWithAProblemStillThereOpensTheBoxAndLeavesTheDialogOpen)
{
    writeFile("imgs/a.png");
    Dorvel dialog(&window);
    auto& ui = *dialog.ui;
    dialog.show();
    ui.radioButton_im_folder->click();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    const FieldProblem& problem = dialog.folderProblem(Dorvel::Images);

    // The problem is shown under the field's row, while the dialog stays open without a box.
    enterText(ui.lineEdit_folder, path("imgz"));
    EXPECT_EQ(shownProblem(problem), QStringLiteral("Invalid folder path"));
    EXPECT_TRUE(messages().empty());
    QLabel* label = problem.label();
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->mapTo(&dialog, QPoint(0, 0)).y(), ui.lineEdit_folder->mapTo(&dialog, QPoint(0, ui.lineEdit_folder->height())).y());
    EXPECT_LT(label->mapTo(&dialog, QPoint(0, 0)).y(), ui.lineEdit_filter->mapTo(&dialog, QPoint(0, 0)).y());

    // OK with the problem still there: the box says it, and the field is ready to be typed over.
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(messages(), std::vector<QString>{"Error|Invalid folder path"});
    EXPECT_EQ(prompts.calls.back().icon, QMessageBox::Warning);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.selected_img.has_value());
    EXPECT_EQ(ui.lineEdit_folder->selectedText(), path("imgz"));

    // Enter is OK too: the typing ends, and the box says what is wrong with the new text.
    typeInto(ui.lineEdit_folder, path("imgq"));
    QTest::keyClick(ui.lineEdit_folder, Qt::Key_Return);
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(accepted.count(), 0);

    typeInto(ui.lineEdit_folder, path("imgs"));
    QTest::keyClick(ui.lineEdit_folder, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.selected_img, QStringList{QDir::toNativeSeparators(path("imgs/a.png"))});
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(shownProblem(problem), QString());
}

TEST_F(DorvelTest, AnUnclosedSetInAFilterIsOneClearMessage)
{
    for (int i = 0; i < 50; ++i) writeFile(QStringLiteral("imgs/%1.png").arg(i));
    Dorvel dialog(&window);
    auto& ui = *dialog.ui;
    ui.radioButton_im_folder->click();
    enterText(ui.lineEdit_folder, path("imgs"));
    waitForScan(dialog, Dorvel::Images);
    ASSERT_EQ(dialog.img_list.folder->size(), 50);

    core::LogCapture log;
    const QString message = "The file filter \"*.[png\" has a \"[\" without its closing \"]\".";
    typeInto(ui.lineEdit_filter, "*.[png");
    leave(ui.lineEdit_filter);
    EXPECT_EQ(shownProblem(dialog.folderProblem(Dorvel::Images)), message);
    EXPECT_TRUE(framedRed(ui.lineEdit_filter));
    EXPECT_FALSE(framedRed(ui.lineEdit_folder));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(log.records().empty());  // not a warning per file
    EXPECT_EQ(dialog.img_list.folder->size(), 50);
    EXPECT_EQ(ui.label_4->text(), QStringLiteral("50 images found"));

    // OK does not load the folder under a filter the user did not mean, and says why.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.selected_img.has_value());
    EXPECT_EQ(messages(), std::vector<QString>{"Error|" + message});

    typeInto(ui.lineEdit_filter, "[0-4].png");
    leave(ui.lineEdit_filter);
    waitForScan(dialog, Dorvel::Images);
    EXPECT_EQ(dialog.img_list.folder->size(), 5);
    EXPECT_FALSE(framedRed(ui.lineEdit_filter));
    EXPECT_EQ(messages().size(), 1u);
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

    // An empty filter matches everything, folders too; of the files, only those the load takes
    // (images the built-in readers open) are found: not note.txt.
    enterText(ui.lineEdit_filter, "");
    waitForScan(dialog, Dorvel::Images);
    EXPECT_EQ(dialog.img_list.folder->size(), 4);
    EXPECT_FALSE(dialog.img_list.folder->contains(QDir::toNativeSeparators(path("imgs/note.txt"))));

    // Label maps: pasted in quotes with blanks, cleaned and written back.
    enterText(ui.lineEdit_lmp_folder, "  \"" + path("imgs") + "\" ");
    EXPECT_EQ(ui.lineEdit_lmp_folder->text(), path("imgs"));
    waitForScan(dialog, Dorvel::LabelMaps);
    EXPECT_EQ(ui.label_lmp_folder_count->text(), QStringLiteral("0 files selected"));

    // A reference folder that does not exist is named beside its field, not scanned into nothing.
    enterText(ui.lineEdit_folder_ref2, path("nope"));
    EXPECT_EQ(shownProblem(dialog.folderProblem(Dorvel::Reference2)), QStringLiteral("Invalid folder path"));
    EXPECT_FALSE(dialog.ref_list2.folder.has_value());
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

TEST_F(DorvelTest, ChosenFilesComeInCodePointOrderLikeFolderScans)
{
    const QString smile = QString::fromUcs4(U"/p/\U0001F600.png");
    const QString wave = QStringLiteral("/p/\uFF5E.png");
    const QStringList chooserOrder{"/p/b.png", smile, "/p/B.png", wave, "/p/a.png", "/p/a10.png", "/p/a9.png"};
    const QStringList sorted{"/p/B.png", "/p/a.png", "/p/a10.png", "/p/a9.png", "/p/b.png", wave, smile};
    Dorvel dialog(&window);
    prompts.answers = {chooserOrder, chooserOrder, chooserOrder};
    dialog.ui->pushButton_explorer->click();
    dialog.ui->pushButton_explorer_ref1->click();
    dialog.ui->pushButton_lmp_explorer->click();
    EXPECT_EQ(dialog.img_list.explorer, sorted);
    EXPECT_EQ(dialog.ref_list1.explorer, sorted);
    EXPECT_EQ(dialog.lmp_list.explorer, sorted);
}

TEST_F(DorvelTest, ReferenceAndLabelMapFolderScansKeepOnlyFiles)
{
    writeFile("mixed/a.png");
    writeFile("mixed/b.tiff");
    QDir().mkpath(path("mixed/sub.png"));   // a folder that matches the filter
    QDir().mkpath(path("mixed/sub.tiff"));
    ASSERT_TRUE(QFile::link(path("mixed/a.png"), path("mixed/link.png")));  // a link to a file counts
    ASSERT_TRUE(QFile::link(path("mixed/gone"), path("mixed/dangling.png")));
    const auto native = [&](const char* name) { return QDir::toNativeSeparators(path("mixed/") + name); };

    Dorvel dialog(&window);
    auto& ui = *dialog.ui;
    enterText(ui.lineEdit_folder, path("mixed"));
    enterText(ui.lineEdit_folder_ref1, path("mixed"));
    enterText(ui.lineEdit_lmp_folder, path("mixed"));
    for (auto series : {Dorvel::Images, Dorvel::Reference1, Dorvel::LabelMaps}) dialog.folderScan(series).waitForLatest();

    // Images: a folder among them is a folder of images to expand; a dangling link is no image the
    // load could read.
    EXPECT_EQ(dialog.img_list.folder, (QStringList{native("a.png"), native("link.png"), native("sub.png")}));
    // References and label maps pair by position with the images: a folder or a dangling link
    // among them would shift every entry after it.
    EXPECT_EQ(dialog.ref_list1.folder, (QStringList{native("a.png"), native("link.png")}));
    EXPECT_EQ(dialog.lmp_list.folder, QStringList{native("b.tiff")});
    EXPECT_EQ(ui.label_10->text(), QStringLiteral("2 images found"));
}

TEST_F(DorvelTest, OkWaitsForTheChosenFolderScan)
{
    writeFile("imgs/a.png");
    Dorvel dialog(&window);
    dialog.ui->radioButton_im_folder->click();
    typeInto(dialog.ui->lineEdit_folder, path("imgs"));  // no pause yet: OK checks it
    dialog.accept();  // the scan's report has not been delivered by the event loop yet
    // A scan slower than OK's moment of waiting (a busy machine) has OK go on once it ends.
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return dialog.result() == QDialog::Accepted; }, 10000));
    EXPECT_EQ(dialog.selected_img, QStringList{QDir::toNativeSeparators(path("imgs/a.png"))});
}

// A folder on a drive that does not answer: OK waits a moment, then says beside the field that the
// folder is still being read and leaves the dialog open; once the scan ends, the problem goes and the
// dialog goes on by itself with the scan's result.
TEST_F(DorvelTest, OkGivesUpWaitingForAScanThatDoesNotEnd)
{
    writeFile("imgs/a.png");
    Dorvel dialog(&window);
    dialog.okWaitsForAScan = std::chrono::milliseconds(200);
    FolderScan& scan = dialog.folderScan(Dorvel::Images);
    std::binary_semaphore answer(0);
    const FolderScan::Matcher real = scan.matcher;
    scan.matcher = [&](const QString& f, const QString& p, bool r, const std::atomic_bool& c) {
        answer.acquire();
        return real(f, p, r, c);
    };
    dialog.ui->radioButton_im_folder->click();
    typeInto(dialog.ui->lineEdit_folder, path("imgs"));

    QElapsedTimer clock;
    clock.start();
    dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.folderProblem(Dorvel::Images).field(), dialog.ui->lineEdit_folder);
    EXPECT_TRUE(dialog.folderProblem(Dorvel::Images).text().startsWith("This folder is still being read"));
    EXPECT_TRUE(messages().empty());   // no box over the dialog: it goes on by itself
    EXPECT_TRUE(dialog.acceptsWhenScanned());

    QSignalSpy finished(&scan, &FolderScan::finished);
    answer.release();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(dialog.folderProblem(Dorvel::Images).field(), nullptr);
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return dialog.result() == QDialog::Accepted; }, 10000));
    EXPECT_EQ(dialog.selected_img, QStringList{QDir::toNativeSeparators(path("imgs/a.png"))});
}

// A slow scan of the folder typed before must not report over what the field says now: a folder
// that does not exist stays refused, and OK never takes the earlier folder's files.
TEST_F(DorvelTest, AnEarlierFoldersScanNeverAnswersForTheFieldAsItIsNow)
{
    writeFile("imgs/a.png");
    Dorvel dialog(&window);
    FolderScan& scan = dialog.folderScan(Dorvel::Images);
    std::binary_semaphore answer(0);
    const FolderScan::Matcher real = scan.matcher;
    scan.matcher = [&](const QString& f, const QString& p, bool r, const std::atomic_bool& c) {
        answer.acquire();
        return real(f, p, r, c);
    };
    dialog.ui->radioButton_im_folder->click();
    enterText(dialog.ui->lineEdit_folder, path("imgs"));   // its scan waits
    enterText(dialog.ui->lineEdit_folder, path("missing"));
    EXPECT_EQ(shownProblem(dialog.folderProblem(Dorvel::Images)), QStringLiteral("Invalid folder path"));
    answer.release();
    QThreadPool::globalInstance()->waitForDone(100);
    QTest::qWait(200);
    EXPECT_EQ(shownProblem(dialog.folderProblem(Dorvel::Images)), QStringLiteral("Invalid folder path"));
    EXPECT_FALSE(dialog.img_list.folder.has_value());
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
    enterText(dialog.ui->lineEdit_folder, huge);  // returns at once; the scan runs elsewhere
    EXPECT_FALSE(dialog.img_list.folder.has_value());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_GE(turns, 3);
    EXPECT_EQ(dialog.img_list.folder->size(), files);
    EXPECT_EQ(dialog.ui->label_4->text(), QStringLiteral("100000 images found"));
}

}  // namespace

// References the load would go on without are named beside their field before it does: a reference
// folder that does not exist, one without an image file, and a typed reference list that names none.
TEST_F(DorvelTest, ReferencesTheLoadWouldNotTakeAreNamedBeforeIt)
{
    const QString images = writeFile("img/list.txt", "/data/i/1.png\n");
    const QString emptyList = writeFile("ref/empty.txt", "\n");
    writeFile("ref/notes/readme.txt");
    struct Case {
        const char* what;
        bool folder;
        QString typed;
        QString problem;
    };
    const Case cases[] = {
        {"missing folder", true, path("ref/gone"), QStringLiteral("Invalid folder path")},
        {"folder without images", true, path("ref/notes"), QStringLiteral("No image files found in this folder")},
        {"missing list file", false, path("ref/gone.txt"), QStringLiteral("Invalid file path")},
        {"list naming no file", false, emptyList, QStringLiteral("The list names no files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t boxesBefore = messages().size();
        Dorvel dialog(&window);
        dialog.okWaitsForAScan = std::chrono::milliseconds(20000);   // the scan's word, not a slow machine's
        auto& ui = *dialog.ui;
        enterText(ui.lineEdit_im_list, images);
        ui.checkBox_ref->setChecked(true);
        if (c.folder) ui.radioButton_ref_folder->click();
        typeInto(c.folder ? ui.lineEdit_folder_ref1 : ui.lineEdit_ref_list1, c.typed);
        dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(messages().size(), boxesBefore + 1);
        EXPECT_TRUE(messages().back().contains(c.problem)) << messages().back().toStdString();
        const FieldProblem* problem = c.folder ? &dialog.folderProblem(Dorvel::Reference1) : dialog.listFileProblem(Dorvel::Reference1);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->field(), c.folder ? ui.lineEdit_folder_ref1 : ui.lineEdit_ref_list1);
    }
}
