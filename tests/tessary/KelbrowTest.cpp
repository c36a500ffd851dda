// The drag-reorderable button row: drag start threshold, drop index and marker, drops of the row's
// own buttons (through a scripted drag runner), foreign drops, order reading and setting, and the
// fate of a button whose row is cleared or destroyed during its drag.
#include "tessary/utils/Kelbrow.h"
#include "tessary/utils/KelbrowDragRunner.h"
#include "tessary/utils/KelbrowText.h"

#include "core/Errors.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tessary::DraggableButton;
using tessary::Kelbrow;

namespace {

QStringList texts(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* t : list) out << QString::fromUtf8(t);
    return out;
}

// Delivers a mouse event synchronously, so whatever the widget does in response has finished when
// this returns. `pos` is in the widget's own coordinates. `button` is the one that caused the
// event and `buttons` the state after it: a move therefore passes no button but the held ones, and
// a release passes its button but no held ones.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Sends the drag events a drag over `row` would deliver; returns whether the event was accepted.
bool sendDragEnter(QWidget* row, QPoint pos, const QMimeData* mime)
{
    QDragEnterEvent event(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
    return event.isAccepted();
}
bool sendDragMove(QWidget* row, QPoint pos, const QMimeData* mime)
{
    QDragMoveEvent event(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
    return event.isAccepted();
}
void sendDragLeave(QWidget* row)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(row, &event);
}
// Qt delivers a drop only to the widget that took the drag's enter, so a drop always comes after one.
bool sendDrop(QWidget* row, QPoint pos, const QMimeData* mime)
{
    sendDragEnter(row, pos, mime);
    QDropEvent event(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
    return event.isAccepted();
}

// Stands in for Qt's drag loop: runs a script against the drag instead.
struct ScriptedDragRunner : tessary::DragRunner {
    // Runs in place of the drag, inside the mouse move that started it, so it sees the row in its
    // mid-drag state. Left empty, the drag ends with IgnoreAction, like one the user cancelled.
    // Scripts capture locals of their test by reference and must not run after it.
    std::function<Qt::DropAction(QDrag&)> script;
    int runs = 0;
    int cancels = 0;
    // Copied before the script runs, so a test can check the text after the drag without needing
    // the QDrag or its mime data to live on.
    QString carriedText;
    Qt::DropActions offered;
    Qt::DropAction run(QDrag& drag, Qt::DropActions actions) override
    {
        ++runs;
        carriedText = drag.mimeData()->text();
        offered = actions;
        return script ? script(drag) : Qt::IgnoreAction;
    }
    // Only counts the request; a running script is not interrupted by it and still returns its own
    // action.
    void cancel() override { ++cancels; }
};

class KelbrowTest : public ::testing::Test {
protected:
    // Fixes the distance at 10 pixels so that the moves in these tests do not depend on the
    // desktop's setting.
    void SetUp() override { QApplication::setStartDragDistance(10); }
    void TearDown() override
    {
        // The start distance is application-wide, so it is put back for the tests that follow.
        QApplication::setStartDragDistance(savedDistance_);
        // No event loop runs here to carry out deleteLater, so pending deletions are forced now
        // and do not carry over into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A shown, laid-out row.
    std::unique_ptr<Kelbrow> shownRow(const QStringList& list)
    {
        // `layout` is a member of the row that hides QWidget::layout(). Activating it places the
        // buttons at once; without that, their geometry would wait for a layout event, and drop
        // points computed from it would be wrong.
        auto row = std::make_unique<Kelbrow>(list);
        row->resize(600, 120);
        row->show();
        row->layout->activate();
        return row;
    }

    // Presses the left button in the middle of `button` and moves it far enough to start a drag.
    static void dragWithMouse(DraggableButton* button)
    {
        // The move covers 20 + 0 = 20 pixels, past the start distance of 10. The press must come
        // first, as it sets the point the distance is measured from. The second call returns only
        // after the scripted drag has ended, so callers can check the outcome directly. No release
        // is sent.
        const QPoint start = button->rect().center();
        sendMouse(button, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(button, QEvent::MouseMove, start + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    }

    static DraggableButton* buttonAt(Kelbrow& row, int index)
    {
        // Looks up by place in the layout, so the same index can mean another button during a
        // drag, when the dragged one has left the row. The index must be in range, since itemAt()
        // gives null past the end.
        return qobject_cast<DraggableButton*>(row.layout->itemAt(index)->widget());
    }

    // Declared before the scoped runner that refers to it: members are destroyed in reverse order,
    // so the runner outlives its installation.
    ScriptedDragRunner runner_;
    tessary::ScopedDragRunner scopedRunner_{runner_};

private:
    // Initialised when the fixture is constructed, before SetUp() changes the distance, so it
    // holds the value to restore.
    int savedDistance_ = QApplication::startDragDistance();
};

// ---- the button ---------------------------------------------------------------------------

struct ThresholdCase {
    const char* name;
    Qt::MouseButton pressButton;
    QPoint press;
    // The buttons reported as held during the move. They are set separately from the pressed
    // button, so a case can press one and move with another.
    Qt::MouseButtons held;
    QPoint move;
    bool emits;
};

TEST_F(KelbrowTest, ButtonStartsADragAtTheManhattanStartDistance)
{
    // The distance is |dx| + |dy| and must be at least 10. From (10, 10), a move to (16, 14) gives
    // 6 + 4 = 10 and starts a drag, while (15, 14) gives 5 + 4 = 9 and does not.
    const ThresholdCase cases[] = {
        {"exactly at the distance", Qt::LeftButton, {10, 10}, Qt::LeftButton, {20, 10}, true},
        {"one past the distance", Qt::LeftButton, {10, 10}, Qt::LeftButton, {21, 10}, true},
        {"one short of the distance", Qt::LeftButton, {10, 10}, Qt::LeftButton, {19, 10}, false},
        {"Manhattan 6+4 reaches it", Qt::LeftButton, {10, 10}, Qt::LeftButton, {16, 14}, true},
        {"Manhattan 5+4 does not", Qt::LeftButton, {10, 10}, Qt::LeftButton, {15, 14}, false},
        {"a right press keeps the origin", Qt::RightButton, {50, 20}, Qt::LeftButton, {6, 4}, true},
        {"a move without the left button", Qt::LeftButton, {10, 10}, Qt::RightButton, {40, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button per case, so no press position is carried over from the case before.
        DraggableButton button(QStringLiteral("B"));
        button.resize(80, 30);
        QSignalSpy spy(&button, &DraggableButton::dragStarted);
        sendMouse(&button, QEvent::MouseButtonPress, c.press, c.pressButton, c.pressButton);
        sendMouse(&button, QEvent::MouseMove, c.move, Qt::NoButton, c.held);
        // Must be an ASSERT: the lines below index the first recorded signal, which does not exist
        // if none was emitted.
        ASSERT_EQ(spy.count(), c.emits ? 1 : 0);
        if (c.emits) {
            EXPECT_EQ(spy.at(0).at(0).value<DraggableButton*>(), &button);
            EXPECT_EQ(spy.at(0).at(2).toPoint(), c.move);  // the move's position, not the press's
            EXPECT_FALSE(spy.at(0).at(1).value<QPixmap>().isNull());
        }
    }
}

// A press, a small move and a release still have to reach the normal button handling. The move
// covers 3 + 2 = 5 pixels, below the distance of 10, and the release is inside the 80 by 30
// button, as a click requires. The button ends up checked, so it is checkable and starts
// unchecked.
TEST_F(KelbrowTest, ButtonWithoutADragClicksAndTogglesAsUsual)
{
    DraggableButton button(QStringLiteral("B"));
    button.resize(80, 30);
    QSignalSpy drags(&button, &DraggableButton::dragStarted);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    sendMouse(&button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&button, QEvent::MouseMove, {13, 12}, Qt::NoButton, Qt::LeftButton);
    sendMouse(&button, QEvent::MouseButtonRelease, {13, 12}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(drags.count(), 0);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(button.isChecked());
}

// ---- construction, order -------------------------------------------------------------------

TEST_F(KelbrowTest, ConstructionGivesDefaultOrGivenButtons)
{
    EXPECT_EQ(Kelbrow().get_order(), texts({"Item 1", "Item 2", "Item 3", "Item 4", "Item 5"}));
    // An explicitly empty list gives an empty row; the five default items appear only when no list
    // is passed.
    EXPECT_EQ(Kelbrow(QStringList{}).get_order(), QStringList{});

    Kelbrow row(texts({"a"}));
    QSignalSpy spy(&row, &Kelbrow::orderChanged);
    row.add_button(QStringLiteral("b"));
    const auto added = row.add_buttons(texts({"c", "d"}));
    EXPECT_EQ(added.size(), 2);
    EXPECT_EQ(added.at(1)->text(), QStringLiteral("d"));
    EXPECT_EQ(row.get_order(), texts({"a", "b", "c", "d"}));
    // Adding buttons from code does not announce a new order.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(KelbrowTest, SetOrderRearrangesOrFailsWithTheMismatchText)
{
    Kelbrow row(texts({"a", "b", "c"}));
    QSignalSpy spy(&row, &Kelbrow::orderChanged);
    row.set_order(texts({"c", "a", "b"}));
    EXPECT_EQ(row.get_order(), texts({"c", "a", "b"}));
    // A repeated text is no mismatch, because the texts are compared as sets. The later "b"
    // overrides the first, so b, a, c, b ends as a, c, b.
    row.set_order(texts({"b", "a", "c", "b"}));  // a repeated text lands at its last place
    EXPECT_EQ(row.get_order(), texts({"a", "c", "b"}));
    EXPECT_EQ(spy.count(), 0);

    struct Mismatch {
        QStringList list;
        const char* message;
    };
    // One text missing, one too many, and one exchanged for another. The current set is written in
    // the row's present order, a, c, b, and the new one in the order of the list passed.
    const Mismatch mismatches[] = {
        {texts({"a", "c"}), "Text list mismatch. Current: {'a', 'c', 'b'}, New: {'a', 'c'}"},
        {texts({"a", "b", "c", "d"}), "Text list mismatch. Current: {'a', 'c', 'b'}, New: {'a', 'b', 'c', 'd'}"},
        {texts({"a", "b", "x"}), "Text list mismatch. Current: {'a', 'c', 'b'}, New: {'a', 'b', 'x'}"},
    };
    for (const auto& m : mismatches) {
        try {
            row.set_order(m.list);
            ADD_FAILURE() << "no error for " << m.message;
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), m.message);
        }
        // The failed call must leave the order untouched, so the mismatch has to be found before
        // any button is moved. The next case also relies on this for its expected message.
        EXPECT_EQ(row.get_order(), texts({"a", "c", "b"}));
    }

    Kelbrow empty(QStringList{});
    try {
        empty.set_order(texts({"x"}));
        ADD_FAILURE() << "no error";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Text list mismatch. Current: set(), New: {'x'}");
    }
}

// Two buttons share the text "x", and a text in the new order stands for the last button carrying
// it. Setting b, x, a on x, a, x, b arranges the named three as b, last x, a, while the first x is
// not addressed and stays in front: x, b, x, a.
TEST_F(KelbrowTest, SetOrderWithSharedTextsMovesOnlyTheLastOfThem)
{
    Kelbrow row(texts({"x", "a", "x", "b"}));
    // The order texts cannot tell the two "x" buttons apart, so the pointers are kept to check
    // which one moved.
    DraggableButton* firstX = buttonAt(row, 0);
    DraggableButton* lastX = buttonAt(row, 2);
    EXPECT_EQ(row.get_order(), texts({"x", "a", "x", "b"}));
    row.set_order(texts({"b", "x", "a"}));
    EXPECT_EQ(row.get_order(), texts({"x", "b", "x", "a"}));
    EXPECT_EQ(buttonAt(row, 0), firstX);
    EXPECT_EQ(buttonAt(row, 2), lastX);
}

TEST_F(KelbrowTest, ClearButtonsEmptiesAtOnceAndDeletesOnTheNextTurn)
{
    Kelbrow row(texts({"a", "b"}));
    // A QPointer turns null when its object is deleted, which lets the test tell a button merely
    // removed from the row from one that is gone.
    QPointer<DraggableButton> a = buttonAt(row, 0);
    QSignalSpy spy(&row, &Kelbrow::orderChanged);
    row.clear_buttons();
    EXPECT_EQ(row.get_order(), QStringList{});
    EXPECT_FALSE(a.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(spy.count(), 0);
}

// ---- drop index and marker -----------------------------------------------------------------

// Three buttons whose right edges are 100, 200, 300 and whose centres are 55, 155, 255; 30 high
// from y 10 to 39.
class KelbrowGeometryTest : public KelbrowTest {
protected:
    void SetUp() override
    {
        KelbrowTest::SetUp();
        row = std::make_unique<Kelbrow>(texts({"a", "b", "c"}));
        row->resize(400, 50);
        // QRect::right() is left + width - 1, so the first button ends at 11 + 90 - 1 = 100. The
        // row is neither shown nor its layout activated here, so these hand-set places are not
        // replaced.
        for (int i = 0; i < 3; ++i) buttonAt(*row, i)->setGeometry(11 + 100 * i, 10, 90, 30);
    }
    std::unique_ptr<Kelbrow> row;
};

TEST_F(KelbrowGeometryTest, InsertionIndexFromTheDropPosition)
{
    // The index is the number of buttons whose centre is at or left of x. At 154 only the centre
    // 55 counts, giving 1; at 155 the second centre counts too, giving 2.
    const std::pair<int, int> cases[] = {
        {0, 0},    {54, 0},  // left of the first centre
        {55, 1},             // exactly on a centre: after that button
        {105, 1},            // in the gap
        {154, 1},  {155, 2}, {255, 3},
        {1000, 3},           // past the end
    };
    for (const auto& [x, index] : cases) EXPECT_EQ(row->_find_insertion_index({x, 25}), index) << "x " << x;
}

TEST_F(KelbrowGeometryTest, DropMarkerGeometry)
{
    // Between two buttons the marker starts at the middle of the gap, (100 + 111) / 2 = 105
    // rounded down; at the ends it is 5 pixels outside the button, 11 - 5 = 6 and 300 + 5 = 305.
    // It is centred on the buttons' height: the centre of 10 to 39 is 24, and 24 - 30 = -6. An
    // index past the end, such as 9, gives the place after the last button.
    const std::pair<int, QRect> cases[] = {
        {0, QRect(6, -6, 2, 60)},    // before the first button, which starts at 11
        {1, QRect(105, -6, 2, 60)},  // between 100 and 111: columns 105 and 106
        {2, QRect(205, -6, 2, 60)},
        {3, QRect(305, -6, 2, 60)},  // after the last button, which ends at 300
        {9, QRect(305, -6, 2, 60)},
    };
    for (const auto& [index, expected] : cases) {
        row->_show_drop_indicator(index);
        EXPECT_EQ(row->drop_indicator->geometry(), expected) << "index " << index;
        // isHidden() tells the marker's own state. isVisible() would be false here regardless,
        // because the row itself is not shown.
        EXPECT_FALSE(row->drop_indicator->isHidden());
    }

    // With no button to measure, the marker stands at the layout's left margin and takes the full
    // height of the row.
    Kelbrow empty(QStringList{});
    empty.resize(300, 70);
    empty._show_drop_indicator(0);
    EXPECT_EQ(empty.drop_indicator->geometry(), QRect(empty.layout->contentsMargins().left(), 0, 2, 70));
}

// ---- drags ---------------------------------------------------------------------------------

TEST_F(KelbrowTest, DropLeftOfTheFirstButtonMakesTheDraggedButtonFirst)
{
    auto row = shownRow(texts({"1", "2", "3", "4", "5"}));
    DraggableButton* third = buttonAt(*row, 2);
    QSignalSpy spy(row.get(), &Kelbrow::orderChanged);
    bool dropAccepted = false;
    bool detachedDuringDrag = false;
    runner_.script = [&](QDrag& drag) {
        // Recorded before any drag event is sent: from the start of the drag the button has no
        // parent, is hidden and is missing from the order, leaving four.
        detachedDuringDrag = third->parent() == nullptr && third->isHidden() && row->get_order().size() == 4;
        // One pixel left of the first button's centre, which is insertion index 0. The geometry is
        // read inside the script because the row has already lost a button.
        const QPoint target(buttonAt(*row, 0)->geometry().center().x() - 1, 20);
        sendDragEnter(row.get(), target, drag.mimeData());
        sendDragMove(row.get(), target, drag.mimeData());
        EXPECT_FALSE(row->drop_indicator->isHidden());
        dropAccepted = sendDrop(row.get(), target, drag.mimeData());
        return Qt::MoveAction;
    };
    dragWithMouse(third);

    EXPECT_EQ(runner_.runs, 1);
    EXPECT_EQ(runner_.carriedText, QStringLiteral("3"));
    EXPECT_EQ(runner_.offered, Qt::DropActions(Qt::MoveAction));
    EXPECT_TRUE(detachedDuringDrag);
    EXPECT_TRUE(dropAccepted);
    ASSERT_EQ(spy.count(), 1);
    // The index applies to the row without the dragged button: inserting "3" at 0 into 1, 2, 4, 5
    // gives 3, 1, 2, 4, 5.
    EXPECT_EQ(spy.at(0).at(0).toStringList(), texts({"3", "1", "2", "4", "5"}));
    EXPECT_EQ(row->get_order(), texts({"3", "1", "2", "4", "5"}));
    EXPECT_EQ(third->parent(), row.get());
    EXPECT_FALSE(third->isHidden());
    EXPECT_TRUE(row->dragging_button.isNull());
    EXPECT_TRUE(row->drop_indicator->isHidden());
    // The place the button was taken from is still stored after the drop; the null dragging_button
    // is what shows that no drag is under way.
    EXPECT_EQ(row->original_index, 2);
}

TEST_F(KelbrowTest, DropAtTheOriginalPlaceStillReportsTheOrder)
{
    auto row = shownRow(texts({"1", "2", "3"}));
    QSignalSpy spy(row.get(), &Kelbrow::orderChanged);
    runner_.script = [&](QDrag& drag) {
        // "2" has left: dropping between "1" and "3" puts it back where it was.
        const QPoint gap((buttonAt(*row, 0)->geometry().right() + buttonAt(*row, 1)->geometry().left()) / 2, 20);
        sendDrop(row.get(), gap, drag.mimeData());
        return Qt::MoveAction;
    };
    dragWithMouse(buttonAt(*row, 1));
    // Putting "2" back at index 1 of 1, 3 changes nothing, yet an accepted drop emits the signal
    // once all the same. Listeners cannot take it as proof of a changed order.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), texts({"1", "2", "3"}));
}

// A drag that ends without a drop on the row has to put the button back at its stored index, here
// 1, show it again and clear the drag state, without a signal because the order did not change.
TEST_F(KelbrowTest, DragEndingElsewhereRestoresTheButtonSilently)
{
    struct Case {
        const char* name;
        bool visitsRow;  // moved over the row and left it again, or cancelled at once
    };
    for (const Case c : {Case{"cancelled", false}, Case{"left the row", true}}) {
        SCOPED_TRACE(c.name);
        auto row = shownRow(texts({"1", "2", "3"}));
        DraggableButton* second = buttonAt(*row, 1);
        QSignalSpy spy(row.get(), &Kelbrow::orderChanged);
        runner_.script = [&](QDrag& drag) {
            if (c.visitsRow) {
                sendDragEnter(row.get(), {5, 5}, drag.mimeData());
                sendDragMove(row.get(), {5, 5}, drag.mimeData());
                // Leaving has to hide the marker the move brought up, as no drop will come to do
                // it.
                sendDragLeave(row.get());
            }
            return Qt::IgnoreAction;
        };
        dragWithMouse(second);
        EXPECT_EQ(row->get_order(), texts({"1", "2", "3"}));
        EXPECT_EQ(buttonAt(*row, 1), second);
        EXPECT_FALSE(second->isHidden());
        EXPECT_TRUE(row->drop_indicator->isHidden());
        EXPECT_TRUE(row->dragging_button.isNull());
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(KelbrowTest, ForeignDragIsFollowedButItsDropIsIgnored)
{
    auto row = shownRow(texts({"1", "2"}));
    Kelbrow other(texts({"x"}));
    QSignalSpy spy(row.get(), &Kelbrow::orderChanged);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    // Just right of the last button's centre, so the marker belongs after that button.
    const QPoint over(buttonAt(*row, 1)->geometry().center().x() + 1, 20);

    EXPECT_TRUE(sendDragEnter(row.get(), over, &files));
    EXPECT_TRUE(sendDragMove(row.get(), over, &files));
    EXPECT_FALSE(row->drop_indicator->isHidden());
    EXPECT_GT(row->drop_indicator->x(), buttonAt(*row, 1)->geometry().right());
    EXPECT_FALSE(sendDrop(row.get(), over, &files));
    // A refused drop must hide the marker as well, since the drag ends there without a leave
    // event.
    EXPECT_TRUE(row->drop_indicator->isHidden());
    EXPECT_EQ(row->get_order(), texts({"1", "2"}));
    EXPECT_EQ(spy.count(), 0);

    // A button of another row dropped here: that row keeps it, this one takes nothing.
    runner_.script = [&](QDrag& drag) {
        EXPECT_FALSE(sendDrop(row.get(), over, drag.mimeData()));
        return Qt::IgnoreAction;
    };
    // This row is never shown, so it is laid out by hand to give its button a real size for the
    // mouse events.
    other.resize(200, 50);
    other.layout->activate();
    dragWithMouse(buttonAt(other, 0));
    // The drag ended with IgnoreAction, so the button's own row restored it, just as after a
    // cancelled drag.
    EXPECT_EQ(other.get_order(), texts({"x"}));
    EXPECT_EQ(row->get_order(), texts({"1", "2"}));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(KelbrowTest, ButtonOfARowClearedDuringItsDragIsDiscardedNotRestored)
{
    auto row = shownRow(texts({"1", "2", "3"}));
    QPointer<DraggableButton> dragged = buttonAt(*row, 2);
    QSignalSpy spy(row.get(), &Kelbrow::orderChanged);
    // Starts as true so that the check for false below holds only if the script ran and the drop
    // was refused.
    bool dropAccepted = true;
    runner_.script = [&](QDrag& drag) {
        // The dragged button is out of the layout at this point, so clearing the row has to deal
        // with it separately. The later drop must find nothing to insert, and the end of the drag
        // must not restore it.
        row->clear_buttons();
        dropAccepted = sendDrop(row.get(), {5, 5}, drag.mimeData());
        return Qt::IgnoreAction;
    };
    dragWithMouse(dragged);
    EXPECT_FALSE(dropAccepted);
    EXPECT_EQ(row->get_order(), QStringList{});
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dragged.isNull());
}

TEST_F(KelbrowTest, ButtonOfARowDestroyedDuringItsDragIsDeletedAfterTheDrag)
{
    auto row = shownRow(texts({"1", "2"}));
    QPointer<DraggableButton> dragged = buttonAt(*row, 0);
    runner_.script = [&](QDrag&) {
        // Destroys the row while its button's mouse move is still on the call stack. The detached
        // button has no parent, so it does not go with the row and needs a deferred deletion of
        // its own.
        row.reset();
        return Qt::IgnoreAction;
    };
    dragWithMouse(dragged);
    // The row's destruction asks the runner once to end the drag.
    EXPECT_EQ(runner_.cancels, 1);
    ASSERT_FALSE(dragged.isNull());  // its own mouse handling was still running
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dragged.isNull());
}

TEST_F(KelbrowTest, DragImageIsTheButtonAtHalfOpacity)
{
    Kelbrow row(QStringList{});
    QPixmap opaque(20, 10);
    opaque.fill(Qt::red);
    const QImage image = row._create_drag_pixmap(opaque).toImage();
    // The result is measured in device pixels, so the expected size is scaled by the row's pixel
    // ratio.
    EXPECT_EQ(image.size(), QSize(20, 10) * row.devicePixelRatioF());
    const QColor pixel = image.pixelColor(5, 5);
    // Half of 255 is 127.5, so the alpha may round either way. The red stays at 255 because
    // pixelColor() gives the colour without the opacity multiplied in.
    EXPECT_NEAR(pixel.alpha(), 128, 1);
    EXPECT_EQ(pixel.red(), 255);
}

TEST(KelbrowTextTest, ListsAndSetsAreWrittenAsPythonShowsThem)
{
    using tessary::listText;
    using tessary::setText;
    EXPECT_EQ(listText({}), QStringLiteral("[]"));
    EXPECT_EQ(listText(texts({"Alpha", "Beta"})), QStringLiteral("['Alpha', 'Beta']"));
    // Text with only a single quote in it is put in double quotes, and a backslash is doubled.
    EXPECT_EQ(listText(texts({"it's", "a\\b"})), QStringLiteral("[\"it's\", 'a\\\\b']"));
    // With both kinds of quote in the text, single quotes enclose it and the inner single quote is
    // escaped.
    EXPECT_EQ(listText(texts({"'\""})), QStringLiteral("['\\'\"']"));
    EXPECT_EQ(setText({}), QStringLiteral("set()"));
    // A repeated text is written once, at its first place: b, a, b becomes {'b', 'a'}. This keeps
    // the messages predictable, where a real set has no fixed order.
    EXPECT_EQ(setText(texts({"b", "a", "b"})), QStringLiteral("{'b', 'a'}"));
}

}  // namespace
