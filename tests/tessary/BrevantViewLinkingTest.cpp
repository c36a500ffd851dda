// Linked views follow a pan or zoom of any linked view.
#include "BrevantDisplayFixture.h"

#include "views/Vintrel.h"

#include <QPushButton>

// Sets plot ranges, calls the window's range handler with an axis mask and a source letter, and
// compares the ranges of the plots afterwards. The tests start with the views linked and unlink
// single ones through their link button.
class ViewLinking : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        showAllViews();
        addSet(image(40, 60), image(40, 60, 1));
        showFirst();
    }
    void link(char letter, bool on) { viewOf(letter)->ui->pushButton_link->setChecked(on); }
    tessary::Fenwix* viewOf(char letter)
    {
        // The order must follow the letters, since the letter is the index: 'C' - 'A' gives 2.
        // Letters outside A to D would read past the array.
        tessary::Fenwix* views[] = {w().widget_labeler_a, w().widget_labeler_b, w().widget_labeler_c, w().widget_labeler_d};
        return views[letter - 'A'];
    }
    graphics::ViewRange range(char letter) { return plot(letter)->vb->viewRange(); }
};

TEST_F(ViewLinking, LinkedViewsTakeTheSourceRange)
{
    plot('B')->setViewRange({10, 20}, {5, 15});
    // Read back from the view, so the comparison holds for whatever range it settled on.
    const graphics::ViewRange before = range('B');
    w().onViewRangeChanged(graphics::AxisMask{true, false}, QStringLiteral("B"));   // x only: both axes go
    for (char v : {'A', 'C', 'D'}) EXPECT_EQ(range(v), before) << v;
    EXPECT_EQ(range('B'), before);
    // A plot left with blocked signals would stop reporting later changes.
    for (host::TessaryPlot* p : plots()) EXPECT_FALSE(p->signalsBlocked());
}

TEST_F(ViewLinking, NoAxisFitsTheOtherLinkedViewsAndUnlinkedViewsStayOut)
{
    for (host::TessaryPlot* p : plots()) p->setViewRange({1, 2}, {1, 2});
    const graphics::ViewRange zoomed = range('A');
    link('C', false);
    w().onViewRangeChanged(graphics::AxisMask{false, false}, QStringLiteral("D"));
    EXPECT_NE(range('A'), zoomed);                      // fitted to its content
    EXPECT_EQ(range('A'), range('B'));
    EXPECT_EQ(range('C'), zoomed);
    EXPECT_EQ(range('D'), zoomed);

    link('A', false);                                    // an unlinked source drives nothing
    plot('A')->setViewRange({30, 40}, {30, 40});
    w().onViewRangeChanged(graphics::AxisMask{true, true}, QStringLiteral("A"));
    EXPECT_EQ(range('D'), zoomed);
    // "E" names no view, so nothing may move.
    w().onViewRangeChanged(graphics::AxisMask{true, true}, QStringLiteral("E"));
    EXPECT_EQ(range('D'), zoomed);
    for (host::TessaryPlot* p : plots()) EXPECT_FALSE(p->signalsBlocked());
}
