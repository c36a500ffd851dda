// The labeler views step: four views in their docks, their plots reporting with their letters, the
// toolbox's first values and the label colours.
#include "window/Brevant.h"
#include "window/BrevantViews.h"

#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "graphics/dock/Dock.h"
#include "host/plot/TessaryPlot.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

using tessary::BrevantClass;
using tessary::Fenwix;

// Checks the wiring of the labeler views at two levels. The first test binds handlers to a bare
// plot, emits its signals by hand and compares the texts the handlers wrote. The second lets a
// real window finish its set-up and checks how views, docks and toolbox belong together.
TEST(BrevantViews, PlotSignalsReachTheHandlersWithTheViewLetter)
{
    host::TessaryPlot plot;
    QObject context;
    QStringList calls;
    tessary::LabelerPlotHandlers handlers{
        [&](const QPointF& pos, const QString& letter) { calls << QStringLiteral("mouse %1,%2 %3").arg(pos.x()).arg(pos.y()).arg(letter); },
        [&](int value, const QString& letter) { calls << QStringLiteral("size %1 %2").arg(value).arg(letter); },
        [&](int value, const QString& letter) { calls << QStringLiteral("angle %1 %2").arg(value).arg(letter); },
        [&](const core::NdArray& img, bool preview, int idx, const host::LabelEdit& prev, const QString& letter) {
            // The flags print as 1 or 0, so a preview with index 7 and a null previous edit reads
            // "1 7 1".
            calls << QStringLiteral("label %1 %2 %3 %4 %5").arg(img.shapeText()).arg(preview).arg(idx).arg(prev.isNull()).arg(letter);
        },
        [&](const graphics::AxisMask& mask, const QString& letter) {
            // The two axes are printed without a gap: x without y gives "10".
            calls << QStringLiteral("range %1%2 %3").arg(mask.x).arg(mask.y).arg(letter);
        },
        [&](const QString& letter) { calls << QStringLiteral("stroke ended %1").arg(letter); },
    };
    // The signals carry no letter; the one given here is passed on with each call.
    tessary::bindLabelerPlot(&plot, QStringLiteral("C"), &context, handlers);

    // No event loop runs before the comparison, so the handlers must run during the emit itself,
    // and the list keeps the order of emission.
    Q_EMIT plot.sigMousePosChanged(QPointF(3, 4));
    Q_EMIT plot.sigToolSizeChanged(31);
    Q_EMIT plot.sigToolAngleChanged(-15);
    Q_EMIT plot.sigLabelImageChanged(core::NdArray(core::DType::UInt8, {2, 5}), true, 7, host::LabelEdit());
    Q_EMIT plot.vb->sigRangeChangedManually(graphics::AxisMask{true, false});
    Q_EMIT plot.sigStrokeEnded();
    EXPECT_EQ(calls, (QStringList{"mouse 3,4 C", "size 31 C", "angle -15 C", "label (2, 5) 1 7 1 C", "range 10 C",
                                  "stroke ended C"}));

    // A failing handler stays at the slot boundary.
    tessary::LabelerPlotHandlers failing = handlers;
    failing.toolSize = [](int, const QString&) { throw std::runtime_error("no"); };
    // A fresh plot, so that only the failing set of handlers is bound to it.
    host::TessaryPlot other;
    tessary::bindLabelerPlot(&other, QStringLiteral("D"), &context, failing);
    EXPECT_NO_THROW(Q_EMIT other.sigToolSizeChanged(1));
}

TEST(BrevantViews, FourViewsInTheirDocksWithTheToolboxValues)
{
    auto window = std::make_unique<BrevantClass>(nullptr, nullptr);
    BrevantClass& w = *window;
    // The set-up advances while events are processed. The limit of 12 rounds keeps a stuck set-up
    // from hanging the test, and the assertion after it reports the step reached.
    for (int i = 0; i < 12 && w.current_step < 7; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(w.current_step, 7);

    // Views and docks are paired by index, so both arrays need the same order.
    Fenwix* views[] = {w.widget_labeler_a, w.widget_labeler_b, w.widget_labeler_c, w.widget_labeler_d};
    graphics::Dock* docks[] = {w.dock_a, w.dock_b, w.dock_c, w.dock_d};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(views[i], nullptr);
        EXPECT_EQ(views[i]->_host_dock, docks[i]);
        EXPECT_EQ(docks[i]->widgets(), QList<QWidget*>{views[i]});   // each dock holds exactly its view
        EXPECT_EQ(views[i]->parentWindow, &w);
        EXPECT_EQ(views[i]->theme, QStringLiteral("dark"));
        EXPECT_EQ(views[i]->tessary_plot->cursorSize(), w.toolbox_form->spinBox_size->value());
        EXPECT_EQ(views[i]->objectName(), QStringLiteral("FormLabler"));
    }
    EXPECT_EQ(w.existingLabelerViews().size(), 4u);
}
