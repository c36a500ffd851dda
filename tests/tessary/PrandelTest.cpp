// The label-map list: deletion (refused for the last map, confirmed with Yes, the receiver seeing the
// row gone before the reselection), the keys of rows after deletions, blocked selection, and a
// confirmation that outlives a refill of the list.
#include "tessary/panels/Prandel.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tessary::Prandel;

// Drives a real Prandel list with scripted answers in place of message boxes, then compares the
// resulting rows, selection, icons and signals. A typical test fills the list, attaches a Recorder
// and clicks the delete button of a named row; the installed prompts supply the answer, and the
// outcome is checked as soon as the click returns. The Recorder turns signals into one text, so a
// single comparison covers both their order and the list's state at the moment of a deletion.
// Answers are queued before the click that uses them, and a Recorder attached after the setup
// leaves the setup's own signals out.
const QStringList kMaps{"Default", "A", "B", "C"};

// Finds the row by its text in column 0 and takes the widget placed in column 1. A name without a
// row gives a null pointer, and the callers click the result directly, so they must pass a name
// that is in the list.
QPushButton* deleteButtonOf(Prandel& list, const QString& name)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == name)
            return qobject_cast<QPushButton*>(list.itemWidget(list.topLevelItem(i), 1));
    return nullptr;
}

QStringList rowNames(const Prandel& list)
{
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names.append(list.topLevelItem(i)->text(0));
    return names;
}

// Goes through the rows from the top, so the names come in row order. With nothing selected the
// result is empty, which shows in a recorded event as "selected " with nothing behind it.
QStringList selectedNames(const Prandel& list)
{
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected()) names.append(list.topLevelItem(i)->text(0));
    return names;
}

QStringList entryNames(const QList<tessary::MapRowEntry>& entries)
{
    QStringList names;
    for (const auto& entry : entries) names.append(entry.data);
    return names;
}

// Records the widget's signals in order, with what the receiver of a deletion sees.
struct Recorder {
    QStringList events;
    // Kept for the destructor to cut: the lambdas hold this recorder's address, and the list lives
    // on after it, for example between two deletions of the same case.
    QList<QMetaObject::Connection> connections;
    explicit Recorder(Prandel& list)
    {
        connections << QObject::connect(&list, &Prandel::SigSelectionChanged,
                                        [this](const QString& name) { events.append("selected " + name); });
        // The list is read inside the signal, so the text holds the rows and the selection as a
        // receiver finds them, next to the remaining entries that the signal itself carries.
        connections << QObject::connect(&list, &Prandel::SigItemDeleted,
                         [this, &list](const QList<tessary::MapRowEntry>& result, const QString& name) {
                             events.append("deleted " + name + " leaving " + entryNames(result).join(',') +
                                           " rows " + rowNames(list).join(',') + " selected " +
                                           selectedNames(list).join(','));
                         });
    }
    ~Recorder()
    {
        for (const auto& connection : connections) QObject::disconnect(connection);
    }
    std::string text() const { return events.join(" | ").toStdString(); }
};

struct Fixture {
    testsupport::ScriptedPrompts prompts;
    // Built from prompts, so it must be declared after it; members are destroyed in reverse order,
    // and the list goes first.
    core::ScopedPrompts scoped{prompts};
    Prandel list;

    explicit Fixture(const QStringList& names) { list.setListData(names); }
    void deleteWithYes(const QString& name)
    {
        // The answer has to be waiting before the click, because the question is put and answered
        // inside click().
        prompts.answers.push_back(int(QMessageBox::Yes));
        deleteButtonOf(list, name)->click();
    }
};

TEST(Prandel, ConstructionAndFillingSelectNothing)
{
    Prandel empty;
    EXPECT_EQ(empty.topLevelItemCount(), 0);
    EXPECT_EQ(empty.columnCount(), 2);
    EXPECT_EQ(empty.headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(empty.headerItem()->text(1), QStringLiteral("Delete"));

    Prandel list(nullptr, kMaps);
    Recorder recorder(list);
    list.setListData({"x", "y"});
    list.setSelectedItem(1);
    // Drops the signal from selecting "y", so the last check of this test covers just the two
    // refills that follow.
    recorder.events.clear();
    // The same names again: the rows are kept, unselected and unmarked as new ones are.
    list.setListData({"x", "y"});
    EXPECT_TRUE(list.selectedItems().isEmpty());
    // QIcon has no equality operator; equal cache keys show that both icons share the same data.
    EXPECT_EQ(list.topLevelItem(1)->icon(0).cacheKey(), list.default_icon.cacheKey());
    EXPECT_EQ(list.data_map.size(), 2u);
    list.setListData({});
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(list.data_map.empty());
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST(Prandel, TheLastMapIsNotDeleted)
{
    Fixture f({"Default"});
    Recorder recorder(f.list);
    // No answer is queued here. The single recorded call is the notice itself, so the confirmation
    // was not asked in addition to it.
    deleteButtonOf(f.list, "Default")->click();
    ASSERT_EQ(f.prompts.calls.size(), 1u);
    EXPECT_EQ(f.prompts.calls[0].title, QStringLiteral("Delete Label Map"));
    EXPECT_EQ(f.prompts.calls[0].text, QStringLiteral("At least one Label Map is required."));
    EXPECT_EQ(f.prompts.calls[0].icon, QMessageBox::Warning);
    EXPECT_EQ(rowNames(f.list), QStringList{"Default"});
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST(Prandel, AnsweringNoChangesNothing)
{
    Fixture f({"Default", "A", "B"});
    // Selected before the recorder is attached; otherwise this signal would count as a change made
    // by the refused deletion.
    f.list.setSelectedItem(1);
    Recorder recorder(f.list);
    f.prompts.answers.push_back(int(QMessageBox::No));
    deleteButtonOf(f.list, "B")->click();
    ASSERT_EQ(f.prompts.calls.size(), 1u);
    EXPECT_EQ(f.prompts.calls[0].text,
              QStringLiteral("Warning: This action will permanently delete the label map. Are you sure you want to proceed?"));
    EXPECT_EQ(f.prompts.calls[0].icon, QMessageBox::Warning);
    EXPECT_EQ(rowNames(f.list), (QStringList{"Default", "A", "B"}));
    EXPECT_EQ(f.list.data_map.size(), 3u);
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST(Prandel, YesRemovesTheRowBeforeTheReceiverRunsAndReselectsAfterwards)
{
    struct Case {
        const char* name;
        QStringList rows;
        // Position of the row selected before the first deletion, counted from 0.
        int selected;
        QStringList deletions;
        QStringList events;   // of the last deletion
        QStringList rowsAfter;
        QStringList selectedAfter;
    };
    // In the second case "A" at position 1 goes, "B" moves up to 1 and is selected in place of
    // "Default". In the third, the selected row itself is deleted, so the receiver sees no
    // selection at all until "B" is selected. Where the deleted row was at the end, nothing moves
    // into its place and no selection signal follows.
    const Case cases[] = {
        {"last row deleted while another is selected", {"Default", "A", "B"}, 1, {"B"},
         {"deleted B leaving Default,A rows Default,A selected A"}, {"Default", "A"}, {"A"}},
        {"the row below moves into the deleted position", {"Default", "A", "B"}, 0, {"A"},
         {"deleted A leaving Default,B rows Default,B selected Default", "selected B"}, {"Default", "B"}, {"B"}},
        {"keys stay with their rows after an earlier deletion", {"Default", "A", "B"}, 0, {"Default", "A"},
         {"deleted A leaving B rows B selected ", "selected B"}, {"B"}, {"B"}},
        {"each button removes its own row", {"Default", "A", "B", "C"}, 0, {"Default", "A", "C"},
         {"deleted C leaving B rows B selected B"}, {"B"}, {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows);
        f.list.setSelectedItem(c.selected);
        for (const QString& name : c.deletions) {
            // A new recorder for each deletion, so the text compared below holds the events of one
            // deletion and not of those before it.
            Recorder recorder(f.list);
            f.deleteWithYes(name);
            if (name == c.deletions.last()) {
                EXPECT_EQ(recorder.text(), c.events.join(" | ").toStdString());
            }
        }
        EXPECT_EQ(rowNames(f.list), c.rowsAfter);
        EXPECT_EQ(selectedNames(f.list), c.selectedAfter);
        // In all four cases the selected row ends up last, so checking the last row's icon checks
        // the marker of the selection.
        EXPECT_EQ(f.list.topLevelItem(f.list.topLevelItemCount() - 1)->icon(0).cacheKey(),
                  f.list.selected_icon.cacheKey());
    }
}

TEST(Prandel, BlockedSelectionSelectsWithoutMarkerOrSignal)
{
    Prandel list(nullptr, kMaps);
    Recorder recorder(list);
    // Qt discards signals emitted while an object is blocked and does not deliver them later, so
    // the recorder still has nothing after unblocking.
    list.blockSignals(true);
    list.setSelectedItem(0);
    list.blockSignals(false);
    EXPECT_EQ(selectedNames(list), QStringList{"Default"});
    EXPECT_EQ(list.topLevelItem(0)->icon(0).cacheKey(), list.default_icon.cacheKey());
    EXPECT_TRUE(recorder.events.isEmpty());

    list.setSelectedItem(2);   // earlier row selected: only the new one is reported
    EXPECT_EQ(recorder.text(), "selected B");
}

TEST(Prandel, ConfirmationOutlivingARefillDeletesNothing)
{
    struct RefillingPrompts : testsupport::ScriptedPrompts {
        std::function<void()> during;
        QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override
        {
            // Runs before the answer is returned, so the change happens after the question was put
            // and before the list learns of the Yes.
            if (during) during();
            return ScriptedPrompts::message(parent, icon, title, text, buttons, defaultButton);
        }
    } prompts;
    core::ScopedPrompts scoped(prompts);

    // Another image is shown while the question is open: its map "B" under the same key stays.
    Prandel list(nullptr, {"Default", "A", "B"});
    Recorder recorder(list);
    // Position 1 holds "A" when the question is asked and "X" when it is answered; a deletion
    // going by position alone would remove "X".
    prompts.during = [&list] { list.setListData({"Default", "X", "B"}); };
    prompts.answers.push_back(int(QMessageBox::Yes));
    deleteButtonOf(list, "A")->click();
    EXPECT_EQ(rowNames(list), (QStringList{"Default", "X", "B"}));
    EXPECT_TRUE(recorder.events.isEmpty());

    // Another image with the same map names is shown (its rows are kept): its "X" is not deleted.
    prompts.during = [&list] { list.setListData({"Default", "X", "B"}); };
    prompts.answers.push_back(int(QMessageBox::Yes));
    deleteButtonOf(list, "X")->click();
    EXPECT_EQ(rowNames(list), (QStringList{"Default", "X", "B"}));
    EXPECT_TRUE(recorder.events.isEmpty());

    // The list is destroyed while the question is open.
    auto* doomed = new Prandel(nullptr, {"Default", "A"});
    // The lambda is what frees this list, so nothing deletes it afterwards.
    prompts.during = [doomed] { delete doomed; };
    prompts.answers.push_back(int(QMessageBox::Yes));
    // No expectation follows: the call has to return although its own object is gone, so
    // onLabelRemove must not use any member after the question until it knows the list still
    // exists.
    doomed->onLabelRemove(1);
}

TEST(Prandel, IconStoreKnowsThreeNames)
{
    // value(0) gives an invalid size when an icon has no sizes, so a missing picture fails the
    // comparison without an out-of-range access.
    EXPECT_EQ(Prandel::getIcon(QStringLiteral("remove")).availableSizes().value(0), QSize(36, 36));
    EXPECT_EQ(Prandel::getIcon(QStringLiteral("selected_on")).availableSizes().value(0), QSize(30, 48));
    EXPECT_TRUE(Prandel::getIcon(QStringLiteral("edit")).isNull());
}

}  // namespace
