// A program the loader tests start in a process of their own (tests/tessary/LoaderScriptsHeldTest.cpp):
// each scenario drives the real window and the Settings dialog with a loader script that never
// returns, some of them holding the GIL for good inside C code, or starts Python under a hostile
// PYTHONPATH and working folder. Neither can share the test program's process.
//
//   loader_scenario_child <scenario> <work folder>
//
// The scenario is "<kind>-<where>": kind "python" (an endless Python loop), "c" (an endless call
// inside C code that never lets the GIL go) or "sleep" (30 s in a system call); where "first" (the
// first set's image), "set3" (the third set's), "set2", "import" (a script's top level) or "discard"
// (the label loader, once the series is read: the maps read again after Discard). The scenario
// "pythonpath" loads through a loader script with the environment the parent gave.
//
// It prints "<name> <value>" lines: what it measured (the longest event-loop stall, the close), and
// "failed <why>" for each step that did not go through. Its last line, "returning <ms>", gives the
// monotonic clock (milliseconds) as main returns, so that the parent can tell how promptly the
// process then exits. The exit code is 0 when no step failed.

#include "window/Brevant.h"
#include "dialogs/DialogCustomLoader/gastrel.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "core/Prompts.h"
#include "host/kit/PathDrop.h"
#include "host/python/PythonRuntime.h"
#include "host/plot/TessaryPlot.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

int failures = 0;

void say(const QString& name, const QString& value)
{
    std::printf("%s %s\n", qPrintable(name), qPrintable(value));
    std::fflush(stdout);
}

void check(bool ok, const QString& what)
{
    if (ok) return;
    ++failures;
    say(QStringLiteral("failed"), what);
}

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), QStringLiteral("cannot write ") + path);
}

QString writeImage(const QString& path, int value)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(6, 4, QImage::Format_Grayscale8);
    image.fill(value);
    check(image.save(path), QStringLiteral("cannot write ") + path);
    return path;
}

// The loader script: load_image gives a 4 x 6 image of 7s, except for the files whose names begin
// with HANG_AT, where it never returns (as KIND says).
QByteArray loaderScript(const QString& mark, const QString& kind, const QString& hangAt)
{
    return QStringLiteral(R"PY(import itertools, os, time
import numpy as np

MARK = r'%1'
KIND = '%2'
HANG_AT = '%3'

def hang():
    open(MARK, 'w').close()
    if KIND == 'c':
        return sum(itertools.repeat(1))
    if KIND == 'sleep':
        time.sleep(30)
        return None
    while True:
        pass

def load_image(file_path):
    if HANG_AT and os.path.basename(file_path).startswith(HANG_AT):
        hang()
    return np.full((4, 6), 7, dtype=np.uint8)

def load_labels(file_path, app_name=None):
    if os.path.exists(MARK + '.labels'):
        hang()
    return {'Default': np.zeros((4, 6), dtype=np.uint8)}, ''
)PY")
        .arg(mark, kind, hangAt)
        .toUtf8();
}

class Session {
public:
    explicit Session(const QString& work) : work_(work)
    {
        qputenv("HOME", QFile::encodeName(work + QStringLiteral("/home")));
        QDir().mkpath(work + QStringLiteral("/home"));
        window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
        for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
        check(window->label_panel_form != nullptr, QStringLiteral("the window was not set up"));
    }

    QString work(const QString& name) const { return work_ + QLatin1Char('/') + name; }
    QString loaderFolder() const { return work(QStringLiteral("home/.varnic/customDataLoader")); }
    Ui_FormLabelPanel& panel() { return *window->label_panel_form; }

    // Opens Settings with the panel's button; `inDialog` acts in the dialog once its list is filled
    // and returns its result.
    void settings(const std::function<int(tessary::Gastrel&)>& inDialog)
    {
        prompts.onDialog = [&](QDialog* dialog) {
            auto* gastrel = qobject_cast<tessary::Gastrel*>(dialog);
            if (!gastrel) return int(QDialog::Rejected);
            check(testsupport::serveEventsUntil([gastrel] { return !gastrel->importing(); }, 20000),
                  QStringLiteral("the settings dialog did not fill its list"));
            return inDialog(*gastrel);
        };
        panel().pushButton_load_setting->click();
        prompts.onDialog = nullptr;
    }

    // Assigns module.function as the image loader (and `labelLine` as the label-map loader) in the
    // dialog and presses OK.
    int chooseImageLoader(tessary::Gastrel& dialog, const QString& line, const QString& labelLine = {})
    {
        const auto assign = [&](const QString& function, QPushButton* button) {
            const auto found = dialog.list_widget->findItems(function, Qt::MatchExactly);
            check(found.size() == 1, QStringLiteral("the settings dialog does not list ") + function);
            if (found.isEmpty()) return false;
            dialog.list_widget->setCurrentItem(found.front());
            button->click();
            return true;
        };
        if (!assign(line, dialog.btn_assign_data)) return int(QDialog::Rejected);
        if (!labelLine.isEmpty() && !assign(labelLine, dialog.btn_assign_label)) return int(QDialog::Rejected);
        dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    }

    // Drops `paths` on the window, as the file manager does.
    void drop(const QStringList& paths) { check(host::deliverPathsAsDrop(window.get(), paths), QStringLiteral("drop refused")); }

    bool firstSetShown()
    {
        const host::TessaryPlot* plot = window->widget_labeler_a ? window->widget_labeler_a->tessary_plot : nullptr;
        return window->series().loadedImageCount() > 0 && window->series().currentIndex() == 0 && plot &&
               plot->imageData.has_value();
    }

    double shownValue()
    {
        return window->widget_labeler_a->tessary_plot->imageData->value({0, 0});
    }

    QStringList loaderErrors() const
    {
        QStringList texts;
        for (const auto& call : prompts.calls)
            if (call.title == QLatin1String("Loader Error")) texts << call.text;
        return texts;
    }
    int loaderErrorBoxes() const { return static_cast<int>(loaderErrors().size()); }

    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped{prompts};
    std::unique_ptr<tessary::BrevantClass> window;

private:
    QString work_;
};

// A loader that never returns, at `where`: the window keeps serving events, a new load works, and
// the window closes promptly.
void heldLoader(Session& s, const QString& kind, const QString& where)
{
    const QString mark = s.work(QStringLiteral("entered"));
    const QString hangAt = where == QLatin1String("first") ? QStringLiteral("stuck_1")
                           : where == QLatin1String("set2") ? QStringLiteral("stuck_2")
                           : where == QLatin1String("set3") ? QStringLiteral("stuck_3")
                                                            : QString();
    writeFile(s.loaderFolder() + QStringLiteral("/a_loader.py"), loaderScript(mark, kind, hangAt));
    if (where == QLatin1String("import"))
        writeFile(s.loaderFolder() + QStringLiteral("/b_hangs_at_import.py"),
                  loaderScript(mark, kind, {}) + "\nhang()\n");
    QStringList stuck;
    for (int k = 1; k <= 5; ++k) stuck << writeImage(s.work(QStringLiteral("series/stuck_%1.png").arg(k)), 40 + k);
    const QStringList fine{writeImage(s.work(QStringLiteral("other/fine_1.png")), 90),
                           writeImage(s.work(QStringLiteral("other/fine_2.png")), 91)};

    testsupport::EventLoopStallMeter meter;
    meter.start();
    // The interpreter is usable once the loader is chosen, unless the import itself holds it.
    bool interpreterHeld = false;
    if (where == QLatin1String("import")) {
        QElapsedTimer opening;
        opening.start();
        s.settings([&](tessary::Gastrel& dialog) {
            say(QStringLiteral("settings_filled_ms"), QString::number(opening.elapsed()));
            check(s.loaderErrorBoxes() == 1, QStringLiteral("the hanging script is not named exactly once"));
            if (!s.loaderErrors().isEmpty()) say(QStringLiteral("import_message"), s.loaderErrors().front().simplified());
            return s.chooseImageLoader(dialog, QStringLiteral("a_loader.load_image"));
        });
        interpreterHeld = kind == QLatin1String("c");
        if (interpreterHeld) {
            // Held for good: a load through the loader chosen says so at once, and is not left at
            // "Loading images... 1 /2".
            QElapsedTimer told;
            told.start();
            s.drop(fine);
            const bool said = testsupport::serveEventsUntil(
                [&] { return s.window->statusbar->currentMessage().contains(QLatin1String("Python is held")); }, 20000);
            check(said, QStringLiteral("the load does not say that Python is held: ") + s.window->statusbar->currentMessage());
            say(QStringLiteral("held_load_told_ms"), QString::number(told.elapsed()));
            say(QStringLiteral("held_load_message"), s.window->statusbar->currentMessage());
        }
    } else {
        s.settings([&](tessary::Gastrel& dialog) { return s.chooseImageLoader(dialog, QStringLiteral("a_loader.load_image")); });
        check(s.window->data_loader_settings != nullptr, QStringLiteral("no loader was chosen"));
        s.drop(stuck);
        check(testsupport::serveEventsUntil([&] { return QFileInfo::exists(mark); }, 20000),
              QStringLiteral("the loader never reached the call that does not return"));
        serveFor(300);
        const int expectedLoaded = where == QLatin1String("first") ? 0 : where == QLatin1String("set2") ? 1 : 2;
        check(s.window->series().loadedImageCount() == expectedLoaded,
              QStringLiteral("%1 sets loaded, %2 expected").arg(s.window->series().loadedImageCount()).arg(expectedLoaded));
        if (where == QLatin1String("first"))
            check(s.window->statusbar->currentMessage().startsWith(QLatin1String("Loading images... 1 /5")),
                  QStringLiteral("status while the first set is read: ") + s.window->statusbar->currentMessage());
        if (expectedLoaded == 2) {
            // The sets already read can be looked at meanwhile.
            s.panel().spinBox_current_idx->setValue(2);
            check(s.window->series().currentIndex() == 1 && s.shownValue() == 7.0, QStringLiteral("set 2 is not shown"));
        }
        interpreterHeld = kind == QLatin1String("c");
    }

    if (kind != QLatin1String("sleep")) {
        // A new load. With the GIL held for good no loader function can run again in this process:
        // the user goes back to the built-in readers (the dialog still opens, and says why its
        // scripts cannot be imported).
        if (interpreterHeld && s.window->data_loader_settings)
            s.settings([&](tessary::Gastrel& dialog) {
                check(!s.loaderErrors().isEmpty() && s.loaderErrors().back().contains(QLatin1String("Python is held")),
                      QStringLiteral("the dialog does not say why the scripts cannot be imported: ") +
                          s.loaderErrors().join(QLatin1Char('\n')));
                dialog.btn_clear_data->click();
                dialog.btn_clear_label->click();
                dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
                return dialog.result();
            });
        check(interpreterHeld == (s.window->data_loader_settings == nullptr), QStringLiteral("the loaders are not as chosen"));
        s.drop(fine);
        check(testsupport::serveEventsUntil([&] { return s.firstSetShown(); }, 20000), QStringLiteral("the new load shows nothing"));
        if (s.firstSetShown())
            check(s.shownValue() == (interpreterHeld ? 90.0 : 7.0),
                  QStringLiteral("the new load shows %1").arg(s.shownValue()));
        serveFor(100);
    }
    say(QStringLiteral("stall_ms"), QString::number(meter.longestGapMs()));

    QElapsedTimer closing;
    closing.start();
    s.window->close();
    s.window.reset();
    say(QStringLiteral("close_ms"), QString::number(closing.elapsed()));
}

// A label loader that never returns once the series is read: Discard has the maps of the image left
// read again, three times in a row; each time the window keeps serving events (the read runs off the
// GUI thread), and the window closes promptly.
void heldDiscard(Session& s, const QString& kind)
{
    const QString mark = s.work(QStringLiteral("entered"));
    writeFile(s.loaderFolder() + QStringLiteral("/a_loader.py"), loaderScript(mark, kind, {}));
    QStringList images;
    for (int k = 1; k <= 5; ++k) images << writeImage(s.work(QStringLiteral("series/scan_%1.png").arg(k)), 40 + k);
    s.settings([&](tessary::Gastrel& dialog) {
        return s.chooseImageLoader(dialog, QStringLiteral("a_loader.load_image"), QStringLiteral("a_loader.load_labels"));
    });
    check(s.window->data_loader_settings != nullptr, QStringLiteral("no loader was chosen"));
    s.panel().checkBox_autosave->setChecked(false);
    s.drop(images);
    check(testsupport::serveEventsUntil([&] { return s.window->series().loadedImageCount() == 5; }, 20000),
          QStringLiteral("the series was not read"));
    writeFile(mark + QStringLiteral(".labels"), {});   // from now on the label loader never returns

    for (int round = 1; round <= 3; ++round) {
        const int index = s.window->series().currentIndex();
        check(s.window->series().setNotes(index, QStringLiteral("edited %1").arg(round)), QStringLiteral("no edit"));
        s.prompts.answers.push_back(int(QMessageBox::Discard));
        testsupport::EventLoopStallMeter meter;
        meter.start();
        s.panel().pushButton_next->click();
        serveFor(400);
        check(s.window->series().currentIndex() == index + 1, QStringLiteral("Next did not move on"));
        // The image left is read again off the GUI thread: its discarded notes are gone.
        const tessary::ImageRecord* left = s.window->series().loadedRecord(index);
        check(left && !left->notes.startsWith(QLatin1String("edited")), QStringLiteral("the discarded notes stayed"));
        say(QStringLiteral("discard_stall_ms_%1").arg(round), QString::number(meter.longestGapMs()));
    }
    // Back on an image whose maps are being read: its edits are refused until they arrive, and what
    // became of the read is said.
    s.panel().pushButton_prev->click();
    serveFor(kind == QLatin1String("c") ? 2500 : 300);
    say(QStringLiteral("status_after"), s.window->statusbar->currentMessage());

    QElapsedTimer closing;
    closing.start();
    s.window->close();
    s.window.reset();
    say(QStringLiteral("close_ms"), QString::number(closing.elapsed()));
}

// Python started with empty and relative PYTHONPATH entries, in a working folder holding ast.py,
// sitecustomize.py and usercustomize.py: the loader scripts import (NumPy and a module of an absolute
// PYTHONPATH entry with them) and a load reads through them.
void hostilePythonPath(Session& s)
{
    writeFile(s.loaderFolder() + QStringLiteral("/a_loader.py"), R"PY(import numpy as np
import tessary_absolute_entry_probe as probe

def load_image(file_path):
    return np.full((4, 6), probe.VALUE, dtype=np.uint8)
)PY");
    const QString image = writeImage(s.work(QStringLiteral("other/scan.png")), 90);
    s.settings([&](tessary::Gastrel& dialog) {
        check(s.loaderErrorBoxes() == 0, QStringLiteral("the loader script was skipped"));
        return s.chooseImageLoader(dialog, QStringLiteral("a_loader.load_image"));
    });
    s.drop({image});
    check(testsupport::serveEventsUntil([&] { return s.firstSetShown(); }, 20000), QStringLiteral("the load shows nothing"));
    if (s.firstSetShown()) check(s.shownValue() == 33.0, QStringLiteral("the image was not read by the loader"));
    s.window.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: loader_scenario_child <scenario> <work folder>\n");
        return 2;
    }
    const QString scenario = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    {
        Session session(work);
        if (scenario == QLatin1String("pythonpath")) {
            hostilePythonPath(session);
        } else {
            // NumPy's first import may take a while on a busy machine: not within the time limit.
            check(!host::python::importModule("numpy"), QStringLiteral("NumPy does not import"));
            host::python::setImportTimeLimit(std::chrono::milliseconds(1500));
            const qsizetype dash = scenario.indexOf(QLatin1Char('-'));
            if (scenario.mid(dash + 1) == QLatin1String("discard")) heldDiscard(session, scenario.left(dash));
            else heldLoader(session, scenario.left(dash), scenario.mid(dash + 1));
        }
    }
    QElapsedTimer clock;
    clock.start();
    say(QStringLiteral("returning"), QString::number(clock.msecsSinceReference()));
    return failures == 0 ? 0 : 1;
}
