/*
 * Builds an image view with a colour bar, level boxes and label controls, and keeps the plot's
 * image in grey under the bar's colour map. Images set on the plot pass through the interposer,
 * which reduces them to grey, records their value range and applies the user's window. The level
 * boxes hold fractions from 0 to 1, which are turned into data values through the recorded range
 * or through a reference range kept across images. Mouse events on the bar are caught by an event
 * filter that opens the colour-map menu or starts a dock drag. The order in setupUI matters,
 * because later steps use the objects made by earlier ones.
 */
#include "tessary/views/Fenwix.h"

#include "tessary/views/FenwixIcons.h"

#include "tessary/views/Vintrel.h"

#include "graphics/GraphicsOptions.h"
#include "graphics/plot/AxisItem.h"
#include "graphics/plot/ImageItem.h"

#include "core/Errors.h"
#include "core/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QSizePolicy>

#include <algorithm>
#include <utility>

namespace tessary {

namespace {

// The view module's share of the graphics library's "background" option, set when it loads.
// (#151515 with alpha 60, written "#1515153c").
const bool kBackgroundSet = [] {
    graphics::setBackgroundOption(QColor(0x15, 0x15, 0x15, 60));
    return true;
}();

// Sets the flag for the lifetime of a call, also when the call fails.
class FlagScope {
public:
    // The flag ends as false, not as its earlier value, so scopes on one flag must not be nested;
    // applyColorbarToImage returns early for that reason.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

QIcon _iconFromBase64(const char* base64)
{
    // The image format is detected from the decoded bytes. Data that is no image gives a null
    // pixmap and so an empty icon.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray(base64));
    return QIcon(QPixmap::fromImage(QImage::fromData(bytes)));
}

void disable_mouse(QGraphicsItem* item)
{
    if (item) item->setAcceptedMouseButtons(Qt::NoButton);
}

// Two ranges of data values are alike when they share at least half of the wider one: slices of one
// kind of scan, not 16-bit data beside 8-bit pictures.
bool rangesAlike(const graphics::Levels& a, const graphics::Levels& b)
{
    // {0, 4000} and {0, 3000} overlap by 3000, at least half of 4000, and are alike; {0, 255} and
    // {0, 4000} overlap by only 255 and are not. Ranges that do not touch give a negative overlap
    // and fail as well.
    const double overlap = std::min(a.high, b.high) - std::max(a.low, b.low);
    const double wider = std::max(a.high - a.low, b.high - b.low);
    // Two flat ranges have no width to compare, so they must be equal.
    if (wider <= 0) return a.low == b.low && a.high == b.high;
    return overlap >= 0.5 * wider;
}

}  // namespace

Fenwix::Fenwix(QWidget* parentWindow_, const QString& theme_) : QWidget(parentWindow_), parentWindow(parentWindow_), theme(theme_)
{
    (void)kBackgroundSet;
    // The palette is read from the parent here and again in setupUI, so a null parent is refused
    // before its first use.
    if (!parentWindow) throw core::TypeError("Fenwix: parentWindow must be the main window, not None");
    setPalette(parentWindow->palette());
    setupUI();
}

Fenwix::~Fenwix() = default;

// Until a dock is set, a left press on the colour bar is not recorded and no drag can start.
void Fenwix::setHostDock(graphics::Dock* dock) { _host_dock = dock; }

void Fenwix::setupUI()
{
    // 1-2. form and spin-box style
    ui = std::make_unique<Ui_FormLabler>();
    ui->setupUi(this);
    apply_unified_spinbox_style(this);

    // 3. size policy of the colour bar
    QSizePolicy colorbarPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    colorbarPolicy.setHorizontalStretch(1);
    colorbarPolicy.setRetainSizeWhenHidden(true);

    // 4. the colour-bar widget: no scene menu entry, no margins
    const auto& sceneMenu = ui->colorbarwidget->sceneObj()->contextMenu;
    if (!sceneMenu.isEmpty()) sceneMenu.first()->setVisible(false);
    ui->colorbarwidget->ci->setContentsMargins(0, 0, 0, 0);

    // 5-6. host plot and its defaults
    tessary_plot = new host::TessaryPlot(host::TessaryPlot::Options{this, {true, true}});
    tessary_plot->setCursorSize(25);
    tessary_plot->setOffset_lower(50);
    tessary_plot->setOffset_upper(50);
    tessary_plot->setLoDiff(-50);
    tessary_plot->setUpDiff(50);
    tessary_plot->setShowCenterPoint(false);
    tessary_plot->setAspectLocked(true);
    tessary_plot->invertY(true);
    tessary_plot->hideAxis(QStringLiteral("left"));
    tessary_plot->hideAxis(QStringLiteral("bottom"));

    // 7. level boxes: values first, handlers last, so that building runs no handler
    ui->doubleSpinBox_low->setValue(0);
    ui->doubleSpinBox_up->setValue(1);
    // The lower box stops at 0.99 and the upper one starts at 0.01, so neither can take an end of
    // the scale that would leave the other no room.
    ui->doubleSpinBox_low->setRange(0, 0.99);
    ui->doubleSpinBox_up->setRange(0.01, 1);
    ui->doubleSpinBox_low->setSingleStep(0.01);
    ui->doubleSpinBox_up->setSingleStep(0.01);
    ui->doubleSpinBox_low->setMinimumWidth(80);
    ui->doubleSpinBox_up->setMinimumWidth(80);
    ui->doubleSpinBox_low->setMaximumWidth(80);
    ui->doubleSpinBox_up->setMaximumWidth(80);
    connect(ui->doubleSpinBox_low, &QDoubleSpinBox::valueChanged, this,
            [this] { core::guarded("Fenwix.onLowChanged", [this] { onLowChanged(); }); });
    connect(ui->doubleSpinBox_up, &QDoubleSpinBox::valueChanged, this,
            [this] { core::guarded("Fenwix.onUpChanged", [this] { onUpChanged(); }); });

    // 8-9. bar height and the colour-map menu in the window's colours
    ui->colorbarwidget->setMaximumHeight(22);
    _color_map_menu = new graphics::ColorMapMenu(this, graphics::ColorMapMenuOptions{true});
    // The colours are written into the style text once, so a later palette change does not reach
    // this menu. name() gives "#rrggbb" without alpha.
    const QColor bg = parentWindow->palette().color(QPalette::Window);
    const QColor fg = parentWindow->palette().color(QPalette::WindowText);
    _color_map_menu->setStyleSheet(
        QStringLiteral("QMenu {background-color: ") + bg.name() + QStringLiteral("; color: ") + fg.name() +
        QStringLiteral(";} QMenu::item:selected {background-color: rgb(0, 120, 212);} QLabel {background-color: "
                       "transparent; color: ") +
        fg.name() + QStringLiteral(";}"));

    // 10. the colour bar
    graphics::ColorBarOptions barOptions;
    // The bar keeps a fixed scale of 0 to 255 whatever the image's data type; _levels_from_boxes
    // does the conversion to data values.
    barOptions.values = {0, 255};
    barOptions.colorMap = *graphics::ColorMap::get(QStringLiteral("CET-L1"));
    barOptions.limits = graphics::Range{0, 255};
    barOptions.rounding = 1;
    barOptions.orientation = QStringLiteral("h");
    // The bar's own dragging and menu are off, since the event filter handles the mouse and opens
    // _color_map_menu.
    barOptions.interactive = false;
    barOptions.colorMapMenu = false;
    colorbar = new LabelerColorBarItem(this, barOptions);
    colorbar->setSizePolicy(colorbarPolicy);
    colorbar->hideAxis(QStringLiteral("bottom"));
    ui->colorbarwidget->addItem(colorbar);

    // 11-15. mouse on the bar, menu choice, binding, first application, interposition
    _make_colorbar_mouse_accessible();
    connect(_color_map_menu, &graphics::ColorMapMenu::sigColorMapTriggered, this,
            [this](const graphics::ColorMap& map) { core::guarded("Fenwix._on_colormap_selected", [&] { _on_colormap_selected(map); }); });
    colorbar->setImageItem(tessary_plot->imageItem);
    applyColorbarToImage();
    // From here on, image changes on the plot call back into this view, which needs the colour bar
    // and its image binding from the steps above.
    _wrap_plot_image_refresh();

    // 16-17. the plot into the form; the bar doubles as a dock handle
    ui->widget->addItem(tessary_plot);
    _install_colorbar_dock_drag();

    // 18-20. transparency, show-label and link
    connect(ui->doubleSpinBox_transparency, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        core::guarded("TessaryPlot.setLabelTransparency", [&] { tessary_plot->setLabelTransparency(value); });
    });
    connect(ui->pushButton_show_label, &QPushButton::clicked, this,
            [this] { core::guarded("Fenwix.on_show_hide_label", [this] { on_show_hide_label(); }); });
    ui->pushButton_show_label->setIcon(getIcon(QStringLiteral("show")));
    connect(ui->pushButton_link, &QPushButton::clicked, this,
            [this] { core::guarded("Fenwix.on_linking", [this] { on_linking(); }); });
    ui->pushButton_link->setIcon(getIcon(QStringLiteral("link")));

    // 21-22. the view takes the focus for the Space key
    setFocusPolicy(Qt::StrongFocus);
    _label_hidden_by_space = false;
    _saved_transparency.reset();
}

// ---- grayscale pipeline ---------------------------------------------------------------------------

std::optional<core::NdArray> Fenwix::_prepare_image_for_display(const std::optional<core::NdArray>& data) const
{
    return to_grayscale_image(data);
}

// Brings the image item and the plot's stored arrays to a single channel. It returns without
// touching anything when neither the item nor the plot's data has several channels. The item's own
// image is the source for the item; the plot's data stands in only when the item has none.
void Fenwix::_ensure_mono_image_item()
{
    host::TessaryPlot* plot = tessary_plot;
    graphics::ImageItem* image_item = plot->imageItem;
    if (!image_item) throw core::AttributeError("the plot has no image item");
    const std::optional<core::NdArray> item_image = image_item->image();
    const std::optional<core::NdArray> image_data = plot->imageData;
    if (!is_multichannel_image(item_image) && !is_multichannel_image(image_data)) return;

    std::optional<core::NdArray> gray = item_image ? to_grayscale_image(item_image) : to_grayscale_image(image_data);
    if (!gray) return;

    // Each array is reduced from its own pixels: the plot's data must not take the image item's grey
    // when the two hold different images.
    if (is_multichannel_image(image_data)) {
        // Sharing a buffer is not enough, since two views of one buffer can show different pixels.
        // Only with equal start, shape, strides and type is the grey result reused instead of
        // computed twice.
        const bool same = item_image && image_data->sharesBufferWith(*item_image) && image_data->data() == item_image->data() &&
                          image_data->shape() == item_image->shape() && image_data->strides() == item_image->strides() &&
                          image_data->dtype() == item_image->dtype();
        plot->imageData = same ? gray : to_grayscale_image(image_data);
    }
    if (is_multichannel_image(plot->imageData_for_thresholding))
        plot->imageData_for_thresholding = to_grayscale_image(plot->imageData_for_thresholding);

    // The levels are read before the swap and put back after it, so that going to grey does not
    // change the window.
    const auto current_levels = image_item->getLevels();
    image_item->setImage(*gray, false);
    if (current_levels) image_item->setLevels(*current_levels, false);
}

// Puts the bar's colour map on the image item. With update_levels the bar's own levels on the 0 to
// 255 scale go to the image too; callers that have set levels in data values pass false, or the
// bar's numbers would overwrite them.
void Fenwix::applyColorbarToImage(bool update_levels)
{
    if (!colorbar || !tessary_plot) return;
    // A call arriving while another is still running returns at once, so a change made here cannot
    // start a second round.
    if (_applying_colormap) return;
    FlagScope applying(_applying_colormap);
    _ensure_mono_image_item();
    graphics::ImageItem* image_item = tessary_plot->imageItem;
    if (const auto color_map = colorbar->colorMap()) image_item->setColorMap(*color_map);
    if (update_levels) {
        const graphics::Range levels = colorbar->levels();
        image_item->setLevels(graphics::Levels{levels[0], levels[1]});
    }
    image_item->update();
}

// Installs two hooks. The first runs for a new image: convert to grey, let the plot set it, then
// settle range and levels. The second runs for a redraw: reduce the stored arrays first, let the
// plot redraw, then apply the colour map again. Both pass false to applyColorbarToImage to keep
// levels in data values.
void Fenwix::_wrap_plot_image_refresh()
{
    tessary_plot->setRedrawInterposer(
        [this](const host::TessaryPlot::SetImageCall& call, const host::TessaryPlot::SetImageOperation& original) {
            // The caller's arguments are const, so the grey image goes into a copy.
            host::TessaryPlot::SetImageCall converted = call;
            if (call.image) {
                converted.image = _prepare_image_for_display(call.image);
            } else {
                // The image can also come as a named option; it is replaced only when the
                // conversion yields an array.
                for (auto& [name, value] : converted.options) {
                    if (name != QLatin1String("image") || !value.canConvert<core::NdArray>()) continue;
                    if (const auto gray = _prepare_image_for_display(value.value<core::NdArray>()))
                        value = QVariant::fromValue(*gray);
                }
            }
            original(converted);
            // Keeps the array as the caller gave it, before the reduction to grey.
            _shown_image = call.image;
            if (!_shown_image) {
                const QVariant* named = core::findOption(call.options, QStringLiteral("image"));
                if (named && named->canConvert<core::NdArray>()) _shown_image = named->value<core::NdArray>();
            }
            // An image that took its own levels records its range; it is then shown in the user's
            // window where one holds (the same data values as on the image before), else in that range.
            const QVariant* autoLevels = core::findOption(call.options, QStringLiteral("autoLevels"));
            // With autoLevels switched off the levels are the caller's choice and say nothing
            // about the image's range, so the recorded range and the levels stay untouched.
            if (_shown_image && (!autoLevels || autoLevels->toBool())) {
                _display_range = tessary_plot->imageItem->getLevels();
                // The exchange comes first in the condition, so the flag is used up by this image
                // even when there is no reference to compare. With a reference of {0, 4000} and a
                // new image of {0, 255} the reference is dropped. This must precede
                // _update_window_reference, which fills only an empty one.
                if (std::exchange(_series_starts, false) && _window_reference && _display_range &&
                    !rangesAlike(*_window_reference, *_display_range))
                    _window_reference.reset();   // taken again from this image's own range
                _update_window_reference();
                if (_display_range) tessary_plot->imageItem->setLevels(_levels_from_boxes());
            }
            applyColorbarToImage(false);
        },
        [this](const QString&, const host::TessaryPlot::RefreshOperation& original) {
            _ensure_mono_image_item();
            original();
            applyColorbarToImage(false);
        });
}

// ---- colour bar, its menu and the dock drag -----------------------------------------------------

void Fenwix::_on_colormap_selected(const graphics::ColorMap& color_map) { colorbar->setColorMap(color_map); }

// The bar's items refuse all mouse buttons, so a press that the event filter lets through cannot
// move the bar's levels or region.
void Fenwix::_make_colorbar_mouse_accessible()
{
    disable_mouse(colorbar->bar);
    for (const char* name : {"left", "right", "top", "bottom"}) disable_mouse(colorbar->getAxis(QString::fromLatin1(name)));
    if (colorbar->region) {
        disable_mouse(colorbar->region);
        for (auto* line : colorbar->region->lines) disable_mouse(line);
    }
}

// The one source for both installing the filter and recognising its objects, so the two cannot
// drift apart. Mouse events of a graphics view arrive at its viewport.
std::pair<QWidget*, QWidget*> Fenwix::_colorbar_mouse_targets() const
{
    return {ui->colorbarwidget, ui->colorbarwidget->viewport()};
}

void Fenwix::_install_colorbar_dock_drag()
{
    const auto [widget, viewport] = _colorbar_mouse_targets();
    widget->installEventFilter(this);
    viewport->installEventFilter(this);
}

QPoint Fenwix::_event_local_pos(const QMouseEvent* event) { return event->position().toPoint(); }

void Fenwix::_show_colormap_menu(const QMouseEvent* event) { _color_map_menu->popup(event->globalPosition().toPoint()); }

// Needs a dock to be set; eventFilter tests _host_dock before calling this.
void Fenwix::startHostDockDrag() { _host_dock->startDrag(); }

// Returns true only for a right press that opened the menu and for the move that started a drag.
// Left presses, smaller moves and releases are noted here but still travel on to the widget.
bool Fenwix::eventFilter(QObject* obj, QEvent* event)
{
    const auto [widget, viewport] = _colorbar_mouse_targets();
    if (obj != widget && obj != viewport) return QWidget::eventFilter(obj, event);
    bool consumed = false;
    const bool handled = core::guarded("Fenwix.eventFilter", [&] {
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse) {
            if (mouse->button() == Qt::RightButton) {
                _show_colormap_menu(mouse);
                consumed = true;
            } else if (mouse->button() == Qt::LeftButton && _host_dock) {
                _colorbar_drag_press = _event_local_pos(mouse);
                // Cleared at the press as well, in case an earlier drag ended without its release
                // reaching this filter.
                _colorbar_drag_started = false;
            }
            return;
        }
        if (_host_dock && event->type() == QEvent::MouseMove && mouse && (mouse->buttons() & Qt::LeftButton)) {
            if (!_colorbar_drag_press || _colorbar_drag_started) return;
            const QPoint delta = _event_local_pos(mouse) - *_colorbar_drag_press;
            // The distance is the sum of both offsets and must exceed the limit. With a limit of
            // 10, a move by (4, -5) counts 9 and is ignored, while (6, -5) counts 11 and starts
            // the drag.
            if (delta.manhattanLength() > QApplication::startDragDistance()) {
                // Set before the drag begins, so that a move delivered while it is running does
                // not start another.
                _colorbar_drag_started = true;
                startHostDockDrag();
                consumed = true;
            }
            return;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            _colorbar_drag_press.reset();
            _colorbar_drag_started = false;
            return;
        }
        consumed = QWidget::eventFilter(obj, event);
    });
    // If the guarded call reports failure, the event counts as not consumed and goes on as usual.
    return handled && consumed;
}

// ---- levels, transparency, link and show-label ------------------------------------------------------

void Fenwix::on_linking()
{
    ui->pushButton_link->setIcon(getIcon(ui->pushButton_link->isChecked() ? QStringLiteral("link") : QStringLiteral("unlink")));
}

// Hiding sends a transparency of 0 to the plot but leaves the box alone. With the box at 0.4,
// hiding sends 0 and showing sends 0.4 again.
void Fenwix::on_show_hide_label()
{
    if (ui->pushButton_show_label->isChecked()) {
        ui->pushButton_show_label->setIcon(getIcon(QStringLiteral("show")));
        tessary_plot->setLabelTransparency(ui->doubleSpinBox_transparency->value());
    } else {
        ui->pushButton_show_label->setIcon(getIcon(QStringLiteral("hide")));
        tessary_plot->setLabelTransparency(0.0);
    }
}

void Fenwix::keyPressEvent(QKeyEvent* event)
{
    // Space hides the label while it is held. A further press with the flag already set goes to
    // the base handler, so the saved value is not overwritten.
    if (event->key() == Qt::Key_Space && !_label_hidden_by_space) {
        bool done = false;
        try {
            // Set before the plot is touched, so the release still runs its restore when the hide
            // has failed.
            _label_hidden_by_space = true;
            _saved_transparency = ui->doubleSpinBox_transparency->value();
            tessary_plot->setLabelTransparency(0.0);
            done = true;
        } catch (...) {
            // A failed hide is dropped; the key goes on to the base handler.
        }
        if (done) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Fenwix::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && _label_hidden_by_space) {
        bool done = false;
        try {
            // Cleared first, so that a failed restore does not block the next press.
            _label_hidden_by_space = false;
            // The show button has the last word: with a saved value of 0.5 and the button
            // unchecked, the label stays at 0. The box's value is the fallback when nothing was
            // saved.
            const double restore = ui->pushButton_show_label->isChecked()
                                       ? _saved_transparency.value_or(ui->doubleSpinBox_transparency->value())
                                       : 0.0;
            tessary_plot->setLabelTransparency(restore);
            _saved_transparency.reset();
            done = true;
        } catch (...) {
            // As for the press.
        }
        if (done) {
            event->accept();
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

// Keeps the lower level below the upper one by pushing the other box: with low at 0.6 and up at
// 0.5, the upper box is asked for 0.601, subject to its own range and decimals. If that changes
// its value, its signal runs onUpChanged before this method reaches its own _updateDisplay.
void Fenwix::onLowChanged()
{
    if (ui->doubleSpinBox_up->value() <= ui->doubleSpinBox_low->value())
        ui->doubleSpinBox_up->setValue(ui->doubleSpinBox_low->value() + 0.001);
    _updateDisplay();
}

void Fenwix::onUpChanged()
{
    // The mirror case: the lower box is pushed down, and its signal may run onLowChanged in
    // between.
    if (ui->doubleSpinBox_up->value() <= ui->doubleSpinBox_low->value())
        ui->doubleSpinBox_low->setValue(ui->doubleSpinBox_up->value() - 0.001);
    _updateDisplay();
}

// Carries the boxes to two scales. For an image ranging from 0 to 4000 and boxes at 0.25 and 0.5,
// the bar gets 63.75 and 127.5 while the image gets 1000 and 2000.
void Fenwix::_updateDisplay()
{
    const double low = ui->doubleSpinBox_low->value() * 255;
    const double high = ui->doubleSpinBox_up->value() * 255;
    // Must come before _levels_from_boxes, which reads the reference.
    _update_window_reference();
    colorbar->setLevels({low, high}, false);
    tessary_plot->imageItem->setLevels(_levels_from_boxes());
    applyColorbarToImage(false);
}

// The kept reference wins over the last image's range, and 0 to 255 serves while no range is
// known. A range of {1000, 5000} with boxes at 0.25 and 0.75 gives 2000 and 4000.
graphics::Levels Fenwix::_levels_from_boxes() const
{
    // The boxes are fractions of the display scale; on the image they span a range of data values
    // (a 16-bit image is not shown in 0 to 255), so that 0 and 1 give back the full display.
    const graphics::Levels range = _window_reference.value_or(_display_range.value_or(graphics::Levels{0, 255}));
    const auto at = [&range](double fraction) { return range.low * (1.0 - fraction) + range.high * fraction; };
    return graphics::Levels{at(ui->doubleSpinBox_low->value()), at(ui->doubleSpinBox_up->value())};
}

// Fixes the range to which the fractions refer as soon as the boxes leave 0 and 1. With boxes at
// 0.25 and 0.5 on an image of {0, 4000}, the next image of {0, 3000} is still shown from 1000 to
// 2000, not from 750 to 1500. Going back to 0 and 1 drops the reference, and images use their own
// range again.
void Fenwix::_update_window_reference()
{
    const bool fullRange = ui->doubleSpinBox_low->value() == 0.0 && ui->doubleSpinBox_up->value() == 1.0;
    if (fullRange) _window_reference.reset();
    else if (!_window_reference) _window_reference = _display_range;   // none while no image was shown
}

QIcon Fenwix::getIcon(const QString& iconName)
{
    if (iconName == QLatin1String("show")) return _iconFromBase64(kShowIcon);
    if (iconName == QLatin1String("hide")) return _iconFromBase64(kHideIcon);
    if (iconName == QLatin1String("link")) return _iconFromBase64(kLinkIcon);
    if (iconName == QLatin1String("unlink")) return _iconFromBase64(kUnlinkIcon);
    // An unknown name gives an empty icon, not an error.
    return {};
}

}  // namespace tessary
