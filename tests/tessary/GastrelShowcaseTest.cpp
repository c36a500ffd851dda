// Shows the loader dialogs on a real display for a while, for screenshots. Skipped unless
// TESSARY_SHOWCASE is "settings" (the settings dialog with a few scripts and a preview) or "editor"
// (the code editor with highlighting); TESSARY_SHOWCASE_SECONDS sets how long (default 8).

#include "GastrelTestHome.h"

#include "dialogs/DialogCustomLoader/gastrel.h"
#include "dialogs/DialogCustomLoader/morvath.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace {

// A script with varied Python for the highlighter: docstrings in both quote styles, a decorator,
// strings with a prefix or none, numbers, and a comment that contains braces and quotes. The PY
// delimiter lets the raw string hold quotes followed by a parenthesis.
const QByteArray kFundus = R"PY("""Fundus photographs stored as 16-bit PNG with a JSON side file."""
import json
import numpy as np

SCALE = 1.0 / 257  # 16-bit to 8-bit


def load_image(file_path):
    """Load a fundus photograph as an (H, W, 3) array."""
    from PIL import Image
    with Image.open(file_path) as img:
        data = np.asarray(img, dtype=np.float32) * SCALE
    return data.astype(np.uint8)


@staticmethod
def _unused(x):
    return x


def load_label_map(file_path, app_name="tessary"):
    '''Vessel and lesion maps, with the grader's notes.'''
    if not file_path:
        return None, ""
    with open(file_path.replace(".png", ".json"), encoding="utf-8") as f:
        meta = json.load(f)  # {"maps": {...}, "notes": "..."}
    maps = {name: np.asarray(m, dtype=np.uint8) for name, m in meta["maps"].items()}
    return maps, meta.get("notes", "")
)PY";

// A second module, so that the list shows functions from more than one script. Both of its
// functions are public and can be chosen.
const QByteArray kScans = R"PY(import numpy as np


def load_data(file_path):
    raw = np.fromfile(file_path, dtype=np.uint16)
    return raw.reshape(512, 512)


def load_image(file_path):
    return load_data(file_path)
)PY";

class GastrelShowcase : public loadertest::LoaderHome {};

TEST_F(GastrelShowcase, ShowsTheDialogs)
{
    const QByteArray which = qgetenv("TESSARY_SHOWCASE");
    if (which.isEmpty()) GTEST_SKIP() << "set TESSARY_SHOWCASE=settings or editor to show the dialogs";
    // The variable is tested for presence first, because a missing one should mean 8 seconds and
    // the integer conversion alone would give 0 for it.
    const int seconds = qEnvironmentVariableIsSet("TESSARY_SHOWCASE_SECONDS")
                            ? qEnvironmentVariableIntValue("TESSARY_SHOWCASE_SECONDS")
                            : 8;
    writeScript("fundus_png.py", kFundus);
    writeScript("oct_scans.py", kScans);
    // Its one function carries the #deleted marker, so this script adds no entry to the list.
    writeScript("retired.py", "#deleted\ndef old(p):\n    pass\n");

    std::unique_ptr<QDialog> dialog;
    // Any other non-empty value ends up in the settings branch, not just "settings".
    if (which == "editor") {
        dialog = std::make_unique<tessary::CustomLoaderCodeEditorDialog>(nullptr, QString::fromUtf8(kFundus),
                                                                         loaderScript("fundus_png.py"));
    } else {
        tessary::LoaderSettings saved;
        saved.data_loader = {"fundus_png", "load_label_map"};
        saved.label_loader = {"fundus_png", "load_label_map"};
        auto settings = std::make_unique<tessary::Gastrel>(nullptr, saved);
        // Changes the text field only, after the saved choice has been restored, so that the two
        // loader lines show different modules in the picture.
        settings->line_edit_data->setText("oct_scans.load_data");
        dialog = std::move(settings);
    }
    dialog->move(40, 40);
    dialog->show();
    QEventLoop loop;
    // The local loop keeps the dialog painted and responsive; this timer is what ends it. The
    // timer counts in milliseconds, hence the factor of 1000.
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace
