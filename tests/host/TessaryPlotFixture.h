/*
 * Sets up a visible labeling plot over a 64 x 64 image and an empty label map, and turns image
 * pixel positions into real mouse and wheel events on the viewport. SetUp lays the view out and
 * fixes its range before anything is aimed, since every helper goes through at(), which depends on
 * both. The plot paints into the same buffer that label refers to, so a test can read the result
 * of a stroke directly from label.
 */
#pragma once
// A labeling plot shown in a graphics view, with helpers that press, drag and wheel at image pixels.

#include "host/plot/TessaryPlot.h"

#include "graphics/plot/GraphicsLayoutWidget.h"

#include "LabelTestMaps.h"

#include <QApplication>
#include <QGraphicsLayout>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class TessaryPlotFixture : public testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        view = std::make_unique<graphics::GraphicsLayoutWidget>();
        view->resize(400, 400);
        plot = new host::TessaryPlot(host::TessaryPlot::Options{view.get(), {true, true}});
        plot->setAspectLocked(true);
        plot->invertY(true);
        plot->hideAxis("left");
        plot->hideAxis("bottom");
        view->addItem(plot);
        view->show();
        QApplication::processEvents();
        // Item geometry has to be final before positions are mapped, so the layout is run now and
        // not left for a later event.
        if (view->ci->layout()) view->ci->layout()->activate();

        image = core::NdArray(core::DType::UInt8, {kSize, kSize});
        label = labeltest::zeros(kSize, kSize);
        plot->setImage(image);
        plot->setLabelImageData(label);
        // 64 image pixels across a view about 400 wide give each some 6 viewport pixels, enough
        // for a rounded position to stay inside the pixel it aims at.
        plot->vb->setRange(QRectF(0, 0, kSize, kSize));
        plot->setCurrentColorIndex(1);
        plot->setLabelTool("brush");
        plot->setToolShape("square");
        plot->setCursorSize(3);
    }

    // Viewport position of the centre of image pixel (column x, row y).
    QPoint at(int x, int y) const
    {
        return view->mapFromScene(plot->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
    }

    void press(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(view->viewport(), button, Qt::NoModifier, at(x, y));
    }
    void moveTo(int x, int y) { QTest::mouseMove(view->viewport(), at(x, y)); }
    void release(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(view->viewport(), button, Qt::NoModifier, at(x, y));
    }
    // Needs at least one point, given as (column, row). A single point makes a plain click: press
    // and release at the same place, with no move between.
    void stroke(const std::vector<QPoint>& points, Qt::MouseButton button = Qt::LeftButton)
    {
        press(points.front().x(), points.front().y(), button);
        for (std::size_t i = 1; i < points.size(); ++i) moveTo(points[i].x(), points[i].y());
        release(points.back().x(), points.back().y(), button);
    }
    void wheel(int x, int y, int delta, Qt::KeyboardModifiers modifiers)
    {
        // One notch of an ordinary wheel is a delta of 120; a positive delta turns it away from
        // the user.
        const QPointF pos = at(x, y);
        QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    std::unique_ptr<graphics::GraphicsLayoutWidget> view;
    host::TessaryPlot* plot = nullptr;   // owned by the view's scene
    core::NdArray image;
    core::NdArray label;
};
