#pragma once
// The load-images dialog: the user chooses the image series, up to three reference series and the
// label maps, each from a list file, a folder scanned with a filter, or a multi-file chooser. On OK
// the choice becomes the dialog's LoadSelection and each chosen series is recorded in a list file
// beside its first path.

#include "tessary/dialogs/DialogLoadImg/LoadSelection.h"
#include "tessary/series/ImageSeriesPaths.h"

#include <QDialog>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class Ui_DialogLoadImg;

namespace tessary {

class FieldProblem;
class FolderScan;
class TypingPause;

// Sets what loading the dialog's module sets for the process (the graphics "background" option);
// once per process, also when called again.
void loadDorvelModule();

class Dorvel : public QDialog, public LoadSelection {
    Q_OBJECT
public:
    explicit Dorvel(QWidget* parentWindow, const QString& theme = QStringLiteral("dark"));
    ~Dorvel() override;

    QWidget* parentWindow = nullptr;
    QString theme;
    std::unique_ptr<Ui_DialogLoadImg> ui;

    SourceLists img_list;
    SourceLists ref_list1;
    SourceLists ref_list2;
    SourceLists ref_list3;
    SourceLists lmp_list;

    // The series in the order of the list files: images, references 1 to 3, label maps.
    enum Series { Images = 0, Reference1, Reference2, Reference3, LabelMaps, SeriesCount };

    // The folder scan of a series; its finished() has set the series' "folder" entry and count.
    FolderScan& folderScan(Series series) const;
    // How long OK waits for a chosen folder's scan before it says the folder is still being read
    // (and goes on by itself once the scan ends): a moment, so the dialog never freezes.
    std::chrono::milliseconds okWaitsForAScan{50};
    // OK was pressed while a chosen folder's scan ran: the dialog accepts when it ends.
    bool acceptsWhenScanned() const { return acceptWhenScanned_; }
    // The checks of what is typed into a series' list-file field (images and label maps only) and
    // into its folder and filter fields: they run once the typing is over.
    TypingPause* listFileCheck(Series series) const;
    TypingPause& folderCheck(Series series) const;
    // What the last check found wrong with the series' list-file field (images and label maps
    // only), or with its folder or filter field: shown beside the field, none while it is fine.
    const FieldProblem* listFileProblem(Series series) const;
    const FieldProblem& folderProblem(Series series) const;
    const LoadSelection& loadSelection() const { return *this; }

    // Which files the image and reference series find and count: the load's own rule (any file
    // when a loader function reads the images, else the built-in readers' files). Set it before the
    // sources are chosen.
    void setImageFileRule(ImageFileRule rule) { imageFileRule_ = rule; }
    ImageFileRule imageFileRule() const { return imageFileRule_; }

    void setupUI();

public Q_SLOTS:
    void accept() override;
    void done(int result) override;

    void imageSourceChanged();
    void referenceSourceChanged();
    void labelMapSourceChanged();
    void hideRefenceImages();
    void hideLabelMaps();

    void loadImageList();
    void updateImageListFile();
    void loadReferenceList1();
    void loadReferenceList2();
    void loadReferenceList3();
    void updateReferenceListFile1();
    void updateReferenceListFile2();
    void updateReferenceListFile3();
    void loadLabelMapList();
    void updateLabelMapListFile();

    void loadImageFolder();
    void updateImageListFolder();
    void loadReferenceFolder1();
    void updateReferenceListFolder1();
    void loadReferenceFolder2();
    void updateReferenceListFolder2();
    void loadReferenceFolder3();
    void updateReferenceListFolder3();
    void loadLabelMapFolder();
    void updateLabelMapListFolder();

    void loadImageExplorer();
    void loadReferenceExplorer1();
    void loadReferenceExplorer2();
    void loadReferenceExplorer3();
    void loadLabelMapExplorer();

private:
    // The widgets and texts of one series' sources.
    struct SeriesWidgets {
        SourceLists* lists = nullptr;
        QLineEdit* listPath = nullptr;
        QLabel* listCount = nullptr;
        QString listSuffix;
        QString listTitle;
        QLineEdit* folder = nullptr;
        QLineEdit* filter = nullptr;
        QCheckBox* recursive = nullptr;
        QLabel* folderCount = nullptr;
        QString folderSuffix;
        QString folderTitle;
        bool cleansFolder = false;
        QLabel* explorerCount = nullptr;
        QString explorerSuffix;
        QString explorerTitle;
        QString explorerFilter;
        QString listFileName;
        bool regularFilesOnly = false;  // folder scans keep only files (references, label maps)
        FolderScan* scan = nullptr;
        TypingPause* listPause = nullptr;
        TypingPause* folderPause = nullptr;
        // What the last check refused (no field while it passed): OK does not take an earlier
        // result in place of what the field now says.
        FieldProblem* listProblem = nullptr;
        FieldProblem* folderProblem = nullptr;
    };
    struct GroupWidgets {
        QRadioButton* list = nullptr;
        QRadioButton* folder = nullptr;
        QRadioButton* explorer = nullptr;
        QStackedWidget* pages = nullptr;
    };

    void describeSeries();
    void connectHandlers();
    static void showSourcePage(const GroupWidgets& group);
    static std::optional<QStringList> selectedResult(const GroupWidgets& group, const SeriesWidgets& series);
    // The first problem of a chosen source, after the checks still waiting for a pause in the
    // typing have run; none when every chosen source is fine.
    const FieldProblem* chosenSourceProblem();

    void updateListFile(Series series);
    void loadListWithPicker(Series series);
    void loadReferenceList(Series series);
    void chooseFolder(Series series);
    void updateListFolder(Series series);
    void loadExplorer(Series series);
    void writeListFiles() const;

    // What a folder scan of `series` keeps of the entries its filter matched.
    std::function<bool(const QString&)> scanKeeps(Series series) const;

    std::array<SeriesWidgets, SeriesCount> series_;
    ImageFileRule imageFileRule_ = ImageFileRule::BuiltInReaders;
    bool acceptWhenScanned_ = false;
    GroupWidgets imageGroup_;
    GroupWidgets referenceGroup_;
    GroupWidgets labelMapGroup_;
};

}  // namespace tessary
