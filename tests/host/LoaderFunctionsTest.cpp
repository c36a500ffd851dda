#include "core/Errors.h"
#include "host/python/LoaderFunctions.h"
#include "host/python/PythonErrors.h"
#include "host/python/PythonRuntime.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pybind11/embed.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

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
    // (Only this test's scripts: an import stopped by another test may still be on its way out.)
    int leftovers = 0;
    for (auto item : sys.attr("modules").cast<pybind11::dict>()) {
        const QString name = QString::fromStdString(item.first.cast<std::string>());
        const bool ours = name.endsWith("_a_good") || name.endsWith("_b_broken") || name.endsWith("_numpy");
        leftovers += name.startsWith("_tessary_loader_") && ours ? 1 : 0;
    }
    EXPECT_EQ(leftovers, 0);
    EXPECT_TRUE(pybind11::hasattr(sys.attr("modules")["numpy"], "ndarray"));
}

TEST(LoaderFunctions, MissingPathGivesNone)
{
    EXPECT_FALSE(load_functions(""));
    EXPECT_FALSE(load_functions("no/such/place"));
}

namespace {

// A shorter import time limit for one test.
struct ScopedImportTimeLimit {
    explicit ScopedImportTimeLimit(std::chrono::milliseconds limit) { host::python::setImportTimeLimit(limit); }
    ~ScopedImportTimeLimit() { host::python::setImportTimeLimit(saved); }
    std::chrono::milliseconds saved = host::python::importTimeLimit();
};

std::string errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(LoaderFunctions, ErrorsWithoutTextGiveTheirTypeAndBadResultsSayWhatIsWrong)
{
    QTemporaryDir dir;
    writeScript(dir, "odd.py", R"PY(
import numpy as np
def bare_raise(p): raise ValueError()
def bare_assert(p): assert p == "never"
def empty_rows(p): return np.zeros((0, 5), dtype=np.uint8)
def empty_columns(p): return np.zeros((4, 0, 3), dtype=np.uint8)
def surrogate_notes(p, app_name="x"): return (None, "notes \udc80 here")
def surrogate_name(p, app_name="x"): return ({"map \ud800": np.zeros((2, 2))}, "")
)PY");
    auto loaded = load_functions(dir.path());
    ASSERT_TRUE(loaded && loaded->module("odd"));
    auto fn = [&](const char* name) { return loaded->function("odd", name); };
    struct Case {
        std::function<void()> call;
        std::string expected;  // part of the text
    };
    const std::vector<Case> cases = {
        {[&] { fn("bare_raise")->callImageLoader("p"); }, "ValueError"},
        {[&] { fn("bare_assert")->callImageLoader("p"); }, "AssertionError"},
        {[&] { fn("empty_rows")->callImageLoader("p"); }, "empty image of shape (0, 5)"},
        {[&] { fn("empty_columns")->callImageLoader("p"); }, "empty image of shape (4, 0, 3)"},
        {[&] { fn("surrogate_notes")->callLabelLoader("p", std::nullopt); }, "invalid text in the label-map notes"},
        {[&] { fn("surrogate_name")->callLabelLoader("p", std::nullopt); }, "invalid text in a label-map name"},
    };
    for (const Case& c : cases) {
        const std::string text = errorText(c.call);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(text.find("C++"), std::string::npos) << text;
        EXPECT_EQ(text.find("std::"), std::string::npos) << text;
    }
    try {
        fn("bare_raise")->callImageLoader("p");
    } catch (const host::python::PythonError& e) {
        EXPECT_EQ(e.type, "ValueError");
        EXPECT_STREQ(e.what(), "ValueError");
    }
}

TEST(LoaderFunctions, OnlyFilesEndingInLowerCasePyAreScripts)
{
    QTemporaryDir dir;
    writeScript(dir, "good.py", "def f(p):\n    return None\n");
    // Each of these would fail loudly if it were imported.
    for (const char* name : {"UP.PY", "mixed.Py", "notes.txt", "bare"})
        writeScript(dir, name, "raise RuntimeError('imported')\ndef f(p):\n    return None\n");
    QStringList failures;
    auto loaded = load_functions(dir.path(), &failures);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->moduleNames(), QStringList{"good"});
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    for (const char* name : {"UP.PY", "mixed.Py", "notes.txt", "bare"})
        EXPECT_FALSE(load_functions(dir.filePath(name))) << name;

    EXPECT_TRUE(host::isLoaderScriptFileName("a.py"));
    EXPECT_FALSE(host::isLoaderScriptFileName(".py"));
    EXPECT_EQ(host::loaderModuleName("my.loader.py"), "my.loader");
    EXPECT_EQ(host::loaderModuleName("UP.PY"), "");
}

TEST(LoaderFunctions, AScriptThatNeverFinishesImportingIsStopped)
{
    QTemporaryDir dir;
    const QString stoppedMark = dir.filePath("stopped.txt");
    writeScript(dir, "a_good.py", kGoodScript);
    // Endless Python code, also one that swallows ordinary exceptions; its finally clause shows that
    // the interruption reached it.
    writeScript(dir, "b_endless.py",
                "try:\n    while True:\n        try:\n            pass\n        except Exception:\n            pass\n"
                "finally:\n    open(r'" + stoppedMark.toUtf8() + "', 'w').write('stopped')\n");
    // Blocked outside Python for longer than the limit: not waited for.
    writeScript(dir, "c_sleeping.py", "import time\ntime.sleep(3)\n");
    // NumPy's first import can take longer than the limit on a busy machine: import it before the
    // limit applies, so that only the two faulty scripts can run over it.
    ASSERT_TRUE(load_functions(dir.filePath("a_good.py")));
    ScopedImportTimeLimit limit(std::chrono::milliseconds(500));

    QStringList failures;
    auto loaded = load_functions(dir.path(), &failures);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->moduleNames(), QStringList{"a_good"});
    ASSERT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("b_endless.py: the script did not finish importing within 0.5 s"))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("and was stopped")) << failures[0].toStdString();
    // Interrupted, but asleep in a system call: said to run on, not to have been stopped.
    EXPECT_TRUE(failures[1].startsWith("c_sleeping.py: the script did not finish importing within 0.5 s and was not "
                                       "imported; it was interrupted, but runs on in a call outside Python"))
        << failures[1].toStdString();
    EXPECT_TRUE(QFile::exists(stoppedMark));

    try {
        load_functions(dir.filePath("b_endless.py"));
        FAIL() << "no error";
    } catch (const host::python::PythonError& e) {
        EXPECT_EQ(e.type, "TimeoutError");
    }
    // The interpreter stays usable: the good script's functions still run.
    EXPECT_TRUE(loaded->function("a_good", "zeta")->callImageLoader("x"));
}

TEST(LoaderFunctions, TheWorkingFolderNeverShadowsALibrary)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    writeScript(dir, "ast.py", "raise RuntimeError('the working folder was searched')\n");
    writeScript(dir, "numpy.py", "raise RuntimeError('the working folder was searched')\n");
    writeScript(dir, "tessary_working_folder_probe.py", "found = True\n");
    QTemporaryDir scripts;
    writeScript(scripts, "probe.py", R"PY(
import sys, numpy
try:
    import tessary_working_folder_probe
    found = "found"
except ModuleNotFoundError:
    found = "not found"

def report(p):
    return None if found == "not found" and hasattr(numpy, "ndarray") else numpy.zeros((1, 1))
)PY");
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    std::optional<host::LoadedFunctions> loaded;
    QStringList failures;
    loaded = load_functions(scripts.path(), &failures);
    QDir::setCurrent(before);
    ASSERT_TRUE(loaded) << failures.join('\n').toStdString();
    ASSERT_TRUE(loaded->module("probe")) << failures.join('\n').toStdString();
    EXPECT_FALSE(loaded->function("probe", "report")->callImageLoader("p"));

    pybind11::gil_scoped_acquire gil;
    for (auto entry : pybind11::module_::import("sys").attr("path")) {
        const auto text = entry.cast<std::string>();
        EXPECT_FALSE(text.empty() || text == ".") << "sys.path holds the working folder as '" << text << "'";
    }
}

TEST(LoaderFunctions, SourceIsCutWithTheParsersLineNumbers)
{
    QTemporaryDir dir;
    // Form feed, vertical tab, NEL, U+2028 and U+2029 are line breaks to str.splitlines, not to the parser.
    writeScript(dir, "paged.py",
                "# page one\x0c\n# tab\x0b and \xc2\x85 and \xe2\x80\xa8 and \xe2\x80\xa9 here\n"
                "def first(p):\n    return 1\r\n\x0c\ndef second(p):\r    return 2\r");
    auto loaded = load_functions(dir.filePath("paged.py"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->function("paged", "first")->source(), "def first(p):\n    return 1\r\n");
    EXPECT_EQ(loaded->function("paged", "second")->source(), "def second(p):\r    return 2\r");
}

TEST(LoaderFunctions, AStoppedThreadsLoaderCallEndsAndLaterCallsFailAtOnce)
{
    QTemporaryDir dir;
    writeScript(dir, "slow.py", R"PY(
import threading
started = threading.Event()

def endless(p):
    started.set()
    while True:
        try:
            pass
        except Exception:
            pass

def wait_started(p):
    return None if started.wait(30) else 0

def quick(p):
    return None
)PY");
    auto loaded = load_functions(dir.path());
    ASSERT_TRUE(loaded && loaded->module("slow"));
    const host::LoaderFunction* endless = loaded->function("slow", "endless");
    const host::LoaderFunction* quick = loaded->function("slow", "quick");

    host::python::CallStopper stopper;
    std::string firstError;
    std::string laterError;
    std::thread caller([&] {
        const host::python::StopperScope bound(stopper);
        try {
            endless->callImageLoader("p");
        } catch (const std::exception& e) {
            firstError = e.what();
        }
        try {
            quick->callImageLoader("p");
        } catch (const std::exception& e) {
            laterError = e.what();
        }
    });
    EXPECT_FALSE(loaded->function("slow", "wait_started")->callImageLoader("p"));  // the endless call runs
    stopper.stop();
    caller.join();
    EXPECT_EQ(firstError, "LoaderInterrupted");
    EXPECT_EQ(laterError, "stopped");
    // Threads without a stopper are not affected.
    EXPECT_FALSE(quick->callImageLoader("p"));
}

// A loader call may hold the GIL inside C code for as long as it likes: telling its thread to stop,
// and letting go of loader functions, return at once on a thread that does not hold the GIL; the
// caller is told its call stopped without waiting for the C part, and the interruption reaches the
// call as soon as it is back in Python code.
TEST(LoaderFunctions, StoppingAndLettingGoNeverWaitForACallThatHoldsTheGilInC)
{
    QTemporaryDir dir;
    const QString inC = dir.filePath("in-c");
    writeScript(dir, "busy.py", "import itertools\nMARK = r'" + inC.toUtf8() + R"PY('

def busy(p):
    open(MARK, 'w').close()
    sum(itertools.repeat(1, 600000000))   # seconds inside C, the GIL held throughout
    while True:
        pass
)PY");
    auto loaded = load_functions(dir.path());
    ASSERT_TRUE(loaded && loaded->function("busy", "busy"));
    std::optional<host::LoadedFunctions> toLetGo = load_functions(dir.path());
    ASSERT_TRUE(toLetGo && !toLetGo->empty());

    host::python::CallStopper stopper;
    std::string error;
    std::thread caller([&] {
        const host::python::StopperScope bound(stopper);
        try {
            loaded->function("busy", "busy")->callImageLoader("p");
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return QFile::exists(inC); }));
    QElapsedTimer clock;
    clock.start();
    stopper.stop();
    const qint64 stopping = clock.restart();
    toLetGo.reset();   // the last holder of those functions
    const qint64 lettingGo = clock.elapsed();
    caller.join();
    EXPECT_LT(stopping, 100);
    EXPECT_LT(lettingGo, 100);
    // The caller did not wait for the C part to end: it was told its call was stopped.
    EXPECT_EQ(error, "stopped");
    // The call runs on to the end of its C part, then takes the interruption: Python is free again.
    EXPECT_TRUE(testsupport::serveEventsUntil([&] {
        try {
            return load_functions(dir.filePath("busy.py")).has_value();
        } catch (const host::python::PythonError&) {
            return false;
        }
    }, 60000));
}

// A script whose top level holds the GIL inside C code is given up at the time limit, its caller
// never waiting for the GIL, and is said to be beyond stopping; while the GIL stays taken (Python is
// held), the scripts after it are named as not imported at once, and they import again once it is free.
TEST(LoaderFunctions, AnImportHoldingTheGilInCIsGivenUpAtItsLimit)
{
    QTemporaryDir dir;
    writeScript(dir, "a_busy.py", "import itertools\nsum(itertools.repeat(1, 900000000))\n");
    writeScript(dir, "b_good.py", "def f(p):\n    return None\n");
    writeScript(dir, "c_good.py", "def g(p):\n    return None\n");
    // The interpreter starts before the limit applies.
    ASSERT_TRUE(load_functions(dir.filePath("b_good.py")));
    ScopedImportTimeLimit limit(std::chrono::milliseconds(300));

    QStringList failures;
    QElapsedTimer clock;
    clock.start();
    auto loaded = load_functions(dir.path(), &failures);
    const qint64 took = clock.elapsed();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
    ASSERT_EQ(failures.size(), 3) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("a_busy.py: the script did not finish importing within 0.3 s and cannot be "
                                       "stopped: it holds Python inside C code")) << failures[0].toStdString();
    EXPECT_TRUE(host::python::heldText().has_value());
    const QString held = "Python is held by a loader call that has not let it go for ";
    EXPECT_TRUE(failures[1].startsWith("b_good.py: " + held)) << failures[1].toStdString();
    EXPECT_TRUE(failures[2].startsWith("c_good.py: " + held)) << failures[2].toStdString();
    // The busy script's limit and the moment given to its interruption; none for the others.
    EXPECT_LT(took, 3000);

    bool importedAgain = false;
    EXPECT_TRUE(testsupport::serveEventsUntil([&] {
        try {
            importedAgain = load_functions(dir.filePath("c_good.py"))->function("c_good", "g") != nullptr;
        } catch (const host::python::PythonError&) {
        }
        return importedAgain;
    }));
}
