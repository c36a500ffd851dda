// The labeler view: its form, its first state, the level boxes, transparency and the Space key, the
// grayscale pipeline around its plot, and the colour-map menu on its colour bar.

#include "tessary/views/Fenwix.h"

#include "tessary/views/Vintrel.h"

#include "graphics/plot/AxisItem.h"
#include "graphics/plot/ImageItem.h"

#include "core/Errors.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tessary;
using core::DType;
using core::NdArray;

namespace {

// GoogleTest builds a new fixture for each test, so no state carries over. The view is a child of
// the window, which deletes it, and window must stay declared before view because its address is
// passed to the constructor.
struct ViewFixture : ::testing::Test {
    QWidget window;
    Fenwix* view = new Fenwix(&window);
    QDoubleSpinBox* low() const { return view->ui->doubleSpinBox_low; }
    QDoubleSpinBox* up() const { return view->ui->doubleSpinBox_up; }
    QDoubleSpinBox* transparency() const { return view->ui->doubleSpinBox_transparency; }
    // Reads what the plot really uses. It can differ from the number in the transparency box, for
    // instance while the labels are hidden.
    double plotTransparency() const { return view->tessary_plot->labelTransparency(); }
    graphics::ImageItem* imageItem() const { return view->tessary_plot->imageItem; }
};

// QIcon has no equality operator, so icons are compared by the pixels they render at one fixed
// size.
QImage iconImage(const QIcon& icon) { return icon.pixmap(48, 48).toImage(); }

// Channels lie 50 apart, so the grey result differs from a plain copy of one channel: with seed 0
// the first pixel is (0, 50, 100) and its luma 42.98 rounds to 43. The modulo wraps large sums, as
// in 396 to 140, and different seeds give different images.
NdArray rgbImage(int h, int w, int seed)
{
    NdArray a(DType::UInt8, {h, w, 3});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) a.at<std::uint8_t>({y, x, c}) = static_cast<std::uint8_t>((seed + 31 * y + 17 * x + 50 * c) % 256);
    return a;
}

}  // namespace

TEST(FenwixForm, WidgetTreeNamesAndProperties)
{
    // The form is set up on a bare widget, without the view, so the values below are the form's
    // own defaults, before the view's constructor changes ranges, icons and styles.
    QWidget form;
    Ui_FormLabler ui;
    ui.setupUi(&form);
    EXPECT_EQ(form.objectName(), QStringLiteral("FormLabler"));
    EXPECT_EQ(form.size(), QSize(398, 296));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form"));

    struct Row {
        QObject* object;
        const char* name;
        const char* className;
    } rows[] = {
        {ui.verticalLayout, "verticalLayout", "QVBoxLayout"},
        {ui.horizontalLayout, "horizontalLayout", "QHBoxLayout"},
        {ui.doubleSpinBox_low, "doubleSpinBox_low", "QDoubleSpinBox"},
        {ui.colorbarwidget, "colorbarwidget", "graphics::GraphicsLayoutWidget"},
        {ui.horizontalLayout_2, "horizontalLayout_2", "QHBoxLayout"},
        {ui.doubleSpinBox_up, "doubleSpinBox_up", "QDoubleSpinBox"},
        {ui.pushButton_link, "pushButton_link", "QPushButton"},
        {ui.pushButton_show_label, "pushButton_show_label", "QPushButton"},
        {ui.doubleSpinBox_transparency, "doubleSpinBox_transparency", "QDoubleSpinBox"},
        {ui.widget, "widget", "graphics::GraphicsLayoutWidget"},
        {ui.horizontalLayout_3, "horizontalLayout_3", "QHBoxLayout"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.object->objectName(), QLatin1String(row.name));
        // The class name comes from Qt's meta-object and includes the namespace. STREQ compares
        // the text; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(row.object->metaObject()->className(), row.className) << row.name;
    }
    // Top row order: low, colour bar, up, link, show-label, transparency.
    QWidget* order[] = {ui.doubleSpinBox_low, ui.colorbarwidget, ui.doubleSpinBox_up, ui.pushButton_link,
                        ui.pushButton_show_label, ui.doubleSpinBox_transparency};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui.horizontalLayout->itemAt(i)->widget(), order[i]);
    EXPECT_EQ(ui.horizontalLayout->spacing(), 2);
    EXPECT_EQ(ui.verticalLayout->spacing(), 2);
    EXPECT_EQ(ui.verticalLayout->contentsMargins(), QMargins(1, 1, 1, 1));
    // With stretch 0 for the first item and 1 for the second, extra height goes to the second item
    // and the row of controls keeps its own height.
    EXPECT_EQ(ui.verticalLayout->stretch(0), 0);
    EXPECT_EQ(ui.verticalLayout->stretch(1), 1);
    EXPECT_EQ(ui.colorbarwidget->layout(), ui.horizontalLayout_2);
    EXPECT_EQ(ui.widget->layout(), ui.horizontalLayout_3);

    for (QPushButton* button : {ui.pushButton_link, ui.pushButton_show_label}) {
        EXPECT_EQ(button->minimumSize(), QSize(30, 0));
        // 16777215 is Qt's value for no size limit, so the width is fixed at 30 while the height
        // stays free.
        EXPECT_EQ(button->maximumSize(), QSize(30, 16777215));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(button->text().isEmpty());
        // The form leaves the buttons without icons. The view sets them to match the checked
        // state, as the fresh view test checks.
        EXPECT_TRUE(button->icon().isNull());
    }
    EXPECT_EQ(ui.pushButton_link->toolTip(), QStringLiteral("Link/Unlink with other window"));
    EXPECT_EQ(ui.pushButton_show_label->toolTip(), QStringLiteral("Show/Hide label"));
    QDoubleSpinBox* t = ui.doubleSpinBox_transparency;
    EXPECT_EQ(t->toolTip(), QStringLiteral("Trancpanrency of label"));
    EXPECT_EQ(t->minimumSize(), QSize(80, 0));
    EXPECT_EQ(t->maximumSize(), QSize(80, 16777215));
    EXPECT_EQ(t->decimals(), 1);
    EXPECT_EQ(t->minimum(), 0.0);
    EXPECT_EQ(t->maximum(), 1.0);
    EXPECT_DOUBLE_EQ(t->singleStep(), 0.1);
    EXPECT_DOUBLE_EQ(t->value(), 0.6);
    EXPECT_EQ(ui.doubleSpinBox_low->decimals(), 2);

    // setupUi() names the widget only when it has no name yet: the first form started unnamed and
    // became FormLabler, while this one keeps its own.
    QWidget named;
    named.setObjectName(QStringLiteral("keep"));
    Ui_FormLabler other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("keep"));
}

TEST_F(ViewFixture, FreshViewState)
{
    EXPECT_EQ(view->parent(), &window);
    EXPECT_EQ(view->theme, QStringLiteral("dark"));
    EXPECT_EQ(view->objectName(), QStringLiteral("FormLabler"));
    EXPECT_EQ(low()->value(), 0.0);
    EXPECT_EQ(up()->value(), 1.0);
    // The two ranges are offset by one step of 0.01: low stops at 0.99 and up starts at 0.01, so
    // low can never reach 1 and up can never reach 0.
    EXPECT_EQ(low()->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(low()->maximum(), 0.99);
    EXPECT_DOUBLE_EQ(up()->minimum(), 0.01);
    EXPECT_EQ(up()->maximum(), 1.0);
    for (QDoubleSpinBox* box : {low(), up()}) {
        EXPECT_DOUBLE_EQ(box->singleStep(), 0.01);
        EXPECT_EQ(box->minimumWidth(), 80);
        EXPECT_EQ(box->maximumWidth(), 80);
    }
    EXPECT_EQ(view->ui->colorbarwidget->maximumHeight(), 22);
    EXPECT_FALSE(view->ui->colorbarwidget->sceneObj()->contextMenu.first()->isVisible());

    EXPECT_EQ(view->colorbar->values(), (graphics::Range{0, 255}));
    // The levels start equal to the bar's full value range, which matches the boxes at 0 and 1.
    EXPECT_EQ(view->colorbar->levels(), (graphics::Range{0, 255}));
    EXPECT_EQ(view->colorbar->colorMap()->name(), QStringLiteral("CET-L1"));
    EXPECT_FALSE(view->colorbar->interactive());
    EXPECT_FALSE(view->colorbar->getAxis(QStringLiteral("bottom"))->isVisible());
    // The bar itself takes no mouse buttons. Presses over it are handled by the view's
    // eventFilter() on the widget's viewport, which opens the menu or arms a dock drag.
    EXPECT_EQ(view->colorbar->bar->acceptedMouseButtons(), Qt::NoButton);

    // The image levels come from the colour bar; the plot's transparency is not touched.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{0, 255}));
    EXPECT_EQ(imageItem()->colorMap().name(), QStringLiteral("CET-L1"));
    EXPECT_DOUBLE_EQ(transparency()->value(), 0.6);
    EXPECT_EQ(iconImage(view->ui->pushButton_show_label->icon()), iconImage(Fenwix::getIcon(QStringLiteral("show"))));
    EXPECT_EQ(iconImage(view->ui->pushButton_link->icon()), iconImage(Fenwix::getIcon(QStringLiteral("link"))));
    // The view must be able to take keyboard focus, or it would not receive the Space key that
    // hides the labels.
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(view->_label_hidden_by_space);
    // An empty optional means that no Space press is pending, which keeps it distinct from a saved
    // transparency of 0.
    EXPECT_FALSE(view->_saved_transparency.has_value());
    EXPECT_EQ(view->_host_dock, nullptr);
    // Only the end is compared, because the shared style is appended to whatever style sheet the
    // view already has.
    EXPECT_TRUE(view->styleSheet().endsWith(UNIFIED_SPINBOX_STYLE));
}

TEST(Fenwix, NeedsItsWindowAndMatchesIconNamesExactly)
{
    EXPECT_THROW(Fenwix(nullptr), core::TypeError);
    for (const char* name : {"show", "hide", "link", "unlink"}) EXPECT_FALSE(Fenwix::getIcon(QLatin1String(name)).isNull()) << name;
    // The lookup neither ignores case nor trims spaces, and an unknown name gives a null icon
    // instead of throwing.
    for (const char* name : {"Show", "show ", "", "lock"}) EXPECT_TRUE(Fenwix::getIcon(QLatin1String(name)).isNull()) << name;
    EXPECT_EQ(Fenwix::getIcon(QStringLiteral("show")).pixmap(48, 48).size(), QSize(48, 48));
}

TEST(Fenwix, UnifiedSpinboxStyleAppends)
{
    // Pins the length of the style text, so an edit to the constant has to be made here as well.
    EXPECT_EQ(UNIFIED_SPINBOX_STYLE.size(), 193);
    QWidget w;
    w.setStyleSheet(QStringLiteral("QLabel {color: red;}"));
    apply_unified_spinbox_style(&w);
    // Applying the style twice appends it twice: the function does not look for an earlier copy,
    // and it keeps the widget's existing rules in front.
    apply_unified_spinbox_style(&w);
    EXPECT_EQ(w.styleSheet(), QStringLiteral("QLabel {color: red;}") + UNIFIED_SPINBOX_STYLE + UNIFIED_SPINBOX_STYLE);
}

TEST_F(ViewFixture, LevelBoxesSetTheLevelsAndNeverCross)
{
    // When one box passes the other it drags that box along, and the second box's change updates
    // the display again. Raising low to 0.60 with up at 0.40 therefore counts 2 runs, while
    // landing exactly on up moves nothing else and counts 1.
    struct Case {
        const char* what;
        double startLow, startUp;
        bool moveLow;            // which box the user changes
        double newValue;
        double endLow, endUp;
        int displayRuns;         // _updateDisplay calls caused by the change
    } cases[] = {
        {"low raised past up", 0.0, 0.40, true, 0.60, 0.60, 0.60, 2},
        {"up lowered below low", 0.70, 1.0, false, 0.50, 0.50, 0.50, 2},
        {"low set to exactly up", 0.30, 0.50, true, 0.50, 0.50, 0.50, 1},
        {"no crossing", 0.0, 0.75, true, 0.25, 0.25, 0.75, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Up goes to 1.0 first so that setting the start value of low cannot cross what the
        // previous case left behind. Each case then starts from exactly its own numbers.
        up()->setValue(1.0);
        low()->setValue(c.startLow);
        up()->setValue(c.startUp);
        // Created after the start values are set, so it counts only the change under test. The
        // bar's signal stands in for the number of display updates.
        QSignalSpy runs(view->colorbar, &graphics::ColorBarItem::sigLevelsChanged);
        (c.moveLow ? low() : up())->setValue(c.newValue);
        EXPECT_DOUBLE_EQ(low()->value(), c.endLow);
        EXPECT_DOUBLE_EQ(up()->value(), c.endUp);
        EXPECT_EQ(runs.count(), c.displayRuns);
        // The bar spans 0 to 255 and no image has been set, so a box value is a fraction of 255:
        // 0.60 gives 153.
        const graphics::Levels expected{c.endLow * 255, c.endUp * 255};
        EXPECT_EQ(imageItem()->getLevels(), expected);
        EXPECT_EQ(view->colorbar->levels(), (graphics::Range{expected.low, expected.high}));
    }
    // Fractions of 255 with nothing cut off.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{63.75, 191.25}));
}

// A 16-bit image is shown in its own range, not in 0 to 255: the boxes are fractions of that range,
// so that 0 and 1 give back the first display. A new image keeps the window the boxes set, in data
// values, until the boxes are back at 0 and 1.
TEST_F(ViewFixture, LevelBoxesAreFractionsOfTheRangeTheImageIsShownIn)
{
    core::NdArray scan(core::DType::UInt16, {8, 8});
    // A ramp over the 64 pixels from 1000 to 1000 + 63 * 600 = 38800, which fits in 16 bits. The
    // range is 37800 wide and does not start at 0, so both the offset and the scale are tested.
    for (std::int64_t i = 0; i < 64; ++i) scan.at<std::uint16_t>({i / 8, i % 8}) = static_cast<std::uint16_t>(1000 + i * 600);
    view->tessary_plot->setImage(scan);
    const graphics::Levels first{1000, 1000 + 63 * 600};
    ASSERT_EQ(imageItem()->getLevels(), first);

    low()->setValue(0.45);
    up()->setValue(0.55);
    // Low 0.45 gives 1000 + 17010 = 18010 and up 0.55 gives 1000 + 20790 = 21790. Leaving out the
    // offset of 1000 would shift both.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{1000 + 0.45 * 37800, 1000 + 0.55 * 37800}));
    EXPECT_EQ(view->colorbar->levels(), (graphics::Range{0.45 * 255, 0.55 * 255}));   // the bar keeps its scale
    low()->setValue(0.0);
    up()->setValue(1.0);
    EXPECT_EQ(imageItem()->getLevels(), first);

    up()->setValue(0.75);
    low()->setValue(0.25);
    // All pixels but one are 0, so this image's own range is 0 to 400, far below the window now in
    // force.
    core::NdArray next(core::DType::UInt16, {4, 4});
    next.at<std::uint16_t>({3, 3}) = 400;
    view->tessary_plot->setImage(next);
    // The window is still 10450 to 29350, computed from the first image's range, although no pixel
    // of the new image reaches it.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{1000 + 0.25 * 37800, 1000 + 0.75 * 37800}));
    low()->setValue(0.0);
    up()->setValue(1.0);
    // Back at 0 and 1 the boxes show the new image's full range, so the range kept from the first
    // image has been replaced.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{0, 400}));
}

TEST_F(ViewFixture, ShowLabelButtonAndTransparencyBox)
{
    QPushButton* show = view->ui->pushButton_show_label;
    transparency()->setValue(0.8);
    EXPECT_DOUBLE_EQ(plotTransparency(), 0.8);
    show->click();   // off
    // The button sends 0 to the plot and leaves the box alone, which is how the value can come
    // back later.
    EXPECT_EQ(plotTransparency(), 0.0);
    EXPECT_EQ(iconImage(show->icon()), iconImage(Fenwix::getIcon(QStringLiteral("hide"))));
    transparency()->setValue(0.3);   // the box shows the overlay again, the button stays off
    EXPECT_DOUBLE_EQ(plotTransparency(), 0.3);
    EXPECT_FALSE(show->isChecked());
    // Switching on takes the box's present value, 0.3, and not the 0.8 that was in force when the
    // labels were switched off.
    show->click();   // on
    EXPECT_DOUBLE_EQ(plotTransparency(), 0.3);
    EXPECT_EQ(iconImage(show->icon()), iconImage(Fenwix::getIcon(QStringLiteral("show"))));

    QPushButton* link = view->ui->pushButton_link;
    link->click();
    EXPECT_EQ(iconImage(link->icon()), iconImage(Fenwix::getIcon(QStringLiteral("unlink"))));
    link->click();
    EXPECT_EQ(iconImage(link->icon()), iconImage(Fenwix::getIcon(QStringLiteral("link"))));
}

TEST_F(ViewFixture, SpaceHidesTheLabelsWhileHeld)
{
    transparency()->setValue(0.7);
    // The steps share one view and must run in this order, since each expected value builds on the
    // state left by the one before. transparencyAfter is the plot's value, not the box's: after
    // the first release the plot is back at 0.7 while the box still reads 0.4.
    struct Step {
        const char* what;
        std::function<void()> act;
        double transparencyAfter;
        bool hiddenAfter;
    } steps[] = {
        {"press hides", [&] { QTest::keyPress(view, Qt::Key_Space); }, 0.0, true},
        {"repeated press changes nothing", [&] { QTest::keyPress(view, Qt::Key_Space, Qt::NoModifier, -1); }, 0.0, true},
        {"box change while held shows the new value", [&] { transparency()->setValue(0.4); }, 0.4, true},
        {"release restores the value saved at the press", [&] { QTest::keyRelease(view, Qt::Key_Space); }, 0.7, false},
        {"release without a press does nothing", [&] { QTest::keyRelease(view, Qt::Key_Space); }, 0.7, false},
        {"other keys do nothing", [&] { QTest::keyClick(view, Qt::Key_A); }, 0.7, false},
        {"show-label off", [&] { view->ui->pushButton_show_label->click(); }, 0.0, false},
        {"press with show-label off", [&] { QTest::keyPress(view, Qt::Key_Space); }, 0.0, true},
        {"release with show-label off keeps 0", [&] { QTest::keyRelease(view, Qt::Key_Space); }, 0.0, false},
        {"press again", [&] { QTest::keyPress(view, Qt::Key_Space); }, 0.0, true},
        {"show-label on while held", [&] { view->ui->pushButton_show_label->click(); }, 0.4, true},
        {"release restores the saved value", [&] { QTest::keyRelease(view, Qt::Key_Space); }, 0.4, false},
    };
    // The box was 0.4 when the second press saved it (it changed while Space was held the first time).
    for (const Step& step : steps) {
        step.act();
        // The later presses show that the saved value comes from the box and not from the plot. At
        // "press again" the plot is at 0 because show-label is off, yet the release ends at 0.4. A
        // release with show-label off must leave the plot at 0.
        EXPECT_DOUBLE_EQ(plotTransparency(), step.transparencyAfter) << step.what;
        EXPECT_EQ(view->_label_hidden_by_space, step.hiddenAfter) << step.what;
    }
    // The release empties the saved value, so a later release without a press has nothing to
    // restore.
    EXPECT_FALSE(view->_saved_transparency.has_value());
}

TEST_F(ViewFixture, ColourImagesReachThePlotAsGreyWithTheLevelsInForce)
{
    // Levels unlike the bar's 0 to 255, so the last check on them can tell whether reducing the
    // image to grey resets the levels when autoLevels is false.
    imageItem()->setLevels(graphics::Levels{10, 90});
    const NdArray rgb = rgbImage(3, 4, 0);
    view->tessary_plot->setImage(rgb, {{QStringLiteral("autoLevels"), false}});
    const auto& shown = imageItem()->image();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->shape(), (NdArray::Shape{3, 4}));
    EXPECT_TRUE(shown->equals(*to_grayscale_image(rgb)));
    // The plot keeps its own arrays beside the one in the image item, and these must be reduced
    // too, or display and thresholding would work on different shapes.
    EXPECT_EQ(view->tessary_plot->imageData->shape(), (NdArray::Shape{3, 4}));
    EXPECT_EQ(view->tessary_plot->imageData_for_thresholding->shape(), (NdArray::Shape{3, 4}));
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{10, 90}));

    // Given as the named option "image", and through the plot's own redraw.
    view->tessary_plot->setImage(core::NamedOptions{{QStringLiteral("image"), QVariant::fromValue(rgbImage(2, 2, 5))}});
    EXPECT_EQ(imageItem()->image()->ndim(), 2);
    // Assigning the member bypasses setImage(), so the reduction to grey has to happen in the
    // redraw as well.
    view->tessary_plot->imageData = rgbImage(2, 2, 9);
    view->tessary_plot->plot();
    EXPECT_EQ(imageItem()->image()->ndim(), 2);
    EXPECT_TRUE(view->tessary_plot->imageData->equals(*to_grayscale_image(rgbImage(2, 2, 9))));
}

TEST_F(ViewFixture, EachArrayIsReducedFromItsOwnPixels)
{
    // The image item and the plot's data hold different colour images: each becomes its own grey.
    const NdArray shownRgb = rgbImage(3, 3, 0);
    const NdArray dataRgb = rgbImage(3, 3, 100);
    const NdArray thresholdRgb = rgbImage(3, 3, 200);
    // Each of the three arrays is set directly, so they stay in colour until the call below.
    // Different seeds make the test fail if one grey result is reused for another array.
    imageItem()->setImage(shownRgb, false);
    view->tessary_plot->imageData = dataRgb;
    view->tessary_plot->imageData_for_thresholding = thresholdRgb;
    view->_ensure_mono_image_item();
    EXPECT_TRUE(imageItem()->image()->equals(*to_grayscale_image(shownRgb)));
    EXPECT_TRUE(view->tessary_plot->imageData->equals(*to_grayscale_image(dataRgb)));
    EXPECT_TRUE(view->tessary_plot->imageData_for_thresholding->equals(*to_grayscale_image(thresholdRgb)));

    // Only the threshold data multichannel: nothing is looked at.
    view->tessary_plot->imageData_for_thresholding = thresholdRgb;
    // The image item and imageData are already grey from the first call, and the method checks
    // only those two before it returns. Colour data placed in the threshold array alone therefore
    // keeps its three axes.
    view->_ensure_mono_image_item();
    EXPECT_EQ(view->tessary_plot->imageData_for_thresholding->ndim(), 3);
}

TEST_F(ViewFixture, ApplyingTheColourBar)
{
    // Levels and colour map are both set away from the bar's, so each check below shows which of
    // the two was copied from the bar.
    imageItem()->setLevels(graphics::Levels{3, 4});
    imageItem()->setColorMap(*graphics::ColorMap::get(QStringLiteral("plasma")));
    // With false only the colour map is taken from the bar, and the image keeps its own levels of
    // 3 and 4.
    view->applyColorbarToImage(false);
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{3, 4}));
    EXPECT_EQ(imageItem()->colorMap().name(), QStringLiteral("CET-L1"));

    view->_applying_colormap = true;   // a nested call returns at once
    imageItem()->setColorMap(*graphics::ColorMap::get(QStringLiteral("plasma")));
    view->applyColorbarToImage();
    EXPECT_EQ(imageItem()->colorMap().name(), QStringLiteral("plasma"));
    // The flag was set by hand, so it must be cleared by hand, or the next call would also return
    // at once.
    view->_applying_colormap = false;
    view->applyColorbarToImage();
    // The default argument applies the levels too, so 3 and 4 give way to the bar's 0 and 255.
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{0, 255}));
    EXPECT_FALSE(view->_applying_colormap);
}

TEST_F(ViewFixture, ColourMapMenuOnARightPressRecoloursTheImage)
{
    window.show();
    QWidget* viewport = view->ui->colorbarwidget->viewport();
    // The event is built by hand and given straight to the filter, so the test needs no event
    // loop. The global position is mapped from the viewport because the constructor takes both.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(view->eventFilter(viewport, &right));   // consumed
    EXPECT_TRUE(view->_color_map_menu->isVisible());
    // Triggering the action stands for the user's choice and runs the whole path: the menu changes
    // the bar, and the bar passes its new map to the image.
    view->_color_map_menu->actionFor(QStringLiteral("viridis"))->trigger();
    EXPECT_EQ(view->colorbar->colorMap()->name(), QStringLiteral("viridis"));
    EXPECT_EQ(imageItem()->colorMap().name(), QStringLiteral("viridis"));
    EXPECT_EQ(imageItem()->getLevels(), (graphics::Levels{0, 255}));
    // Triggering an action from code does not close its menu, so it is hidden here before the next
    // press.
    view->_color_map_menu->hide();

    // A left press is not consumed and, without a host dock, records nothing.
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(view->eventFilter(viewport, &left));
    EXPECT_FALSE(view->_colorbar_drag_press.has_value());
}

TEST(LabelerColorBarItem, ChangesOnlyItselfWithoutItsView)
{
    // Without a view there is no image to recolour, so setColorMap() must cope with the null
    // pointer and change the bar alone.
    graphics::ColorBarOptions options;
    options.values = {0, 255};
    LabelerColorBarItem orphan(nullptr, options);
    orphan.setColorMap(*graphics::ColorMap::get(QStringLiteral("magma")));
    EXPECT_EQ(orphan.colorMap()->name(), QStringLiteral("magma"));

    QWidget window;
    // Declared after its parent window, so it is destroyed first and the window does not try to
    // delete an object on the stack.
    Fenwix view(&window);
    LabelerColorBarItem other(&view, options);   // the view keeps a different bar
    // A bar passes its colours on only if it is the one the view holds. This one merely points to
    // the view, so the image keeps CET-L1.
    other.setColorMap(*graphics::ColorMap::get(QStringLiteral("inferno")));
    EXPECT_EQ(view.tessary_plot->imageItem->colorMap().name(), QStringLiteral("CET-L1"));
}

namespace {

// Counts dock drags instead of running the platform's drag loop.
class DragCountingView : public Fenwix {
public:
    using Fenwix::Fenwix;
    int drags = 0;

protected:
    // Returns at once, so the test can go on sending moves and then check that one press starts at
    // most one drag.
    void startHostDockDrag() override { ++drags; }
};

// The same point serves as local and global position, so a distance is the same in either system.
// button is the one that caused the event and held is the state afterwards: a move has no button
// but the left one held, a release the reverse.
QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    return QMouseEvent(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
}

}  // namespace

TEST(FenwixColorbarDrag, DragsTheHostDockPastTheThresholdOnce)
{
    QWidget window;
    auto* view = new DragCountingView(&window);
    graphics::Dock dock(QStringLiteral("Image"));
    view->setHostDock(&dock);
    QWidget* viewport = view->ui->colorbarwidget->viewport();
    const int threshold = QApplication::startDragDistance();
    const QPoint start(20, 5);
    // Taking the event by value gives the temporary made by mouse() an address to pass to the
    // filter.
    auto filter = [&](QMouseEvent event) { return view->eventFilter(viewport, &event); };

    EXPECT_FALSE(filter(mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton)));   // armed, not consumed
    EXPECT_EQ(view->_colorbar_drag_press, start);
    EXPECT_FALSE(filter(mouse(QEvent::MouseMove, start + QPoint(threshold, 0), Qt::NoButton, Qt::LeftButton)));
    EXPECT_EQ(view->drags, 0);   // exactly the threshold is not enough
    // The offset must be greater than the start distance: with a distance of 10, a move of 10 does
    // nothing and one of 11 starts the drag. Only the move that starts it is consumed.
    EXPECT_TRUE(filter(mouse(QEvent::MouseMove, start + QPoint(threshold + 1, 0), Qt::NoButton, Qt::LeftButton)));
    EXPECT_EQ(view->drags, 1);
    EXPECT_FALSE(filter(mouse(QEvent::MouseMove, start + QPoint(3 * threshold, 0), Qt::NoButton, Qt::LeftButton)));
    EXPECT_EQ(view->drags, 1);   // no second drag
    EXPECT_FALSE(filter(mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton)));
    // The release clears both the press point and the started flag, so the next press can start a
    // new drag.
    EXPECT_FALSE(view->_colorbar_drag_press.has_value());
    EXPECT_FALSE(view->_colorbar_drag_started);

    // A diagonal move counts both offsets.
    const int dx = threshold / 2 + 1, dy = threshold - dx + 1;   // dx + dy = threshold + 1
    // The offsets are added, not measured in a straight line. With a distance of 10, dx is 6 and
    // dy is 5: the sum 11 starts a drag, while the straight length of about 7.8 would not.
    filter(mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton));
    EXPECT_TRUE(filter(mouse(QEvent::MouseMove, start + QPoint(dx, dy), Qt::NoButton, Qt::LeftButton)));
    EXPECT_EQ(view->drags, 2);
    filter(mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton));

    // A middle press is not consumed and arms nothing.
    EXPECT_FALSE(filter(mouse(QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton)));
    EXPECT_FALSE(view->_colorbar_drag_press.has_value());
}

TEST(FenwixColorbarDrag, WithoutAHostDockNothingIsRecorded)
{
    QWidget window;
    auto* view = new DragCountingView(&window);
    QWidget* viewport = view->ui->colorbarwidget->viewport();
    auto filter = [&](QMouseEvent event) { return view->eventFilter(viewport, &event); };
    EXPECT_FALSE(filter(mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton)));
    EXPECT_FALSE(view->_colorbar_drag_press.has_value());
    // No press was recorded, so even a move of 195 pixels has no start point to measure from and
    // is passed on.
    EXPECT_FALSE(filter(mouse(QEvent::MouseMove, QPoint(200, 5), Qt::NoButton, Qt::LeftButton)));
    EXPECT_EQ(view->drags, 0);
    // Set by hand because, without a dock, no press or move would set it.
    view->_colorbar_drag_started = true;   // a release clears the state with or without a dock
    filter(mouse(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton));
    EXPECT_FALSE(view->_colorbar_drag_started);
}
