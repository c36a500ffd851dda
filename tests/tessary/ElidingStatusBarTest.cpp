// A long status message in the real window: shortened in its middle to the room left of the
// permanent fields, its whole text the tooltip; a short one is drawn as it is.
#include "BrevantLoadingFixture.h"

#include "window/ElidingStatusBar.h"

#include <QLabel>

using ElidingStatusBarTest = loadingtest::WindowInHome;

TEST_F(ElidingStatusBarTest, ALongMessageIsShortenedWithItsWholeTextOnHover)
{
    window->resize(700, 500);
    window->show();
    window->status_label_percent->setText(QStringLiteral("Label 1: 6.39% | Label 2: 0.00%"));
    window->status_data_shape->setText(QStringLiteral("Shape: 2048 x 2048"));
    auto* bar = qobject_cast<tessary::ElidingStatusBar*>(window->statusbar);
    ASSERT_NE(bar, nullptr);

    const QString kept = QStringLiteral("Saved %1. The file there before is kept as %2.")
                             .arg(path("a/long/folder/name/of/the/series/scan_0001_lmp.tiff"),
                                  path("a/long/folder/name/of/the/series/scan_0001_lmp.kept-1.tiff"));
    bar->showMessage(kept);
    QCoreApplication::processEvents();
    bar->repaint();
    EXPECT_EQ(bar->currentMessage(), kept);
    const QString shown = bar->shownMessage();
    EXPECT_LT(shown.size(), kept.size());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Saved "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("scan_0001_lmp.kept-1.tiff."))) << shown.toStdString();
    // It ends before the first permanent field begins.
    const int firstField = std::min(window->status_label_percent->x(), window->status_data_shape->x());
    EXPECT_LE(6 + bar->fontMetrics().horizontalAdvance(shown), firstField);
    EXPECT_EQ(bar->toolTip(), kept);

    bar->showMessage(QStringLiteral("Ready"));
    QCoreApplication::processEvents();
    bar->repaint();
    EXPECT_EQ(bar->shownMessage(), QStringLiteral("Ready"));
    EXPECT_TRUE(bar->toolTip().isEmpty());
}
