#pragma once
// The labeler view: one panel around the host's labeling plot, with a colour bar between two level
// boxes, link and show-label buttons and a label-transparency box above it. Whatever the plot shows
// passes through the view's grayscale step and is drawn with the colour bar's map.

#include "tessary/views/GrayscaleConversion.h"
#include "tessary/views/LabelerColorBarItem.h"
#include "tessary/views/UnifiedSpinboxStyle.h"

#include "graphics/dock/Dock.h"
#include "graphics/plot/ColorMapMenu.h"
#include "host/plot/TessaryPlot.h"

#include "core/NdArray.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class Ui_FormLabler;

namespace tessary {

class Fenwix : public QWidget {
    Q_OBJECT
public:
    // parentWindow (required) becomes the Qt parent and lends its palette; a null one is a
    // core::TypeError. The view is fully built on return.
    explicit Fenwix(QWidget* parentWindow, const QString& theme = QStringLiteral("dark"));
    ~Fenwix() override;

    // The dock that shows this view: a left drag on the colour bar drags that dock.
    void setHostDock(graphics::Dock* dock);

    // ---- grayscale pipeline ----
    std::optional<core::NdArray> _prepare_image_for_display(const std::optional<core::NdArray>& data) const;
    void _ensure_mono_image_item();
    void applyColorbarToImage(bool update_levels = true);

    // ---- colour bar and its menu ----
    void _on_colormap_selected(const graphics::ColorMap& color_map);
    std::pair<QWidget*, QWidget*> _colorbar_mouse_targets() const;
    static QPoint _event_local_pos(const QMouseEvent* event);
    void _show_colormap_menu(const QMouseEvent* event);
    bool eventFilter(QObject* obj, QEvent* event) override;

    // ---- levels, transparency, link, show-label ----
    void on_linking();
    void on_show_hide_label();
    void onLowChanged();
    void onUpChanged();
    void _updateDisplay();
    // The image levels that the level boxes stand for: fractions of the user's window reference
    // while a window holds, else of the shown image's own range.
    graphics::Levels _levels_from_boxes() const;
    // Takes or clears the window reference after the boxes or the shown image changed.
    void _update_window_reference();
    // The next image shown begins another series: the user's window holds on it in data values only
    // when its range is like the one the window was set on; otherwise the boxes' fractions refer to
    // its own range (a window of 16-bit data would show 8-bit images black).
    void startNewSeries() { _series_starts = true; }

    // "show", "hide", "link" or "unlink"; any other name gives a null icon.
    static QIcon getIcon(const QString& iconName);

    QWidget* parentWindow;
    QString theme;
    std::unique_ptr<Ui_FormLabler> ui;
    QPointer<graphics::Dock> _host_dock;
    std::optional<QPoint> _colorbar_drag_press;
    bool _colorbar_drag_started = false;
    bool _applying_colormap = false;
    host::TessaryPlot* tessary_plot = nullptr;
    graphics::ColorMapMenu* _color_map_menu = nullptr;
    LabelerColorBarItem* colorbar = nullptr;
    bool _label_hidden_by_space = false;
    std::optional<double> _saved_transparency;
    // The image last handed to the plot's setImage, as given (before its grey conversion).
    std::optional<core::NdArray> _shown_image;
    // The shown image's own range: the levels it computed when it was set (none yet: the display
    // scale 0 to 255). Without a window of the user's, each image is shown in it.
    std::optional<graphics::Levels> _display_range;
    // The user's display window is held as the range its fractions refer to: the own range of the
    // image shown when the user moved the level boxes away from 0 and 1 (or of the first image shown
    // after that, when the view was empty then). While it is set, every image the view shows next
    // keeps the same window in data values, and the boxes keep showing it as fractions of that
    // image's range. A new series (startNewSeries) whose first image's range is unlike it takes its
    // own range as the reference instead. Boxes back at 0 and 1 (the full range, as the view starts)
    // clear it: each image then gets its automatic levels again.
    std::optional<graphics::Levels> _window_reference;
    bool _series_starts = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Starts the graphics library's drag of the host dock.
    virtual void startHostDockDrag();

private:
    void setupUI();
    void _make_colorbar_mouse_accessible();
    void _wrap_plot_image_refresh();
    void _install_colorbar_dock_drag();
};

}  // namespace tessary
