#pragma once
// The series on show, without a widget: one record per image, the current image and its selected
// map, the marks, the save folder and the label-map files written for the images. It is the one
// owner of the series' data: the window's widgets show its values (through its signals) and send
// the user's choices to it. Every edit of a label map is bound to its image when it starts and marks
// that image, whatever is current by the time its last step arrives. GUI thread only.
//
// Its threads (the series loader, the reads of given-back sets, the dropped-folder walk) belong to
// its SeriesThreads and end before the model goes.

#include "series/ImageRecord.h"
#include "maps/LabelMapMerge.h"
#include "series/ImageSetReader.h"
#include "series/LabelMapDiscovery.h"
#include "series/SeriesPreparation.h"

#include "core/LabelColorTable.h"
#include "core/LabelEntry.h"
#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <vector>

namespace tessary {

class DecodedSetStore;
class LeavePolicy;
class SeriesThreads;

// Why an edit of a label map may not start.
enum class EditRefusal {
    None,           // allowed: the edit is bound to the current image's selected map
    ImageLoading,   // the current image is still being read: nothing of it is shown to edit
    NotCurrentMap,  // the map is not the current image's selected map (a view left behind)
};

// How an image's label maps are written.
enum class LabelMapFileForm { Tiff, Vrk, Json };

// A save met labels of the image it did not take in (another window's, a file changed since, a
// save-folder file against one beside the image) that cannot simply be joined to its own.
struct ReconcileQuestion {
    QString image;
    QString path;                  // the file holding the other labels
    bool related = false;          // both grew from one version: only the conflicts below differ
    std::int64_t conflictPixels = 0;
    QStringList conflictMaps;
    bool notesConflict = false;
};

struct SaveRequest {
    LabelMapFileForm form = LabelMapFileForm::Tiff;
    core::LabelColorTable colors;   // the TIFF's palette
    core::LabelList labels;         // the .vrk record's label list
    // Asks the user how to settle the question; none: do not save now. Without it both are kept.
    std::function<std::optional<MergeChoice>(const ReconcileQuestion&)> decide;
};

struct SaveResult {
    enum class Outcome {
        Saved,      // the file holds the image's maps and notes now (`kept` names a copy kept first)
        NotSaved,   // nothing to save for this image (it could not be read, or is still being read)
        Refused,    // nothing was written; the file on disk is as it was
    };
    Outcome outcome = Outcome::NotSaved;
    QString message;   // the status text: what was saved, why not, or why it was refused
    QString warning;   // a refusal the user must see in a box; "" for none
    QString path;      // the label-map file
    QString kept;      // where the earlier file was kept; "" when none was
};

// A's maps, then B's under names not yet taken (a taken name gets "_1", "_2", ... appended).
core::LabelMapDict mergeUniqueKeys(const core::LabelMapDict& A, const core::LabelMapDict& B);

class SeriesModel : public QObject {
    Q_OBJECT
public:
    explicit SeriesModel(QObject* parent = nullptr);
    ~SeriesModel() override;

    // ---- records (index: 0-based image index) ----
    int imageCount() const { return static_cast<int>(records_.size()); }
    const std::vector<ImageRecord>& records() const { return records_; }
    // The number of sets read so far (their records come first).
    int loadedImageCount() const;
    // The record of a set read so far; null outside them.
    const ImageRecord* loadedRecord(int index) const;
    // The record of a set read so far that could be read and whose pixels are in memory; null
    // otherwise. Whatever shows, edits or saves an image's maps goes through this, so nothing lands
    // on a set that is being read again.
    const ImageRecord* usableRecord(int index) const;
    // The image paths of the whole series, in order.
    QStringList imagePaths() const;
    // The series' common folder, root of the mirrored label-map folders ("" for a workspace series).
    QString seriesRoot() const { return root_; }
    // A note on the lists the series was given as (entries that did not match an image).
    QString notice() const { return notice_; }

    // ---- replacing the series ----
    // Open edits end first; the threads of the series being dropped are retired, so that none of its
    // sets joins the new one. The records are installed; none is current yet. Emits seriesReplaced.
    void replaceSeries(std::vector<ImageRecord> records, const QString& root = {}, const QString& notice = {});
    // A prepared series (records, root, the notice on its lists): images without a label-map entry
    // get the file discovery finds, discovered again when the preparation's search is no longer the
    // model's. The save folder becomes the chosen one, else the series' root.
    void installPreparedSeries(PreparedSeries prepared);
    void clear() { replaceSeries({}); }

    // ---- reading the sets ----
    // Starts the series loader, which reads every set with `readers` off the GUI thread (the first
    // arrives as recordLoaded(0)); the same readers read a set again after it gave its pixels back
    // (none: a series whose sets always keep their pixels). Returns at once. core::ValueError for an
    // empty series.
    void loadSeries(const ImageSetReaders& readers);
    // The readers that read a given-back set again (none: its sets always keep their pixels).
    const std::optional<ImageSetReaders>& setReaders() const { return readers_; }
    void setSetReaders(std::optional<ImageSetReaders> readers);
    // The series' threads and its decoded-set store; changing them is the model's own business, so
    // the writable forms check the thread like every other entry point.
    SeriesThreads& threads();
    const SeriesThreads& threads() const { return *threads_; }
    DecodedSetStore& decodedSets();
    // Reads image `index` (when its pixels were given back), the one behind it and those ahead of
    // it in the direction the user moves (as deep as the budget holds) off the GUI thread; reads of
    // other sets still under way are cut off, so none waits behind the user.
    void readSetsAround(int index);
    // The sets readSetsAround(index) wants decoded.
    std::set<int> setsAround(int index) const;
    // Gives back the pixels of sets beyond the budget, keeping those around `anchor` and around the
    // current image.
    void fitDecodedSets(int anchor);

    // ---- the current image and its selected map ----
    int currentIndex() const { return current_; }
    // Open edits end first. The selected map becomes the image's first map. Emits
    // currentImageChanged when the index changes.
    void setCurrentIndex(int index);
    QString selectedMap() const { return selectedMap_; }
    // Open edits of another map end first.
    void selectMap(const QString& name);
    // The current image's selected map; null when no image or no map is current.
    const core::NdArray* currentSelectedMap() const;
    // The current image's map `name`, made to fit its image in place (the same buffer when it
    // already fits); null when there is no such map.
    const core::NdArray* fitMapToImage(int index, const QString& name);

    // ---- moving to an image (SeriesModelMove.cpp) ----
    // The whole move to image `index` (a set read so far), in order: open edits end; when another
    // image is current, the unsaved changes of the images left are settled through `policy`; the map
    // it is shown with is fitted to it; the sets around it start reading (it first, when its pixels
    // were given back); it becomes current (currentImageChanged), with its first map selected. The
    // image already current settles nothing and has the sets around it read anew. False when nothing
    // moved: no such image, or the user stays where they are.
    bool moveToImage(int index, LeavePolicy& policy);
    // Image `index` is on screen: while it is still current, the sets beyond the budget give their
    // pixels back (those around it stay).
    void imageShown(int index);

    // ---- changes of a record's maps and notes (each marks the record) ----
    // False (nothing changed) for an image that is not usable or notes already as given.
    bool setNotes(int index, const QString& notes);
    // An empty map of the image's shape; false when the image is not usable or the name is taken.
    bool addMap(int index, const QString& name);
    // False when the map is missing or the last one (an image always keeps one map).
    bool removeMap(int index, const QString& name);
    // The maps join the image's under names not yet taken (merge_dicts_unique_keys); notes that
    // are not empty replace the image's. Returns the position of the first map added; none when the
    // image is not usable or the maps do not fit it.
    std::optional<int> mergeMaps(int index, const core::LabelMapDict& maps, const QString& notes);

    // ---- marks ----
    // Maps or notes changed since they were read or last saved. Never for a set that could not be read.
    bool hasUnsavedChanges(int index) const;
    // The images with unsaved changes, other than `staying`.
    std::vector<int> imagesWithUnsavedChanges(int staying = -1) const;
    // The image's label-map file exists but could not be read (damaged, refused, maps did not fit).
    bool labelFileUnreadable(int index) const;
    // The user discarded the image's unsaved changes: its maps and notes are read again from where
    // they came from, with the readers the series was read with (`hostReaders` for a series read
    // without files), so the discarded edits are neither shown nor saved later.
    void discardUnsavedChanges(int index, const ImageSetReaders& hostReaders);

    // ---- edits bound to their image ----
    // At the start of an edit of `map` (a stroke's press, an undo, the distance filter): binds it to
    // the record and map it belongs to, when `map` is the current image's selected map.
    EditRefusal beginEdit(const core::NdArray& map);
    // A step of an edit of `map` has been made (its pixels are in the map's buffer): the image whose
    // record holds the map is marked, whatever image is current now. `ends`: the edit's last step;
    // its binding closes. Returns the image marked; none when no image holds the map.
    // `edit` holds the pixels the step replaced (none: unknown), so that what the image read can be
    // told again without a copy of its maps.
    std::optional<int> applyEdit(const core::NdArray& map, bool ends, const host::LabelEdit& edit = {});
    // Ends every open edit (openEditsMustEnd: their holders make the last step, clean-up and undo
    // entry included), before the current image changes, a new series comes or the window closes.
    void endOpenEdits();
    bool hasOpenEdits() const { return !bindings_.empty(); }

    // ---- the save folder and label-map files ----
    // Where label maps are saved (the window's `common_dir`); none before the first load.
    std::optional<QString> saveFolder() const { return saveFolder_; }
    void setSaveFolder(std::optional<QString> folder);
    // The save folder the user chose: loads keep it; without one a series saves beside its images.
    std::optional<QString> chosenSaveFolder() const { return chosenSaveFolder_; }
    // The label maps saved there earlier are looked for at once: an image without unsaved changes
    // whose saved file there is newer than what it shows reads it (sets still to come, when they
    // arrive). Returns the images whose maps were read again.
    std::vector<int> chooseSaveFolder(const QString& folder);
    // Where discovery looks for label-map files now (and how many saves it has seen).
    LabelMapSearch labelMapSearch() const;
    // The label-map files that may hold the maps of each of `images`, newest first, where saving
    // would put them (see discoverLabelMapFiles).
    std::vector<QStringList> discoverLabelMapFiles(const QStringList& images) const;
    // The newest of them for one image; "" for none.
    QString discoverLabelMapFile(const QString& image) const;
    // Writes the label maps and notes of image `index` (SeriesSaving.cpp), recording the image in
    // the file. Only the file this image read or wrote, unchanged since, is replaced as it is; any
    // other file at the path is kept beside it first, and a file that records another image is never
    // written over (the image's other name is used, or the save is refused).
    SaveResult saveLabelMaps(int index, const SaveRequest& request);

Q_SIGNALS:
    void seriesReplaced();
    void currentImageChanged(int index);
    void selectedMapChanged(const QString& name);
    // A set has been read for the first time (a delivery of the series loader; index 0 is the first
    // set of a load).
    void recordLoaded(int index);
    // A set whose pixels were given back has been read again; `failure` says why it could not be.
    void recordReadAgain(int index, const QString& failure);
    // An image's maps, notes or marks changed.
    void recordChanged(int index);
    // A save joined labels saved elsewhere into the image's maps: they are new buffers now.
    void labelsReplaced(int index);
    // The folder label maps are saved into now ("" for none).
    void saveFolderChanged(const QString& folder);
    // The series loader has delivered every set.
    void loadFinished();
    // Whoever holds an open edit must end it now (synchronously).
    void openEditsMustEnd();

private:
    void assertGuiThread() const;
    ImageRecord* mutableUsableRecord(int index);
    void markChanged(int index);
    void onLoadedSet(int position, ImageRecord set);
    // Reads the maps of a record again when `discovered` (with its given file) holds a newer file
    // than those it was read from; true when it did.
    bool readNewerLabelMaps(ImageRecord& record, const QStringList& discovered);
    // The files of a record's labels, newest first: those `discovered`, the file it was given, and the
    // file its labels were last read from or written to (which a search of another save folder no
    // longer finds, though it holds the newest labels the user saved).
    QStringList labelMapFilesOf(const ImageRecord& record, const QStringList& discovered) const;
    void onSetReadAgain(int index, ImageRecord set);
    void resetSelectedMap();
    // The way the user goes on from `index` after moving there from the current image: the way
    // they moved, except at either end of the series, where the only way on is back in.
    int directionOfMoveTo(int index) const;

    // The image whose record holds `map` (the buffer itself, not an equal copy); none for none.
    std::optional<int> imageHolding(const core::NdArray& map) const;

    struct EditBinding {
        core::NdArray map;          // keeps the buffer alive, so its address cannot be reused
    };

    std::vector<ImageRecord> records_;
    std::uint64_t generation_ = 0;   // counts the series installed: a set read names the one it was started in
    QString root_;
    QString notice_;
    int current_ = -1;
    int direction_ = 1;                      // +1: the user moves forward, -1: back
    static constexpr int kReadAheadDepth = 4;
    std::int64_t typicalSetBytes_ = 0;       // the largest set decoded so far: how deep read-ahead goes
    QString selectedMap_;
    std::vector<EditBinding> bindings_;
    std::optional<ImageSetReaders> readers_;
    std::optional<QString> saveFolder_;
    std::optional<QString> chosenSaveFolder_;
    // The search the series loader's sets were discovered with: a set delivered after it changed
    // looks for its label maps again.
    LabelMapSearch loadSearch_;
    // Counts the saves that changed label-map files: a discovery made before one may be stale.
    std::uint64_t fileChanges_ = 0;
    SeriesThreads* threads_ = nullptr;
};

}  // namespace tessary
