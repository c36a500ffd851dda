// Every set of a series read through the loader functions chosen in the loader settings (all of them
// on the loader thread), failing sets, label values no label map can hold, choosing the loaders
// through the settings dialog, and a whole series in a format only the user's loader reads, found by
// the load dialog as the load takes it.
#include "BrevantLoadingFixture.h"
#include "series/LoaderSetReaders.h"
#include "ImageRecordColumns.h"

#include "series/LoaderSettings.h"
#include "dialogs/DialogCustomLoader/gastrel.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/FolderScan.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "dialogs/DialogLoadImg/TypingPause.h"
#include "core/LogCapture.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "host/fileio/FileIO.h"
#include "host/python/LoaderFunctions.h"
#include "host/plot/TessaryPlot.h"
#include "support/TestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using loadingtest::writeImage;

namespace {

// Each function records the paths it was given in the module-level list `calls`.
const QByteArray kLoaderScript = R"(import numpy as np
calls = []

def load_image(file_path):
    calls.append(file_path)
    return np.full((7, 9), 5, dtype=np.uint16)

def load_nothing(file_path):
    return None

def load_label_map(file_path, app_name="tessary"):
    calls.append((file_path, app_name))
    return ({"vessels": np.ones((7, 9), dtype=np.int32)}, "Poor@blurry")

def load_bare_dict(file_path, app_name="tessary"):
    return {"vessels": np.ones((7, 9))}

def load_calls(file_path, app_name="tessary"):
    return ({"calls": np.zeros((1, 1))}, repr(calls) + repr((file_path, app_name)))

def load_fails(file_path):
    raise RuntimeError("Implement load_image")
)";

}  // namespace

class BrevantLoadingCustomLoader : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        useScript("myloader.py", kLoaderScript);
    }

    // Writes `text` as the script `name` in the home folder and imports it: its functions are those
    // the test chooses from.
    void useScript(const QString& name, const QByteArray& text)
    {
        QFile script(path(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text);
        script.close();
        auto loaded = host::load_functions(path(name));
        ASSERT_TRUE(loaded);
        functions = std::make_shared<const host::LoadedFunctions>(std::move(*loaded));
    }

    void choose(const QString& imageFunction, const QString& labelFunction)
    {
        auto settings = std::make_shared<tessary::LoaderSettings>();
        settings->loaded_functions = functions;
        if (!imageFunction.isEmpty()) settings->data_loader = {"myloader", imageFunction};
        if (!labelFunction.isEmpty()) settings->label_loader = {"myloader", labelFunction};
        window->data_loader_settings = settings;
    }

    std::shared_ptr<const host::LoadedFunctions> functions;
};

TEST_F(BrevantLoadingCustomLoader, EverySetUsesTheChosenLoaders)
{
    const QString a = writeImage(path("s/a.png"), 4, 3);
    const QString b = writeImage(path("s/b.png"), 6, 2);
    choose("load_image", "load_label_map");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("s")}));
    waitForFirstSet();
    ASSERT_GE(window->series().loadedImageCount(), 1);
    EXPECT_EQ(window->series().records()[0].img.shapeText(), "(7, 9)");
    EXPECT_EQ(window->series().records()[0].img.dtype(), core::DType::UInt16);
    EXPECT_EQ(window->series().records()[0].mask.keys(), QStringList{"vessels"});
    EXPECT_EQ(window->series().records()[0].mask.find("vessels")->dtype(), core::DType::UInt8);
    EXPECT_EQ(window->series().records()[0].notes, "Poor@blurry");
    finishBackgroundLoad();
    ASSERT_EQ(window->series().loadedImageCount(), 2);
    // The second set too, on the loader thread.
    EXPECT_EQ(window->series().records()[1].img.shapeText(), "(7, 9)");
    EXPECT_EQ(window->series().records()[1].mask.keys(), QStringList{"vessels"});
    EXPECT_EQ(window->series().records()[1].notes, "Poor@blurry");

    // The image loader got each image only (references without files are not read), the label
    // loader "" (no label-map file) with the application name, set after set.
    choose("", "load_calls");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({a}));
    finishBackgroundLoad();
    EXPECT_EQ(window->series().records()[0].notes,
              QStringLiteral("['%1', ('', 'Tessary'), '%2', ('', 'Tessary')]('', 'Tessary')").arg(a, b));
    EXPECT_EQ(window->series().records()[0].img.shapeText(), "(3, 4)");
}

// A set that fails to read is that image's failure, not the series': the image is reported and not
// shown, and the sets after it load, read by the same loaders. Only loaders that cannot be found fail
// the load.
TEST_F(BrevantLoadingCustomLoader, FailingFirstSetIsReportedAndTheSeriesGoesOn)
{
    const QString a = writeImage(path("a.png"), 4, 3);
    const QString b = writeImage(path("b.png"), 6, 2);
    // Views showing an earlier image and its map, to be cleared where nothing can be shown.
    tessary::Fenwix** slots[] = {&window->widget_labeler_a, &window->widget_labeler_b, &window->widget_labeler_c,
                                 &window->widget_labeler_d};
    for (tessary::Fenwix** slot : slots) *slot = new tessary::Fenwix(window.get());
    enum class Outcome { ImageFailed, LabelMapsFailed, LoadFailed };
    struct Case {
        const char* image;
        const char* label;
        Outcome outcome;
        QString status;
    };
    const Case cases[] = {
        {"load_fails", "", Outcome::ImageFailed, "Could not read " + a + ": Implement load_image"},
        {"load_nothing", "", Outcome::ImageFailed, "Could not read " + a + ": the image loader gave no image"},
        {"", "load_bare_dict", Outcome::LabelMapsFailed, "Could not read the label maps: label-map loader must return a pair"},
        {"missing_function", "", Outcome::LoadFailed, "Error loading images: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        for (tessary::Fenwix* view : window->existingLabelerViews()) {
            view->tessary_plot->setImage(core::NdArray(core::DType::UInt8, {3, 4}));
            view->tessary_plot->setLabelImageData(core::NdArray(core::DType::UInt8, {3, 4}));
        }
        choose(c.image, c.label);
        core::LogCapture log;
        EXPECT_TRUE(window->_prepare_and_load_file_lists({a, b}));
        waitForFirstSet();
        const QString said = c.outcome == Outcome::LoadFailed ? status() : firstSetStatus;
        EXPECT_TRUE(said.startsWith(c.status)) << said.toStdString();
        // The save folder stays.
        EXPECT_EQ(window->common_dir(), home.path());
        if (c.outcome == Outcome::LoadFailed) {
            EXPECT_TRUE(log.contains("Tessary: Error loading images: "));
            EXPECT_TRUE(window->series().records().empty());
            EXPECT_EQ(panel().spinBox_total->value(), 0);
            EXPECT_EQ(panel().spinBox_current_idx->maximum(), 0);
            EXPECT_EQ(window->imageLoaderThread_img(), nullptr);
            for (tessary::Fenwix* view : window->existingLabelerViews()) {
                EXPECT_FALSE(view->tessary_plot->imageData.has_value());
                EXPECT_FALSE(view->tessary_plot->labelImageData().has_value());
            }
            continue;
        }
        const bool imageFailed = c.outcome == Outcome::ImageFailed;
        EXPECT_EQ(window->series().records()[0].readFailed(), imageFailed);
        EXPECT_EQ(log.contains("Tessary: " + c.status), imageFailed);
        EXPECT_EQ(window->series().labelFileUnreadable(0), !imageFailed);
        // A failed image is not shown as if it were one; labels are shown over a readable one.
        EXPECT_EQ(window->widget_labeler_a->tessary_plot->imageData.has_value(), !imageFailed);
        EXPECT_EQ(window->widget_labeler_a->tessary_plot->labelImageData().has_value(), !imageFailed);
        finishBackgroundLoad();
        ASSERT_EQ(window->series().loadedImageCount(), 2);
        // The chosen loaders read the second set as well: it fails the same way, and the series is whole.
        EXPECT_EQ(window->series().records()[1].readFailed(), imageFailed);
        EXPECT_EQ(window->series().labelFileUnreadable(1), !imageFailed);
        if (!imageFailed) {
            EXPECT_EQ(window->series().records()[1].img.shapeText(), "(2, 6)");
        }
        EXPECT_EQ(panel().spinBox_current_idx->maximum(), 2);
        EXPECT_EQ(imageFailed, window->_loading_finished_text().contains("Could not read 2 of 2 images."))
            << window->_loading_finished_text().toStdString();
    }
}

TEST_F(BrevantLoadingCustomLoader, SettingsDialogChoosesTheLoaders)
{
    // The dialog lists the scripts of the loader folder in the home folder.
    const QString folder = path(".varnic/customDataLoader");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(path("myloader.py"), folder + "/myloader.py"));
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);

    prompts.onDialog = [](QDialog* dialog) {
        auto* settings = qobject_cast<tessary::Gastrel*>(dialog);
        EXPECT_NE(settings, nullptr);
        EXPECT_TRUE(testsupport::serveEventsUntil([settings] { return !settings->importing(); }));
        settings->line_edit_data->setText("myloader.load_image");
        return int(QDialog::Accepted);
    };
    window->onLoadSetting();
    ASSERT_NE(window->data_loader_settings, nullptr);
    EXPECT_EQ(window->data_loader_settings->data_loader, (tessary::LoaderChoice{"myloader", "load_image"}));
    EXPECT_TRUE(window->data_loader_settings->label_loader.isDefault());
    ASSERT_NE(window->data_loader_settings->imageLoader(), nullptr);

    // Cancelled: the settings stay.
    prompts.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    window->onLoadSetting();
    EXPECT_NE(window->data_loader_settings, nullptr);

    // Accepted with both choices at the default: a warning and no settings.
    prompts.onDialog = [](QDialog* dialog) {
        auto* settings = qobject_cast<tessary::Gastrel*>(dialog);
        settings->line_edit_data->clear();
        settings->line_edit_label->clear();
        return int(QDialog::Accepted);
    };
    prompts.calls.clear();
    window->onLoadSetting();
    EXPECT_EQ(window->data_loader_settings, nullptr);
    bool warned = false;
    for (const auto& call : prompts.calls)
        warned |= call.title == "Warning" && call.text == "No loader selected. Default loader will be used.";
    EXPECT_TRUE(warned);
}

TEST_F(BrevantLoadingCustomLoader, SettingsButtonFailuresAreShownInAWarningBox)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    auto warnings = [&] {
        QStringList texts;
        for (const auto& call : prompts.calls)
            if (call.title == "Warning") texts << call.text;
        return texts;
    };

    // A file where the loader folder belongs.
    ASSERT_TRUE(QDir().mkpath(path(".varnic")));
    QFile blocker(path(".varnic/customDataLoader"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    panel().pushButton_load_setting->click();
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].startsWith("Loader settings failed:\ncannot create the loader folder"))
        << warnings()[0].toStdString();

    // No home folder (the fixture restores HOME).
    qunsetenv("HOME");
    prompts.calls.clear();
    panel().pushButton_load_setting->click();
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0], "Loader settings failed:\ncannot determine the home folder (HOME is not set)");
    EXPECT_EQ(window->data_loader_settings, nullptr);
}

TEST_F(BrevantLoadingCustomLoader, LoaderErrorsReadAsTheUserNeedsThem)
{
    useScript("odd.py", R"PY(import numpy as np
def bare_raise(p): raise ValueError()
def bare_assert(p): assert p == "never"
def empty_image(p): return np.zeros((0, 5), dtype=np.uint8)
def surrogate_notes(p, app_name="x"): return (None, "notes \udc80")
)PY");
    const QString a = writeImage(path("a.png"), 4, 3);

    struct Case {
        const char* image;
        const char* label;
        QString reason;  // what the window says about the image or its label maps
    };
    const Case cases[] = {
        {"bare_raise", "", "Could not read " + a + ": ValueError"},
        {"bare_assert", "", "Could not read " + a + ": AssertionError"},
        {"empty_image", "", "Could not read " + a + ": image loader returned an empty image of shape (0, 5)"},
        {"", "surrogate_notes", "invalid text in the label-map notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        auto settings = std::make_shared<tessary::LoaderSettings>();
        settings->loaded_functions = functions;
        if (*c.image) settings->data_loader = {"odd", c.image};
        if (*c.label) settings->label_loader = {"odd", c.label};
        window->data_loader_settings = settings;
        window->_prepare_and_load_file_lists({a});
        finishBackgroundLoad();
        const tessary::ImageRecord& record = window->series().records().at(0);
        const QString said = *c.image ? record.load_failure : record.label_file_problem;
        EXPECT_TRUE(said.startsWith(c.reason)) << said.toStdString();
        EXPECT_FALSE(said.contains("C++")) << said.toStdString();
    }
}

// A label map holds label k as the byte k: a loader's map with any other value is refused, as a
// label-map file that cannot be read is, naming the image and the first value no label can be;
// maps of other types whose values are labels are taken.
TEST_F(BrevantLoadingCustomLoader, LabelValuesNoLabelCanBeAreRefusedNamingTheImageAndTheValue)
{
    useScript("values.py", R"PY(import numpy as np

def _map(dtype, at, value):
    m = np.zeros((7, 9), dtype=dtype)
    m[0, 0] = 7
    m[at] = value
    return ({"vessels": np.ones((7, 9), dtype=np.uint8), "lesions": m}, "notes")

def above(p, app_name="x"): return _map(np.int32, (2, 3), 256)
def below(p, app_name="x"): return _map(np.int16, (0, 1), -1)
def fraction(p, app_name="x"): return _map(np.float64, (1, 1), 2.5)
def not_a_number(p, app_name="x"): return _map(np.float32, (6, 8), np.nan)
def wide_but_labels(p, app_name="x"): return _map(np.uint16, (2, 3), 255)
def whole_floats(p, app_name="x"): return _map(np.float64, (2, 3), 3.0)
)PY");
    const QString a = writeImage(path("a.png"), 9, 7);

    struct Case {
        const char* loader;
        QString refused;   // the first value no label can be; "" when the maps are taken
        double kept;       // what the taken map holds where the value was put
    };
    const Case cases[] = {
        {"above", "256", 0}, {"below", "-1", 0}, {"fraction", "2.5", 0}, {"not_a_number", "nan", 0},
        {"wide_but_labels", "", 255}, {"whole_floats", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader);
        auto settings = std::make_shared<tessary::LoaderSettings>();
        settings->loaded_functions = functions;
        settings->label_loader = {"values", c.loader};
        window->data_loader_settings = settings;
        core::LogCapture log;
        ASSERT_TRUE(window->_prepare_and_load_file_lists({a}));
        finishBackgroundLoad();
        const tessary::ImageRecord& record = window->series().records().at(0);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(record.label_file_problem.isEmpty()) << record.label_file_problem.toStdString();
            EXPECT_EQ(record.mask.keys(), (QStringList{"vessels", "lesions"}));
            EXPECT_EQ(record.mask.find("lesions")->value({2, 3}), c.kept);
            EXPECT_EQ(record.notes, "notes");
            continue;
        }
        const QString problem = QString("the label map \"lesions\" of %1 holds %2, which is no label value "
                                        "(labels are whole numbers from 0 to 255)").arg(a, c.refused);
        EXPECT_EQ(record.label_file_problem, problem);
        EXPECT_EQ(status(), "Could not read the label maps: " + problem);
        EXPECT_TRUE(log.contains("Label maps refused: " + problem));
        EXPECT_TRUE(window->series().labelFileUnreadable(0));
        // Nothing of the refused maps is kept: the image shows one empty map.
        EXPECT_EQ(record.mask.keys(), QStringList{"Default"});
        EXPECT_EQ(record.mask.find("Default")->value({0, 0}), 0);
        EXPECT_TRUE(record.notes.isEmpty());
    }
}

namespace {

// A scan format that no built-in reader opens: "RBE16", height and width, then the pixels row by
// row, every number big-endian 16-bit. The files are named *.tif so that the series takes them in.
QByteArray rawScan(int height, int width, std::uint16_t base)
{
    QByteArray bytes("RBE16");
    auto put = [&bytes](int v) {
        bytes.append(char((v >> 8) & 0xff));
        bytes.append(char(v & 0xff));
    };
    put(height);
    put(width);
    for (int i = 0; i < height * width; ++i) put(base + i);
    return bytes;
}

// Label maps in a layout of their own: "RLBL", height and width (big-endian 16-bit), then two planes
// of 8-bit labels, "vessels" and "lesions".
QByteArray rawLabels(int height, int width, std::uint8_t vessels, std::uint8_t lesions)
{
    QByteArray bytes("RLBL");
    for (int v : {height, width}) bytes.append(char(v >> 8)).append(char(v & 0xff));
    for (std::uint8_t value : {vessels, lesions})
        for (int i = 0; i < height * width; ++i) bytes.append(char(i % 3 == 0 ? value : 0));
    return bytes;
}

// Reads both formats and writes one line per call to the file `log`. load_gated stops before
// scan_3 until the test opens the gate (busy in Python code, so a stop can interrupt it). Label
// loads hang while the test holds them, and 20 seconds at most: a test whose window waits for one
// fails instead of hanging for good.
QByteArray rawFormatLoader(const QString& log)
{
    return "LOG = r'" + log.toUtf8() + R"PY('
import os, struct, threading, time
import numpy as np

gate = threading.Event()
waiting = threading.Event()

def _note(kind, file_path):
    with open(LOG, 'a') as log:
        log.write(kind + ' ' + os.path.basename(file_path) + '\n')

def load_raw_scan(file_path):
    _note('image', file_path)
    with open(file_path, 'rb') as f:
        data = f.read()
    if data[:5] != b'RBE16':
        raise ValueError('not a raw scan: ' + file_path)
    h, w = struct.unpack('>HH', data[5:9])
    return np.frombuffer(data, dtype='>u2', count=h * w, offset=9).reshape(h, w)

hang = threading.Event()
hang_until = 0.0

def load_raw_labels(file_path, app_name="tessary"):
    _note('labels', file_path)
    while hang.is_set() and time.monotonic() < hang_until:
        pass
    if not file_path:
        return (None, None)
    with open(file_path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RLBL':
        raise ValueError('not a raw label file: ' + file_path)
    h, w = struct.unpack('>HH', data[4:8])
    planes = np.frombuffer(data, dtype=np.uint8, offset=8).reshape(2, h, w)
    return ({"vessels": planes[0], "lesions": planes[1]}, app_name + " notes of " + os.path.basename(file_path))

def load_gated(file_path):
    if file_path.endswith('scan_3.tif'):
        waiting.set()
        while not gate.is_set():
            pass
    return load_raw_scan(file_path)

def wait_until_gated(file_path):
    return None if waiting.wait(60) else np.zeros((1, 1))

def open_gate(file_path):
    gate.set()

def hang_label_loads(file_path):
    global hang_until
    hang_until = time.monotonic() + 20
    hang.set()

def end_label_hang(file_path):
    hang.clear()
)PY";
}

struct ScanSize {
    int height, width;
};
const ScanSize kScans[] = {{6, 8}, {5, 7}, {9, 4}, {3, 3}, {7, 10}};

}  // namespace

class BrevantLoadingRawSeries : public BrevantLoadingCustomLoader {
protected:
    void SetUp() override
    {
        BrevantLoadingCustomLoader::SetUp();
        for (int k = 1; k <= 5; ++k) {
            const ScanSize size = kScans[k - 1];
            imageFiles << writeBytes(path(QString("series/scan_%1.tif").arg(k)), rawScan(size.height, size.width, base(k)));
            labelFiles << writeBytes(path(QString("labels/scan_%1.lbl").arg(k)),
                                     rawLabels(size.height, size.width, std::uint8_t(k), std::uint8_t(10 + k)));
        }
        writeBytes(path(".varnic/customDataLoader/rawscan.py"), rawFormatLoader(path("calls.log")));
    }

    // Pixel i (row by row) of scan k is base(k) + i: above 255, and wrong if read little-endian.
    static std::uint16_t base(int k) { return std::uint16_t(0x0100 * k + 0x0003); }

    QString writeBytes(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // Chooses the loaders through the Settings button and the settings dialog, as a user does.
    void chooseInTheSettingsDialog(const QString& imageFunction)
    {
        prompts.onDialog = [imageFunction](QDialog* dialog) {
            auto* settings = qobject_cast<tessary::Gastrel*>(dialog);
            EXPECT_NE(settings, nullptr);
            if (!settings) return int(QDialog::Rejected);
            EXPECT_TRUE(testsupport::serveEventsUntil([settings] { return !settings->importing(); }));
            auto select = [settings](const QString& text) {
                const auto found = settings->list_widget->findItems(text, Qt::MatchExactly);
                EXPECT_EQ(found.size(), 1) << text.toStdString();
                if (!found.isEmpty()) settings->list_widget->setCurrentItem(found.front());
            };
            select("rawscan." + imageFunction);
            settings->btn_assign_data->click();
            select("rawscan.load_raw_labels");
            settings->btn_assign_label->click();
            settings->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
            return settings->result();
        };
        panel().pushButton_load_setting->click();
        prompts.onDialog = nullptr;
        ASSERT_NE(window->data_loader_settings, nullptr);
    }

    // Loads through the Load Images button and the load dialog: the images from `folder` by the
    // filter `filter`; returns the count the dialog showed for them.
    QString loadFolderThroughTheDialog(const QString& folder, const QString& filter)
    {
        QString count;
        prompts.onDialog = [&](QDialog* dialog) {
            auto* load = qobject_cast<tessary::Dorvel*>(dialog);
            EXPECT_NE(load, nullptr);
            if (!load) return int(QDialog::Rejected);
            load->ui->radioButton_im_folder->click();
            for (auto [field, text] : {std::pair{load->ui->lineEdit_filter, filter}, std::pair{load->ui->lineEdit_folder, folder}}) {
                field->selectAll();
                QTest::keyClicks(field, text);
            }
            QSignalSpy scanned(&load->folderScan(tessary::Dorvel::Images), &tessary::FolderScan::finished);
            load->folderCheck(tessary::Dorvel::Images).checkNow();
            EXPECT_TRUE(scanned.wait(10000));
            count = load->ui->label_4->text();
            load->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            return load->result();
        };
        panel().pushButton_load->click();
        prompts.onDialog = nullptr;
        return count;
    }

    QStringList loggedCalls() const
    {
        QFile log(path("calls.log"));
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // A loader function of the settings the window holds, called here on the GUI thread.
    void callHere(const QString& function)
    {
        const host::LoaderFunction* f = window->data_loader_settings->loaded_functions->function("rawscan", function);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->callImageLoader(""));
    }

    QStringList imageFiles;
    QStringList labelFiles;  // paired with the images by position
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scopedPrompts{prompts};
};

// The load dialog finds, counts and hands over the files the load takes: without a loader function
// for images only what the built-in readers open (none of a format of the user's own); with one, the
// files the user picked, whatever their names.
TEST_F(BrevantLoadingRawSeries, TheLoadDialogCountsTheFilesTheLoadTakes)
{
    for (int k = 1; k <= 5; ++k) {
        const ScanSize size = kScans[k - 1];
        writeBytes(path(QString("raw/scan_%1.r16").arg(k)), rawScan(size.height, size.width, base(k)));
    }
    writeBytes(path("raw/notes.txt"), "taken by the filter, read by no one");

    EXPECT_EQ(loadFolderThroughTheDialog(path("raw"), "*"), "0 images found");
    EXPECT_EQ(status(), "No supported image files found.");
    EXPECT_TRUE(window->series().records().empty());

    chooseInTheSettingsDialog("load_raw_scan");
    EXPECT_EQ(loadFolderThroughTheDialog(path("raw"), "*.r16"), "5 images found");
    finishBackgroundLoad();
    ASSERT_EQ(window->series().records().size(), 5u);
    for (int k = 1; k <= 5; ++k) {
        const tessary::ImageRecord& record = window->series().records()[std::size_t(k - 1)];
        EXPECT_EQ(record.img_fn, path(QString("raw/scan_%1.r16").arg(k)));
        ASSERT_TRUE(record.usable()) << record.load_failure.toStdString();
        EXPECT_EQ(record.img.value({0, 0}), base(k));
    }
}

TEST_F(BrevantLoadingRawSeries, EveryImageAndLabelMapOfTheSeriesIsReadByTheLoader)
{
    chooseInTheSettingsDialog("load_raw_scan");
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    finishBackgroundLoad();
    ASSERT_EQ(window->series().records().size(), 5u);
    ASSERT_EQ(window->series().loadedImageCount(), 5);
    EXPECT_TRUE(window->_loading_finished_text().startsWith("Loading images... Finished!"));
    EXPECT_FALSE(window->_loading_finished_text().contains("Could not read"));

    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const tessary::ImageRecord& record = window->series().records()[std::size_t(k - 1)];
        const ScanSize size = kScans[k - 1];
        ASSERT_TRUE(record.usable()) << record.load_failure.toStdString();
        EXPECT_TRUE(record.label_file_problem.isEmpty()) << record.label_file_problem.toStdString();
        EXPECT_EQ(record.img_fn, path(QString("series/scan_%1.tif").arg(k)));
        EXPECT_EQ(record.img.dtype(), core::DType::UInt16);
        EXPECT_EQ(record.img.shapeText(), QString("(%1, %2)").arg(size.height).arg(size.width));
        EXPECT_EQ(record.img.value({0, 0}), base(k));
        EXPECT_EQ(record.img.value({size.height - 1, size.width - 1}), base(k) + size.height * size.width - 1);
        EXPECT_EQ(record.mask.keys(), (QStringList{"vessels", "lesions"}));
        EXPECT_EQ(record.mask.find("vessels")->value({0, 0}), k);
        EXPECT_EQ(record.mask.find("lesions")->value({0, 0}), 10 + k);
        EXPECT_EQ(record.mask.find("lesions")->value({0, 1}), 0);
        EXPECT_EQ(record.notes, QString("Tessary notes of scan_%1.lbl").arg(k));
    }

    // One call per image and per label-map file, each with its own file: nothing by the host readers.
    QStringList expected;
    for (int k = 1; k <= 5; ++k) expected << QString("image scan_%1.tif").arg(k) << QString("labels scan_%1.lbl").arg(k);
    EXPECT_EQ(loggedCalls(), expected);

    // Each image is shown with its own maps.
    for (int k : {3, 5, 1}) {
        panel().spinBox_current_idx->setValue(k);
        const host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
        ASSERT_TRUE(plot->imageData.has_value());
        EXPECT_EQ(plot->imageData->value({0, 0}), base(k)) << k;
        ASSERT_TRUE(plot->labelImageData().has_value());
        EXPECT_EQ(plot->labelImageData()->value({0, 0}), k) << k;
    }
}

// A set whose pixels were given back is read again by the chosen loaders, with its own files.
TEST_F(BrevantLoadingRawSeries, ASetGivenBackIsReadAgainByTheLoader)
{
    chooseInTheSettingsDialog("load_raw_scan");
    window->series().decodedSets().setBudgetBytes(1);
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    finishBackgroundLoad();
    ASSERT_EQ(window->series().loadedImageCount(), 5);
    ASSERT_TRUE(window->series().records()[3].pixels_released);

    panel().spinBox_current_idx->setValue(4);
    finishSetReads();
    const host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
    ASSERT_TRUE(plot->imageData.has_value());
    EXPECT_EQ(plot->imageData->value({0, 0}), base(4));
    ASSERT_TRUE(plot->labelImageData().has_value());
    EXPECT_EQ(plot->labelImageData()->value({0, 0}), 4);
    EXPECT_EQ(window->series().records()[3].mask.keys(), (QStringList{"vessels", "lesions"}));
    EXPECT_EQ(window->series().records()[3].notes, "Tessary notes of scan_4.lbl");
    EXPECT_EQ(loggedCalls().count("image scan_4.tif"), 2);
    EXPECT_EQ(loggedCalls().count("labels scan_4.lbl"), 2);
}

TEST_F(BrevantLoadingRawSeries, TheWindowStaysFreeWhileALoaderRunsOnTheLoaderThread)
{
    chooseInTheSettingsDialog("load_gated");
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    // The loader thread is now inside the loader function for scan_3, and stays there.
    callHere("wait_until_gated");
    QCoreApplication::processEvents();
    EXPECT_EQ(window->series().loadedImageCount(), 2);
    panel().spinBox_current_idx->setValue(2);  // the window answers meanwhile
    ASSERT_TRUE(window->widget_labeler_a->tessary_plot->imageData.has_value());
    EXPECT_EQ(window->widget_labeler_a->tessary_plot->imageData->value({0, 0}), base(2));

    callHere("open_gate");
    finishBackgroundLoad();
    EXPECT_EQ(window->series().loadedImageCount(), 5);
    EXPECT_EQ(window->series().records()[4].img.value({0, 0}), base(5));
}

TEST_F(BrevantLoadingRawSeries, ClosingTheWindowStopsALoaderThatNeverReturns)
{
    chooseInTheSettingsDialog("load_gated");
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    callHere("wait_until_gated");
    QPointer<QThread> loader = window->imageLoaderThread_img();
    ASSERT_FALSE(loader.isNull());
    window.reset();  // stops the loader, interrupting the function, and waits (briefly) for its thread to end
    EXPECT_TRUE(loader.isNull());
    EXPECT_FALSE(loggedCalls().contains("image scan_4.tif"));
}

// Discard reads the image's maps again with the series' label loader. That call never runs on the
// GUI thread: the set is read again off it, the window moves on at once, and the image's edits wait
// for the read; a loader that does not return meanwhile holds up nothing, and the file is not written.
TEST_F(BrevantLoadingRawSeries, ALabelLoaderThatNeverReturnsOnDiscardLeavesTheWindowFree)
{
    chooseInTheSettingsDialog("load_raw_scan");
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    finishBackgroundLoad();
    ASSERT_EQ(window->series().currentIndex(), 0);
    panel().checkBox_autosave->setChecked(false);
    const QString notesRead = window->series().records()[0].notes;
    QTest::keyClicks(window->toolbox_form->plainTextEdit_notes, " looked at");
    ASSERT_TRUE(window->series().hasUnsavedChanges(0));
    QFile labels(labelFiles[0]);
    ASSERT_TRUE(labels.open(QIODevice::ReadOnly));
    const QByteArray before = labels.readAll();
    labels.close();

    callHere("hang_label_loads");
    prompts.answers.push_back(int(QMessageBox::Discard));
    QElapsedTimer clock;
    clock.start();
    panel().pushButton_next->click();
    const qint64 waited = clock.elapsed();

    EXPECT_LT(waited, 1000);
    EXPECT_EQ(window->series().currentIndex(), 1);
    {
        const tessary::ImageRecord& discarded = window->series().records()[0];
        EXPECT_FALSE(discarded.unsaved_changes);
        EXPECT_TRUE(discarded.pixels_released);   // being read again
        EXPECT_FALSE(discarded.notes.contains("looked at"));
        EXPECT_EQ(window->series().usableRecord(0), nullptr);   // nothing edits or saves it meanwhile
    }
    callHere("end_label_hang");
    finishSetReads();
    const tessary::ImageRecord& reread = window->series().records()[0];
    EXPECT_FALSE(reread.pixels_released);
    EXPECT_EQ(reread.notes, notesRead);
    EXPECT_TRUE(reread.label_file_problem.isEmpty()) << reread.label_file_problem.toStdString();
    EXPECT_EQ(reread.mask.keys(), (QStringList{"vessels", "lesions"}));
    ASSERT_TRUE(labels.open(QIODevice::ReadOnly));
    EXPECT_EQ(labels.readAll(), before);
}

// A label loader's maps that do not fit their image are neither shown nor saved, and the user's own
// file is never written: an edit and Next save the image's labels into its own label-map file, and
// the user's file reads back byte for byte as it was.
TEST_F(BrevantLoadingRawSeries, MapsOfTheWrongShapeAreNeitherShownNorSavedAndTheUsersFileStays)
{
    const ScanSize size = kScans[0];
    writeBytes(labelFiles[0], rawLabels(size.height + 1, size.width, 1, 11));   // one row too many
    QFile sidecar(labelFiles[0]);
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QByteArray before = sidecar.readAll();
    sidecar.close();
    chooseInTheSettingsDialog("load_raw_scan");
    ASSERT_TRUE(window->_prepare_and_load_file_lists(imageFiles, std::nullopt, std::nullopt, std::nullopt, labelFiles));
    finishBackgroundLoad();
    const tessary::ImageRecord& first = window->series().records()[0];
    EXPECT_EQ(first.mask.keys(), QStringList{"Default"});   // a stand-in, not zeros under their names
    EXPECT_TRUE(first.label_file_problem.contains("vessels (7, 8)")) << first.label_file_problem.toStdString();
    window->updateImageShow(0);
    EXPECT_TRUE(status().contains("the file is not changed")) << status().toStdString();

    panel().checkBox_autosave->setChecked(true);
    window->toolbox_form->toolButton_brush->click();
    window->toolbox_form->spinBox_size->setValue(1);
    window->toolbox_form->spinBox_filt->setValue(0);
    host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
    QGraphicsView* view = plot->scene()->views().value(0);
    ASSERT_NE(view, nullptr);
    const QPoint at = view->mapFromScene(plot->imageItem->mapToScene(QPointF(2.5, 1.5)));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(window->series().hasUnsavedChanges(0));
    panel().pushButton_next->click();
    ASSERT_EQ(window->series().currentIndex(), 1);

    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    EXPECT_EQ(sidecar.readAll(), before);
    const host::LabelMapRead saved = host::FileIO::read_label_map(path("series/scan_1_lmp.tiff"));
    ASSERT_TRUE(saved.maps);
    EXPECT_EQ(saved.maps->keys(), QStringList{"Default"});
    EXPECT_EQ(saved.maps->at(0).second.value({1, 2}), 1.0);
}
