// The file road into the window: the load dialog, preparing a series (expanding folders, pairing
// references and label maps, discovering label-map files), reading the first set on the GUI thread,
// and the background loader for the rest.
#include "Brevant.h"

#include "BrevantDragDrop.h"
#include "BrevantLog.h"
#include "BrevantMasks.h"
#include "DialogCustomLoader/LoaderSettings.h"
#include "DialogCustomLoader/gastrel.h"
#include "DialogLoadImg/Dorvel.h"
#include "ImageLoaderThread.h"
#include "ImageSeriesPaths.h"
#include "LabelMapFit.h"
#include "Quillet.h"
#include "Vintrel/Fenwix.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "graphics/plot/ViewBox.h"
#include "host/FileIO.h"
#include "host/TessaryPlot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>

namespace tessary {

namespace {

constexpr int kMessageMs = 3000;

// With the default timeout of 0 the text stays until another message replaces it.
void showStatus(QStatusBar* statusbar, const QString& text, int timeout = 0)
{
    if (statusbar) statusbar->showMessage(text, timeout);
}

// Entry 0 of a reference path list; an empty list has none, which fails the load.
const QString& firstPath(const std::optional<QStringList>& paths)
{
    // Thrown inside the guarded part of loadImages, so it ends in that method's failure branch and
    // its status message.
    if (!paths || paths->isEmpty()) throw core::ValueError("list index out of range");
    return paths->front();
}

// The background loader's share of a path list: the first entry is read on the GUI thread. A
// missing list or one with a single entry gives an empty list.
QStringList fromSecond(const std::optional<QStringList>& paths)
{
    return paths && paths->size() > 1 ? paths->mid(1) : QStringList();
}

}  // namespace

// The lists run in parallel, one entry per image, so they are emptied together; clearing only some
// would pair images with the labels or notes of others. The path lists become "none" here, which
// differs from the empty lists loadImages stores after a failure.
void BrevantClass::_reset_loaded_images()
{
    // Sets still on their way belong to the series being dropped: they must never join the next one.
    retireImageLoader(imageLoaderThread_img, this);
    list_img_fn.reset();
    list_ref1_fn.reset();
    list_ref2_fn.reset();
    list_ref3_fn.reset();
    list_mask_fn.reset();
    list_img.clear();
    list_ref1.clear();
    list_ref2.clear();
    list_ref3.clear();
    list_mask.clear();
    list_mask_substituted.clear();
    list_notes.clear();
}

// Looks beside the image for its base name plus each known ending and returns the most recently
// modified file, or an empty string when there is none. A "_lmp.tiff" from 10:00 loses to a
// "_lmp.vrk" from 10:05.
QString BrevantClass::_discover_mask_fn(const QString& img_fn)
{
    const QString base = _strip_extension(img_fn);
    struct Candidate {
        QString path;
        QDateTime modified;
    };
    std::vector<Candidate> found;
    for (const char* suffix : {"_lmp.tiff", "_lmp.vrk", "_ungradable.json"}) {
        const QFileInfo info(base + QLatin1String(suffix));
        if (info.isFile()) found.push_back({info.filePath(), info.lastModified()});
    }
    if (found.empty()) return {};
    // The sort must be stable: files with equal times then keep the order of the endings above, so
    // the TIFF wins a tie.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    return found.front().path;
}

// Sets up the path lists and the panel for a new series, then has loadImages read it. False means
// that no supported image was found and the earlier series is untouched. True does not promise
// that the first set could be read, since loadImages handles that failure itself. An exception
// from finding the common folder passes to the caller.
bool BrevantClass::_prepare_and_load_file_lists(const QStringList& img_paths,
                                                const std::optional<QStringList>& ref1_paths,
                                                const std::optional<QStringList>& ref2_paths,
                                                const std::optional<QStringList>& ref3_paths,
                                                const std::optional<QStringList>& mask_paths)
{
    const QStringList images = _collect_image_paths(img_paths);
    if (images.isEmpty()) {
        showStatus(statusbar, QStringLiteral("No supported image files found."), kMessageMs);
        return false;
    }
    // Before anything is reset: folders without a common path then leave the earlier series whole.
    const QString saveFolder = _common_folder(images);

    _reset_loaded_images();
    list_img_fn = images;
    if (mask_paths) {
        // Padded with empty paths so that entry i belongs to image i: three images with one label
        // map give that map and two empty entries. Label-map files are searched for only when no
        // list was passed at all; an empty list turns the search off.
        QStringList masks = *mask_paths;
        while (masks.size() < images.size()) masks.append(QString());
        list_mask_fn = masks;
    } else {
        QStringList masks;
        masks.reserve(images.size());
        for (const QString& image : images) masks.append(_discover_mask_fn(image));
        list_mask_fn = masks;
    }
    common_dir = saveFolder;

    const int count = static_cast<int>(images.size());
    if (Ui_FormLabelPanel* form = label_panel_form.get()) {
        form->lineEdit_savefolder->setText(saveFolder);
        form->spinBox_total->setValue(count);
        // The image lists are still empty at this point, so a change signal from the spin box must
        // not reach slots that would look up an image. The range is set before the value because a
        // spin box clamps its value to the current range.
        const bool indexBlocked = form->spinBox_current_idx->blockSignals(true);
        form->spinBox_current_idx->setRange(1, count);
        form->spinBox_current_idx->setValue(1);
        form->spinBox_current_idx->blockSignals(indexBlocked);
        const bool comboBlocked = form->comboBox_current_fn->blockSignals(true);
        form->comboBox_current_fn->clear();
        form->comboBox_current_fn->blockSignals(comboBlocked);
    }

    // Ties each given path list to the member that stores it and to its dock. The slots are
    // references, so assigning through them in the loop changes the window's own lists.
    const struct {
        const std::optional<QStringList>& given;
        std::optional<QStringList>& slot;
        graphics::Dock* dock;
    } references[] = {{ref1_paths, list_ref1_fn, dock_b}, {ref2_paths, list_ref2_fn, dock_c},
                      {ref3_paths, list_ref3_fn, dock_d}};
    for (const auto& reference : references) {
        // A reference that was not given still gets one empty path per image, which loadImages
        // replaces by the image itself; an empty list would fail the load. Its dock is hidden,
        // because it would only repeat the image.
        reference.slot = reference.given ? *reference.given : QStringList(images.size(), QString());
        if (reference.dock) reference.dock->setVisible(reference.given.has_value());
    }

    // Comes last because loadImages takes its input from the path lists stored above.
    loadImages();
    return true;
}

// Reads the first set here, so the window has something to show at once, and leaves the rest to a
// background loader whose deliveries arrive in onImageLoaderThread. If a step of this fails, the
// series is dropped and the panel and views are emptied.
void BrevantClass::loadImages()
{
    const bool loaded = core::guarded("loadImages", [this] {
        retireImageLoader(imageLoaderThread_img, this);
        const QStringList images = list_img_fn.value_or(QStringList());
        showStatus(statusbar, QStringLiteral("Loading images... 1 /%1").arg(images.size()));
        if (images.isEmpty()) throw core::ValueError("list index out of range");

        const LoaderSettings* settings = data_loader_settings.get();
        const host::LoaderFunction* imageLoader = settings ? settings->imageLoader() : nullptr;
        // One reader serves both the image and its references: the custom function from the
        // settings when there is one, otherwise the built-in file reader.
        auto readImage = [imageLoader](const QString& path) {
            return imageLoader ? imageLoader->callImageLoader(path) : host::FileIO::read_image_file(path);
        };

        // An image the reader gives no data for does not fail the load; a 512 by 512 8-bit array
        // takes its place, and the label maps are then fitted to that shape.
        const core::NdArray image = readImage(images.front()).value_or(core::NdArray(core::DType::UInt8, {512, 512}));
        std::optional<core::NdArray> refs[3];
        const std::optional<QStringList>* refPaths[] = {&list_ref1_fn, &list_ref2_fn, &list_ref3_fn};
        for (int k = 0; k < 3; ++k) {
            const QString& path = firstPath(*refPaths[k]);
            // A reference without a file is the image itself: the same buffer, no copy.
            refs[k] = !path.isEmpty() && QFileInfo(path).isFile() ? readImage(path) : std::optional(image);
        }

        const host::LoaderFunction* labelLoader = settings ? settings->labelLoader() : nullptr;
        // With no label-map file the path is empty, and the loader is still called with it.
        const QString maskPath = list_mask_fn && !list_mask_fn->isEmpty() ? list_mask_fn->front() : QString();
        std::optional<core::LabelMapDict> maps;
        QString notes;
        if (labelLoader) {
            host::LabelLoaderResult result = labelLoader->callLabelLoader(maskPath, extension_name);
            maps = std::move(result.maps);
            notes = result.notes.value_or(QString());
        } else {
            host::LabelMapRead result = host::FileIO::read_label_map(maskPath, extension_name);
            maps = std::move(result.maps);
            notes = result.notes;
        }
        const SpatialShape shape = *_spatial_shape(image);

        // The lists grow only after all the files of the set have been read, so a reader that
        // throws leaves no half-added set.
        list_img.push_back(image);
        list_ref1.push_back(refs[0]);
        list_ref2.push_back(refs[1]);
        list_ref3.push_back(refs[2]);
        // The size before the push is the index the new entry will get, so this must stay ahead of
        // the push_back below. The mark records that the maps from the file could not fit the
        // image.
        if (_any_map_cannot_fit(maps, shape)) list_mask_substituted.insert(list_mask.size());
        list_mask.push_back(_normalize_mask_dict(maps, shape));
        // Notes are kept only together with maps; otherwise an empty entry keeps the list in step
        // with the images.
        list_notes.append(maps ? notes : QString());

        // Needs the entries pushed above, as it shows image 0. The views are fitted afterwards,
        // when they have the image to fit to.
        _sync_image_navigation_ui(0);
        for (Fenwix* view : existingLabelerViews())
            if (view->tessary_plot && view->tessary_plot->vb) view->tessary_plot->vb->autoRange();

        // The loader's lists start at the second image, so its index 0 is position 1 in the
        // series.
        auto* loader = new ImageLoaderThread(fromSecond(list_img_fn), fromSecond(list_ref1_fn),
                                             fromSecond(list_ref2_fn), fromSecond(list_ref3_fn),
                                             fromSecond(list_mask_fn));
        // Owned by the window: destroying the window stops the loader and waits for it.
        loader->setParent(this);
        imageLoaderThread_img = loader;
        // The serial is copied now because a queued delivery can run after this loader is gone;
        // comparing numbers avoids touching the old object.
        const std::uint64_t serial = loader->serial();
        // Deliveries queued by a loader that has since been replaced are dropped here.
        auto isCurrent = [this, serial] {
            const auto* current = qobject_cast<const ImageLoaderThread*>(imageLoaderThread_img.data());
            return current && current->serial() == serial;
        };
        connect(loader, &ImageLoaderThread::images_loaded, this,
                [this, isCurrent](int index, const core::NdArray& image_data, const core::NdArray& ref1,
                                  const core::NdArray& ref2, const core::NdArray& ref3,
                                  const core::LabelMapDict& mask_data, const QString& set_notes, bool substituted) {
                    if (!isCurrent()) return;
                    core::guarded("onImageLoaderThread", [&] {
                        onImageLoaderThread(index, image_data, ref1, ref2, ref3, mask_data, set_notes, substituted);
                    });
                });
        connect(loader, &ImageLoaderThread::load_finished, this, [this, isCurrent] {
            if (isCurrent()) core::guarded("_on_images_load_finished", [this] { _on_images_load_finished(); });
        });
        // Only reports the failure: sets delivered before it stay in the lists and can still be
        // used.
        connect(loader, &ImageLoaderThread::load_failed, this, [this, isCurrent](const QString& message) {
            if (isCurrent()) showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
        });
        // Started after the connections are made, so that no early delivery is missed.
        loader->start();
    }, [this](const QString& message) {
        core::logError(lcBrevant(), "Error loading images: %s", message);
        showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
    });
    if (loaded) return;

    // Also retires a loader created before the failure, so it cannot add sets to the emptied
    // lists.
    _reset_loaded_images();
    // No series, but known to be none: empty path lists rather than none.
    for (std::optional<QStringList>* paths : {&list_img_fn, &list_ref1_fn, &list_ref2_fn, &list_ref3_fn, &list_mask_fn})
        *paths = QStringList();
    // Guarded separately, so that an error while emptying the widgets does not escape from the
    // failure branch.
    core::guarded("loadImages", [this] {
        if (Ui_FormLabelPanel* form = label_panel_form.get()) {
            form->spinBox_total->setValue(0);
            // The spin box counts from 1, so a range of 0 to 0 stands for no image.
            form->spinBox_current_idx->setRange(0, 0);
            form->comboBox_current_fn->clear();
        }
        const std::vector<Fenwix*> views = existingLabelerViews();
        for (Fenwix* view : views)
            if (view->tessary_plot) view->tessary_plot->clear();
        for (Fenwix* view : views)
            if (view->tessary_plot) view->tessary_plot->setLabelImageData(std::nullopt);
    });
}

// Appends one set from the background loader. Its place in the lists comes from the order of
// arrival, not from the index, so sets must arrive in series order. The index counts from the
// second image and serves the file name and the progress text.
void BrevantClass::onImageLoaderThread(int index, const core::NdArray& image_data,
                                       const std::optional<core::NdArray>& ref1_data,
                                       const std::optional<core::NdArray>& ref2_data,
                                       const std::optional<core::NdArray>& ref3_data,
                                       const std::optional<core::LabelMapDict>& mask_data, const QString& notes,
                                       bool maps_substituted)
{
    list_img.push_back(image_data);
    list_ref1.push_back(ref1_data);
    list_ref2.push_back(ref2_data);
    list_ref3.push_back(ref3_data);
    const SpatialShape shape = *_spatial_shape(image_data);
    // The loader has normalised the maps already; only maps that still do not fit are converted.
    if (maps_substituted) list_mask_substituted.insert(list_mask.size());
    list_mask.push_back(mask_data ? _normalize_keeping_fitting(*mask_data, shape) : _normalize_mask_dict(std::nullopt, shape));
    list_notes.append(notes);

    const QStringList paths = list_img_fn.value_or(QStringList());
    if (Ui_FormLabelPanel* form = label_panel_form.get()) {
        form->spinBox_total->setValue(static_cast<int>(paths.size()));
        const bool indexBlocked = form->spinBox_current_idx->blockSignals(true);
        // The upper bound is the number of images read so far, not the series length, so the user
        // cannot step to an image that has no data yet. Signals are blocked because widening the
        // range is not a move to another image.
        form->spinBox_current_idx->setRange(1, static_cast<int>(list_img.size()));
        form->spinBox_current_idx->blockSignals(indexBlocked);
        const bool comboBlocked = form->comboBox_current_fn->blockSignals(true);
        // For the first delivery of a five-image series, index 0 takes paths.at(1) and the message
        // below reads "2 /5". An index beyond the paths gives an empty name.
        const QString path = index + 1 < paths.size() ? paths.at(index + 1) : QString();
        // A path without a slash is kept whole: lastIndexOf gives -1, so the cut starts at 0.
        form->comboBox_current_fn->addItem(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
        form->comboBox_current_fn->blockSignals(comboBlocked);
    }
    showStatus(statusbar, QStringLiteral("Loading images... %1 /%2").arg(index + 2).arg(paths.size()));
}

// A cancelled dialog changes nothing, and a folder walk is stopped only once there is a selection
// to load in its place.
void BrevantClass::onLoadImage()
{
    Dorvel dialog(this);
    if (core::prompts().execDialog(&dialog) != QDialog::Accepted) return;
    if (!dialog.selected_img) {
        // OK (or Enter) before any image source was filled: nothing to load, and the series on
        // screen, with its labels, stays.
        showStatus(statusbar, QStringLiteral("No images chosen: nothing loaded."), kMessageMs);
        return;
    }
    // This load replaces whatever a folder walk still running would have loaded.
    cancelDroppedFolderWalk(*this);
    const LoadSelection selection = dialog;
    try {
        // The result is not needed: when no supported image is found, the status bar has already
        // been told and the earlier series remains.
        _prepare_and_load_file_lists(*selection.selected_img, selection.selected_ref1, selection.selected_ref2,
                                     selection.selected_ref3, selection.selected_lmp);
    } catch (const std::exception& e) {
        // Only the preparation can fail here (the first set reports its own failures); nothing of the
        // earlier series has been touched by then.
        const QString message = QString::fromUtf8(e.what());
        core::logError(lcBrevant(), "Error loading images: %s", message);
        showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
    }
    core::logDebug(lcBrevant(), "Loading images...");
}

// The dialog works on a copy of the settings, so cancelling leaves them as they were. Accepting it
// without settings stores null, which brings loadImages back to the built-in readers. The new
// choice takes effect with the next load; the series on screen is not read again.
void BrevantClass::onLoadSetting()
{
    std::optional<LoaderSettings> current;
    if (data_loader_settings) current = *data_loader_settings;
    Gastrel dialog(this, current);
    if (core::prompts().execDialog(&dialog) != QDialog::Accepted) return;
    std::optional<LoaderSettings> chosen = dialog.get_loader_settings();
    // A new object replaces the old one instead of being written into it, so another holder of the
    // shared pointer keeps the settings it started with.
    data_loader_settings = chosen ? std::make_shared<LoaderSettings>(std::move(*chosen)) : nullptr;
}

}  // namespace tessary
