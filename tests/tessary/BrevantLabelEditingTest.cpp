// The painting label, the label list and its colours, and adding, selecting and deleting maps.
#include "BrevantDisplayFixture.h"

#include "panels/Opheld.h"
#include "panels/Prandel.h"
#include "panels/Wendrix/Zorbel.h"
#include "core/Prompts.h"
#include "graphics/plot/ImageItem.h"

#include "support/TestSupport.h"

#include <QTreeWidgetItem>

class LabelEditing : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        showAllViews();
    }
    void loadOne()
    {
        addSet(image(5, 6), image(5, 6, 3));
        // The reference is taken out before the first display, so view D never starts with an
        // overlay that would then have to be removed.
        recordtest::editRecord(w(), 0, [](tessary::ImageRecord& record) { record.ref3 = std::nullopt; });   // view D has no reference
        showFirst();
    }
    QStringList mapRows()
    {
        QStringList rows;
        auto* list = w().label_panel_form->treeWidget_maps;
        for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
        return rows;
    }
    // Needs a selected row: on an empty selection value(0) gives a null item, which has no text to
    // read.
    QString selectedMap() { return w().label_panel_form->treeWidget_maps->selectedItems().value(0)->text(0); }
    // The label value itself is the index into the colour table, so value 5 reads entry 5.
    QRgb overlayColour(char letter, int value) { return plot(letter)->labelItem->lookupTable().at(static_cast<std::size_t>(value)); }

    testsupport::ScriptedPrompts prompts;
    // Refers to prompts and so must stay declared after it: members are built in order of
    // declaration and destroyed in reverse.
    core::ScopedPrompts scoped{prompts};
};

// Rows count from 0 and label values from 1, so row 3 makes 4 the painting value. The log line is
// expected once, not once for each view that receives the value.
TEST_F(LabelEditing, SelectingALabelSetsItsValueOnAllViews)
{
    core::LogCapture log;
    w().label_panel_form->treeWidget_labels->setSelectedItem(3);
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->currentColorIndex(), 4);
    EXPECT_EQ(log.count(QStringLiteral("Tessary: Selected label index: 4")), 1);
}

TEST_F(LabelEditing, AddMapRefusalsAndSuccess)
{
    w().onAddLabelMap();                                  // nothing loaded: no name asked
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].text, QStringLiteral("No image loaded. Please load an image first."));

    loadOne();
    // An invalid answer is not queued below, and the name prompt then counts as cancelled. The
    // other two names are answered but refused.
    const struct {
        QVariant answer;
        QString box;   // empty: no box
    } cases[] = {
        {QVariant(), {}},                                               // cancelled
        {QString::fromLatin1(""), QStringLiteral("The label map name cannot be empty!")},
        {QStringLiteral("Default"), QStringLiteral("The label map name 'Default' already exists!")},
    };
    for (const auto& c : cases) {
        prompts.calls.clear();
        if (c.answer.isValid()) prompts.answers.push_back(c.answer);
        w().onAddLabelMap();
        ASSERT_FALSE(prompts.calls.empty());
        // With no box expected the text is compared with itself, so the count on the next line
        // decides that case: 1 call for the name prompt alone, 2 when a refusal follows it.
        EXPECT_EQ(prompts.calls.back().text, c.box.isEmpty() ? prompts.calls.back().text : c.box);
        EXPECT_EQ(prompts.calls.size(), c.box.isEmpty() ? 1u : 2u);
        EXPECT_EQ(w().series().records()[0].mask.keys(), QStringList{QStringLiteral("Default")});
    }

    // The two answers are used up in order, one for each call. The leading space makes the last
    // name differ from the existing "Default", so it is accepted and kept untrimmed.
    prompts.answers = {QStringLiteral("Second"), QStringLiteral(" Default")};
    w().onAddLabelMap();
    w().onAddLabelMap();
    EXPECT_EQ(mapRows(), (QStringList{"Default", "Second", " Default"}));
    EXPECT_EQ(selectedMap(), QStringLiteral(" Default"));
    const core::NdArray& added = map(0, QStringLiteral(" Default"));
    EXPECT_EQ(added.shape(), (core::NdArray::Shape{5, 6}));
    // This compares addresses, not contents: the three views must work on the very array held by
    // the record, and a copy with equal values would fail.
    for (char v : {'A', 'B', 'C'}) EXPECT_EQ(plot(v)->labelImageData()->data(), added.data()) << v;
    EXPECT_FALSE(plot('D')->labelImageData());            // no reference, no overlay
}

TEST_F(LabelEditing, DeletingAMapLeavesTheViewsOnTheRowThatTakesItsPlace)
{
    loadOne();
    prompts.answers = {QStringLiteral("Second"), QStringLiteral("Third")};
    w().onAddLabelMap();
    w().onAddLabelMap();
    auto* list = w().label_panel_form->treeWidget_maps;
    // Row 1 is the middle of Default, Second and Third. Once it is gone Third moves up into row 1,
    // and both the selection and the views must follow it.
    list->setSelectedItem(1);
    // Answers the question asked before the deletion.
    prompts.answers = {int(QMessageBox::Yes)};
    list->onLabelRemove(1);
    EXPECT_EQ(w().series().records()[0].mask.keys(), (QStringList{"Default", "Third"}));
    EXPECT_EQ(selectedMap(), QStringLiteral("Third"));
    EXPECT_EQ(plot('A')->labelImageData()->data(), map(0, QStringLiteral("Third")).data());
}

TEST_F(LabelEditing, AddedLabelPaintsTheNextValueInItsColour)
{
    loadOne();
    // Runs in place of the dialog: it fills in the fields a user would and returns the result
    // code. The cast is unchecked, so it holds only while onAddLabel opens a Zorbel.
    prompts.onDialog = [](QDialog* d) {
        auto* dialog = static_cast<tessary::Zorbel*>(d);
        dialog->label_name = QStringLiteral("7");
        return int(QDialog::Accepted);
    };
    w().onAddLabel();
    // The name 7 is already taken, so even an accepted dialog leaves the list at its 152 entries.
    EXPECT_EQ(w().label_list.size(), 152u);
    EXPECT_EQ(prompts.calls.back().text, QStringLiteral("The label name '7' already exists!"));

    prompts.onDialog = [](QDialog* d) {
        auto* dialog = static_cast<tessary::Zorbel*>(d);
        dialog->label_name = QStringLiteral("vessel");
        dialog->label_color = QColor(10, 20, 30);
        return int(QDialog::Accepted);
    };
    w().onAddLabel();
    ASSERT_EQ(w().label_list.size(), 153u);
    // The new entry has index 152 and therefore label value 153. View D is checked too, although
    // it has no reference image.
    for (char v : {'A', 'B', 'C', 'D'}) {
        EXPECT_EQ(plot(v)->currentColorIndex(), 153) << v;
        EXPECT_EQ(overlayColour(v, 153), qRgb(10, 20, 30)) << v;
    }
}

TEST_F(LabelEditing, RecolouringARowSelectsItAndSendsTheColours)
{
    // Starting on row 0 makes the jump visible: editing entry 4 must move the painting value to 5.
    w().label_panel_form->treeWidget_labels->setSelectedItem(0);
    // The edit is made on a copy, so the window's own list changes only through
    // onLabelListChanged.
    core::LabelList edited = w().label_list;
    edited[4].colorbutton = QColor(1, 2, 3);
    w().onLabelListChanged(4, edited);
    EXPECT_EQ(w().label_list[4].colorbutton, QColor(1, 2, 3));
    for (char v : {'A', 'B', 'C', 'D'}) {
        EXPECT_EQ(plot(v)->currentColorIndex(), 5) << v;
        EXPECT_EQ(overlayColour(v, 5), qRgb(1, 2, 3)) << v;
    }
}
