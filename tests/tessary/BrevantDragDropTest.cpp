// Drops on the main window: what a drag's data names, acceptance, the routing of drags through the
// window's event filter (dock drags left alone), drop outcomes, dropped folders walked off the GUI
// thread, and the navigation keys.
#include "BrevantWorkspaceFixture.h"
#include "ImageRecordColumns.h"

#include "window/BrevantDragDrop.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/FolderScan.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "host/kit/PathDrop.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockState.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "tessary/views/Fenwix.h"
#include "tessary/views/Vintrel.h"
#include "panels/Jintor.h"
#include "panels/Quillet.h"

#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QCheckBox>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>
#include <utility>
#include <vector>
#include <stdexcept>

using testsupport::WorkspaceWindow;

namespace {

// A folder with one (empty) image file and one missing file beside it.
struct Files {
    Files()
    {
        QFile(present).open(QIODevice::WriteOnly);
        QDir(dir.path()).mkdir("sub");
    }
    QTemporaryDir dir;
    QString present = dir.filePath("present.png");
    QString missing = dir.filePath("missing.png");
    QString folder = dir.filePath("sub");
};

std::unique_ptr<QMimeData> mime(const QList<QUrl>& urls, const std::optional<QString>& text = std::nullopt)
{
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty()) data->setUrls(urls);
    if (text) data->setText(*text);
    return data;
}

QUrl file(const QString& path) { return QUrl::fromLocalFile(path); }

// Data whose reading fails, as a payload whose owner went away might.
class FailingMimeData : public QMimeData {
public:
    bool hasFormat(const QString&) const override { return true; }
    QStringList formats() const override { return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")}; }

protected:
    QVariant retrieveData(const QString&, QMetaType) const override { throw std::runtime_error("payload is gone"); }
};

// Sends a drag enter, a drag move and a drop with `data` to `target`, as a real drag arrives.
struct DragResult {
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
    QString statusAfterEnter;
};
DragResult drag(WorkspaceWindow& s, QWidget* target, const QMimeData* data, QPoint pos)
{
    DragResult r;
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    r.enterAccepted = enter.isAccepted();
    r.statusAfterEnter = s.status();
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    r.moveAccepted = move.isAccepted();
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    r.dropAccepted = drop.isAccepted();
    return r;
}

}  // namespace

TEST(BrevantDragDropMime, SourcesNamedByTheDragData)
{
    Files f;
    WorkspaceWindow s(false);
    tessary::BrevantClass& w = *s.window;
    struct Case {
        const char* what;
        QList<QUrl> urls;
        std::optional<QString> text;
        bool accepted;
        QStringList paths;
        QStringList references;
    };
    const Case cases[] = {
        {"local files, present and missing", {file(f.present), file(f.missing)}, {}, true, {f.present, f.missing}, {}},
        {"a folder", {file(f.folder)}, {}, true, {f.folder}, {}},
        {"missing files only", {file(f.missing)}, {}, false, {f.missing}, {}},
        {"URLs that are not local files", {QUrl("https://example.org/a.png")}, {}, false, {}, {}},
        {"text lines naming files", {}, "  " + f.missing + "\r\n\t" + f.present + " \n", true, {f.present}, {}},
        {"workspace lines", {}, " ws.scan \n\nws.b[0]\u2028ws.c", true, {}, {"ws.scan", "ws.b[0]", "ws.c"}},
        {"path and workspace lines", {}, f.present + "\nws.scan", true, {f.present}, {"ws.scan"}},
        {"toolbar action with file lines", {}, "toolbar_action:zoom\n" + f.present, false, {f.present}, {}},
        {"toolbar action line after a path", {}, f.present + "\ntoolbar_action:zoom", true, {f.present}, {}},
        {"toolbar action and a file URL", {file(f.present)}, "toolbar_action:zoom", true, {f.present}, {}},
        {"file URLs and a workspace line", {file(f.present)}, "ws.scan", true, {f.present}, {"ws.scan"}},
        {"text naming nothing", {}, "hello\nworld", false, {}, {}},
        {"blank text", {}, " \n\t ", false, {}, {}},
        {"prefixes are case-sensitive", {}, "WS.scan\nTOOLBAR_ACTION:x", false, {}, {}},
        {"nothing", {}, {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = mime(c.urls, c.text);
        EXPECT_EQ(w._mime_accepts_drop(data.get()), c.accepted);
        EXPECT_EQ(w._extract_paths_from_mime(data.get()), c.paths);
        EXPECT_EQ(w._extract_ws_paths_from_mime(data.get()), c.references);
    }
}

TEST(BrevantDragDropHandle, WorkspaceFirstThenFiles)
{
    Files f;
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    s.workspace().set("scan", core::NdArray(core::DType::UInt8, {6, 7}));

    // The workspace road wins over a path line, and reports on its own.
    core::LogCapture log;
    w._handle_drop(mime({}, f.folder + "\n ws.scan ").get());
    EXPECT_EQ(w.series().imagePaths(), QStringList{"ws.scan"});
    EXPECT_EQ(s.status(), "Loaded 1 image(s) from workspace.");
    EXPECT_FALSE(log.contains("via drag-and-drop"));

    // Workspace lines that load nothing, then no usable file: the drop's own message replaces the
    // workspace's at once.
    w._handle_drop(mime({}, "ws.unknown\nws.missing[0]").get());
    EXPECT_EQ(s.status(), "No supported images found in drop.");
    // A folder without images goes the file road and finds nothing either.
    w._handle_drop(mime({file(f.folder)}).get());
    tessary::droppedFolderWalk(w).waitForLatest();
    EXPECT_EQ(s.status(), "No supported images found in drop.");
    EXPECT_EQ(w.series().imagePaths(), QStringList{"ws.scan"});
    EXPECT_FALSE(log.contains("via drag-and-drop"));

    // Text lines naming an image and a missing file: the image alone goes the file road.
    const QString image = f.dir.filePath("scan.png");
    testsupport::writeImage(image);
    w._handle_drop(mime({}, f.missing + "\n" + image).get());
    EXPECT_EQ(w.series().imagePaths(), QStringList{image});
    EXPECT_EQ(log.count("Tessary: Loaded image(s) via drag-and-drop."), 1);
    EXPECT_FALSE(log.contains("Tessary: Error handling drop"));
}

TEST(BrevantDragDropHandle, FailuresAreReportedNotThrown)
{
    WorkspaceWindow s;
    FailingMimeData data;
    core::LogCapture log;
    s.window->_handle_drop(&data);
    EXPECT_EQ(log.count("Tessary: Error handling drop: payload is gone"), 1);
    EXPECT_EQ(s.status(), "Error loading dropped data: payload is gone");

    // Through the window's own event handling as well: nothing escapes, nothing is accepted.
    const DragResult r = drag(s, s.window.get(), &data, {10, 10});
    EXPECT_FALSE(r.enterAccepted);
    EXPECT_FALSE(r.moveAccepted);
}

TEST(BrevantDragDropFilter, DragsOnEveryTargetReachTheDropHandling)
{
    Files f;
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    ASSERT_NE(w.widget_labeler_d, nullptr);
    // The window, its dock area, the views, and the drawing surfaces of a view's plot and colour
    // bar, where a drag over them arrives.
    const std::vector<QWidget*> targets{&w, w.dock_area, w.widget_labeler_a, w.widget_labeler_b,
                                        w.widget_labeler_c, w.widget_labeler_d,
                                        w.widget_labeler_a->ui->widget->viewport(),
                                        w.widget_labeler_d->ui->colorbarwidget->viewport()};
    const auto files = mime({file(f.folder)});
    for (QWidget* target : targets) {
        SCOPED_TRACE((QString::fromLatin1(target->metaObject()->className()) + u':' + target->objectName()).toStdString());
        EXPECT_TRUE(target->acceptDrops());
        s.window->statusbar->clearMessage();
        const DragResult r = drag(s, target, files.get(), {5, 5});
        EXPECT_TRUE(r.enterAccepted);
        EXPECT_EQ(r.statusAfterEnter, "Drop to load images...");
        EXPECT_TRUE(r.moveAccepted);
        EXPECT_TRUE(r.dropAccepted);
        tessary::droppedFolderWalk(w).waitForLatest();
        EXPECT_EQ(s.status(), "No supported images found in drop.");   // the folder holds no image
    }

    // A refused payload is left to the target's own handling, without a hint.
    const auto action = mime({}, "toolbar_action:zoom\n" + f.present);
    s.window->statusbar->clearMessage();
    const DragResult refused = drag(s, &w, action.get(), {5, 5});
    EXPECT_FALSE(refused.enterAccepted);
    EXPECT_FALSE(refused.moveAccepted);
    EXPECT_EQ(refused.statusAfterEnter, "");
}

TEST(BrevantDragDropFilter, DockDragsStillRearrangeTheDocks)
{
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    w.resize(1200, 800);
    w.show();
    QCoreApplication::processEvents();
    const QString before = graphics::layoutText(w.dock_area->saveState());

    std::unique_ptr<QMimeData> data(w.dock_top->dragMimeData());
    // Near the left edge of the dock area: the dragged dock goes to its left side.
    const QPoint edge(3, w.dock_area->height() / 2);
    s.window->statusbar->clearMessage();
    const DragResult r = drag(s, w.dock_area, data.get(), edge);
    EXPECT_TRUE(r.enterAccepted);
    EXPECT_TRUE(r.moveAccepted);
    EXPECT_EQ(r.statusAfterEnter, "");
    EXPECT_NE(graphics::layoutText(w.dock_area->saveState()), before);
    EXPECT_NE(s.status(), "No supported images found in drop.");
}

TEST(BrevantDragDropKeys, NavigationKeysOnlyWhileAPlotHasTheFocus)
{
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    s.workspace().set("series", core::NdArray(core::DType::UInt8, {5, 6, 7}));
    ASSERT_TRUE(w._load_from_workspace_paths({"ws.series"}));
    auto& form = *w.label_panel_form;
    form.checkBox_autosave->setChecked(false);   // no label-map files from a test
    form.spinBox_current_idx->setValue(3);
    auto* button = new QPushButton(w.dock_left);
    w.show();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();

    // The index after the release, and whether the release went on to the base class (which
    // ignores it); a release the window does not handle keeps its accepted state.
    const auto release = [&](int key) {
        form.spinBox_current_idx->setValue(3);
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
        return std::pair{form.spinBox_current_idx->value(), !event.isAccepted()};
    };
    // A view's plot and its colour bar.
    const auto& ui = *w.widget_labeler_b->ui;
    for (QWidget* canvas : {static_cast<QWidget*>(ui.widget), static_cast<QWidget*>(ui.colorbarwidget)}) {
        canvas->setFocus();
        ASSERT_EQ(w.focusWidget(), canvas);
        for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Right}) EXPECT_EQ(release(key), std::pair(4, true)) << key;
        for (int key : {Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Left}) EXPECT_EQ(release(key), std::pair(2, true)) << key;
        EXPECT_EQ(release(Qt::Key_A), std::pair(3, true));
    }

    button->setFocus();
    ASSERT_EQ(w.focusWidget(), button);
    EXPECT_EQ(release(Qt::Key_Right), std::pair(3, false));
}

TEST(BrevantDragDropHandle, ADropDuringTheSetUpWaitsForIt)
{
    // The host program hands its command-line paths over as soon as the window takes drops, which
    // it does from its first set-up step on.
    std::unique_ptr<host::AppContext> context(host::AppContext::createDefault());
    context->workspace_manager()->workspace().set("scan", core::NdArray(core::DType::UInt8, {6, 7}));
    tessary::BrevantClass w(nullptr, context.get());
    ASSERT_TRUE(w.acceptDrops());
    ASSERT_LT(w.current_step, 7);

    const auto data = mime({}, "ws.scan");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(w.series().records().empty());

    for (int i = 0; i < 20 && w.series().records().empty(); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.current_step, 7);
    EXPECT_EQ(w.series().imagePaths(), QStringList{"ws.scan"});
}


namespace {

// The bytes of a small valid PNG image.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_Grayscale8);
    image.fill(60);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

TEST(BrevantDragDropFolderWalk, AHugeFolderIsWalkedWhileTheWindowKeepsServingEvents)
{
    // Named on the command line: the host program hands it over as a drop.
    QTemporaryDir dir;
    const int files = 100000;
    const QByteArray png = pngBytes();
    const QString huge = dir.filePath("huge");
    ASSERT_TRUE(QDir().mkpath(huge));
    for (int i = 0; i < files; ++i) {
        QFile file(huge + QStringLiteral("/img%1.png").arg(i, 6, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }

    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    tessary::FolderScan& walk = tessary::droppedFolderWalk(w);
    // The walk ends only once the GUI thread has shown that it is still serving events, and so does
    // the preparation of the series that follows it (pairing the images, finding their label maps).
    std::binary_semaphore guiAlive(0);
    std::binary_semaphore guiAliveAfterWalk(0);
    std::atomic_bool walked{false};
    std::atomic_bool preparedOffGuiThread{false};
    const tessary::FolderScan::Walker real = walk.walker;
    walk.walker = [&](const QStringList& paths, const std::atomic_bool& cancelled,
                      const tessary::FolderScan::Progress& found) {
        tessary::ImageWalk images = real(paths, cancelled, found);
        // A walk on the GUI thread itself would wait forever: let it fail the checks below instead.
        if (!onGuiThread()) guiAlive.acquire();
        walked = true;
        return images;
    };
    const tessary::FolderScan::Preparer realPreparer = walk.preparer;
    walk.preparer = [&](const QStringList& images, const tessary::LabelMapSearch& search,
                        const std::atomic_bool& cancelled) {
        tessary::PreparedSeries series = realPreparer(images, search, cancelled);
        preparedOffGuiThread = !onGuiThread();
        if (preparedOffGuiThread) guiAliveAfterWalk.acquire();
        return series;
    };
    int turns = 0;
    int turnsAfterWalk = 0;
    bool turnedBeforeInstall = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++turns == 3) guiAlive.release();
        if (!walked) return;
        if (++turnsAfterWalk != 3) return;
        turnedBeforeInstall = w.series().records().empty();
        guiAliveAfterWalk.release();
    });
    ticker.start(0);
    QStringList statuses;
    QObject::connect(w.statusbar, &QStatusBar::messageChanged, [&](const QString& text) { statuses << text; });

    QSignalSpy finished(&walk, &tessary::FolderScan::finished);
    EXPECT_TRUE(host::deliverPathsAsDrop(&w, {huge}));  // returns at once; the walk runs elsewhere
    EXPECT_TRUE(w.series().records().empty());
    EXPECT_EQ(s.status(), "Looking for images in folders... 0 found");
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_GE(turns, 3);
    // The window kept serving events after the walk too, until it took the prepared series.
    EXPECT_TRUE(preparedOffGuiThread);
    EXPECT_GE(turnsAfterWalk, 3);
    EXPECT_TRUE(turnedBeforeInstall);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Looking for images in folders... 100000 found")));

    // Then the normal loading road: the first set comes on screen, the rest load in the background.
    ASSERT_FALSE(w.series().records().empty());
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return w.series().loadedImageCount() >= 1; }));
    EXPECT_EQ(w.series().records().size(), static_cast<std::size_t>(files));
    EXPECT_EQ(w.series().records().front().img_fn, huge + "/img000000.png");
    EXPECT_EQ(w.series().records().back().img_fn, huge + "/img099999.png");
    ASSERT_GE(w.series().loadedImageCount(), 1);
    EXPECT_EQ(w.series().records().front().img.shape(), (std::vector<std::int64_t>{3, 4}));
    EXPECT_TRUE(s.status().startsWith("Loading images... "));
}

TEST(BrevantDragDropFolderWalk, ANewerDropOrLoadCancelsTheWalk)
{
    QTemporaryDir dir;
    for (const char* name : {"old/a.png", "old/b.png", "new/c.png", "chosen/d.png"}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        testsupport::writeImage(dir.filePath(name));
    }
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    tessary::FolderScan& walk = tessary::droppedFolderWalk(w);
    // The walk of "old" is held until the test lets it go; it then sees that it was cancelled.
    std::binary_semaphore oldStarted(0);
    std::binary_semaphore release(0);
    std::atomic_bool oldSawCancel{false};
    const tessary::FolderScan::Walker real = walk.walker;
    walk.walker = [&](const QStringList& paths, const std::atomic_bool& cancelled,
                      const tessary::FolderScan::Progress& found) {
        if (paths.front().endsWith("old")) {
            oldStarted.release();
            release.acquire();
            oldSawCancel = cancelled.load();
        }
        return real(paths, cancelled, found);
    };
    QSignalSpy finished(&walk, &tessary::FolderScan::finished);

    // A newer drop.
    drag(s, &w, mime({file(dir.filePath("old"))}).get(), {5, 5});
    oldStarted.acquire();
    drag(s, &w, mime({file(dir.filePath("new"))}).get(), {5, 5});
    release.release();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(oldSawCancel);
    EXPECT_EQ(w.series().imagePaths(), QStringList{dir.filePath("new/c.png")});
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);   // the old walk reported nothing

    // A load through the dialog.
    oldSawCancel = false;
    drag(s, &w, mime({file(dir.filePath("old"))}).get(), {5, 5});
    oldStarted.acquire();
    s.prompts.onDialog = [&](QDialog* dialog) {
        qobject_cast<tessary::Dorvel*>(dialog)->selected_img = QStringList{dir.filePath("chosen")};
        return int(QDialog::Accepted);
    };
    w.onLoadImage();
    EXPECT_EQ(w.series().imagePaths(), QStringList{dir.filePath("chosen/d.png")});
    QSignalSpy idle(&walk, &tessary::FolderScan::finished);
    release.release();
    EXPECT_FALSE(walk.isRunning());
    // An empty walk queued behind the cancelled one on the one worker: once it has reported, so
    // has the cancelled one, if it reports at all.
    walk.walker = real;
    walk.walk({});
    walk.waitForLatest();
    QCoreApplication::processEvents();
    EXPECT_TRUE(oldSawCancel);
    EXPECT_EQ(idle.count(), 1);   // the empty walk's report only
    EXPECT_EQ(w.series().imagePaths(), QStringList{dir.filePath("chosen/d.png")});
}

TEST(BrevantDragDropFolderWalk, LabelMapsFoundOffTheGuiThreadAreLookedForAgainWhenTheyMayBeStale)
{
    // The series is prepared (its label maps looked for) while the current one is still in use: a
    // save folder chosen, or a label-map file saved, after that look must not leave an image without
    // its file.
    struct Case {
        const char* name;
        std::function<void(WorkspaceWindow&, const QTemporaryDir&)> meanwhile;
        const char* expectedMapOfA;
    };
    const std::vector<Case> cases{
        {"a save folder is chosen",
         [](WorkspaceWindow& s, const QTemporaryDir& dir) {
             s.prompts.answers.push_back(dir.filePath("saved"));
             s.window->onSelectSaveFolder();
         },
         "saved/imgs/a_lmp.tiff"},
        {"a label-map file is saved",
         [](WorkspaceWindow& s, const QTemporaryDir&) { s.window->saveLabelMapsOf(0, false); },
         "imgs/a_lmp.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("imgs")) && QDir().mkpath(dir.filePath("saved/imgs")));
        testsupport::writeImage(dir.filePath("imgs/a.png"));
        testsupport::writeImage(dir.filePath("imgs/b.png"));
        QFile earlier(dir.filePath("saved/imgs/a_lmp.tiff"));   // found only under the chosen save folder
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("labels saved earlier");
        earlier.close();

        WorkspaceWindow s;
        tessary::BrevantClass& w = *s.window;
        tessary::FolderScan& walk = tessary::droppedFolderWalk(w);
        QSignalSpy finished(&walk, &tessary::FolderScan::finished);
        drag(s, &w, mime({file(dir.filePath("imgs"))}).get(), {5, 5});
        ASSERT_TRUE(finished.wait(30000));
        ASSERT_EQ(w.series().imagePaths(), (QStringList{dir.filePath("imgs/a.png"), dir.filePath("imgs/b.png")}));
        EXPECT_EQ(w.series().records().front().mask_fn, "");
        ASSERT_TRUE(testsupport::serveEventsUntil([&] { return w.series().loadedImageCount() == 2; }));

        // The same folder dropped again; its series waits, prepared, until the change is made.
        std::binary_semaphore prepared(0);
        std::binary_semaphore release(0);
        const tessary::FolderScan::Preparer real = walk.preparer;
        walk.preparer = [&](const QStringList& images, const tessary::LabelMapSearch& search,
                            const std::atomic_bool& cancelled) {
            tessary::PreparedSeries series = real(images, search, cancelled);
            prepared.release();
            release.acquire();
            return series;
        };
        drag(s, &w, mime({file(dir.filePath("imgs"))}).get(), {5, 5});
        prepared.acquire();
        c.meanwhile(s, dir);
        release.release();
        ASSERT_TRUE(finished.wait(30000));
        ASSERT_EQ(w.series().records().size(), 2u);
        EXPECT_EQ(w.series().records().front().mask_fn, dir.filePath(c.expectedMapOfA));
        EXPECT_EQ(w.series().records().back().mask_fn, "");
    }
}


TEST(BrevantLoadCancelled, CancelAtTheUnsavedChangesQuestionSaysTheLoadWasCancelledAndChangesNothing)
{
    QTemporaryDir dir;
    for (const char* name : {"shown/a.png", "new/b.png"}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        testsupport::writeImage(dir.filePath(name));
    }
    WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    s.workspace().set("scan", core::NdArray(core::DType::UInt8, {6, 7}));
    const QString shown = dir.filePath("shown/a.png");
    drag(s, &w, mime({file(shown)}).get(), {5, 5});
    ASSERT_TRUE(testsupport::serveEventsUntilFinished(w.imageLoaderThread_img()));
    // A loader that ended before the wait began leaves its delivery queued: it is served first.
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return w.series().usableRecord(w.series().currentIndex()) != nullptr; }));
    ASSERT_EQ(w.series().imagePaths(), QStringList{shown});
    w.label_panel_form->checkBox_autosave->setChecked(false);
    QTest::keyClicks(w.toolbox_form->plainTextEdit_notes, "looked at");
    ASSERT_TRUE(w.series().hasUnsavedChanges(0));
    const QString notes = w.series().records().front().notes;

    struct Road {
        const char* name;
        std::function<void()> load;
    };
    const Road roads[] = {
        {"a file dropped", [&] { drag(s, &w, mime({file(dir.filePath("new/b.png"))}).get(), {5, 5}); }},
        {"a folder dropped",
         [&] {
             drag(s, &w, mime({file(dir.filePath("new"))}).get(), {5, 5});
             tessary::droppedFolderWalk(w).waitForLatest();
         }},
        {"a workspace variable dropped", [&] { drag(s, &w, mime({}, "ws.scan").get(), {5, 5}); }},
        {"a folder typed into the load dialog",
         [&] {
             s.prompts.onDialog = [&](QDialog* dialog) {
                 auto& ui = *qobject_cast<tessary::Dorvel*>(dialog)->ui;
                 ui.radioButton_im_folder->click();
                 QTest::keyClicks(ui.lineEdit_folder, dir.filePath("new"));
                 ui.buttonBox->button(QDialogButtonBox::Ok)->click();
                 return dialog->result();
             };
             w.onLoadImage();
             s.prompts.onDialog = nullptr;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        s.prompts.calls.clear();   // no answer queued: the question is cancelled
        core::LogCapture log;
        road.load();
        QStringList boxes;
        for (const auto& call : s.prompts.calls)
            if (call.kind == u"message") boxes << call.title;
        EXPECT_EQ(boxes, QStringList{"Unsaved changes"});
        EXPECT_EQ(s.status(), "Loading cancelled: nothing changed.");
        EXPECT_EQ(log.count("Tessary: Loading cancelled: nothing changed."), 1);
        EXPECT_FALSE(log.contains("Error"));
        EXPECT_EQ(w.series().imagePaths(), QStringList{shown});
        EXPECT_EQ(w.series().records().front().notes, notes);
        EXPECT_TRUE(w.series().hasUnsavedChanges(0));
    }
}
