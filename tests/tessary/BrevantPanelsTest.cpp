// The label panel and toolbox steps of the main window: the state they leave, that building the
// window runs no handler, and every control reaching its handler with its argument.
#include "tessary/window/Brevant.h"
#include "tessary/window/BrevantPanels.h"
#include "tessary/panels/Jintor.h"
#include "tessary/panels/Quillet.h"
#include "tessary/views/UnifiedSpinboxStyle.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"
#include "graphics/plot/ColorButton.h"
#include "support/TestSupport.h"

#include <QLoggingCategory>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tessary::BrevantClass;

// Traces the handler calls of the panels (debug records of "Brevant.panels") while it lives.
class HandlerTrace {
public:
    // The rule text is process-wide and each call replaces the previous one, so the category stays
    // enabled for as long as this object lives.
    HandlerTrace() { QLoggingCategory::setFilterRules(QStringLiteral("Brevant.panels.debug=true")); }
    // The empty rule set drops the line set by the constructor. Two traces alive at once would
    // share this state: the first to go would silence the other.
    ~HandlerTrace() { QLoggingCategory::setFilterRules(QString()); }
    QStringList calls() const
    {
        // Keeps the captured order and only this category's records. The prefix is cut off by its
        // length, without checking that it is there: "Tessary: onLoadImage()" becomes
        // "onLoadImage()", the form that the expected lists use.
        QStringList result;
        for (const core::LogRecord& record : capture_.records())
            if (record.category == QLatin1String("Brevant.panels"))
                result.append(record.message.mid(QStringLiteral("Tessary: ").size()));
        return result;
    }
    // Forgets what was captured so far but leaves the category enabled, so calls() then reports
    // only what happens afterwards.
    void clear() { capture_.clear(); }

private:
    // As a member it is constructed before the constructor's body enables the category, and it is
    // destroyed only after the destructor's body has reset the rules.
    core::LogCapture capture_;
};

// Runs the staged set-up to its end (each step runs on its own turn of the event loop).
void finishSetup(BrevantClass& window)
{
    // The number of steps is read once, before the loop, and is the value that current_step has to
    // reach.
    const int steps = static_cast<int>(window.setup_steps.size());
    // The limit of 100 turns makes a set-up that stalls fail at the check below instead of hanging
    // the test.
    for (int turn = 0; turn < 100 && window.current_step < steps; ++turn) QCoreApplication::processEvents();
    // A fatal check returns from this function only, so the Built constructor that called it
    // carries on. It also needs a function returning void, which is why it is not written in that
    // constructor.
    ASSERT_EQ(window.current_step, steps);
}

// A finished window with scripted answers and a running trace. The member order matters: `scoped`
// refers to `prompts`, and the trace must run before the window is constructed, or handler calls
// made during construction would be missed. Destruction goes the other way, so the window is gone
// before the prompts and the trace are.
struct Built {
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped{prompts};
    HandlerTrace trace;
    BrevantClass window{nullptr, nullptr};
    Built() { finishSetup(window); }
    Ui_FormLabelPanel& panel() { return *window.label_panel_form; }
    Ui_Jintor& toolbox() { return *window.toolbox_form; }
};

TEST(BrevantPanels, BuildingTheWindowRunsNoHandlerAndLeavesThePanelsReady)
{
    Built built;
    // Covers the window's constructor as well as its staged steps, because the trace was started
    // before both. Joining the calls into one text makes a failure print the handlers that ran.
    EXPECT_EQ(built.trace.calls().join(" | ").toStdString(), "");

    Ui_FormLabelPanel& panel = built.panel();
    EXPECT_TRUE(built.window.dock_left->isAncestorOf(built.window.widget_label_panel));
    EXPECT_TRUE(built.window.dock_top->isAncestorOf(built.window.widget_toolbox));
    // isHidden() reports the widget's own hidden state. isVisible() would also be false for a
    // child whose window is not shown, so it could not tell this button from the others.
    EXPECT_TRUE(panel.pushButton_add_label->isHidden());
    EXPECT_TRUE(panel.radioButton_tiff->isChecked());
    EXPECT_FALSE(panel.radioButton_vrk->isChecked());
    EXPECT_EQ(panel.radioButton_vrk->text(), QStringLiteral(".vrk"));
    EXPECT_TRUE(panel.spinBox_total->isReadOnly());
    EXPECT_EQ(panel.spinBox_total->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // With both limits at 0 the box can hold nothing but 0, so a test that wants another index has
    // to widen the range first.
    EXPECT_EQ(panel.spinBox_current_idx->minimum(), 0);
    EXPECT_EQ(panel.spinBox_current_idx->maximum(), 0);
    EXPECT_EQ(panel.treeWidget_labels->minimumHeight(), 320);
    EXPECT_EQ(panel.treeWidget_maps->minimumHeight(), 220);
    EXPECT_EQ(panel.treeWidget_maps->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // The 152 default labels with the first selected; the single map, not selected.
    ASSERT_EQ(panel.treeWidget_labels->topLevelItemCount(), 152);
    // Rows count from 0, so row 151 is the last of the 152 and must carry the text of the last
    // entry compared in label_list.
    EXPECT_EQ(panel.treeWidget_labels->topLevelItem(151)->text(0), built.window.label_list.at(151).label);
    EXPECT_TRUE(panel.treeWidget_labels->topLevelItem(0)->isSelected());
    EXPECT_EQ(panel.treeWidget_labels->selectedItems().size(), 1);
    ASSERT_EQ(panel.treeWidget_maps->topLevelItemCount(), 1);
    EXPECT_EQ(panel.treeWidget_maps->topLevelItem(0)->text(0), QStringLiteral("Default"));
    EXPECT_TRUE(panel.treeWidget_maps->selectedItems().isEmpty());

    Ui_Jintor& toolbox = built.toolbox();
    // The distance filter's label and box are both hidden, while the notes label stays available.
    EXPECT_TRUE(toolbox.label_dist->isHidden());
    EXPECT_TRUE(toolbox.spinBox_dist_filt->isHidden());
    EXPECT_FALSE(toolbox.label_notes->isHidden());
    EXPECT_EQ(tessary::notesCategoryBox(built.window), nullptr);
    // The labeler view's spin-box style reaches the spin boxes of both containers.
    EXPECT_TRUE(built.window.widget_label_panel->styleSheet().contains(tessary::UNIFIED_SPINBOX_STYLE));
    EXPECT_TRUE(built.window.widget_toolbox->styleSheet().contains(tessary::UNIFIED_SPINBOX_STYLE));
    EXPECT_EQ(toolbox.spinBox_size->minimum(), 1);
    EXPECT_EQ(toolbox.spinBox_size->maximum(), 500);
}

TEST(BrevantPanels, EveryControlReachesItsHandler)
{
    using Trigger = std::function<void(Built&)>;
    // One control: how to operate it, and what the trace must show for it.
    struct Case {
        const char* name;
        Trigger trigger;
        QStringList calls;   // the handler calls that the trigger starts with
    };
    // Turns a pointer to a form member into a trigger. The button is looked up only when the
    // trigger runs, because each case has its own window; the parameter is generic because the
    // members are of different button classes.
    auto click = [](auto member) {
        return [member](Built& b) { (b.panel().*member)->click(); };
    };
    auto clickTool = [](auto member) {
        return [member](Built& b) { (b.toolbox().*member)->click(); };
    };
    // The numbers expected from the spin boxes come from the built window's start values moved by
    // one step, so a changed default or step size changes them too. The two range boxes share one
    // handler and are told apart by its first argument, "low" or "up".
    const Case cases[] = {
        {"load", click(&Ui_FormLabelPanel::pushButton_load), {"onLoadImage()"}},
        {"settings", click(&Ui_FormLabelPanel::pushButton_load_setting), {"onLoadSetting()"}},
        {"file combo box",
         [](Built& b) {
             {
                 // Adding items to an empty combo box makes the first one current, which would
                 // signal index 0. Blocking that leaves the change to index 1 as the first call in
                 // the trace.
                 const QSignalBlocker blocker(b.panel().comboBox_current_fn);
                 b.panel().comboBox_current_fn->addItems({"a.png", "b.png"});
             }
             b.panel().comboBox_current_fn->setCurrentIndex(1);
         },
         {"oncomboBox_changed(1)"}},
        {"index spin box",
         [](Built& b) {
             {
                 // Moving the range from 0..0 to 1..3 pushes the value from 0 to 1, which would
                 // signal by itself. With that blocked, setting 2 gives the single expected
                 // change.
                 const QSignalBlocker blocker(b.panel().spinBox_current_idx);
                 b.panel().spinBox_current_idx->setRange(1, 3);
             }
             b.panel().spinBox_current_idx->setValue(2);
         },
         {"onSpinbox_changed(2)"}},
        {"previous", click(&Ui_FormLabelPanel::pushButton_prev), {"onPrevImage()"}},
        {"next", click(&Ui_FormLabelPanel::pushButton_next), {"onNextImage()"}},
        {"save folder", click(&Ui_FormLabelPanel::pushButton_savefolder), {"onSelectSaveFolder()"}},
        {"add map", click(&Ui_FormLabelPanel::pushButton_add_map), {"onAddLabelMap()"}},
        {"load map", click(&Ui_FormLabelPanel::pushButton_load_map), {"onLoadLabelMap()"}},
        {"hidden add label", click(&Ui_FormLabelPanel::pushButton_add_label), {"onAddLabel()"}},
        {"label selected", [](Built& b) { b.panel().treeWidget_labels->setSelectedItem(3); },
         {"onLabelSelectionChanged(3)"}},
        {"label recoloured",
         [](Built& b) {
             // The answer must be queued before the click, since the colour question is asked
             // while the click is being handled.
             b.prompts.answers.push_back(QVariant::fromValue(QColor(1, 2, 3)));
             auto* labels = b.panel().treeWidget_labels;
             qobject_cast<graphics::ColorButton*>(labels->itemWidget(labels->topLevelItem(4), 1))->click();
         },
         {"onLabelListChanged(4)"}},
        {"map selected",
         [](Built& b) {
             b.panel().treeWidget_maps->setListData({"Default", "A"});
             b.panel().treeWidget_maps->setSelectedItem(1);
         },
         {"onMapSelectionChanged(A)"}},
        {"map deleted",
         [](Built& b) {
             b.panel().treeWidget_maps->setListData({"Default", "A"});
             // Confirms the deletion of row 0, "Default". The handler is given the maps that
             // remain, [A], and the deleted name, and the selection call for A must come after it.
             b.prompts.answers.push_back(int(QMessageBox::Yes));
             auto* maps = b.panel().treeWidget_maps;
             qobject_cast<QPushButton*>(maps->itemWidget(maps->topLevelItem(0), 1))->click();
         },
         {"onMapItemDeleted([A], Default)", "onMapSelectionChanged(A)"}},
        {"tool size", [](Built& b) { b.toolbox().spinBox_size->stepUp(); }, {"onToolSizeChanged(28)"}},
        {"shape", [](Built& b) { b.toolbox().comboBox_shape->setCurrentIndex(2); }, {"onToolShapeChanged(rod)"}},
        {"angle", [](Built& b) { b.toolbox().spinBox_angle->stepUp(); }, {"onToolAngleChanged(10)"}},
        {"fill holes", [](Built& b) { b.toolbox().spinBox_hole->stepUp(); }, {"onToolHoleChanged(26)"}},
        {"region filter", [](Built& b) { b.toolbox().spinBox_filt->stepDown(); }, {"onToolFilterChanged(24)"}},
        {"lower threshold", [](Built& b) { b.toolbox().spinBox_thres_low->stepUp(); }, {"onThresholdLowChanged(28)"}},
        {"upper threshold", [](Built& b) { b.toolbox().spinBox_thres_up->stepDown(); }, {"onThresholdUpChanged(22)"}},
        {"range low", [](Built& b) { b.toolbox().spinBox_rg_low->stepUp(); }, {"onThresholdChanged(low, -22)"}},
        {"range up", [](Built& b) { b.toolbox().spinBox_rg_up->stepDown(); }, {"onThresholdChanged(up, 22)"}},
        {"brush twice",
         [](Built& b) {
             // The second click chooses the tool that is already active, and it must reach the
             // handler again.
             b.toolbox().toolButton_brush->click();
             b.toolbox().toolButton_brush->click();
         },
         {"toolChanged(brush)", "toolChanged(brush)"}},
        {"change label", clickTool(&Ui_Jintor::toolButton_change_label), {"toolChanged(changeLabel)"}},
        {"T-Min", clickTool(&Ui_Jintor::toolButton_thres_low), {"toolChanged(thresholdLow)"}},
        {"T-Max", clickTool(&Ui_Jintor::toolButton_thres_up), {"toolChanged(thresholdUp)"}},
        {"T-Range", clickTool(&Ui_Jintor::toolButton_thres_range), {"toolChanged(thresholdRange)"}},
        {"notes typed", [](Built& b) { b.toolbox().plainTextEdit_notes->setPlainText(QStringLiteral("faint")); },
         {"onLabelNotesChanged()"}},
        {"save as", click(&Ui_FormLabelPanel::pushButton), {"onSaveLabelMapsNow()"}},
        // Controls that no handler listens to.
        {"autosave", click(&Ui_FormLabelPanel::checkBox_autosave), {}},
        {"format", click(&Ui_FormLabelPanel::radioButton_vrk), {}},
        {"distance filter", [](Built& b) { b.toolbox().spinBox_dist_filt->stepUp(); }, {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, which would otherwise point at the same lines
        // for every case.
        SCOPED_TRACE(c.name);
        // A new window for each case keeps one trigger's changes, such as a stepped value or a
        // queued answer, from affecting the next.
        Built built;
        // From here on the trace holds only what the trigger causes.
        built.trace.clear();
        c.trigger(built);
        const QStringList calls = built.trace.calls();
        // Only the beginning is compared, because a handler may set off further handlers. If fewer
        // calls arrived than expected, mid() returns the shorter list and the comparison fails.
        EXPECT_EQ(calls.mid(0, c.calls.size()).join(" | ").toStdString(), c.calls.join(" | ").toStdString());
        // For an empty expectation the comparison above is "" with "" and passes whatever was
        // traced, so silence has to be checked separately.
        if (c.calls.isEmpty()) {
            EXPECT_TRUE(calls.isEmpty()) << calls.join(" | ").toStdString();
        }
    }
}

}  // namespace
