// Workspace image sources: resolving references, sorting values into paths and in-memory images,
// and loading in-memory images into the window.
#include "window/BrevantWorkspace.h"
#include "ImageRecordColumns.h"
#include "BrevantWorkspaceFixture.h"

#include "panels/Quillet.h"

#include "core/Errors.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>
using core::DType;
using core::NdArray;
using core::Value;
using core::ValueDict;
using core::ValueKey;
using core::ValueList;
using tessary::_coerce_workspace_data_to_images;
using tessary::_resolve_ws_path;

namespace {

// Follows a workspace reference such as ws.lst[1] on its way into the window, one stage per group
// of tests. _resolve_ws_path finds the value, _coerce_workspace_data_to_images turns arrays into
// named images, collectWorkspaceSources sorts references into paths and images, and the window's
// load calls fill the series, the label panel and the status line. The first three stages run
// without a window. The load tests build a complete one, and those that load by reference fill its
// workspace first.
NdArray array(NdArray::Shape shape, DType dtype = DType::UInt8) { return NdArray(dtype, std::move(shape)); }

// Makes a text key; a ValueKey can hold an integer as well, and the two are told apart in lookups.
ValueKey textKey(const char* key) { return ValueKey{QString::fromUtf8(key)}; }

// The value a reference reaches, written so that tests compare them: "none", an array's shape,
// a text, or the kind of a container.
QString describe(const std::optional<Value>& value)
{
    if (!value) return QStringLiteral("none");
    if (const NdArray* a = value->array()) return a->shapeText();
    // The quotes keep a text such as "none" or "list" apart from the bare words used for a missing
    // value and for containers.
    if (const QString* t = value->text()) return u'"' + *t + u'"';
    if (value->list()) return QStringLiteral("list");
    if (value->dict()) return QStringLiteral("dict");
    return QStringLiteral("other");
}

core::DataDict sampleWorkspace()
{
    core::DataDict d;
    d.set("img", array({4, 5}));
    d.set("stack", array({3, 4, 5}));
    d.set("lst", ValueList{array({1, 1}), array({2, 2}), "last"});
    // Each array has a shape of its own, so the shape alone tells which element was reached: (8,
    // 8) can only be the third scan.
    d.set("results", ValueDict{{textKey("scans"), ValueList{array({6, 6}), array({7, 7}), array({8, 8})}},
                               {textKey("name"), "series"}});
    // The digit 0 is an integer key here and a text key in the next entry, so the same step [0]
    // shows which kind is looked up.
    d.set("dint", ValueDict{{ValueKey{std::int64_t{0}}, "integer key"}});
    d.set("dtext", ValueDict{{textKey("0"), "text key"}, {textKey("a b"), "spaced"}});
    // The key exists but its value is empty; resolving it gives none, just as for an unknown name.
    d.set("nothing", Value{});
    d.set("a.b c", "dotted name");
    return d;
}

}  // namespace

TEST(BrevantWorkspaceResolve, ReferencesReachValues)
{
    const core::DataDict ws = sampleWorkspace();
    // The name runs up to the first bracket, dots and spaces included, and the steps are then
    // applied from left to right. Negative indexes count from the end, so [-3] on the three scans
    // gives the first, (6, 6). An empty or unclosed bracket is no step and leaves the value
    // reached so far.
    const std::pair<const char*, const char*> cases[] = {
        {"ws.img", "(4, 5)"},
        {"ws.results['scans'][2]", "(8, 8)"},
        {"ws.results[\"scans\"][-3]", "(6, 6)"},
        {"ws.results[name]", "\"series\""},
        {"ws.lst[-1]", "\"last\""},
        {"ws.lst[ 1 ]", "(2, 2)"},
        {"ws.dtext[0]", "\"text key\""},      // steps on a dictionary are text keys
        {"ws.dtext['0']", "\"text key\""},
        {"ws.dtext[a b]", "\"spaced\""},
        {"ws.dint[0]", "none"},               // an integer key is never found
        {"ws.lst['1']", "none"},              // a quoted number never indexes
        {"ws.stack[0]", "none"},              // arrays are not indexed
        {"ws.lst[2][0]", "none"},             // nor are texts
        {"ws.results['missing'][0]", "none"},
        {"ws.nothing", "none"},
        {"ws.nothing[0]", "none"},
        {"ws.unknown", "none"},
        {"ws.img[]", "(4, 5)"},
        {"ws.img[0", "(4, 5)"},
        {"ws.a.b c", "\"dotted name\""},
        {"img", "none"},
        {"ws.", "none"},
        {"ws.[0]", "none"},
        {"", "none"},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(describe(_resolve_ws_path(&ws, QString::fromUtf8(reference))), QString::fromUtf8(expected));
    }
    EXPECT_EQ(describe(_resolve_ws_path(nullptr, "ws.img")), "none");
}

TEST(BrevantWorkspaceResolve, IndexOutOfRangeIsLoggedAndGivesNone)
{
    const core::DataDict ws = sampleWorkspace();
    // The list has three entries, so 0 to 2 and -3 to -1 are valid; 3 and -4 are the first indexes
    // beyond either end. The last number does not fit into 64 bits and must end in the same way.
    for (const char* reference : {"ws.lst[3]", "ws.lst[-4]", "ws.lst[99999999999999999999]"}) {
        SCOPED_TRACE(reference);
        core::LogCapture log;
        EXPECT_FALSE(_resolve_ws_path(&ws, reference).has_value());
        EXPECT_TRUE(log.contains(QStringLiteral("Tessary: Failed to resolve workspace path %1\n").arg(reference)));
    }
}

TEST(BrevantWorkspaceCoerce, ArraysAndSequencesBecomeNamedImages)
{
    const NdArray stack = array({4, 6, 7});
    struct Case {
        const char* what;
        Value value;
        // An empty list of names differs from none: a stack with zero planes is a valid set of no
        // images, while an empty list is not taken as images at all.
        std::optional<QStringList> names;   // none: not a set of in-memory images
    };
    // Names show the way to the image: a list item adds its index and a plane of a stack adds
    // another, so plane 2 of item 1 is ws.v[1][2]. For arrays with three axes, a last axis of 1 or
    // 3 is read as channels in {5, 6, 1} and {5, 512, 3}, yet {1, 512, 3} is a stack with one
    // plane. One unsuitable item makes the whole list no image set.
    const Case cases[] = {
        {"2-D", array({6, 7}), QStringList{"ws.v"}},
        {"channels last", array({5, 512, 3}), QStringList{"ws.v"}},
        {"one channel", array({5, 6, 1}), QStringList{"ws.v"}},
        {"stack", array({3, 6, 7}), QStringList{"ws.v[0]", "ws.v[1]", "ws.v[2]"}},
        {"stack of one thin plane", array({1, 512, 3}), QStringList{"ws.v[0]"}},
        {"empty stack", array({0, 6, 7}), QStringList{}},
        {"1-D", array({7}), std::nullopt},
        {"4-D", array({2, 3, 4, 5}), std::nullopt},
        {"list of image and stack", ValueList{array({6, 7}), stack},
         QStringList{"ws.v[0]", "ws.v[1][0]", "ws.v[1][1]", "ws.v[1][2]", "ws.v[1][3]"}},
        {"list with a 1-D array", ValueList{array({6, 7}), array({7})}, std::nullopt},
        {"list mixing arrays and texts", ValueList{array({6, 7}), "a.png"}, std::nullopt},
        {"list of paths", ValueList{"a.png", core::FilePath{"b.png"}}, std::nullopt},
        {"empty list", ValueList{}, std::nullopt},
        {"text", "a.png", std::nullopt},
        {"dictionary", ValueDict{{textKey("a"), array({6, 7})}}, std::nullopt},
        {"number", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto images = _coerce_workspace_data_to_images(c.value, "ws.v");
        ASSERT_EQ(images.has_value(), c.names.has_value());
        if (!images) continue;
        EXPECT_EQ(images->names, *c.names);
        EXPECT_EQ(images->images.size(), static_cast<std::size_t>(c.names->size()));
    }

    // Planes of a stack are views of it: no image data is copied.
    const auto planes = _coerce_workspace_data_to_images(Value{stack}, "ws.s");
    ASSERT_TRUE(planes.has_value());
    ASSERT_EQ(planes->images.size(), 4u);
    // The second plane is used because it starts at an offset in the shared buffer, unlike the
    // first.
    EXPECT_EQ(planes->images[1].shape(), (NdArray::Shape{6, 7}));
    EXPECT_TRUE(planes->images[1].sharesBufferWith(stack));
}

TEST(BrevantWorkspaceCollect, ExistingPathsAndImagesPerReference)
{
    QTemporaryDir dir;
    const QString present = dir.filePath("present.png");
    // The file stays empty: collecting asks whether a path exists, not whether it holds an image.
    QFile(present).open(QIODevice::WriteOnly);
    const QString missing = dir.filePath("missing.png");

    core::DataDict ws;
    ws.set("file", present);
    ws.set("pathobj", core::FilePath{dir.path()});
    ws.set("gone", missing);
    ws.set("files", ValueList{missing, present, core::FilePath{present}});
    ws.set("img", array({4, 5}));

    core::LogCapture log;
    const auto sources = tessary::collectWorkspaceSources(
        ws, {"ws.file", "ws.gone", "ws.img", "ws.files", "ws.pathobj", "ws.unknown", "ws.files[9]"});
    // Paths follow the order of the references, and duplicates stay. ws.file gives one entry,
    // ws.files gives two because its missing path is dropped, and ws.pathobj gives the directory.
    EXPECT_EQ(sources.paths, (QStringList{present, present, present, dir.path()}));
    EXPECT_EQ(sources.images.names, QStringList{"ws.img"});
    EXPECT_EQ(log.count("Tessary: Workspace variable not found: ws.unknown"), 1);
    EXPECT_EQ(log.count("Tessary: Workspace variable not found: ws.files[9]"), 1);
    // A bad index is reported twice, once by the resolver and once as a variable that was not
    // found.
    EXPECT_TRUE(log.contains("Tessary: Failed to resolve workspace path ws.files[9]"));
    EXPECT_EQ(log.count("Tessary: Workspace variable not found: ws.gone"), 0);   // skipped silently
}

TEST(BrevantWorkspaceLoad, InMemoryImagesFillTheWindowLists)
{
    testsupport::WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    const NdArray stack = array({3, 6, 7});
    const NdArray single = array({8, 9, 1});
    s.workspace().set("stack", stack);
    s.workspace().set("dir/single", single);

    core::LogCapture log;
    ASSERT_TRUE(w._load_from_workspace_paths({"ws.stack", "ws.dir/single"}));

    const QStringList names{"ws.stack[0]", "ws.stack[1]", "ws.stack[2]", "ws.dir/single"};
    EXPECT_EQ(w.series().imagePaths(), names);
    // In-memory images have no mask or reference files, but each column still holds one empty text
    // per image, so the indexes stay aligned.
    for (QString tessary::ImageRecord::*paths : {&tessary::ImageRecord::mask_fn, &tessary::ImageRecord::ref1_fn,
                                                 &tessary::ImageRecord::ref2_fn, &tessary::ImageRecord::ref3_fn})
        EXPECT_EQ(recordtest::column(w, paths), QStringList(4, QString()));
    EXPECT_EQ(w.series().seriesRoot(), QString());
    ASSERT_EQ(w.series().loadedImageCount(), 4);
    EXPECT_TRUE(w.series().records()[0].img.sharesBufferWith(stack));
    EXPECT_EQ(w.series().records()[3].img.shape(), (NdArray::Shape{8, 9, 1}));   // one channel stays
    for (std::size_t i = 0; i < 4; ++i) {
        const tessary::ImageRecord& record = w.series().records()[i];
        // No references were given, so each one falls back to the image itself and shares its
        // buffer.
        for (const std::optional<NdArray>* ref : {&record.ref1, &record.ref2, &record.ref3}) {
            ASSERT_TRUE(ref->has_value());
            EXPECT_TRUE((*ref)->sharesBufferWith(record.img));
        }
        ASSERT_EQ(w.series().records()[i].mask.keys(), QStringList{"Default"});
        const NdArray& mask = *w.series().records()[i].mask.find("Default");
        EXPECT_EQ(mask.dtype(), DType::UInt8);
        // The mask has height and width only, so the 8 by 9 by 1 image gets an 8 by 9 mask.
        EXPECT_EQ(mask.shape(), (i < 3 ? NdArray::Shape{6, 7} : NdArray::Shape{8, 9}));
        // The mask needs its own memory, or painting labels would change the image.
        EXPECT_FALSE(mask.sharesBufferWith(w.series().records()[i].img));
    }
    EXPECT_EQ(recordtest::loadedNotes(w), QStringList(4, QString()));
    // Without files there is no folder to derive, so the working directory is used, also as the
    // save folder.
    EXPECT_EQ(w.common_dir(), QDir::currentPath());

    ASSERT_NE(w.label_panel_form, nullptr);
    const auto& form = *w.label_panel_form;
    EXPECT_EQ(form.lineEdit_savefolder->text(), QDir::currentPath());
    EXPECT_EQ(form.spinBox_total->value(), 4);
    // The panel counts images from 1, while the records are indexed from 0.
    EXPECT_EQ(form.spinBox_current_idx->minimum(), 1);
    EXPECT_EQ(form.spinBox_current_idx->maximum(), 4);
    QStringList entries;
    for (int i = 0; i < form.comboBox_current_fn->count(); ++i) entries.append(form.comboBox_current_fn->itemText(i));
    // The list shows just the part after the last slash, so ws.dir/single appears as "single",
    // while the series keeps the full name.
    EXPECT_EQ(entries, (QStringList{"ws.stack[0]", "ws.stack[1]", "ws.stack[2]", "single"}));
    // isVisibleTo tells whether the dock would show within the window, whether or not the window
    // itself is on screen.
    for (auto* dock : {w.dock_b, w.dock_c, w.dock_d}) EXPECT_FALSE(dock->isVisibleTo(&w));

    EXPECT_EQ(s.status(), "Loaded 4 image(s) from workspace.");
    EXPECT_EQ(log.count("Tessary: Loaded 4 image(s) from workspace."), 1);
}

TEST(BrevantWorkspaceLoad, FilesWinOverArraysNamedBesideThem)
{
    testsupport::WorkspaceWindow s;
    QTemporaryDir dir;
    const QString image = dir.filePath("scan.png");
    testsupport::writeImage(image);
    s.workspace().set("file", image);
    s.workspace().set("img", array({4, 5}));
    core::LogCapture log;
    // The array is named first and is still left out, so the choice goes by kind and not by order.
    EXPECT_TRUE(s.window->_load_from_workspace_paths({"ws.img", "ws.file"}));
    EXPECT_EQ(s.window->series().imagePaths(), QStringList{image});
    // The file is read off the GUI thread, as every file of a series.
    EXPECT_TRUE(testsupport::serveEventsUntil([&] { return s.window->series().loadedImageCount() == 1; }));
    EXPECT_FALSE(log.contains("from workspace"));
}

TEST(BrevantWorkspaceLoad, RefusalsChangeNothing)
{
    {
        // This window has no host context, so workspace() must not be called on it: it would go
        // through a null pointer.
        testsupport::WorkspaceWindow standalone(false);
        EXPECT_FALSE(standalone.window->_load_from_workspace_paths({"ws.img"}));
        EXPECT_EQ(standalone.status(), "Workspace is not available in standalone mode.");
    }
    testsupport::WorkspaceWindow s;
    tessary::BrevantClass& w = *s.window;
    s.workspace().set("text", "not a path");
    s.workspace().set("line", array({7}));
    s.workspace().set("img", array({4, 5}));
    // Each reference gives nothing for its own reason: a text that is no existing path, an array
    // with one axis and an unknown name.
    EXPECT_FALSE(w._load_from_workspace_paths({"ws.text", "ws.line", "ws.unknown"}));
    EXPECT_EQ(s.status(), "Dropped workspace variable is not a supported image type.");
    EXPECT_TRUE(w.series().records().empty());

    // Gives the refusals below a loaded series that they could damage.
    ASSERT_TRUE(w._load_from_workspace_paths({"ws.img"}));
    // A series with an image that cannot be shown is refused whole, before anything changes.
    for (const NdArray& unusable : {array({2, 3, 4, 5}), array({7}), array({0, 5}), array({3, 0, 4})}) {
        SCOPED_TRACE(unusable.shapeText().toStdString());
        // Clears the message of the round before, so the text checked below comes from this call.
        s.window->statusbar->clearMessage();
        // The usable image comes first, so loading one by one would already have replaced the
        // series. Of the bad shapes, {2, 3, 4, 5} has no axis of length 1 to drop, {7} has a
        // single axis, and the other two have an axis of length 0.
        EXPECT_FALSE(w._load_preloaded_images({array({6, 7}), unusable}, {"a", "b"}));
        EXPECT_EQ(s.status(), "Unsupported workspace image shape.");
        EXPECT_EQ(w.series().imagePaths(), QStringList{"ws.img"});
        EXPECT_EQ(w.series().loadedImageCount(), 1);
    }
    EXPECT_FALSE(w._load_preloaded_images({}, {}));
    // Nothing to load is answered with false, but an image without a name throws, as the two lists
    // must have the same length.
    EXPECT_THROW(w._load_preloaded_images({array({6, 7})}, {}), core::ValueError);
    EXPECT_EQ(w.series().imagePaths(), QStringList{"ws.img"});
}

TEST(BrevantWorkspaceLoad, DirectCallsSqueezeImagesThatAreNotImageShaped)
{
    testsupport::WorkspaceWindow s;
    // A direct call skips the coercion that splits stacks, so axes of length 1 are dropped
    // instead: {1, 1, 5, 4, 3} becomes {5, 4, 3}.
    ASSERT_TRUE(s.window->_load_preloaded_images({array({1, 6, 7}), array({1, 1, 5, 4, 3})}, {"a", "b"}));
    EXPECT_EQ(s.window->series().records()[0].img.shape(), (NdArray::Shape{6, 7}));
    EXPECT_EQ(s.window->series().records()[1].img.shape(), (NdArray::Shape{5, 4, 3}));
    // The remaining last axis of 3 is read as channels, which leaves a 5 by 4 mask.
    EXPECT_EQ(s.window->series().records()[1].mask.find("Default")->shape(), (NdArray::Shape{5, 4}));
}
