#include "series/SeriesModel.h"

#include "maps/LabelMapFitting.h"
#include "series/DecodedSetStore.h"
#include "series/LabelFileNote.h"
#include "series/LabelMapNaming.h"
#include "series/SeriesThreads.h"
#include "log/BrevantLog.h"

#include "core/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace tessary {

namespace {

// Label maps that a loader function reads are never read on the GUI thread, which would wait for the
// user's script: the set gives its pixels and maps back and is read again off it, its edits refused
// until then, as for any set being read. False (nothing done) for readers that read on this thread.
bool readMapsOffTheGuiThread(ImageRecord& record, const ImageSetReaders& readers)
{
    if (!readers.labelMapsThroughLoader || !releaseDecodedSet(record)) return false;
    // What was said of the maps given back holds for them only; the read says it again.
    record.label_file_problem.clear();
    record.label_file_note.clear();
    record.notes.clear();
    return true;
}

bool sameMap(const core::NdArray& a, const core::NdArray& b)
{
    return a.sharesBufferWith(b) && a.data() == b.data() && a.shape() == b.shape();
}

// Where the chosen save folder keeps an image's labels; "" without one, or for a workspace image.
QString searchedPlace(const std::optional<QString>& chosen, const QString& image)
{
    return chosen && !isWorkspaceImageName(image) ? savedLabelMapFolder(*chosen, image) : QString();
}

ImageRecord pathsOf(const ImageRecord& record)
{
    ImageRecord paths;
    paths.img_fn = record.img_fn;
    paths.ref1_fn = record.ref1_fn;
    paths.ref2_fn = record.ref2_fn;
    paths.ref3_fn = record.ref3_fn;
    paths.mask_fn = record.mask_fn;
    paths.mask_candidates = record.mask_candidates;
    paths.searched_place = record.searched_place;
    paths.unassigned_label_files = record.unassigned_label_files;
    paths.given_mask_fn = record.given_mask_fn;
    paths.seen_files = record.seen_files;
    return paths;
}

}  // namespace

core::LabelMapDict mergeUniqueKeys(const core::LabelMapDict& A, const core::LabelMapDict& B)
{
    core::LabelMapDict result = A;
    for (const auto& [key, value] : B) {
        QString candidate = key;
        for (int suffix = 1; result.contains(candidate); ++suffix)
            candidate = key + QLatin1Char('_') + QString::number(suffix);
        result.set(candidate, value);
    }
    return result;
}

SeriesModel::SeriesModel(QObject* parent) : QObject(parent), threads_(new SeriesThreads(this)) {}

SeriesModel::~SeriesModel()
{
    threads_->stopAll();
}

void SeriesModel::assertGuiThread() const
{
    // The series' data has one owner on one thread: a worker that reached it would race the GUI.
    // Checked in every build, since a race would corrupt labels without a trace.
    if (QThread::currentThread() != thread()) qFatal("Tessary: the series model was used off the GUI thread.");
}

// ---- records ----

int SeriesModel::loadedImageCount() const
{
    const auto firstUnread = std::partition_point(records_.begin(), records_.end(),
                                                  [](const ImageRecord& record) { return record.loaded; });
    return static_cast<int>(firstUnread - records_.begin());
}

const ImageRecord* SeriesModel::loadedRecord(int index) const
{
    if (index < 0 || index >= imageCount()) return nullptr;
    const ImageRecord& record = records_[static_cast<std::size_t>(index)];
    return record.loaded ? &record : nullptr;
}

const ImageRecord* SeriesModel::usableRecord(int index) const
{
    const ImageRecord* record = loadedRecord(index);
    return record && record->decodedAndUsable() ? record : nullptr;
}

ImageRecord* SeriesModel::mutableUsableRecord(int index)
{
    return const_cast<ImageRecord*>(usableRecord(index));
}

QStringList SeriesModel::imagePaths() const
{
    QStringList paths;
    paths.reserve(imageCount());
    for (const ImageRecord& record : records_) paths.append(record.img_fn);
    return paths;
}

// ---- replacing the series ----

void SeriesModel::replaceSeries(std::vector<ImageRecord> records, const QString& root, const QString& notice)
{
    assertGuiThread();
    endOpenEdits();
    // Sets still on their way belong to the series being dropped: they must never join this one.
    threads_->retireSeriesReads();
    readers_.reset();
    records_ = std::move(records);
    ++generation_;
    root_ = root;
    notice_ = notice;
    current_ = -1;
    selectedMap_.clear();
    // How far and which way to read ahead is learnt again from this series' own sets and steps.
    typicalSetBytes_ = 0;
    direction_ = 1;
    threads_->decodedSets().reset(records_.size());
    Q_EMIT seriesReplaced();
}

void SeriesModel::installPreparedSeries(PreparedSeries prepared)
{
    assertGuiThread();
    // A discovery made before the save folder changed, or before a save (settling the changes of
    // the series being left is one), may miss a file: it is made again.
    const LabelMapSearch search = labelMapSearch();
    if (!prepared.discovered || prepared.search != search)
        prepared.discovered = tessary::discoverLabelMapFiles(prepared.images, search, &prepared.unassigned);
    std::vector<ImageRecord>& records = prepared.paired.records;
    for (ImageRecord& record : records) {
        const std::size_t i = static_cast<std::size_t>(&record - records.data());
        record.given_mask_fn = record.mask_fn;
        record.mask_candidates = withGivenLabelMapFile(record.given_mask_fn, prepared.discovered->at(i));
        record.mask_fn = record.mask_candidates.value(0);
        record.searched_place = searchedPlace(chosenSaveFolder_, record.img_fn);
        record.unassigned_label_files = i < prepared.unassigned.size() ? prepared.unassigned[i] : QStringList();
    }
    setSaveFolder(chosenSaveFolder_.value_or(prepared.root));
    replaceSeries(std::move(records), prepared.root, prepared.paired.mismatches.join(QLatin1Char(' ')));
}

// ---- reading the sets ----

void SeriesModel::loadSeries(const ImageSetReaders& readers)
{
    assertGuiThread();
    threads_->retireSeriesReads();
    if (records_.empty()) throw core::ValueError("list index out of range");
    readers_ = readers;
    loadSearch_ = labelMapSearch();
    threads_->decodedSets().reset(records_.size());

    // Every set, the first too, is read by the series loader, each as a record of its own paths (the
    // loader cannot pair them otherwise): a reader may be a user's function that never returns, and
    // the GUI thread never waits for one. The first set is shown when it arrives (recordLoaded(0)).
    std::vector<ImageRecord> sets;
    sets.reserve(records_.size());
    for (const ImageRecord& record : records_) sets.push_back(pathsOf(record));
    threads_->startSeriesLoader(
        std::move(sets), readers, [this](int index, ImageRecord set) { onLoadedSet(index, std::move(set)); },
        [this] { Q_EMIT loadFinished(); });
}

void SeriesModel::onLoadedSet(int position, ImageRecord set)
{
    assertGuiThread();
    // The set must land on its own record: anything else would give one image another's labels.
    if (position < 0 || position >= imageCount() || records_[static_cast<std::size_t>(position)].img_fn != set.img_fn ||
        records_[static_cast<std::size_t>(position)].loaded)
        throw core::ValueError(QStringLiteral("loaded set %1 (%2) does not belong to this series")
                                   .arg(position + 1)
                                   .arg(set.img_fn)
                                   .toStdString());
    ImageRecord& record = records_[static_cast<std::size_t>(position)];
    record = std::move(set);
    typicalSetBytes_ = std::max(typicalSetBytes_, decodedBytes(record));
    // Read with what was found when the load began: a save folder chosen since may hold newer maps.
    if (loadSearch_.chosenSaveFolder != chosenSaveFolder_ && !record.readFailed())
        readNewerLabelMaps(record, discoverLabelMapFiles({record.img_fn}).front());
    // Every set is read and checked; only what fits the budget keeps its pixels. Until the first set
    // is shown, it is the one to keep.
    fitDecodedSets(current_ < 0 ? 0 : current_);
    Q_EMIT recordLoaded(position);
}

void SeriesModel::setSetReaders(std::optional<ImageSetReaders> readers)
{
    assertGuiThread();
    readers_ = std::move(readers);
}

SeriesThreads& SeriesModel::threads()
{
    assertGuiThread();
    return *threads_;
}

DecodedSetStore& SeriesModel::decodedSets()
{
    assertGuiThread();
    return threads_->decodedSets();
}

std::set<int> SeriesModel::setsAround(int index) const
{
    // Ahead in the direction the user moves, as deep as the budget holds (the set shown, the one
    // behind and those ahead), and one behind for a step back.
    std::int64_t setBytes = typicalSetBytes_;
    for (int i : {index, index - direction_, index + direction_})
        if (const ImageRecord* record = loadedRecord(i)) setBytes = std::max(setBytes, decodedBytes(*record));
    const std::int64_t budget = threads_->decodedSets().budgetBytes();
    const int fitting = setBytes > 0 ? static_cast<int>(std::min<std::int64_t>(budget / setBytes, 64)) : 3;
    const int depth = std::clamp(fitting - 2, 1, kReadAheadDepth);
    std::set<int> around{index, index - direction_};
    for (int k = 1; k <= depth; ++k) around.insert(index + k * direction_);
    return around;
}

void SeriesModel::readSetsAround(int index)
{
    assertGuiThread();
    const std::set<int> wanted = setsAround(index);
    threads_->keepOnlySetReads(wanted);
    if (!readers_) return;
    auto needsReading = [this](int i) {
        const ImageRecord* record = loadedRecord(i);
        return record && record->pixels_released && !record->readFailed();
    };
    // The image to show is started first, then the one ahead, and so on: a step that outran the
    // reads keeps the lead it needs for the next ones.
    std::vector<int> order{index, index + direction_};
    for (int i : wanted)
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) { return std::abs(a - index) < std::abs(b - index); });
    for (int i : order) {
        if (!wanted.contains(i) || !needsReading(i) || threads_->isReading(i)) continue;
        threads_->startSetRead(i, pathsOf(records_[static_cast<std::size_t>(i)]), *readers_,
                               [this, i, generation = generation_](ImageRecord set) {
                                   if (generation == generation_) onSetReadAgain(i, std::move(set));
                               });
    }
}

void SeriesModel::onSetReadAgain(int index, ImageRecord set)
{
    assertGuiThread();
    if (index < 0 || index >= imageCount()) return;
    ImageRecord& record = records_[static_cast<std::size_t>(index)];
    if (!record.loaded || !record.pixels_released) return;
    const QString failure = set.load_failure;
    const QStringList readWith = set.mask_candidates;
    // Maps and notes come from one file: a set that takes the maps read takes their notes with them.
    const bool takesMaps = record.mask.empty() && !record.unsaved_changes;
    const QString readNotes = set.notes;
    if (!adoptRereadSet(record, std::move(set))) {
        core::logError(lcBrevant(), "Could not read image %d again: %s", index + 1, failure);
        Q_EMIT recordReadAgain(index, failure.isEmpty() ? QStringLiteral("Could not read the image again.") : failure);
        return;
    }
    if (takesMaps) record.notes = readNotes;
    typicalSetBytes_ = std::max(typicalSetBytes_, decodedBytes(record));
    // A save folder chosen while the read was under way may hold newer maps than it looked for.
    if (readWith != record.mask_candidates && !record.unsaved_changes && readers_) {
        if (readMapsOffTheGuiThread(record, *readers_)) {
            Q_EMIT recordReadAgain(index, QString());
            return;
        }
        readLabelMapsOf(record, *readers_);
    }
    if (index == current_ && selectedMap_.isEmpty()) resetSelectedMap();
    if (index != current_) fitDecodedSets(current_);
    Q_EMIT recordReadAgain(index, QString());
}

void SeriesModel::fitDecodedSets(int anchor)
{
    assertGuiThread();
    // Sets that cannot be read again keep their pixels; so do the current image and those read
    // ahead of it, whatever the anchor.
    if (!readers_) return;
    std::set<int> keep = setsAround(anchor);
    keep.merge(setsAround(current_));
    threads_->decodedSets().fit(records_, anchor, keep);
}

// ---- the current image and its selected map ----

void SeriesModel::setCurrentIndex(int index)
{
    assertGuiThread();
    if (index < -1 || index >= imageCount() || index == current_) return;
    endOpenEdits();
    if (index >= 0 && current_ >= 0) direction_ = directionOfMoveTo(index);
    current_ = index;
    resetSelectedMap();
    Q_EMIT currentImageChanged(index);
}

int SeriesModel::directionOfMoveTo(int index) const
{
    const int last = imageCount() - 1;
    if (last > 0 && index == last) return -1;
    if (last > 0 && index == 0) return 1;
    return index > current_ ? 1 : -1;
}

void SeriesModel::resetSelectedMap()
{
    const ImageRecord* record = loadedRecord(current_);
    selectedMap_ = record && !record->mask.empty() ? record->mask.at(0).first : QString();
}

void SeriesModel::selectMap(const QString& name)
{
    assertGuiThread();
    if (name == selectedMap_) return;
    endOpenEdits();
    selectedMap_ = name;
    Q_EMIT selectedMapChanged(name);
}

const core::NdArray* SeriesModel::currentSelectedMap() const
{
    const ImageRecord* record = usableRecord(current_);
    return record ? record->mask.find(selectedMap_) : nullptr;
}

const core::NdArray* SeriesModel::fitMapToImage(int index, const QString& name)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    const core::NdArray* map = record ? record->mask.find(name) : nullptr;
    if (!map) return nullptr;
    const core::NdArray fitted = fittedMap(*map, *_spatial_shape(record->img));
    if (!sameMap(fitted, *map)) record->mask.set(name, fitted);
    return record->mask.find(name);
}

// ---- changes of a record's maps and notes ----

static void keepReadLabels(ImageRecord& record)
{
    // The first change since the labels were read or saved: what they were is kept, so that a save
    // can tell the window's changes from another's. Only the buffers are held, not their pixels:
    // the edits that follow keep the pixels they replace (noteReadLabelsEdit).
    if (record.unsaved_changes) return;
    record.read_labels = ImageRecord::ReadLabels{record.mask, record.notes, {}, 0, false};
}

// An edit of `map` in place: what it replaced is kept with the labels as read. Once the edits hold
// more than the maps themselves, the labels as read are taken whole and the edits let go.
static void noteReadLabelsEdit(ImageRecord& record, const core::NdArray& map, const host::LabelEdit& edit)
{
    if (!record.read_labels || record.read_labels->lost) return;
    ImageRecord::ReadLabels& read = *record.read_labels;
    if (edit.isNull()) {
        read.lost = true;
        read.edits.clear();
        return;
    }
    read.edits.emplace_back(map, edit);
    read.editBytes += edit.byteSize();
    std::size_t mapBytes = 0;
    for (const auto& [name, held] : read.maps) mapBytes += held.nbytes();
    if (read.editBytes <= mapBytes) return;
    const std::optional<LabelMapVersion> whole = record.labelsAsRead();
    read = ImageRecord::ReadLabels{whole->maps, whole->notes, {}, 0, false};
}

void SeriesModel::markChanged(int index)
{
    records_[static_cast<std::size_t>(index)].unsaved_changes = true;
    Q_EMIT recordChanged(index);
}

bool SeriesModel::setNotes(int index, const QString& notes)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    if (!record || record->notes == notes) return false;
    keepReadLabels(*record);
    record->notes = notes;
    markChanged(index);
    return true;
}

bool SeriesModel::addMap(int index, const QString& name)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    if (!record || record->mask.contains(name)) return false;
    const SpatialShape shape = *_spatial_shape(record->img);
    keepReadLabels(*record);
    record->mask.set(name, core::NdArray(core::DType::UInt8, {shape.first, shape.second}));
    markChanged(index);
    return true;
}

bool SeriesModel::removeMap(int index, const QString& name)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    // A label map must remain: the list refuses to delete its last row, and the maps follow it.
    if (!record || !record->mask.contains(name) || record->mask.size() == 1) return false;
    const bool wasSelected = index == current_ && name == selectedMap_;
    if (wasSelected) endOpenEdits();
    keepReadLabels(*record);
    record->mask.remove(name);
    // Never a selected map that is gone: the first one stands in until another is chosen.
    if (wasSelected) selectMap(record->mask.at(0).first);
    markChanged(index);
    return true;
}

std::optional<int> SeriesModel::mergeMaps(int index, const core::LabelMapDict& maps, const QString& notes)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    if (!record) return std::nullopt;
    const SpatialShape shape = *_spatial_shape(record->img);
    for (const auto& [name, map] : maps)
        if (!_map_fits(map, shape)) return std::nullopt;
    const int firstNew = static_cast<int>(record->mask.size());
    keepReadLabels(*record);
    record->mask = mergeUniqueKeys(record->mask, maps);
    if (!notes.isEmpty()) record->notes = notes;
    markChanged(index);
    return firstNew;
}

// ---- marks ----

bool SeriesModel::hasUnsavedChanges(int index) const
{
    const ImageRecord* record = usableRecord(index);
    return record && record->unsaved_changes;
}

std::vector<int> SeriesModel::imagesWithUnsavedChanges(int staying) const
{
    std::vector<int> changed;
    const int loaded = loadedImageCount();
    for (int i = 0; i < loaded; ++i)
        if (i != staying && hasUnsavedChanges(i)) changed.push_back(i);
    return changed;
}

bool SeriesModel::labelFileUnreadable(int index) const
{
    // A mark: it holds whether or not the set's pixels are in memory.
    const ImageRecord* record = loadedRecord(index);
    return record && record->usable() && !record->label_file_problem.isEmpty();
}

void SeriesModel::discardUnsavedChanges(int index, const ImageSetReaders& hostReaders)
{
    assertGuiThread();
    ImageRecord* record = mutableUsableRecord(index);
    if (!record) return;
    if (index == current_) endOpenEdits();
    record->unsaved_changes = false;
    // The saved labels as they are now: a save folder chosen since, or another window's save, may
    // have put newer ones where the load did not find any.
    std::vector<QStringList> unassigned;
    record->mask_candidates =
        labelMapFilesOf(*record, tessary::discoverLabelMapFiles({record->img_fn}, labelMapSearch(), &unassigned).front());
    record->unassigned_label_files = unassigned.front();
    if (!record->mask_candidates.isEmpty()) record->mask_fn = record->mask_candidates.front();
    if (readers_ && readMapsOffTheGuiThread(*record, *readers_)) {
        if (index == current_) resetSelectedMap();
        Q_EMIT recordChanged(index);
        return;
    }
    // With the readers the series was read with, not those chosen for the next load.
    readLabelMapsOf(*record, readers_ ? *readers_ : hostReaders);
    record->unsaved_changes = false;
    record->read_labels.reset();
    if (index == current_ && !record->mask.contains(selectedMap_)) resetSelectedMap();
    Q_EMIT recordChanged(index);
}

// ---- edits bound to their image ----

std::optional<int> SeriesModel::imageHolding(const core::NdArray& map) const
{
    // The current image first: every step of a stroke asks, and it is almost always that one.
    auto holds = [this, &map](int i) {
        const ImageRecord* record = usableRecord(i);
        if (!record) return false;
        for (const auto& [name, held] : record->mask)
            if (sameMap(held, map)) return true;
        return false;
    };
    if (holds(current_)) return current_;
    for (int i = 0; i < imageCount(); ++i)
        if (i != current_ && holds(i)) return i;
    return std::nullopt;
}

EditRefusal SeriesModel::beginEdit(const core::NdArray& map)
{
    assertGuiThread();
    const core::NdArray* current = currentSelectedMap();
    if (!current || !sameMap(*current, map)) {
        const ImageRecord* record = loadedRecord(current_);
        return record && record->pixels_released && !record->readFailed() ? EditRefusal::ImageLoading
                                                                           : EditRefusal::NotCurrentMap;
    }
    std::erase_if(bindings_, [&map](const EditBinding& binding) { return sameMap(binding.map, map); });
    bindings_.push_back(EditBinding{map});
    keepReadLabels(*mutableUsableRecord(current_));
    return EditRefusal::None;
}

std::optional<int> SeriesModel::applyEdit(const core::NdArray& map, bool ends, const host::LabelEdit& edit)
{
    assertGuiThread();
    if (ends) std::erase_if(bindings_, [&map](const EditBinding& b) { return sameMap(b.map, map); });
    // The pixels are in the buffer already: the image that holds it has changed, whichever is
    // current now (an edit made without asking first, or a step that comes after its image was
    // left), so it is marked rather than losing the edit at the next load. A buffer no image holds
    // any more (its series was replaced) marks nothing.
    const std::optional<int> holder = imageHolding(map);
    if (!holder) {
        core::logWarning(lcBrevant(), "An edit of a label map that no image holds was not stored.");
        return std::nullopt;
    }
    ImageRecord& record = records_[static_cast<std::size_t>(*holder)];
    keepReadLabels(record);   // an edit made without asking first: its own patches give its pixels back
    noteReadLabelsEdit(record, map, edit);
    if (!record.unsaved_changes) markChanged(*holder);
    return holder;
}

void SeriesModel::endOpenEdits()
{
    assertGuiThread();
    if (bindings_.empty()) return;
    // Their holders make the last step now, while its image is still the current one.
    Q_EMIT openEditsMustEnd();
    bindings_.clear();
}

// ---- the save folder and label-map files ----

void SeriesModel::setSaveFolder(std::optional<QString> folder)
{
    assertGuiThread();
    if (folder == saveFolder_) return;
    saveFolder_ = std::move(folder);
    Q_EMIT saveFolderChanged(saveFolder_.value_or(QString()));
}

std::vector<int> SeriesModel::chooseSaveFolder(const QString& folder)
{
    assertGuiThread();
    chosenSaveFolder_ = folder;
    setSaveFolder(folder);
    endOpenEdits();
    // One discovery for the whole series: each folder is listed once, however many images it holds.
    std::vector<int> looked;
    QStringList images;
    for (int i = 0; i < imageCount(); ++i) {
        ImageRecord& record = records_[static_cast<std::size_t>(i)];
        record.searched_place = searchedPlace(chosenSaveFolder_, record.img_fn);
        if (!record.loaded || record.readFailed()) continue;
        looked.push_back(i);
        images.append(record.img_fn);
    }
    std::vector<QStringList> unassigned;
    const std::vector<QStringList> found = tessary::discoverLabelMapFiles(images, labelMapSearch(), &unassigned);
    std::vector<int> reread;
    for (std::size_t k = 0; k < looked.size(); ++k) {
        ImageRecord& record = records_[static_cast<std::size_t>(looked[k])];
        record.unassigned_label_files = unassigned[k];
        if (!record.unsaved_changes) {
            if (readNewerLabelMaps(record, found[k])) reread.push_back(looked[k]);
            continue;
        }
        // Changes not saved yet are not read over; the labels saved there are joined to them when
        // the image is saved, and the note says so now.
        QStringList saved;
        for (const QString& path : found[k])
            if (path != record.mask_fn) saved.append(datedPath(path));
        if (saved.isEmpty()) continue;
        record.label_file_note = QStringLiteral("Labels of this image saved in %1 are joined to your changes when it is saved.")
                                     .arg(saved.join(QStringLiteral(", ")));
        Q_EMIT recordChanged(looked[k]);
    }
    return reread;
}

QStringList SeriesModel::labelMapFilesOf(const ImageRecord& record, const QStringList& discovered) const
{
    QStringList files = discovered;
    if (!record.mask_fn.isEmpty() && QFileInfo(record.mask_fn).isFile()) files = withGivenLabelMapFile(record.mask_fn, files);
    return withGivenLabelMapFile(record.given_mask_fn, files);
}

bool SeriesModel::readNewerLabelMaps(ImageRecord& record, const QStringList& discovered)
{
    const QStringList candidates = labelMapFilesOf(record, discovered);
    if (candidates.isEmpty() || candidates == record.mask_candidates) return false;
    record.mask_candidates = candidates;
    record.mask_fn = candidates.front();
    // A set whose pixels were given back reads them with its maps when it is next needed.
    if (record.pixels_released) return false;
    if (readers_ && readMapsOffTheGuiThread(record, *readers_)) {
        if (&record == loadedRecord(current_)) resetSelectedMap();
        return true;   // the window shows it being read
    }
    readLabelMapsOf(record, readers_ ? *readers_ : hostImageSetReaders());
    if (&record == loadedRecord(current_) && !record.mask.contains(selectedMap_)) resetSelectedMap();
    return true;
}

LabelMapSearch SeriesModel::labelMapSearch() const
{
    return {chosenSaveFolder_, saveFolder_.value_or(QDir::currentPath()), fileChanges_};
}

std::vector<QStringList> SeriesModel::discoverLabelMapFiles(const QStringList& images) const
{
    return tessary::discoverLabelMapFiles(images, labelMapSearch());
}

QString SeriesModel::discoverLabelMapFile(const QString& image) const
{
    const QStringList found = discoverLabelMapFiles({image}).front();
    return found.isEmpty() ? QString() : found.front();
}

}  // namespace tessary
