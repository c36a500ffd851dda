// What an empty view shows: its background brush over the viewport's own fill, for opaque and
// see-through brushes alike.

#include "graphics/GraphicsOptions.h"
#include "graphics/plot/GraphicsLayoutWidget.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace graphics;

TEST(ViewBackground, BrushIsDrawnOverTheViewportFill)
{
    const QColor previous = backgroundOption();
    for (const QColor& colour : {QColor(200, 30, 40), QColor(20, 150, 90, 100)}) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        setBackgroundOption(colour);
        QWidget window;
        window.resize(120, 90);
        auto* view = new GraphicsLayoutWidget(&window);
        view->setGeometry(11, 7, 80, 60);
        window.show();
        QApplication::processEvents();
        window.repaint();
        const auto* surface = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        ASSERT_NE(surface, nullptr);

        QImage expected(1, 1, surface->format());
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), view->viewport()->palette().brush(view->viewport()->backgroundRole()));
        painter.fillRect(expected.rect(), colour);
        painter.end();
        const QPoint inside = view->viewport()->mapTo(&window, QPoint(40, 30));
        ASSERT_TRUE(surface->rect().contains(inside));
        EXPECT_EQ(surface->pixel(inside), expected.pixel(0, 0));
    }
    setBackgroundOption(previous);
}
