// The label list: selection signal sequences and markers, colour changes and label edits written
// into the records with exactly one SigDataChanged, and edits that outlive a rebuild of the rows.
#include "tessary/panels/Opheld.h"
#include "graphics/plot/ColorButton.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using tessary::Opheld;

// Each entry holds a name, a colour and a description, shown as the text, colour cell and tooltip
// of its row. A fresh list is built on each call, so tests can compare against it after editing
// their own copy.
core::LabelList fourLabels()
{
    return {{"1", QColor(255, 0, 0), "Label 1"},
            {"2", QColor(0, 255, 0), "Label 2"},
            {"3", QColor(0, 0, 255), "Label 3"},
            {"4", QColor(9, 9, 9), "Label 4"}};
}

// Reads the row number, the signal's first argument, from each recorded emission in the order they
// came.
QList<int> emittedRows(const QSignalSpy& spy)
{
    QList<int> rows;
    for (const auto& args : spy) rows.append(args.at(0).toInt());
    return rows;
}

// Rows come out in ascending order, whatever order they were selected in.
std::vector<int> selectedRows(const Opheld& list)
{
    std::vector<int> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

// Copies of one QIcon share a cache key, which makes this an identity test without comparing
// pixels. It needs selected_icon to be non-null: null icons share a key too, and a row without an
// icon would then count as marked.
bool showsMarker(const Opheld& list, int row)
{
    return list.topLevelItem(row)->icon(0).cacheKey() == list.selected_icon.cacheKey();
}

// Column 1 holds the colour cell. The pointer is good only until the rows are rebuilt, so fetch it
// again after setListData().
graphics::ColorButton* colorCell(Opheld& list, int row)
{
    return qobject_cast<graphics::ColorButton*>(list.itemWidget(list.topLevelItem(row), 1));
}

// Column 2 holds the edit button, with the same limit on the pointer's life.
QPushButton* editButton(Opheld& list, int row)
{
    return qobject_cast<QPushButton*>(list.itemWidget(list.topLevelItem(row), 2));
}

// Answers the modify-label dialog: types `name` and `description`, then OK (or Cancel).
std::function<int(QDialog*)> answerWith(const QString& name, const QString& description, bool ok = true)
{
    // Captures by value because the callback is stored and runs later, when the caller's temporary
    // strings are gone. The fields are filled before the dialog is closed, since accept() may be
    // the moment they are read.
    return [name, description, ok](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_name"))->setText(name);
        dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_discrip"))->setPlainText(description);
        if (ok) dialog->accept();
        else dialog->reject();
        return dialog->result();
    };
}

TEST(Opheld, BuildsOneRowPerEntryWithoutSelectingOrSignalling)
{
    Opheld list;
    // Both spies are attached before the rows are built, so a signal sent during building would be
    // counted.
    QSignalSpy selection(&list, &Opheld::SigSelectionChanged);
    QSignalSpy data(&list, &Opheld::SigDataChanged);
    list.setListData(fourLabels());

    EXPECT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("Label"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Color"));
    EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("Edit"));
    EXPECT_EQ(list.iconSize(), QSize(12, 24));
    EXPECT_FALSE(list.rootIsDecorated());
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(list.topLevelItem(2)->toolTip(0), QStringLiteral("Label 3"));
    EXPECT_EQ(colorCell(list, 2)->color(), QColor(0, 0, 255));
    EXPECT_EQ(editButton(list, 2)->styleSheet(), QStringLiteral("border: none;"));
    EXPECT_EQ(editButton(list, 2)->iconSize(), QSize(20, 20));
    EXPECT_EQ(editButton(list, 2)->maximumWidth(), 30);
    std::vector<int> keys;
    // data_map is keyed by row number from 0, not by the label's name, which here starts at "1".
    for (const auto& [key, entry] : list.data_map) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(selectedRows(list).empty());
    for (int row = 0; row < 4; ++row) EXPECT_FALSE(showsMarker(list, row));
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(data.count(), 0);
}

TEST(Opheld, SetSelectedItemEmitsTheRowsOfEachSelectionChange)
{
    struct Case {
        const char* name;
        int before;   // -1: nothing selected
        int idx;
        QList<int> emitted;
        std::vector<int> selectedAfter;
    };
    // Rows appear to be updated from top to bottom, with the selected rows emitted after each
    // change. Going from 1 to 3, row 1 is cleared first and an empty selection emits nothing,
    // leaving {3}. Going from 3 to 1, row 1 joins row 3 and emits 1, 3, then clearing row 3 emits
    // 1. An index outside the rows just clears the selection.
    const Case cases[] = {
        {"from nothing", -1, 2, {2}, {2}},
        {"already the only selected row", 2, 2, {}, {2}},
        {"selected row before the new one", 1, 3, {3}, {3}},
        {"selected row after the new one: both for a moment", 3, 1, {1, 3, 1}, {1}},
        {"outside the rows", 2, 7, {}, {}},
        {"negative", 2, -1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opheld list(nullptr, fourLabels());
        // The starting selection is made before the spy exists, so its own signal is not counted.
        if (c.before >= 0) list.setSelectedItem(c.before);
        QSignalSpy selection(&list, &Opheld::SigSelectionChanged);
        list.setSelectedItem(c.idx);
        EXPECT_EQ(emittedRows(selection), c.emitted);
        EXPECT_EQ(selectedRows(list), c.selectedAfter);
        // The marker belongs to a row only when that row is the whole selection. With nothing
        // selected, no row matches and none may show it.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(showsMarker(list, row), c.selectedAfter == std::vector<int>{row}) << row;
    }
}

TEST(Opheld, EmptyListSelectsAndEmitsNothing)
{
    Opheld list;
    QSignalSpy selection(&list, &Opheld::SigSelectionChanged);
    // Index 0 is already out of range in an empty list, so this must pass without reaching for an
    // item.
    list.setSelectedItem(0);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(list.data_map.empty());
    EXPECT_EQ(selection.count(), 0);
}

TEST(Opheld, ClickingARowSelectsItAloneAndEmptyingTheSelectionEmitsNothing)
{
    Opheld list(nullptr, fourLabels());
    list.resize(300, 400);
    list.show();
    // The window has to be on screen first, so that the rows are laid out and visualItemRect()
    // gives a real position to click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setSelectedItem(0);
    QSignalSpy selection(&list, &Opheld::SigSelectionChanged);

    // The click goes to the viewport, which is where an item view receives its mouse events.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(2)).center());
    // A click replaces the selection in one step. Moving from row 0 to row 2 therefore emits once,
    // without the in-between states of setSelectedItem().
    EXPECT_EQ(emittedRows(selection), QList<int>{2});
    EXPECT_EQ(selectedRows(list), std::vector<int>{2});
    EXPECT_TRUE(showsMarker(list, 2));
    EXPECT_FALSE(showsMarker(list, 0));

    // Emptying the selection removes the marker but sends nothing, so the count stays at the one
    // signal from the click.
    list.clearSelection();
    EXPECT_EQ(selection.count(), 1);
    for (int row = 0; row < 4; ++row) EXPECT_FALSE(showsMarker(list, row));
}

TEST(Opheld, AcceptedColourIsStoredWithoutAlphaAndReportedOnce)
{
    testsupport::ScriptedPrompts prompts;
    // Routes the prompts to the scripted object for this test. prompts is declared first so that
    // it is destroyed last and outlives the scope that refers to it.
    core::ScopedPrompts scoped(prompts);
    Opheld list(nullptr, fourLabels());
    QSignalSpy data(&list, &Opheld::SigDataChanged);

    // The alpha of 77 is there to be dropped. QColor(10, 20, 30) is opaque and comparing colours
    // includes alpha, so storing 77 would fail the checks below.
    prompts.answers.push_back(QVariant::fromValue(QColor(10, 20, 30, 77)));
    colorCell(list, 1)->click();
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toInt(), 1);
    // The signal carries the complete list, not just the changed entry, so the other rows can be
    // checked for being untouched.
    const auto entries = data.at(0).at(1).value<core::LabelList>();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].colorbutton, QColor(10, 20, 30));
    EXPECT_EQ(entries[1].colorbutton.alpha(), 255);
    EXPECT_EQ(entries[0], fourLabels()[0]);
    EXPECT_EQ(list.data_map.at(1).data.colorbutton, QColor(10, 20, 30));

    // The single queued answer was used by the first click, and an empty queue acts as a cancelled
    // colour dialog.
    colorCell(list, 1)->click();   // cancelled
    EXPECT_EQ(data.count(), 1);
}

TEST(Opheld, AcceptedEditChangesRowAndRecordAndIsReportedOnce)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    Opheld list(nullptr, fourLabels());
    QSignalSpy data(&list, &Opheld::SigDataChanged);
    // Watches the row's colour cell. Rewriting the row must not make the cell announce a colour
    // change, which could lead to a second report of the same edit.
    QSignalSpy colours(colorCell(list, 2), &graphics::ColorButton::sigColorChanged);

    prompts.onDialog = answerWith(QStringLiteral("Vessel"), QStringLiteral("big vessels"));
    editButton(list, 2)->click();

    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, QStringLiteral("Modify Label"));
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toInt(), 2);
    const auto entries = data.at(0).at(1).value<core::LabelList>();
    // Only name and description come from the dialog. The colour is the one row 2 had before.
    const core::LabelEntry expected{"Vessel", QColor(0, 0, 255), "big vessels"};
    EXPECT_EQ(entries.at(2), expected);
    EXPECT_EQ(list.data_map.at(2).data, expected);
    EXPECT_EQ(list.topLevelItem(2)->text(0), QStringLiteral("Vessel"));
    EXPECT_EQ(list.topLevelItem(2)->toolTip(0), QStringLiteral("big vessels"));
    EXPECT_EQ(colorCell(list, 2)->color(), QColor(0, 0, 255));
    EXPECT_EQ(colours.count(), 0);
}

TEST(Opheld, CancelledEditChangesNothing)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    Opheld list(nullptr, fourLabels());
    QSignalSpy data(&list, &Opheld::SigDataChanged);
    // The fields are filled before rejecting, so the test fails if typed text gets through without
    // OK.
    prompts.onDialog = answerWith(QStringLiteral("typed"), QStringLiteral("typed too"), false);
    editButton(list, 0)->click();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(list.entries(), fourLabels());
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("1"));
}

TEST(Opheld, EditOutlivingARebuildLandsOnlyOnTheSameLabel)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);

    // Rebuilt with the same labels while the dialog is open: the edit still applies.
    Opheld same(nullptr, fourLabels());
    QSignalSpy sameData(&same, &Opheld::SigDataChanged);
    // The callback runs while onLabelEdit() is still waiting for its dialog, so the rows are
    // replaced in the middle of the edit.
    prompts.onDialog = [&same, accept = answerWith("Renamed", "d")](QDialog* dialog) {
        same.setListData(fourLabels());
        return accept(dialog);
    };
    same.onLabelEdit(1);
    // The rebuild itself reports nothing, so the one signal is the edit. Row 1 still holds the
    // label the dialog was opened for.
    EXPECT_EQ(sameData.count(), 1);
    EXPECT_EQ(same.topLevelItem(1)->text(0), QStringLiteral("Renamed"));

    // Rebuilt with other labels: row 1 now shows another label, which the edit must not overwrite.
    Opheld other(nullptr, fourLabels());
    QSignalSpy otherData(&other, &Opheld::SigDataChanged);
    core::LabelList replaced = fourLabels();
    // Only row 1 changes, from "2" to "other". The row number stays valid, so a check of the index
    // alone would not notice the swap.
    replaced[1] = {"other", QColor(5, 5, 5), "another label"};
    prompts.onDialog = [&other, replaced, accept = answerWith("Renamed", "d")](QDialog* dialog) {
        other.setListData(replaced);
        return accept(dialog);
    };
    other.onLabelEdit(1);
    EXPECT_EQ(otherData.count(), 0);
    EXPECT_EQ(other.entries(), replaced);

    // Destroyed while the dialog is open: nothing is touched afterwards.
    auto* doomed = new Opheld(nullptr, fourLabels());
    // The callback deletes the list and still answers Accepted, which sends onLabelEdit() down the
    // path that would normally write the edit.
    prompts.onDialog = [doomed](QDialog*) {
        delete doomed;
        return int(QDialog::Accepted);
    };
    // There is nothing left to inspect, so the check is that this call returns. The callback has
    // already freed the list, and it must not be used or deleted again here.
    doomed->onLabelEdit(0);
}

TEST(Opheld, ColourChosenAfterARebuildIsNotStoredOnAnotherRow)
{
    struct RebuildingPrompts : testsupport::ScriptedPrompts {
        std::function<void()> during;
        std::optional<QColor> color(QWidget* parent, const QColor& initial, const QString& title) override
        {
            // Runs the hook before the answer is given, as if the rows changed while the colour
            // dialog was open. The test for an empty function is needed because calling one
            // throws.
            if (during) during();
            return ScriptedPrompts::color(parent, initial, title);
        }
    } prompts;
    core::ScopedPrompts scoped(prompts);
    Opheld list(nullptr, fourLabels());
    QSignalSpy data(&list, &Opheld::SigDataChanged);
    // Even identical labels do not help here: the click came from a cell that is no longer in the
    // list, so its colour is dropped. A label edit, in contrast, survives such a rebuild.
    prompts.during = [&list] { list.setListData(fourLabels()); };
    prompts.answers.push_back(QVariant::fromValue(QColor(10, 20, 30)));
    colorCell(list, 1)->click();   // the old cell, removed while its dialog is open
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(list.entries(), fourLabels());
}

TEST(Opheld, IconStoreKnowsThreeNames)
{
    // value(0) gives an invalid size when an icon offers none, so a missing icon fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(Opheld::getIcon(QStringLiteral("selected_on")).availableSizes().value(0), QSize(30, 48));
    EXPECT_EQ(Opheld::getIcon(QStringLiteral("selected_off")).availableSizes().value(0), QSize(19, 32));
    EXPECT_EQ(Opheld::getIcon(QStringLiteral("edit")).availableSizes().value(0), QSize(36, 36));
    // Names must match exactly, including case: "edit" is known and "Edit" is not. Unknown and
    // empty names give a null icon.
    for (const char* name : {"remove", "Edit", ""}) EXPECT_TRUE(Opheld::getIcon(QString::fromUtf8(name)).isNull()) << name;
}

}  // namespace
