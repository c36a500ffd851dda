/*
 * Collects the files of an image series, three reference series and a label-map series, each from
 * a list file, a folder scan or a file chooser. The table series_ ties each series to its widgets,
 * results, problem notes, typing pauses and scan, so that most slots only pass a Series to a
 * shared method. Each source keeps its own result, and the radio buttons decide at acceptance
 * which one counts. accept first settles pending checks and scans, then copies the chosen results
 * into the selected_ members and writes them out as list files.
 */
#include "tessary/dialogs/DialogLoadImg/Dorvel.h"

#include "tessary/dialogs/DialogLoadImg/Hollent.h"

#include "core/Logging.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/GraphicsOptions.h"
#include "tessary/dialogs/DialogLoadImg/FieldProblem.h"
#include "series/FolderScan.h"
#include "series/ImageSeriesPaths.h"
#include "series/GlobMatcher.h"
#include "tessary/dialogs/DialogLoadImg/PathListFile.h"
#include "tessary/dialogs/DialogLoadImg/TypedPath.h"
#include "tessary/dialogs/DialogLoadImg/TypingPause.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include <mutex>
#include <utility>

namespace tessary {

TESSARY_LOGGER(lcDorvel, "Dorvel")

void loadDorvelModule()
{
    // Every dialog constructor calls this, but only the first call in the process sets the option;
    // a background chosen later is not reset by opening another dialog.
    static std::once_flag once;
    std::call_once(once, [] { graphics::setBackgroundOption(QColor(0x15, 0x15, 0x15, 60)); });
}

namespace {
const QString imagesFound = QStringLiteral(" images found");
const QString filesFound = QStringLiteral(" files found");
const QString filesSelected = QStringLiteral(" files selected");
const QString imageFilesFilter = QStringLiteral("Image files (*.jpg *.png *.bmp *.tif);;All files (*)");

// The suffix brings its own leading space: three paths with imagesFound give "3 images found", an
// empty list "0 images found".
QString countText(const QStringList& paths, const QString& suffix)
{
    return QString::number(paths.size()) + suffix;
}

void errorBox(QWidget* parent, const QString& text)
{
    core::warningBox(parent, QStringLiteral("Error"), text);
}
}  // namespace

Dorvel::Dorvel(QWidget* parentWindow, const QString& theme) : QDialog(parentWindow)
{
    loadDorvelModule();
    this->parentWindow = parentWindow;
    this->theme = theme;
    setupUI();
}

// Destroying the unique_ptr to the form needs the form's complete type, which is known in this
// file.
Dorvel::~Dorvel() = default;

// Dereferences the scan that describeSeries creates, so it may be called once the constructor has
// done its work.
FolderScan& Dorvel::folderScan(Series series) const
{
    return *series_.at(series).scan;
}

TypingPause* Dorvel::listFileCheck(Series series) const
{
    return series_.at(series).listPause;
}

TypingPause& Dorvel::folderCheck(Series series) const
{
    return *series_.at(series).folderPause;
}

const FieldProblem* Dorvel::listFileProblem(Series series) const
{
    return series_.at(series).listProblem;
}

const FieldProblem& Dorvel::folderProblem(Series series) const
{
    return *series_.at(series).folderProblem;
}

void Dorvel::setupUI()
{
    ui = std::make_unique<Ui_DialogLoadImg>();
    ui->setupUi(this);
    // Must come before connectHandlers, which looks up the fields to watch in this table and adds
    // the pauses to it.
    describeSeries();

    // Both optional groups start hidden and follow their checkbox. The same checkboxes decide in
    // accept whether the group's results are used at all.
    connect(ui->checkBox_ref, &QCheckBox::stateChanged, this, &Dorvel::hideRefenceImages);
    ui->groupBox_ref->hide();
    connect(ui->checkBox_lmp, &QCheckBox::stateChanged, this, &Dorvel::hideLabelMaps);
    ui->groupBox_lmp->hide();

    connectHandlers();

    // Selects whatever text the form starts with, so that typing into a field replaces it.
    for (QLineEdit* edit : {ui->lineEdit_im_list, ui->lineEdit_ref_list1, ui->lineEdit_ref_list2, ui->lineEdit_ref_list3,
                            ui->lineEdit_folder, ui->lineEdit_filter, ui->lineEdit_folder_ref1, ui->lineEdit_filter_ref1,
                            ui->lineEdit_folder_ref2, ui->lineEdit_filter_ref2, ui->lineEdit_folder_ref3,
                            ui->lineEdit_filter_ref3, ui->lineEdit_lmp_list, ui->lineEdit_lmp_folder,
                            ui->lineEdit_lmp_filter}) {
        edit->setFocusPolicy(Qt::StrongFocus);
        edit->setSelection(0, int(edit->text().size()));
    }
}

void Dorvel::describeSeries()
{
    // Each group lists its buttons as list, folder, explorer and then the page stack; the stack's
    // pages must have the same order for showSourcePage.
    imageGroup_ = {ui->radioButton_im_list, ui->radioButton_im_folder, ui->radioButton_im_explorer, ui->stackedWidget};
    referenceGroup_ = {ui->radioButton_ref_list, ui->radioButton_ref_folder, ui->radioButton_ref_explorer,
                       ui->stackedWidget_ref};
    labelMapGroup_ = {ui->radioButton_lmp_list, ui->radioButton_lmp_folder, ui->radioButton_lmp_explorer,
                      ui->stackedWidget_lmp};

    const QString imageFolderTitle = QStringLiteral("Select Image Folder");
    const QString imageFilesTitle = QStringLiteral("Select Image Files");
    const QString imageListTitle = QStringLiteral("Select Image List");

    auto& img = series_[Images];
    // The values are positional: list source first, then folder, then explorer, then the name of
    // the written list file. Inserting a member in the middle of the struct would shift the rest.
    // This entry stops before the last flag, which the reference and label-map entries set to
    // true.
    img = {&img_list, ui->lineEdit_im_list, ui->label_5, imagesFound, imageListTitle,
           ui->lineEdit_folder, ui->lineEdit_filter, ui->checkBox_rec, ui->label_4, imagesFound, imageFolderTitle, true,
           ui->label_6, imagesFound, imageFilesTitle, imageFilesFilter, QStringLiteral("selected_images.txt")};

    // Parallel arrays: index i in each of them belongs to reference i + 1.
    SourceLists* refLists[] = {&ref_list1, &ref_list2, &ref_list3};
    QLineEdit* refListPaths[] = {ui->lineEdit_ref_list1, ui->lineEdit_ref_list2, ui->lineEdit_ref_list3};
    QLabel* refListCounts[] = {ui->label_13, ui->label_14, ui->label_15};
    QLineEdit* refFolders[] = {ui->lineEdit_folder_ref1, ui->lineEdit_folder_ref2, ui->lineEdit_folder_ref3};
    QLineEdit* refFilters[] = {ui->lineEdit_filter_ref1, ui->lineEdit_filter_ref2, ui->lineEdit_filter_ref3};
    QCheckBox* refRecursive[] = {ui->checkBox_rec_ref1, ui->checkBox_rec_ref2, ui->checkBox_rec_ref3};
    QLabel* refFolderCounts[] = {ui->label_10, ui->label_11, ui->label_12};
    QLabel* refExplorerCounts[] = {ui->label_7, ui->label_8, ui->label_9};
    for (int i = 0; i < 3; ++i) {
        // Needs Reference1 to Reference3 to be consecutive: i = 1 fills the entry of Reference2
        // with the second widget of each array and the file name "selected_ref2.txt".
        series_[Reference1 + i] = {refLists[i], refListPaths[i], refListCounts[i], imagesFound, imageListTitle,
                                   refFolders[i], refFilters[i], refRecursive[i], refFolderCounts[i], imagesFound,
                                   imageFolderTitle, true, refExplorerCounts[i], imagesFound, imageFilesTitle,
                                   imageFilesFilter, QStringLiteral("selected_ref%1.txt").arg(i + 1), true};
    }

    series_[LabelMaps] = {&lmp_list, ui->lineEdit_lmp_list, ui->label_lmp_list_count, filesFound,
                          QStringLiteral("Select Label Map List"), ui->lineEdit_lmp_folder, ui->lineEdit_lmp_filter,
                          ui->checkBox_lmp_rec, ui->label_lmp_folder_count, filesSelected,
                          QStringLiteral("Select Label Map Folder"), true, ui->label_lmp_explorer_count, filesSelected,
                          QStringLiteral("Select Label Map Files"),
                          QStringLiteral("Label Map files (*.tiff *.tif *.png *.vrk);;All files (*)"),
                          QStringLiteral("selected_label_maps.txt"), true};

    // Typed list-file paths are checked for every series: a reference list the load would not take
    // is named, not dropped without a word.
    for (Series series : {Images, Reference1, Reference2, Reference3, LabelMaps}) {
        SeriesWidgets& s = series_[series];
        s.listProblem = new FieldProblem(s.listPath->parentWidget(), s.listPath->objectName() + QStringLiteral("_problem"));
    }
    for (SeriesWidgets& s : series_) {
        s.folderProblem = new FieldProblem(s.folder->parentWidget(), s.folder->objectName() + QStringLiteral("_problem"));
        // Each series has a scan of its own, so restarting one leaves the others running.
        s.scan = new FolderScan(this);
        // The handlers below keep this pointer for as long as the dialog lives, so the entries of
        // series_ must not move after this loop.
        SeriesWidgets* target = &s;
        // The saved label maps that a "*.tiff" scan finds beside the images were left out on the
        // scan's thread (scanKeeps): telling them from images may open each TIFF.
        connect(s.scan, &FolderScan::finished, this, [target](const QStringList& found) {
            target->folderProblem->clear();   // a scan that OK stopped waiting for has ended
            target->lists->folder = found;
            target->folderCount->setText(countText(found, target->folderSuffix));
        });
        // OK pressed while this scan ran: the load goes on now that its files are counted.
        connect(s.scan, &FolderScan::finished, this, [this] {
            // Reading the flag also clears it, so one press of OK leads to one retry. The zero
            // timer puts accept off until the signal's handlers have returned. accept then checks
            // the chosen sources again: if another folder is still being read, the flag is set
            // anew and the next finished scan tries once more.
            if (std::exchange(acceptWhenScanned_, false)) QTimer::singleShot(0, this, &Dorvel::accept);
        });
        // A failure ends the wait: the load does not start by itself, and the user presses OK
        // again after dealing with the message.
        connect(s.scan, &FolderScan::failed, this, [this] { acceptWhenScanned_ = false; });
        // The entry and the count keep their values; OK does not take them for this folder.
        connect(s.scan, &FolderScan::failed, this,
                [target](const QString& message) { target->folderProblem->show(target->folder, message); });
    }
}

void Dorvel::connectHandlers()
{
    // clicked comes from the user's action and not from setChecked, so code that checks a button
    // itself has to call the slot to bring up the matching page.
    for (QRadioButton* radio : {ui->radioButton_im_list, ui->radioButton_im_folder, ui->radioButton_im_explorer})
        connect(radio, &QRadioButton::clicked, this, &Dorvel::imageSourceChanged);
    for (QRadioButton* radio : {ui->radioButton_ref_list, ui->radioButton_ref_folder, ui->radioButton_ref_explorer})
        connect(radio, &QRadioButton::clicked, this, &Dorvel::referenceSourceChanged);
    for (QRadioButton* radio : {ui->radioButton_lmp_list, ui->radioButton_lmp_folder, ui->radioButton_lmp_explorer})
        connect(radio, &QRadioButton::clicked, this, &Dorvel::labelMapSourceChanged);

    connect(ui->pushButton_im_list, &QPushButton::clicked, this, &Dorvel::loadImageList);
    connect(ui->pushButton_ref_list1, &QPushButton::clicked, this, &Dorvel::loadReferenceList1);
    connect(ui->pushButton_ref_list2, &QPushButton::clicked, this, &Dorvel::loadReferenceList2);
    connect(ui->pushButton_ref_list3, &QPushButton::clicked, this, &Dorvel::loadReferenceList3);
    // Gives the series a pause that runs the update slot once typing in the list field rests,
    // instead of reading the file at every key.
    auto connectListFile = [this](Series series, void (Dorvel::*update)()) {
        SeriesWidgets& s = series_[series];
        s.listPause = new TypingPause([this, update] { (this->*update)(); }, this);
        s.listPause->watch(s.listPath);
    };
    connectListFile(Images, &Dorvel::updateImageListFile);
    connectListFile(Reference1, &Dorvel::updateReferenceListFile1);
    connectListFile(Reference2, &Dorvel::updateReferenceListFile2);
    connectListFile(Reference3, &Dorvel::updateReferenceListFile3);

    // Typing into the folder or filter field waits for the pause; the recursion box acts at once.
    auto connectFolder = [this](Series series, QPushButton* choose, void (Dorvel::*chooser)(),
                                void (Dorvel::*update)()) {
        SeriesWidgets& s = series_[series];
        connect(choose, &QPushButton::clicked, this, chooser);
        // One pause watches both fields, so a new folder followed quickly by a new filter leads to
        // one scan with both values.
        s.folderPause = new TypingPause([this, update] { (this->*update)(); }, this);
        s.folderPause->watch(s.folder);
        s.folderPause->watch(s.filter);
        connect(s.recursive, &QCheckBox::stateChanged, s.folderPause, &TypingPause::checkNow);
    };
    connectFolder(Images, ui->pushButton_folder, &Dorvel::loadImageFolder, &Dorvel::updateImageListFolder);
    connectFolder(Reference1, ui->pushButton_folder_ref1, &Dorvel::loadReferenceFolder1,
                  &Dorvel::updateReferenceListFolder1);
    connectFolder(Reference2, ui->pushButton_folder_ref2, &Dorvel::loadReferenceFolder2,
                  &Dorvel::updateReferenceListFolder2);
    connectFolder(Reference3, ui->pushButton_folder_ref3, &Dorvel::loadReferenceFolder3,
                  &Dorvel::updateReferenceListFolder3);

    connect(ui->pushButton_explorer, &QPushButton::clicked, this, &Dorvel::loadImageExplorer);
    connect(ui->pushButton_explorer_ref1, &QPushButton::clicked, this, &Dorvel::loadReferenceExplorer1);
    connect(ui->pushButton_explorer_ref2, &QPushButton::clicked, this, &Dorvel::loadReferenceExplorer2);
    connect(ui->pushButton_explorer_ref3, &QPushButton::clicked, this, &Dorvel::loadReferenceExplorer3);

    connect(ui->pushButton_lmp_list, &QPushButton::clicked, this, &Dorvel::loadLabelMapList);
    connectListFile(LabelMaps, &Dorvel::updateLabelMapListFile);
    connectFolder(LabelMaps, ui->pushButton_lmp_folder, &Dorvel::loadLabelMapFolder, &Dorvel::updateLabelMapListFolder);
    connect(ui->pushButton_lmp_explorer, &QPushButton::clicked, this, &Dorvel::loadLabelMapExplorer);
}

// ---- source switching and group visibility ------------------------------------------------------

void Dorvel::showSourcePage(const GroupWidgets& group)
{
    // Pages 0, 1 and 2 stand for list, folder and explorer; with no button checked the page stays.
    // Only the view changes: results gathered from the other sources are kept, so switching back
    // loses nothing.
    if (group.list->isChecked()) group.pages->setCurrentIndex(0);
    else if (group.folder->isChecked()) group.pages->setCurrentIndex(1);
    else if (group.explorer->isChecked()) group.pages->setCurrentIndex(2);
}

void Dorvel::imageSourceChanged()
{
    showSourcePage(imageGroup_);
}

void Dorvel::referenceSourceChanged()
{
    showSourcePage(referenceGroup_);
}

void Dorvel::labelMapSourceChanged()
{
    showSourcePage(labelMapGroup_);
}

void Dorvel::hideRefenceImages()
{
    // Hiding the group leaves its fields and results as they are, so ticking the box again brings
    // them back.
    ui->groupBox_ref->setVisible(ui->checkBox_ref->isChecked());
}

void Dorvel::hideLabelMaps()
{
    ui->groupBox_lmp->setVisible(ui->checkBox_lmp->isChecked());
}

// ---- list files -------------------------------------------------------------------------------

void Dorvel::updateListFile(Series series)
{
    // Reads the typed list file into the series. After a bad path or a failed read the earlier
    // entries stay, but the problem noted here makes chosenSourceProblem hold back OK while this
    // source is chosen, so old entries are not loaded under a new path.
    core::guarded("Dorvel::updateListFile", [&] {
        SeriesWidgets& s = series_[series];
        const QString path = cleanTypedPath(s.listPath->text(), isExistingFile);
        // Emptied: the list read last stays the result.
        s.listProblem->clear();
        if (path.isEmpty()) return;
        if (!isExistingFile(path)) {
            s.listProblem->show(s.listPath, QStringLiteral("Invalid file path"));
            return;
        }
        {
            // Writing the cleaned path back would otherwise emit textChanged and count as fresh
            // typing. The block ends with this scope.
            const QSignalBlocker blocker(s.listPath);
            s.listPath->setText(path);
        }
        const std::optional<QStringList> entries = readPathListFile(path);
        if (!entries) {
            s.listProblem->show(s.listPath, QStringLiteral("Error reading file"));
            return;
        }
        // Replaced as a whole, even by an empty list, together with the count, so that the label
        // matches what accept would hand out.
        s.lists->file_list = *entries;
        s.listCount->setText(countText(*entries, s.listSuffix));
        // An empty reference list would have the load go on without references.
        const bool namesNone = std::all_of(entries->begin(), entries->end(), [](const QString& e) { return e.trimmed().isEmpty(); });
        // Relies on the reference series being numbered in sequence. Images and label maps get no
        // such note.
        if (namesNone && series >= Reference1 && series <= Reference3)
            s.listProblem->show(s.listPath, QStringLiteral("The list names no files: the images would load without "
                                                           "these references"));
    });
}

void Dorvel::loadListWithPicker(Series series)
{
    core::guarded("Dorvel::loadListWithPicker", [&] {
        SeriesWidgets& s = series_[series];
        const QString path =
            core::prompts().openFileName(this, s.listTitle, QString(), QStringLiteral("Text files (*.txt)"));
        if (path.isEmpty()) return;
        // The text goes in before the flush, which then runs updateListFile on it: a chosen file
        // gets the same checks and messages as a typed one.
        s.listPath->setText(path);
        s.listPause->flush();  // a chosen file is read at once (and not again when it is unchanged)
    });
}

void Dorvel::loadReferenceList(Series series)
{
    // Unlike loadListWithPicker, this reads the file itself and reports a failure in a message
    // box. The field and the entries change only after a successful read, so a failed choice
    // leaves the earlier list in place.
    core::guarded("Dorvel::loadReferenceList", [&] {
        SeriesWidgets& s = series_[series];
        const QString path =
            core::prompts().openFileName(this, s.listTitle, QString(), QStringLiteral("Text files (*.txt)"));
        if (path.isEmpty()) return;
        const std::optional<QStringList> entries = readPathListFile(path);
        if (!entries) {
            errorBox(this, QStringLiteral("Error reading file"));
            return;
        }
        s.lists->file_list = *entries;
        s.listPath->setText(path);
        s.listCount->setText(countText(*entries, s.listSuffix));
    });
}

// The signals need slots without a Series argument, so each of these binds one. Choosing a file
// for images or label maps goes through the typing check; for references it goes through
// loadReferenceList, with its message box.
void Dorvel::loadImageList() { loadListWithPicker(Images); }
void Dorvel::updateImageListFile() { updateListFile(Images); }
void Dorvel::loadReferenceList1() { loadReferenceList(Reference1); }
void Dorvel::loadReferenceList2() { loadReferenceList(Reference2); }
void Dorvel::loadReferenceList3() { loadReferenceList(Reference3); }
void Dorvel::updateReferenceListFile1() { updateListFile(Reference1); }
void Dorvel::updateReferenceListFile2() { updateListFile(Reference2); }
void Dorvel::updateReferenceListFile3() { updateListFile(Reference3); }
void Dorvel::loadLabelMapList() { loadListWithPicker(LabelMaps); }
void Dorvel::updateLabelMapListFile() { updateListFile(LabelMaps); }

// ---- folders ----------------------------------------------------------------------------------

void Dorvel::chooseFolder(Series series)
{
    core::guarded("Dorvel::chooseFolder", [&] {
        SeriesWidgets& s = series_[series];
        const QString folder = core::prompts().existingDirectory(this, s.folderTitle, QString());
        // A cancelled chooser gives an empty path; the field, the entry and any running scan stay
        // as they are.
        if (folder.isEmpty()) return;
        s.folder->setText(folder);
        s.folderPause->flush();  // a chosen folder is scanned at once (and not again when it is unchanged)
    });
}

void Dorvel::updateListFolder(Series series)
{
    // Starts a scan for what the fields say now. The early returns leave the previous folder entry
    // and its count in place, and a mistake is shown beside the field it was made in.
    core::guarded("Dorvel::updateListFolder", [&] {
        SeriesWidgets& s = series_[series];
        QString folder = s.folder->text();
        // What the fields said before is no longer asked for: its scan must not report over this,
        // nor start the load that OK asked for with it.
        if (s.scan->isRunning()) acceptWhenScanned_ = false;
        s.scan->cancel();
        // Cleared before the checks, so that a corrected folder loses its old message at once and
        // not only when the new scan ends.
        s.folderProblem->clear();
        if (s.cleansFolder) {
            folder = cleanTypedPath(folder, isExistingFolder);
            if (folder.isEmpty()) return;
            if (!isExistingFolder(folder)) {
                s.folderProblem->show(s.folder, QStringLiteral("Invalid folder path"));
                return;
            }
            // Lasts to the end of this branch; without it the cleaned text would set off the pause
            // again and lead to a second scan.
            const QSignalBlocker blocker(s.folder);
            s.folder->setText(folder);
        } else if (folder.isEmpty()) {
            return;
        }
        QString filter = s.filter->text();
        // An empty filter stands for "*"; the field itself stays empty.
        if (filter.isEmpty()) filter = QStringLiteral("*");
        // A bad pattern is refused before any folder is read. The message is tied to the filter
        // field, so accept puts the focus there and not on the folder.
        if (const QString error = filterError(filter); !error.isEmpty()) {
            s.folderProblem->show(s.filter, error);
            return;
        }
        // Off the GUI thread: its finished() sets the "folder" entry and the count.
        s.scan->start(folder, filter, s.recursive->isChecked(), scanKeeps(series));
    });
}

// Builds the test that the scan applies to each path on its own thread. The rule and the flag are
// captured by value, not through this, so the test reads no dialog state from there.
std::function<bool(const QString&)> Dorvel::scanKeeps(Series series) const
{
    const ImageFileRule rule = imageFileRule_;
    const bool filesOnly = series_[series].regularFilesOnly;
    // Label maps are not judged by name or content here: with the flag set, a regular file passes
    // and a directory called "run.tif" does not.
    if (series == LabelMaps) return [filesOnly](const QString& path) { return !filesOnly || QFileInfo(path).isFile(); };
    // The files the load takes, so that the count is what will be loaded: no label-map file of the
    // program's, whatever its name; a folder among the images is expanded by the load.
    return [rule, filesOnly](const QString& path) {
        // The second half lets directories through only where the flag is off; for the references,
        // which set it, a subfolder does not pass on that ground.
        return isSeriesImageFile(path, rule) || (!filesOnly && QFileInfo(path).isDir());
    };
}

// Two slots for each series: the load slot lets the user choose a folder and fills the field, the
// update slot is what the pause runs to check the fields and start the scan.
void Dorvel::loadImageFolder() { chooseFolder(Images); }
void Dorvel::updateImageListFolder() { updateListFolder(Images); }
void Dorvel::loadReferenceFolder1() { chooseFolder(Reference1); }
void Dorvel::updateReferenceListFolder1() { updateListFolder(Reference1); }
void Dorvel::loadReferenceFolder2() { chooseFolder(Reference2); }
void Dorvel::updateReferenceListFolder2() { updateListFolder(Reference2); }
void Dorvel::loadReferenceFolder3() { chooseFolder(Reference3); }
void Dorvel::updateReferenceListFolder3() { updateListFolder(Reference3); }
void Dorvel::loadLabelMapFolder() { chooseFolder(LabelMaps); }
void Dorvel::updateLabelMapListFolder() { updateListFolder(LabelMaps); }

// ---- file chooser -----------------------------------------------------------------------------

void Dorvel::loadExplorer(Series series)
{
    core::guarded("Dorvel::loadExplorer", [&] {
        SeriesWidgets& s = series_[series];
        QStringList paths = core::prompts().openFileNames(this, s.explorerTitle, QString(), s.explorerFilter);
        // Cancelling the chooser keeps the earlier selection and its count.
        if (paths.isEmpty()) return;
        // In the order of folder scans, whatever order the chooser lists them in: parallel
        // selections then pair by position.
        std::sort(paths.begin(), paths.end(), codePointLess);
        if (series != LabelMaps) {
            // A label-map file picked among the images (by "All files", or renamed) is no image.
            paths = withoutLabelMapFiles(std::move(paths));
            // Picked under "All files": only what the load will take is counted.
            if (imageFileRule_ == ImageFileRule::BuiltInReaders) paths.removeIf([](const QString& path) { return !hasImageExtension(path); });
        }
        // A new choice replaces the earlier one and is not added to it. The count is taken after
        // the filtering: of five picked files with one label-map file among them, at most four are
        // counted.
        s.lists->explorer = paths;
        s.explorerCount->setText(countText(paths, s.explorerSuffix));
    });
}

void Dorvel::loadImageExplorer() { loadExplorer(Images); }
void Dorvel::loadReferenceExplorer1() { loadExplorer(Reference1); }
void Dorvel::loadReferenceExplorer2() { loadExplorer(Reference2); }
void Dorvel::loadReferenceExplorer3() { loadExplorer(Reference3); }
void Dorvel::loadLabelMapExplorer() { loadExplorer(LabelMaps); }

// ---- accept -----------------------------------------------------------------------------------

std::optional<QStringList> Dorvel::selectedResult(const GroupWidgets& group, const SeriesWidgets& series)
{
    // Looks only at the chosen source, whatever the others hold. With no button checked the result
    // is none, which differs from an empty list.
    if (group.list->isChecked()) return series.lists->file_list;
    if (group.folder->isChecked()) {
        // A scan still running for the chosen folder is what the user asked for: wait for it.
        series.scan->waitForLatest();
        return series.lists->folder;
    }
    if (group.explorer->isChecked()) return series.lists->explorer;
    return std::nullopt;
}

// Brings the chosen sources up to date and returns the first problem among them, or null when the
// load can go on. This is more than a query: pending typing is checked at once, and a scan may be
// started and waited for. The order is images, references 1 to 3, label maps, so the user meets
// several problems one at a time.
const FieldProblem* Dorvel::chosenSourceProblem()
{
    // Only sources that accept will read take part: a bad path in an unticked group, or under a
    // button that is not chosen, does not hold back the load.
    std::vector<std::pair<const GroupWidgets*, Series>> chosen{{&imageGroup_, Images}};
    if (ui->checkBox_ref->isChecked())
        for (Series series : {Reference1, Reference2, Reference3}) chosen.push_back({&referenceGroup_, series});
    if (ui->checkBox_lmp->isChecked()) chosen.push_back({&labelMapGroup_, LabelMaps});
    for (const auto& [group, series] : chosen) {
        SeriesWidgets& s = series_[series];
        if (group->list->isChecked() && s.listPause) {
            // OK pressed right after typing would otherwise judge the old text, so the problem is
            // read only after the flush.
            s.listPause->flush();
            if (s.listProblem->field()) return s.listProblem;
        } else if (group->folder->isChecked()) {
            s.folderPause->flush();
            // A scan that fails reports its field. One still running (a large folder, a share that
            // does not answer) must not freeze the dialog: OK waits a moment, then says so, stays
            // open and goes on by itself once the files are counted.
            if (!s.scan->waitForLatest(okWaitsForAScan)) {
                // Tells accept to show no message box, and the finished handler to call accept
                // again. A finished or failed scan, a change to this folder's fields and closing
                // the dialog all clear it.
                acceptWhenScanned_ = true;
                s.folderProblem->show(s.folder, QStringLiteral("This folder is still being read: the images load once "
                                                               "its files are counted, or choose another folder."));
                return s.folderProblem;
            }
            // Looked at after the wait: a bad path or filter is noted during the flush, but a
            // failed scan reports only when it ends.
            if (s.folderProblem->field()) return s.folderProblem;
            // A reference folder without a file the load takes would have it go on without them.
            const bool reference = series >= Reference1 && series <= Reference3;
            // A blank field is accepted, since not all three references have to be given. A field
            // with text needs at least one found file: neither a missing entry nor an empty list
            // will do.
            if (reference && !s.folder->text().trimmed().isEmpty() && (!s.lists->folder || s.lists->folder->isEmpty())) {
                s.folderProblem->show(s.folder, QStringLiteral("No image files found in this folder: the images would "
                                                               "load without these references"));
                return s.folderProblem;
            }
        }
    }
    return nullptr;
}

// Reached from OK and from the timer that follows an awaited scan. When a problem is found the
// dialog stays open and the selected_ members keep their values.
void Dorvel::accept()
{
    bool ready = true;
    core::guarded("Dorvel::accept", [&] {
        // A field that says something else than the result its source holds: the user is told
        // what is wrong, and fixes it first.
        if (const FieldProblem* problem = chosenSourceProblem()) {
            // For a folder source this can be the filter field, so the focus goes to the text that
            // needs correcting.
            QLineEdit* field = problem->field();
            // The returns below leave only the lambda; this flag carries the refusal out to the
            // final QDialog::accept.
            ready = false;
            // Said beside the field; the dialog goes on by itself once the scan ends.
            if (acceptWhenScanned_) return;
            errorBox(this, problem->text());
            field->setFocus();
            field->selectAll();
            return;
        }
        // From here on the pending checks are settled, so the results read below belong to what
        // the fields say.
        selected_img = selectedResult(imageGroup_, series_[Images]);
        const bool references = ui->checkBox_ref->isChecked();
        // An unticked group gives none, although its entries remain in series_ and would be used
        // again once the box is ticked.
        selected_ref1 = references ? selectedResult(referenceGroup_, series_[Reference1]) : std::nullopt;
        selected_ref2 = references ? selectedResult(referenceGroup_, series_[Reference2]) : std::nullopt;
        selected_ref3 = references ? selectedResult(referenceGroup_, series_[Reference3]) : std::nullopt;
        selected_lmp =
            ui->checkBox_lmp->isChecked() ? selectedResult(labelMapGroup_, series_[LabelMaps]) : std::nullopt;
        // True for a folder or chooser selection; false for a list file and when there is no
        // label-map selection.
        selected_lmp_by_name = selected_lmp && !labelMapGroup_.list->isChecked();
        // Depends on the checkbox and the source only, not on whether any of the three references
        // was given.
        selected_ref_by_name = references && !referenceGroup_.list->isChecked();
        // Has to come last, since it writes the selections made above.
        writeListFiles();
    });
    if (ready) QDialog::accept();
}

// QDialog's accept and reject both end here. Dropping the flag keeps a scan that finishes after
// Cancel from accepting a dialog that is already closed.
void Dorvel::done(int result)
{
    acceptWhenScanned_ = false;
    QDialog::done(result);
}

void Dorvel::writeListFiles() const
{
    // Each file on its own: a failure leaves that file as it was and the others are still written.
    const std::pair<const std::optional<QStringList>*, Series> files[] = {
        {&selected_img, Images},      {&selected_ref1, Reference1}, {&selected_ref2, Reference2},
        {&selected_ref3, Reference3}, {&selected_lmp, LabelMaps},
    };
    for (const auto& [selection, series] : files) {
        // With nothing selected the series is passed over, so a list file from an earlier load
        // stays as it was.
        if (!*selection || (*selection)->isEmpty()) continue;
        // The place is worked out from the selected paths themselves, together with the series'
        // own file name, such as "selected_images.txt".
        const std::optional<QString> target = pathListFileLocation(**selection, series_[series].listFileName);
        if (!target) continue;  // only blank entries: no folder this selection belongs to
        // A failed write is logged and not shown; the selection in memory is unaffected, so the
        // load can still use it.
        if (!writePathListFile(*target, **selection))
            core::logWarning(lcDorvel(), "Could not write the list file %s.", *target);
    }
}

}  // namespace tessary
