// The button-row demonstration's window and its log lines.
#include "tessary/utils/Kelbrow.h"
#include "tessary/utils/KelbrowDemo.h"

#include "core/LogCapture.h"

#include <QFrame>

#include <gtest/gtest.h>

namespace {

TEST(KelbrowDemoTest, WindowShowsFiveButtonsAndLogsTheOrder)
{
    // The capture has to exist before the window is built, because the initial order is logged
    // while building and would otherwise be missed.
    core::LogCapture log;
    const auto window = tessary::buildKelbrowDemoWindow();
    const QString initial = QStringLiteral("Initial order: ['Alpha', 'Beta', 'Gamma', 'Delta', 'Omega']");
    EXPECT_EQ(log.count(initial), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Draggable Buttons with Drop Indicator"));
    EXPECT_EQ(window->size(), QSize(600, 120));

    auto* row = window->findChild<tessary::Kelbrow*>(QStringLiteral("kelbrow_demo_row"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->get_order(), tessary::kelbrowDemoTexts());

    // Clearing drops the lines logged while building, so the single record expected below can come
    // only from the signal.
    log.clear();
    const QStringList reordered{QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma"),
                                QStringLiteral("Delta"), QStringLiteral("Omega")};
    // The signal is emitted by hand instead of dragging a button. This tests only the connection
    // from the row's signal to the log: the message shows the list passed here, while the buttons
    // themselves have not moved.
    Q_EMIT row->orderChanged(reordered);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, QtInfoMsg);
    EXPECT_EQ(records[0].category, QStringLiteral("Kelbrow"));
    EXPECT_EQ(records[0].message, QStringLiteral("Current order: ['Beta', 'Alpha', 'Gamma', 'Delta', 'Omega']"));
}

}  // namespace
