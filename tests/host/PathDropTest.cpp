// Command-line paths handed to a window as a drop.

#include "host/kit/PathDrop.h"

#include "core/LogCapture.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the drops that arrive and keeps the URLs of the latest one. A QWidget starts with drops
// switched off, so a window becomes a target once setAcceptDrops(true) has been called on it.
class DropTarget : public QWidget {
public:
    QList<QUrl> dropped;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Qt sends no drop after a drag whose enter event was not accepted, so a drag with URLs
        // has to be accepted here.
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        dropped = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

TEST(PathDrop, AWindowThatTakesDropsGetsThePathsAsFileUrls)
{
    DropTarget window;
    window.setAcceptDrops(true);
    EXPECT_TRUE(host::deliverPathsAsDrop(&window, {QStringLiteral("/data/a.png"), QStringLiteral("/data/scans")}));
    EXPECT_EQ(window.dropped, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/data/a.png")),
                                           QUrl::fromLocalFile(QStringLiteral("/data/scans"))}));
}

TEST(PathDrop, AWindowThatTakesNoDropsGetsNothingAndThePathsAreLogged)
{
    core::LogCapture log;
    DropTarget window;
    EXPECT_FALSE(host::deliverPathsAsDrop(&window, {QStringLiteral("/data/a.png")}));
    EXPECT_EQ(window.drops, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Ignored 1 command-line path(s)")));
}

TEST(PathDrop, DeliveryWaitsForAWindowThatLearnsDropsLater)
{
    DropTarget window;
    // The window finishes building itself a few event-loop turns later.
    QTimer::singleShot(0, &window, [&] { QTimer::singleShot(0, &window, [&] { window.setAcceptDrops(true); }); });
    // Drops are still off at this call: the timers above can fire no earlier than the event
    // processing below.
    host::deliverPathsWhenReady(&window, {QStringLiteral("/data/a.png")});
    // Stops at the first drop, or after 20 turns, so a delivery that never comes ends in a failed
    // check and not in a hang.
    for (int turn = 0; turn < 20 && window.drops == 0; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(window.drops, 1);
}

}  // namespace
