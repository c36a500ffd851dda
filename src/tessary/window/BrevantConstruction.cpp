/*
 * Builds the window either from named options or from typed arguments; both ways end in the
 * constructor that takes Arguments. That constructor prepares the series model, runs the first
 * set-up step itself and leaves the others to zero-delay timers, one per turn of the event loop.
 * Panels and views can therefore still be null after construction, and code that uses them has to
 * check. The destructor stops the series threads before it saves.
 */
#include "window/Brevant.h"

#include "log/BrevantLog.h"
#include "series/SeriesThreads.h"
#include "utils/lumbrex.h"
#include "core/Errors.h"
#include "core/SlotGuard.h"
#include "host/kit/AppContext.h"

#include <QTimer>

namespace tessary {

namespace {
std::string quoted(const QString& name)
{
    return "'" + name.toStdString() + "'";
}
}  // namespace

BrevantClass::Arguments BrevantClass::parseOptions(const core::NamedOptions& options)
{
    Arguments arguments;
    bool haveParent = false;
    bool haveContext = false;
    bool haveTheme = false;
    for (const auto& [name, value] : options) {
        // One pointer serves both checks: null means an unknown name, a flag already set means a
        // repeated one. With "theme" given twice, the second pass finds haveTheme true and throws.
        bool* seen = name == QLatin1String("parentWindow") ? &haveParent
                   : name == QLatin1String("app_context")  ? &haveContext
                   : name == QLatin1String("theme")        ? &haveTheme
                                                           : nullptr;
        if (!seen) throw core::TypeError("BrevantClass() got an unexpected keyword argument " + quoted(name));
        if (*seen) throw core::TypeError("BrevantClass() got multiple values for argument " + quoted(name));
        *seen = true;
        if (name == QLatin1String("parentWindow")) {
            // A null value skips the conversion test and ends as a null pointer, so an explicit
            // None counts as given.
            if (!value.isNull() && !value.canConvert<QWidget*>())
                throw core::TypeError("BrevantClass() argument 'parentWindow' must be a QWidget or None");
            arguments.parentWindow = value.value<QWidget*>();
        } else if (name == QLatin1String("app_context")) {
            if (!value.isNull() && !value.canConvert<host::AppContext*>())
                throw core::TypeError("BrevantClass() argument 'app_context' must be an application context or None");
            arguments.app_context = value.value<host::AppContext*>();
        } else {
            // Null is refused here, unlike for the two pointers, because an empty variant does not
            // have the QString type.
            if (value.typeId() != QMetaType::QString)
                throw core::TypeError("BrevantClass() argument 'theme' must be str");
            arguments.theme = value.toString();
        }
    }
    // Theme has no such check: left out, it keeps the default from Arguments.
    if (!haveParent) throw core::TypeError("BrevantClass() missing required argument 'parentWindow'");
    if (!haveContext) throw core::TypeError("BrevantClass() missing required argument 'app_context'");
    return arguments;
}

// Parsing comes before the base class is built, so a bad option throws with no window made.
BrevantClass::BrevantClass(const core::NamedOptions& options) : BrevantClass(parseOptions(options)) {}

BrevantClass::BrevantClass(QWidget* parentWindow, host::AppContext* app_context, const QString& theme)
    : BrevantClass(Arguments{parentWindow, app_context, theme})
{
}

BrevantClass::BrevantClass(const Arguments& arguments)
    : QMainWindow(arguments.parentWindow),
      app_context(arguments.app_context),
      label_list(defaultLabelList()),
      series_(new SeriesModel(this))
{
    loadBrevantModule();
    _connect_series();
    // The host window's palette, before any widget of the window exists.
    if (arguments.parentWindow) setPalette(arguments.parentWindow->palette());
    setupUI();
    _watch_host_window_close(arguments.parentWindow);
}

BrevantClass::~BrevantClass()
{
    // The threads end first: nothing they read may arrive while the window is going.
    series_->threads().stopAll();
    _save_unsaved_on_destroy();
}

std::vector<Fenwix*> BrevantClass::existingLabelerViews() const
{
    std::vector<Fenwix*> views;
    // Missing views are skipped, so a position in the result does not identify a view: with only a
    // and c present, c is at index 1.
    for (Fenwix* view : {widget_labeler_a, widget_labeler_b, widget_labeler_c, widget_labeler_d})
        if (view) views.push_back(view);
    return views;
}

void BrevantClass::setupUI()
{
    setup_steps = {
        [this] { setupDockArea(); },
        [this] { setupStatusBar(); },
        [this] { setupDocks(); },
        [this] { setupLabelPanel(); },
        [this] { setupToolbox(); },
        [this] { setupLabelerWidgets(); },
        [this] { setupDragDrop(); },
    };
    current_step = 0;
    executeSetupStep();
}

void BrevantClass::executeSetupStep()
{
    // With seven steps, the timer set after the last one arrives here with current_step 7 and ends
    // the chain.
    if (current_step >= static_cast<int>(setup_steps.size())) return;
    // A failing step ends the chain here: current_step keeps pointing at it and nothing more is
    // scheduled. Step 1 fails the constructor; later steps are reported by the timer callback.
    setup_steps[static_cast<std::size_t>(current_step)]();
    ++current_step;
    // The window is the timer's context: a step still pending when the window dies never runs.
    QTimer::singleShot(0, this, [this] {
        // Taken before the step runs, and counted from 1: after the first step current_step is 1,
        // so a failure is logged as step 2.
        const int step = current_step + 1;
        core::guarded("BrevantClass.executeSetupStep", [this] { executeSetupStep(); },
                      [step](const QString& message) {
                          core::logError(lcBrevant(), "Set-up step %d failed; the window stays as far as it was built: %s",
                                         step, message);
                      });
    });
}

}  // namespace tessary
