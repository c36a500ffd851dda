#pragma once
// The host's labeling plot: an image under a label-map overlay, and the labeling tools that paint
// into that map. Each labeler view owns one and puts it into its GraphicsLayoutWidget.
//
// Input: the left button applies the tool, the right button erases (paints 0) with the brush and
// threshold tools; with the tool "off" the left button pans like the middle one. Ctrl+wheel changes
// the tool size (by a tenth, at least 1 pixel, per notch, within its maximum), Shift+wheel its angle by 5 degrees, the
// plain wheel zooms; a touchpad's small steps add up to whole notches. Ctrl+Z takes back the last
// stroke (or other edit) of the shown map. While a right-button stroke is possible the view opens
// no context menu over the image.
//
// A stroke always ends with its clean-up and undo step, also when its release never arrives (a
// menu, a lost focus, the mouse grabbed elsewhere): the next event that shows the button up ends it.
//
// Every edit emits sigLabelImageChanged once, with a LabelEdit that names the changed rectangle and
// holds the pixels it replaced. Plots that share the map receive it through setLabelImageData(map,
// prev): they repaint that rectangle only and can undo the edit themselves.

#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"
#include "graphics/plot/ViewBox.h"
#include "host/plot/LabelEdit.h"
#include "host/plot/ToolCursorItem.h"
#include "host/plot/ToolFootprint.h"

#include "core/LabelColorTable.h"
#include "core/NamedOptions.h"
#include "core/NdArray.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QGraphicsLineItem;
class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;
class QWidget;

namespace host {

class LabelEditor;

class TessaryPlot : public graphics::PlotItem {
    Q_OBJECT
public:
    // Named options of the constructor. hide_indicator hides the (horizontal, vertical) cross-hair
    // lines through the cursor.
    struct Options {
        QWidget* parentWindow = nullptr;
        std::pair<bool, bool> hide_indicator{true, true};
    };
    TessaryPlot();
    explicit TessaryPlot(Options options, QGraphicsItem* parent = nullptr);
    ~TessaryPlot() override;

    // ---- redraw operations (each passes through the redraw interposer, see below) ----
    // setImage: the image by position, or as the named option "image" (a core::NdArray in a
    // QVariant); other named options: "autoLevels" (bool). Sets imageData and
    // imageData_for_thresholding to the image and shows it.
    struct SetImageCall {
        std::optional<core::NdArray> image;   // the positional image, if given
        core::NamedOptions options;
    };
    void setImage(const core::NdArray& image, const core::NamedOptions& options = {});
    void setImage(const core::NamedOptions& options);
    void setImage(const SetImageCall& call);
    void plot();                    // redraws image and overlay
    void plot_update_image_item();  // hands imageData to the image item again
    void replot();                  // same as plot()
    void refreshLabelImage();       // repaints the whole overlay

    // The view interposes on the five redraw operations: every call, including the plot's own
    // redraws, goes through the interposer, which receives the call and the plot's own operation
    // (callable, and to be called for the operation to happen). Installing a second interposer
    // wraps the first one. The refresh interposer receives the operation's name: "plot",
    // "plot_update_image_item", "replot" or "refreshLabelImage".
    using SetImageOperation = std::function<void(const SetImageCall&)>;
    using SetImageInterposer = std::function<void(const SetImageCall&, const SetImageOperation& original)>;
    using RefreshOperation = std::function<void()>;
    using RefreshInterposer = std::function<void(const QString& name, const RefreshOperation& original)>;
    void setRedrawInterposer(SetImageInterposer setImageInterposer, RefreshInterposer refreshInterposer);
    static const QStringList& refreshOperationNames();
    bool hasRefreshOperation(const QString& name) const;   // true for the four names above

    void clear();   // no image, no overlay, no history

    // ---- label map ----
    // Shows `label` (u8 H x W of the image's shape; shared, not copied) for editing; nullopt removes
    // the overlay. With `prev` from another plot's sigLabelImageChanged and the map this plot already
    // shows, only prev's rectangle is repainted and the edit joins this plot's undo history.
    // Receivers repaint prev's patches (prev.patches()[i].rect), which can be much smaller than
    // prev.rect() when a large footprint changes only its rim.
    // A map of another shape or type than the image is refused (overlay removed, warning logged).
    void setLabelImageData(std::optional<core::NdArray> label, const LabelEdit& prev = {});
    const std::optional<core::NdArray>& labelImageData() const;
    void setLabelColors(const core::LabelColorTable& table);
    void setLabelTransparency(double opacity);   // 0.0 hides the overlay, 1.0 is opaque; shown at once
    double labelTransparency() const { return labelOpacity_; }

    // ---- tools ----
    void setCurrentColorIndex(int value);         // the label value the tools paint
    int currentColorIndex() const;
    // "brush", "changelabel", "thresholdlower", "thresholdupper", "thresholdbetween" or "off";
    // another name is refused with a warning and leaves the tool as it was.
    void setLabelTool(const QString& name);
    QString labelTool() const;
    // The tool size, kept within 1 and the maximum: every path that sets it (Ctrl+wheel included)
    // stays in that range, so the size a window shows is the size that paints.
    void setCursorSize(int size);
    int cursorSize() const;
    void setMaximumCursorSize(int size);          // at least 1; a larger current size comes down to it
    int maximumCursorSize() const { return maximumCursorSize_; }
    static constexpr int kDefaultMaximumCursorSize = 500;
    void setToolAngle(int degrees);
    int toolAngle() const;
    void setToolShape(const QString& shape);      // "disk", "square" or "rod"; others refused
    QString toolShape() const;
    void setShowCenterPoint(bool show);
    bool showCenterPoint() const { return showCenterPoint_; }
    // The clean-up at a stroke's end works only on what that stroke painted; it never removes or fills
    // what was there before. 0 turns each off.
    void setFillHole(int pixels);     // fills holes smaller than this that the stroke's paint closed or cut off
    int fillHole() const;
    void setRemoveRgn(int pixels);    // takes back regions smaller than this that the stroke alone painted,
    int removeRgn() const;            // unless the pointer was pressed or moved inside them
    void setOffset_lower(int value);
    int offset_lower() const;
    void setOffset_upper(int value);
    int offset_upper() const;
    void setLoDiff(int value);
    int loDiff() const;
    void setUpDiff(int value);
    int upDiff() const;
    void setDistanceFilterThreshold(int value);
    int distanceFilterThreshold() const;
    // Removes every region of the current label whose nearest pixel is farther than `value` pixels
    // from that label's largest region.
    void applyDistanceFilter(int value);

    // Draws the tool cursor at pos (column, row); a position that is no number hides it.
    void setCursorPos(QPointF pos);
    void setViewRange(const graphics::Range& x_range, const graphics::Range& y_range);

    // Asked before every edit of the shown map (a stroke, the distance filter, an undo): a refusal
    // leaves the map untouched. None set: every edit is allowed.
    using EditPermission = std::function<bool(const core::NdArray& map)>;
    void setEditPermission(EditPermission permission);

    // Whether a mouse stroke is under way, and ending it as its button's release would.
    bool strokeActive() const { return strokeButton_.has_value(); }
    void finishStroke();

    // Takes back the last edit step of the shown map (Ctrl+Z); false when there is none.
    bool undo();
    std::size_t undoDepth() const;
    std::size_t undoMemoryBytes() const;

    // blockSignals(flag) is QObject's: it blocks this plot's own signals, not those of vb.

    // ---- members ----
    graphics::ImageItem* imageItem = nullptr;     // the image
    graphics::ImageItem* labelItem = nullptr;     // the label overlay, above the image, drawn in its pass
    ToolCursorItem* cursorItem = nullptr;
    std::optional<core::NdArray> imageData;
    std::optional<core::NdArray> imageData_for_thresholding;

Q_SIGNALS:
    // (column, row) in image pixels; (NaN, NaN) when the mouse has left the view.
    void sigMousePosChanged(QPointF pos);
    void sigToolSizeChanged(int value);
    void sigToolAngleChanged(int value);
    // img: the edited map (the shared buffer); preview: true while a stroke is under way, false
    // for the edit that ends it and for every other edit; idx: the current label value; prev: what
    // the edit replaced.
    void sigLabelImageChanged(core::NdArray img, bool preview, int idx, host::LabelEdit prev);
    // A stroke has ended, after the edit that ends it (if its clean-up changed anything).
    void sigStrokeEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setImageOwn(const SetImageCall& call);
    void plotUpdateImageItemOwn();
    void refreshLabelImageOwn();
    void callRefresh(const QString& name, const RefreshOperation& own);

    bool onMousePress(QGraphicsSceneMouseEvent* event);
    bool onMouseMove(QGraphicsSceneMouseEvent* event);
    bool onMouseRelease(QGraphicsSceneMouseEvent* event);
    bool onWheel(QGraphicsSceneWheelEvent* event);
    void onHover(QPointF scenePos);
    void onHoverLeave();
    bool strokePossible(Qt::MouseButton button) const;
    bool mayEdit() const;

    QPointF imagePosAt(QPointF scenePos) const;
    void moveCursorTo(QPointF imagePos);
    void reportEdit(const LabelEdit& edit, bool preview);
    void repaintLabelPatches(const LabelEdit& edit);   // the rectangles the edit changed, no more
    void updateCursor();
    bool fitsImage(const core::NdArray& label) const;

    Options options_;
    std::unique_ptr<LabelEditor> editor_;
    std::vector<SetImageInterposer> setImageInterposers_;
    std::vector<RefreshInterposer> refreshInterposers_;
    QGraphicsLineItem* indicatorX_ = nullptr;   // horizontal line through the cursor
    QGraphicsLineItem* indicatorY_ = nullptr;   // vertical line
    double labelOpacity_ = 0.6;
    bool showCenterPoint_ = false;
    std::optional<Qt::MouseButton> strokeButton_;
    EditPermission editPermission_;
    int maximumCursorSize_ = kDefaultMaximumCursorSize;
    int wheelRemainder_ = 0;                       // eighths of a degree short of a whole notch
    Qt::KeyboardModifiers wheelModifiers_;
};

}  // namespace host
