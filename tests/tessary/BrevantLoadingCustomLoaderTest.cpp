// The first set read through loader functions chosen in the loader settings, a failing first set, and choosing the loaders through the settings dialog.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "DialogCustomLoader/LoaderSettings.h"
#include "DialogCustomLoader/gastrel.h"
#include "core/LogCapture.h"
#include "Vintrel/Fenwix.h"
#include "host/LoaderFunctions.h"
#include "host/TessaryPlot.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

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
        QFile script(path("myloader.py"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kLoaderScript);
        script.close();
        auto loaded = host::load_functions(path("myloader.py"));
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

TEST_F(BrevantLoadingCustomLoader, FirstSetOnlyUsesTheChosenLoaders)
{
    const QString a = writeImage(path("s/a.png"), 4, 3);
    const QString b = writeImage(path("s/b.png"), 6, 2);
    choose("load_image", "load_label_map");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("s")}));
    ASSERT_EQ(window->loadedImageCount(), 1);
    EXPECT_EQ(window->image_records[0].img.shapeText(), "(7, 9)");
    EXPECT_EQ(window->image_records[0].img.dtype(), core::DType::UInt16);
    EXPECT_EQ(window->image_records[0].mask.keys(), QStringList{"vessels"});
    EXPECT_EQ(window->image_records[0].mask.find("vessels")->dtype(), core::DType::UInt8);
    EXPECT_EQ(recordtest::loadedNotes(*window), QStringList{"Poor@blurry"});
    finishBackgroundLoad();
    ASSERT_EQ(window->loadedImageCount(), 2);
    EXPECT_EQ(window->image_records[1].img.shapeText(), "(2, 6)");   // the host reader
    EXPECT_EQ(window->image_records[1].notes, "");

    // The first load gave the image loader the image only (references without files are not read),
    // and the label loader "" (no label-map file) with the application name.
    choose("", "load_calls");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({a}));
    finishBackgroundLoad();
    EXPECT_EQ(window->image_records[0].notes, QStringLiteral("['%1', ('', 'Tessary')]('', 'Tessary')").arg(a));
    EXPECT_EQ(window->image_records[0].img.shapeText(), "(3, 4)");
}

// A first set that fails to read is that image's failure, not the series': the image is reported
// and not shown, and the sets after it load. Only loaders that cannot be found fail the load.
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
        EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
        // The save folder stays.
        EXPECT_EQ(window->common_dir, home.path());
        if (c.outcome == Outcome::LoadFailed) {
            EXPECT_TRUE(log.contains("Tessary: Error loading images: "));
            EXPECT_TRUE(window->image_records.empty());
            EXPECT_EQ(panel().spinBox_total->value(), 0);
            EXPECT_EQ(panel().spinBox_current_idx->maximum(), 0);
            EXPECT_EQ(window->imageLoaderThread_img.data(), nullptr);
            for (tessary::Fenwix* view : window->existingLabelerViews()) {
                EXPECT_FALSE(view->tessary_plot->imageData.has_value());
                EXPECT_FALSE(view->tessary_plot->labelImageData().has_value());
            }
            continue;
        }
        const bool imageFailed = c.outcome == Outcome::ImageFailed;
        EXPECT_EQ(window->image_records[0].readFailed(), imageFailed);
        EXPECT_EQ(log.contains("Tessary: " + c.status), imageFailed);
        EXPECT_EQ(window->labelFileUnreadable(0), !imageFailed);
        // A failed image is not shown as if it were one; labels are shown over a readable one.
        EXPECT_EQ(window->widget_labeler_a->tessary_plot->imageData.has_value(), !imageFailed);
        EXPECT_EQ(window->widget_labeler_a->tessary_plot->labelImageData().has_value(), !imageFailed);
        finishBackgroundLoad();
        ASSERT_EQ(window->loadedImageCount(), 2);
        EXPECT_TRUE(window->image_records[1].usable());
        EXPECT_EQ(window->image_records[1].img.shapeText(), "(2, 6)");
        EXPECT_EQ(panel().spinBox_current_idx->maximum(), 2);
        EXPECT_EQ(imageFailed, window->_loading_finished_text().contains("Could not read 1 of 2 images."));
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
    QFile script(path("odd.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(R"PY(import numpy as np
def bare_raise(p): raise ValueError()
def bare_assert(p): assert p == "never"
def empty_image(p): return np.zeros((0, 5), dtype=np.uint8)
def surrogate_notes(p, app_name="x"): return (None, "notes \udc80")
)PY");
    script.close();
    auto loaded = host::load_functions(path("odd.py"));
    ASSERT_TRUE(loaded);
    functions = std::make_shared<const host::LoadedFunctions>(std::move(*loaded));
    const QString a = writeImage(path("a.png"), 4, 3);

    struct Case {
        const char* image;
        const char* label;
        QString status;  // the whole status text, or its start
    };
    const Case cases[] = {
        {"bare_raise", "", "Error loading images: ValueError"},
        {"bare_assert", "", "Error loading images: AssertionError"},
        {"empty_image", "", "Error loading images: image loader returned an empty image of shape (0, 5)"},
        {"", "surrogate_notes", "Error loading images: invalid text in the label-map notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        auto settings = std::make_shared<tessary::LoaderSettings>();
        settings->loaded_functions = functions;
        if (*c.image) settings->data_loader = {"odd", c.image};
        if (*c.label) settings->label_loader = {"odd", c.label};
        window->data_loader_settings = settings;
        window->_prepare_and_load_file_lists({a});
        finishBackgroundLoad();
        EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
        EXPECT_FALSE(status().contains("C++")) << status().toStdString();
    }
}
