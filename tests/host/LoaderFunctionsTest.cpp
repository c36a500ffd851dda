#include "core/Errors.h"
#include "host/LoaderFunctions.h"
#include "host/PythonErrors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pybind11/embed.h>

using host::load_functions;

namespace {

void writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

const QByteArray kGoodScript = R"PY(
import numpy as np
from os.path import join  # imported, not defined here: never listed

def zeta(file_path):
    return np.full((4, 6), 7, dtype=np.uint16)

@staticmethod
def decorated(x):
    return x

def alpha(file_path, app_name="tessary"):
    """Two maps and notes."""
    return ({"b": np.ones((4, 6), dtype=np.int32), "a": np.zeros((4, 6), dtype=bool)}, "notes " + app_name)

def fails(file_path):
    raise NotImplementedError("Implement load_image")
)PY";

}  // namespace

TEST(LoaderFunctions, ListsOwnFunctionsInDefinitionOrderWithSource)
{
    QTemporaryDir dir;
    writeScript(dir, "good.py", kGoodScript);
    auto loaded = load_functions(dir.filePath("good.py"));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->moduleNames(), QStringList{"good"});
    // `decorated` is a staticmethod object, not a function the script can call as a loader.
    EXPECT_EQ(loaded->module("good")->functionNames(), (QStringList{"zeta", "alpha", "fails"}));
    const QString source = loaded->function("good", "alpha")->source();
    EXPECT_TRUE(source.startsWith("def alpha(file_path, app_name=\"tessary\"):"));
    EXPECT_TRUE(source.trimmed().endsWith("app_name)"));
}

TEST(LoaderFunctions, CallsKeepWorkingAfterTheImportResultIsGone)
{
    QTemporaryDir dir;
    writeScript(dir, "good.py", kGoodScript);
    std::optional<host::LoaderFunction> imageLoader;
    std::optional<host::LoaderFunction> labelLoader;
    {
        auto loaded = load_functions(dir.path());
        imageLoader = *loaded->function("good", "zeta");
        labelLoader = *loaded->function("good", "alpha");
    }
    const auto image = imageLoader->callImageLoader("x.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->dtype(), core::DType::UInt16);
    EXPECT_EQ(image->shapeText(), "(4, 6)");
    EXPECT_EQ(image->value({3, 5}), 7.0);

    const auto labels = labelLoader->callLabelLoader("", QString("Tessary"));
    ASSERT_TRUE(labels.maps);
    EXPECT_EQ(labels.maps->keys(), (QStringList{"b", "a"}));
    EXPECT_EQ(labels.maps->find("b")->dtype(), core::DType::Int32);
    EXPECT_EQ(labels.maps->find("a")->dtype(), core::DType::Bool);
    EXPECT_EQ(labels.notes, QString("notes Tessary"));
    // Without the keyword the script's default applies.
    EXPECT_EQ(labelLoader->callLabelLoader("", std::nullopt).notes, QString("notes tessary"));
}

TEST(LoaderFunctions, ErrorsCarryPythonsText)
{
    QTemporaryDir dir;
    writeScript(dir, "good.py", kGoodScript);
    auto loaded = load_functions(dir.path());
    try {
        loaded->function("good", "fails")->callImageLoader("x");
        FAIL() << "no error";
    } catch (const host::python::PythonError& e) {
        EXPECT_STREQ(e.what(), "Implement load_image");
        EXPECT_EQ(e.type, "NotImplementedError");
    }
    writeScript(dir, "broken.py", "def f(:\n    pass\n");
    EXPECT_THROW(load_functions(dir.filePath("broken.py")), host::python::PythonError);
}

TEST(LoaderFunctions, ResultsAreValidated)
{
    QTemporaryDir dir;
    writeScript(dir, "odd.py", R"PY(
import numpy as np
def none_image(p): return None
def flat(p): return np.arange(5)
def five_channels(p): return np.zeros((2, 2, 5))
def text_image(p): return np.array([["a"]])
def plain_dict(p, app_name="x"): return {"m": np.zeros((2, 2))}
def three_items(p, app_name="x"): return (None, None, None)
def no_maps(p, app_name="x"): return (None, "kept")
def bad_notes(p, app_name="x"): return (None, 5)
)PY");
    auto loaded = load_functions(dir.path());
    ASSERT_TRUE(loaded && loaded->module("odd"));
    auto fn = [&](const char* name) { return loaded->function("odd", name); };
    EXPECT_FALSE(fn("none_image")->callImageLoader("p"));
    EXPECT_THROW(fn("flat")->callImageLoader("p"), core::ValueError);
    EXPECT_THROW(fn("five_channels")->callImageLoader("p"), core::ValueError);
    EXPECT_THROW(fn("text_image")->callImageLoader("p"), core::TypeError);
    EXPECT_THROW(fn("plain_dict")->callLabelLoader("p", std::nullopt), core::ValueError);
    EXPECT_THROW(fn("three_items")->callLabelLoader("p", std::nullopt), core::ValueError);
    EXPECT_THROW(fn("bad_notes")->callLabelLoader("p", std::nullopt), core::TypeError);
    const auto result = fn("no_maps")->callLabelLoader("p", std::nullopt);
    EXPECT_FALSE(result.maps);
    EXPECT_EQ(result.notes, QString("kept"));
}

TEST(LoaderFunctions, FolderImportSkipsAndNamesBrokenScriptsAndLeavesSysModulesClean)
{
    QTemporaryDir dir;
    writeScript(dir, "a_good.py", kGoodScript);
    writeScript(dir, "b_broken.py", "raise RuntimeError('boom at import')\n");
    writeScript(dir, "numpy.py", "def load_image(p):\n    return None\n");
    writeScript(dir, "default.py", "def f(p):\n    return None\n");
    writeScript(dir, "dotted.name.py", "def f(p):\n    return None\n");

    QStringList failures;
    auto loaded = load_functions(dir.path(), &failures);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->moduleNames(), (QStringList{"a_good", "numpy"}));
    EXPECT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures.contains("b_broken.py: boom at import"));

    // A script called numpy.py neither replaced NumPy nor left a module behind.
    pybind11::gil_scoped_acquire gil;
    auto sys = pybind11::module_::import("sys");
    int leftovers = 0;
    for (auto item : sys.attr("modules").cast<pybind11::dict>())
        leftovers += item.first.cast<std::string>().rfind("_tessary_loader_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(leftovers, 0);
    EXPECT_TRUE(pybind11::hasattr(sys.attr("modules")["numpy"], "ndarray"));
}

TEST(LoaderFunctions, MissingPathGivesNone)
{
    EXPECT_FALSE(load_functions(""));
    EXPECT_FALSE(load_functions("no/such/place"));
}
