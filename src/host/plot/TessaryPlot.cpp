/*
 * Shows an image with a label map over it and turns mouse, wheel and key input into edits of that
 * map. The constructor hangs handlers on the view box; press, move and release become beginStroke,
 * continueStroke and endStroke on editor_, and the edit each returns goes through reportEdit,
 * which repaints the changed patches and emits sigLabelImageChanged. strokeButton_ is the shared
 * state that says whether a stroke runs, and finishStroke must come before the map is swapped or
 * dropped. Redraw requests take a second path, through a chain of interposers around the plot's
 * own operation.
 */
#include "host/plot/TessaryPlot.h"

#include "host/plot/LabelEditor.h"
#include "host/plot/ToolViewBox.h"

#include "core/Logging.h"
#include "core/SlotGuard.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace host {

TESSARY_LOGGER(lcTessaryPlot, "TessaryPlot")

namespace {

// Degrees the tool turns per whole wheel notch.
constexpr int kAngleStep = 5;
constexpr int kWheelNotch = 120;   // eighths of a degree in one notch of a mouse wheel

// Entry 0 stays transparent so that unlabeled pixels show the image, and so do values the table
// has no row for: a table of 5 rows colours 1 to 4 and leaves 5 to 255 clear.
std::vector<QRgb> overlayTable(const core::LabelColorTable& table)
{
    std::vector<QRgb> colours(256, qRgba(0, 0, 0, 0));
    for (int k = 1; k < 256 && k < table.rowCount(); ++k) colours[static_cast<std::size_t>(k)] = table.rgb(k);
    return colours;
}

}  // namespace

TessaryPlot::TessaryPlot() : TessaryPlot(Options{}) {}

// The base class gets a ToolViewBox here, and that is what makes the static_casts of vb below and
// in the destructor valid.
TessaryPlot::TessaryPlot(Options options, QGraphicsItem* parent)
    : graphics::PlotItem(parent, new ToolViewBox), options_(options), editor_(std::make_unique<LabelEditor>())
{
    // Both types are arguments of sigLabelImageChanged; a queued connection can carry them only
    // once they are registered.
    qRegisterMetaType<host::LabelEdit>();
    qRegisterMetaType<core::NdArray>();
    // Without this flag the setFocus in onMousePress has no effect, and neither Ctrl+Z nor the
    // focus loss that ends a stroke would reach this item.
    setFlag(ItemIsFocusable, true);

    imageItem = new graphics::ImageItem;
    addItem(imageItem);
    labelItem = new graphics::ImageItem;
    labelItem->setZValue(10);
    labelItem->setLookupTable(overlayTable(core::LabelColorTable()));
    labelItem->setOpacity(labelOpacity_);
    addItem(labelItem);
    // The overlay is drawn in the image's pass: one composed layer per repaint, not two blended.
    imageItem->setOverlay(labelItem);
    cursorItem = new ToolCursorItem;
    addItem(cursorItem, true);   // the cursor never widens the fitted range
    cursorItem->setVisible(false);

    QPen indicatorPen(QColor(255, 255, 0, 120));
    indicatorPen.setCosmetic(true);
    constexpr double kFar = 1e7;
    // The lines are built through the centre of pixel 0, so moveCursorTo can shift them by whole
    // pixels and they still run through pixel centres.
    indicatorX_ = new QGraphicsLineItem(-kFar, 0.5, kFar, 0.5);
    indicatorY_ = new QGraphicsLineItem(0.5, -kFar, 0.5, kFar);
    for (QGraphicsLineItem* line : {indicatorX_, indicatorY_}) {
        line->setPen(indicatorPen);
        line->setZValue(90);
        // The lines lie above the image and must not take the presses meant for the tools.
        line->setAcceptedMouseButtons(Qt::NoButton);
        addItem(line, true);
    }
    indicatorX_->setVisible(!options_.hide_indicator.first);
    indicatorY_->setVisible(!options_.hide_indicator.second);

    auto* box = static_cast<ToolViewBox*>(vb);
    box->onMousePress = [this](QGraphicsSceneMouseEvent* e) { return onMousePress(e); };
    box->onMouseMove = [this](QGraphicsSceneMouseEvent* e) { return onMouseMove(e); };
    box->onMouseRelease = [this](QGraphicsSceneMouseEvent* e) { return onMouseRelease(e); };
    box->onWheel = [this](QGraphicsSceneWheelEvent* e) { return onWheel(e); };
    box->onHover = [this](QPointF p) { onHover(p); };
    box->onHoverLeave = [this] { onHoverLeave(); };
    box->onContextMenu = [this] { return strokeActive() || strokePossible(Qt::RightButton); };
    box->onMouseUngrab = [this] { finishStroke(); };
    updateCursor();
}

TessaryPlot::~TessaryPlot()
{
    // The view box outlives this part of the plot while the base class tears the children down.
    auto* box = static_cast<ToolViewBox*>(vb);
    // Each handler captures this. An ungrab during the base class's teardown would otherwise run
    // finishStroke on members that are already destroyed.
    box->onMousePress = nullptr;
    box->onMouseMove = nullptr;
    box->onMouseRelease = nullptr;
    box->onWheel = nullptr;
    box->onHover = nullptr;
    box->onHoverLeave = nullptr;
    box->onContextMenu = nullptr;
    box->onMouseUngrab = nullptr;
}

// ---- redraw operations ----

void TessaryPlot::setImage(const core::NdArray& image, const core::NamedOptions& options)
{
    setImage(SetImageCall{image, options});
}

void TessaryPlot::setImage(const core::NamedOptions& options)
{
    setImage(SetImageCall{std::nullopt, options});
}

// The loop wraps the plot's own operation from the inside out, so the interposer installed last
// runs first: with A and then B installed, a call goes B, A, setImageOwn. One that does not call
// its inner operation stops the call there.
void TessaryPlot::setImage(const SetImageCall& call)
{
    SetImageOperation operation = [this](const SetImageCall& c) { setImageOwn(c); };
    for (const SetImageInterposer& interposer : setImageInterposers_)
        operation = [interposer, inner = std::move(operation)](const SetImageCall& c) { interposer(c, inner); };
    operation(call);
}

void TessaryPlot::plot()
{
    // Both parts go through their public operations, so an interposer sees them by their own names
    // as well. If each interposer passes the call on, one replot() is reported as "replot",
    // "plot", "plot_update_image_item" and "refreshLabelImage".
    callRefresh(QStringLiteral("plot"), [this] {
        plot_update_image_item();
        refreshLabelImage();
    });
}

void TessaryPlot::plot_update_image_item()
{
    callRefresh(QStringLiteral("plot_update_image_item"), [this] { plotUpdateImageItemOwn(); });
}

void TessaryPlot::replot()
{
    callRefresh(QStringLiteral("replot"), [this] { plot(); });
}

void TessaryPlot::refreshLabelImage()
{
    callRefresh(QStringLiteral("refreshLabelImage"), [this] { refreshLabelImageOwn(); });
}

void TessaryPlot::callRefresh(const QString& name, const RefreshOperation& own)
{
    // The chain holds copies of the interposers, so one that installs another while it runs does
    // not disturb the call under way; the new one takes part from the next call.
    RefreshOperation operation = own;
    for (const RefreshInterposer& interposer : refreshInterposers_)
        operation = [interposer, name, inner = std::move(operation)] { interposer(name, inner); };
    operation();
}

void TessaryPlot::setRedrawInterposer(SetImageInterposer setImageInterposer, RefreshInterposer refreshInterposer)
{
    // Either argument may be empty, and then only the other kind is installed.
    if (setImageInterposer) setImageInterposers_.push_back(std::move(setImageInterposer));
    if (refreshInterposer) refreshInterposers_.push_back(std::move(refreshInterposer));
}

const QStringList& TessaryPlot::refreshOperationNames()
{
    // These must match the literals passed to callRefresh above. setImage is not among them
    // because it has an interposer type of its own.
    static const QStringList names{QStringLiteral("plot"), QStringLiteral("plot_update_image_item"),
                                   QStringLiteral("replot"), QStringLiteral("refreshLabelImage")};
    return names;
}

bool TessaryPlot::hasRefreshOperation(const QString& name) const
{
    return refreshOperationNames().contains(name);
}

void TessaryPlot::setImageOwn(const SetImageCall& call)
{
    // The positional image wins over the named one. With neither, or with a named value that is no
    // array, the image is cleared.
    std::optional<core::NdArray> image = call.image;
    if (!image) {
        const QVariant* named = core::findOption(call.options, QStringLiteral("image"));
        if (named && named->canConvert<core::NdArray>()) image = named->value<core::NdArray>();
    }
    // Left empty when the option is absent, which keeps "not given" apart from an explicit false.
    std::optional<bool> autoLevels;
    if (const QVariant* v = core::findOption(call.options, QStringLiteral("autoLevels"))) autoLevels = v->toBool();

    // Stored before the fit check below, which reads imageData. Each call also overwrites the
    // thresholding image, so a caller who wants a different one has to set it after setImage.
    imageData = image;
    imageData_for_thresholding = image;
    if (image) imageItem->setImage(*image, autoLevels);
    else imageItem->clear();
    // A map that no longer fits the image is not left open for painting.
    if (editor_->label() && !fitsImage(*editor_->label())) setLabelImageData(std::nullopt);
}

void TessaryPlot::plotUpdateImageItemOwn()
{
    // Passes false for autoLevels, so a plain redraw does not ask for new display levels.
    if (imageData) imageItem->setImage(*imageData, false);
    else imageItem->clear();
}

void TessaryPlot::refreshLabelImageOwn()
{
    if (editor_->label()) labelItem->updateImage();
}

void TessaryPlot::clear()
{
    // Must come first: the clean-up works on the map, and reportEdit says nothing once the editor
    // has no label.
    finishStroke();
    imageData.reset();
    imageData_for_thresholding.reset();
    imageItem->clear();
    editor_->setLabel(std::nullopt);
    labelItem->clear();
}

// ---- label map ----

bool TessaryPlot::fitsImage(const core::NdArray& label) const
{
    // Only rows and columns are compared, so a 512 x 512 map fits a 512 x 512 x 3 image. With no
    // image set, any two-dimensional u8 map fits.
    if (label.ndim() != 2 || label.dtype() != core::DType::UInt8) return false;
    return !imageData || (imageData->ndim() >= 2 && imageData->dim(0) == label.dim(0) && imageData->dim(1) == label.dim(1));
}

// A refused map is treated like nullopt and removes the overlay. Otherwise the map is either the
// buffer already shown, with prev naming the change, or it is taken over and repainted in full.
void TessaryPlot::setLabelImageData(std::optional<core::NdArray> label, const LabelEdit& prev)
{
    if (label && !fitsImage(*label)) {
        core::logWarning(lcTessaryPlot(), "Label map %s of %s refused: it does not fit the image %s.",
                         label->shapeText(), core::dtypeName(label->dtype()),
                         imageData ? imageData->shapeText() : QStringLiteral("(none)"));
        label.reset();
    }
    const auto& current = editor_->label();
    // Identity is the buffer and its shape, not the content: an equal copy counts as another map
    // and ends the stroke. It is decided before finishStroke runs, while current is still the old
    // map.
    const bool sameMap = label && current && label->data() == current->data() && label->shape() == current->shape();
    // A stroke on the map that goes ends there, with its clean-up, before another map is shown.
    if (!sameMap) finishStroke();
    if (!label) {
        editor_->setLabel(std::nullopt);
        labelItem->clear();
        return;
    }
    if (sameMap && !prev.isNull()) {
        // The holder that edited our own buffer tells us what changed: repaint that part only.
        editor_->recordForeign(prev);
        repaintLabelPatches(prev);
        return;
    }
    // The same buffer without prev also comes here: nothing says what changed, so the whole
    // overlay is redrawn.
    editor_->setLabel(*label);
    labelItem->setImage(*editor_->label(), false);
    refreshLabelImage();
}

const std::optional<core::NdArray>& TessaryPlot::labelImageData() const
{
    return editor_->label();
}

void TessaryPlot::setLabelColors(const core::LabelColorTable& table)
{
    labelItem->setLookupTable(overlayTable(table));
}

void TessaryPlot::setLabelTransparency(double opacity)
{
    // std::clamp would let NaN through, so any value that is not finite becomes 0 and hides the
    // overlay; 1.7 becomes 1.
    labelOpacity_ = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
    labelItem->setOpacity(labelOpacity_);
    labelItem->setVisible(labelOpacity_ > 0.0);
    labelItem->update();
}

// ---- tools ----

void TessaryPlot::setCurrentColorIndex(int value)
{
    // Kept within what a u8 map can hold: 300 becomes 255 instead of wrapping to 44.
    editor_->settings().colorIndex = std::clamp(value, 0, 255);
}

int TessaryPlot::currentColorIndex() const
{
    return editor_->settings().colorIndex;
}

void TessaryPlot::setLabelTool(const QString& name)
{
    const auto tool = labelToolFromName(name);
    if (!tool) {
        core::logWarning(lcTessaryPlot(), "Unknown labeling tool %s ignored.", name);
        return;
    }
    editor_->settings().tool = *tool;
    updateCursor();
}

QString TessaryPlot::labelTool() const
{
    return labelToolName(editor_->settings().tool);
}

void TessaryPlot::setCursorSize(int size)
{
    // Emits no signal. sigToolSizeChanged comes from onWheel, so a window that sets the size here
    // gets no echo.
    editor_->settings().size = std::clamp(size, 1, maximumCursorSize_);
    updateCursor();
}

void TessaryPlot::setMaximumCursorSize(int size)
{
    // Never below 1, because std::clamp in setCursorSize needs its upper bound to be no less than
    // its lower one. Raising the maximum leaves the current size alone.
    maximumCursorSize_ = std::max(1, size);
    if (cursorSize() > maximumCursorSize_) setCursorSize(maximumCursorSize_);
}

int TessaryPlot::cursorSize() const
{
    return editor_->settings().size;
}

void TessaryPlot::setToolAngle(int degrees)
{
    // Stored as given; wrapping into 0 to 359 happens only in onWheel.
    editor_->settings().angle = degrees;
    updateCursor();
}

int TessaryPlot::toolAngle() const
{
    return editor_->settings().angle;
}

void TessaryPlot::setToolShape(const QString& shape)
{
    const auto parsed = toolShapeFromName(shape);
    if (!parsed) {
        core::logWarning(lcTessaryPlot(), "Unknown tool shape %s ignored.", shape);
        return;
    }
    editor_->settings().shape = *parsed;
    updateCursor();
}

QString TessaryPlot::toolShape() const
{
    return toolShapeName(editor_->settings().shape);
}

void TessaryPlot::setShowCenterPoint(bool show)
{
    showCenterPoint_ = show;
    cursorItem->setShowCenterPoint(show);
}

void TessaryPlot::setFillHole(int pixels)
{
    editor_->settings().fillHole = std::max(0, pixels);
}

int TessaryPlot::fillHole() const
{
    return editor_->settings().fillHole;
}

void TessaryPlot::setRemoveRgn(int pixels)
{
    editor_->settings().removeRgn = std::max(0, pixels);
}

int TessaryPlot::removeRgn() const
{
    return editor_->settings().removeRgn;
}

void TessaryPlot::setOffset_lower(int value)
{
    editor_->settings().offsetLower = value;
}

void TessaryPlot::setOffset_upper(int value)
{
    editor_->settings().offsetUpper = value;
}

int TessaryPlot::offset_lower() const
{
    return editor_->settings().offsetLower;
}

int TessaryPlot::offset_upper() const
{
    return editor_->settings().offsetUpper;
}

int TessaryPlot::loDiff() const
{
    return editor_->settings().loDiff;
}

int TessaryPlot::upDiff() const
{
    return editor_->settings().upDiff;
}

void TessaryPlot::setLoDiff(int value)
{
    editor_->settings().loDiff = value;
}

void TessaryPlot::setUpDiff(int value)
{
    editor_->settings().upDiff = value;
}

void TessaryPlot::setDistanceFilterThreshold(int value)
{
    editor_->settings().distanceFilter = value;
}

int TessaryPlot::distanceFilterThreshold() const
{
    return editor_->settings().distanceFilter;
}

void TessaryPlot::applyDistanceFilter(int value)
{
    // The threshold is kept even when the edit is then refused or there is no map.
    editor_->settings().distanceFilter = value;
    if (!mayEdit()) return;
    reportEdit(editor_->applyDistanceFilter(value), false);
}

void TessaryPlot::setEditPermission(EditPermission permission)
{
    editPermission_ = std::move(permission);
}

bool TessaryPlot::mayEdit() const
{
    const auto& label = editor_->label();
    if (!label) return false;
    // The one who refuses says why.
    return !editPermission_ || editPermission_(*label);
}

// Does nothing without a stroke, so the release, a focus loss and an ungrab can all call it for
// the same stroke and the clean-up still runs once.
void TessaryPlot::finishStroke()
{
    if (!strokeButton_) return;
    // Reset before the signals go out: a slot that calls back into this plot finds no stroke
    // running and cannot end it twice.
    strokeButton_.reset();
    reportEdit(editor_->endStroke(), false);
    Q_EMIT sigStrokeEnded();
}

void TessaryPlot::setCursorPos(QPointF pos)
{
    // Moves the cursor without emitting sigMousePosChanged, so plots that follow each other's
    // pointer do not loop.
    moveCursorTo(pos);
}

void TessaryPlot::setViewRange(const graphics::Range& x_range, const graphics::Range& y_range)
{
    vb->setRange(x_range, y_range, 0.0);
}

bool TessaryPlot::undo()
{
    // Refused during a stroke, whose step is still being built.
    if (strokeActive() || !mayEdit()) return false;
    const LabelEdit edit = editor_->undo();
    // Reported like any other edit, so plots sharing the map repaint it and can bring their own
    // histories into line.
    reportEdit(edit, false);
    return !edit.isNull();
}

std::size_t TessaryPlot::undoDepth() const
{
    return editor_->history().depth();
}

std::size_t TessaryPlot::undoMemoryBytes() const
{
    return editor_->history().byteSize();
}

// ---- input ----

QPointF TessaryPlot::imagePosAt(QPointF scenePos) const
{
    return imageItem->mapFromScene(scenePos);
}

void TessaryPlot::moveCursorTo(QPointF imagePos)
{
    // Catches the (NaN, NaN) that onHoverLeave emits when it is passed on to setCursorPos. The
    // cross-hair lines stay where they were.
    if (!std::isfinite(imagePos.x()) || !std::isfinite(imagePos.y())) {
        cursorItem->setVisible(false);
        return;
    }
    cursorItem->setCenterPixel(imagePos);
    // Snaps to the pixel under the pointer: at y = 7.8 the horizontal line moves by 7 and is drawn
    // at 7.5.
    const QPointF centre(std::floor(imagePos.x()), std::floor(imagePos.y()));
    indicatorX_->setPos(0, centre.y());
    indicatorY_->setPos(centre.x(), 0);
    cursorItem->setVisible(editor_->settings().tool != LabelTool::Off);
}

void TessaryPlot::updateCursor()
{
    cursorItem->setFootprint(editor_->footprint());
    cursorItem->setShowCenterPoint(showCenterPoint_);
    // Only hides. A tool that is switched on shows its cursor at the next moveCursorTo, not at a
    // position left from before.
    if (editor_->settings().tool == LabelTool::Off) cursorItem->setVisible(false);
}

namespace {
QPoint pixelOf(QPointF imagePos)
{
    // floor, not a bare cast, which rounds toward zero: -0.3 has to give pixel -1, outside the
    // image, and not column 0.
    return QPoint(static_cast<int>(std::floor(imagePos.x())), static_cast<int>(std::floor(imagePos.y())));
}
}  // namespace

bool TessaryPlot::strokePossible(Qt::MouseButton button) const
{
    // Permission is not asked here, because the context-menu handler calls this too and a refusal
    // may speak to the user.
    const LabelTool tool = editor_->settings().tool;
    if (tool == LabelTool::Off || !editor_->label()) return false;
    return button == Qt::LeftButton || (button == Qt::RightButton && tool != LabelTool::ChangeLabel);
}

// Returns true when the press is used up and false when the view box may handle it, for example to
// pan. After a lost release the old stroke is ended and the same press can begin a new one.
bool TessaryPlot::onMousePress(QGraphicsSceneMouseEvent* event)
{
    if (strokeButton_) {
        // Another button joining a stroke changes nothing; a new press of the stroke's button, or
        // a press without it held, means its release was lost: that stroke ends here.
        if (event->button() != *strokeButton_ && (event->buttons() & *strokeButton_)) return true;
        finishStroke();
    }
    const Qt::MouseButton button = event->button();
    if (!strokePossible(button)) return false;
    if (!mayEdit()) return true;   // neither painted nor panned
    const bool erase = button == Qt::RightButton;
    setFocus(Qt::MouseFocusReason);
    // Set before beginStroke is reported, so slots of that signal already see strokeActive() and
    // undo() refuses.
    strokeButton_ = button;
    const QPointF pos = imagePosAt(event->scenePos());
    moveCursorTo(pos);
    // The threshold tools compare against this image, which may differ from the displayed one;
    // without it the displayed image serves.
    const std::optional<core::NdArray>& grey = imageData_for_thresholding ? imageData_for_thresholding : imageData;
    reportEdit(editor_->beginStroke(pixelOf(pos), erase, grey), true);
    return true;
}

bool TessaryPlot::onMouseMove(QGraphicsSceneMouseEvent* event)
{
    if (!strokeButton_) return false;
    if (!(event->buttons() & *strokeButton_)) {   // released where this view could not see it
        finishStroke();
        return false;
    }
    const QPointF pos = imagePosAt(event->scenePos());
    moveCursorTo(pos);
    Q_EMIT sigMousePosChanged(pos);
    reportEdit(editor_->continueStroke(pixelOf(pos)), true);
    return true;
}

bool TessaryPlot::onMouseRelease(QGraphicsSceneMouseEvent* event)
{
    // During a stroke the release of another button is swallowed; without a stroke it is left to
    // the view box.
    if (!strokeButton_ || event->button() != *strokeButton_) return strokeButton_.has_value();
    finishStroke();
    return true;
}

bool TessaryPlot::onWheel(QGraphicsSceneWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!modifiers || event->delta() == 0) return false;
    // A touchpad sends a notch in many small steps: they add up, and each whole notch counts once.
    if (modifiers != wheelModifiers_) wheelRemainder_ = 0;
    // A remainder gathered under other modifiers has been dropped by now, so a leftover of Ctrl
    // turning cannot tip the angle.
    wheelModifiers_ = modifiers;
    wheelRemainder_ += event->delta();
    // Division rounds toward zero and the rest keeps its sign: three steps of 40 make one notch,
    // and -150 gives -1 notch with -30 carried over.
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    // Part of a notch is still consumed, or the view would zoom while the steps add up.
    if (notches == 0) return true;
    // Ctrl wins when both keys are held.
    if (modifiers & Qt::ControlModifier) {
        const int size = cursorSize();
        // The step is taken once from the starting size: at 57 it is 5, so three notches give 72;
        // below 20 it is 1.
        const int step = std::max(1, size / 10);
        // In 64 bits: a fast spin of a free wheel must not wrap past the bound.
        const std::int64_t wanted = std::int64_t{size} + std::int64_t{notches} * step;
        setCursorSize(static_cast<int>(std::clamp<std::int64_t>(wanted, 1, maximumCursorSize_)));
        // Silent at the bounds, where the clamp leaves the size as it was.
        if (cursorSize() != size) Q_EMIT sigToolSizeChanged(cursorSize());
        return true;
    }
    if (modifiers & Qt::ShiftModifier) {
        // The remainder of a negative number is negative in C++, hence the second wrap: one notch
        // down from 0 gives -5, then 355.
        setToolAngle(((toolAngle() + notches * kAngleStep) % 360 + 360) % 360);
        Q_EMIT sigToolAngleChanged(toolAngle());
        return true;
    }
    return false;
}

void TessaryPlot::onHover(QPointF scenePos)
{
    const QPointF pos = imagePosAt(scenePos);
    moveCursorTo(pos);
    Q_EMIT sigMousePosChanged(pos);
}

void TessaryPlot::onHoverLeave()
{
    cursorItem->setVisible(false);
    // NaN stands for "no position", since negative coordinates are real positions beside the
    // image.
    const double none = std::numeric_limits<double>::quiet_NaN();
    Q_EMIT sigMousePosChanged(QPointF(none, none));
}

void TessaryPlot::focusOutEvent(QFocusEvent* event)
{
    core::guarded("TessaryPlot::focusOutEvent", [this] { finishStroke(); });
    graphics::PlotItem::focusOutEvent(event);
}

void TessaryPlot::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        core::guarded("TessaryPlot::keyPressEvent", [this] { undo(); });
        // Accepted even when there was nothing to undo, so the key does not travel on to a parent
        // item.
        event->accept();
        return;
    }
    graphics::PlotItem::keyPressEvent(event);
}

void TessaryPlot::repaintLabelPatches(const LabelEdit& edit)
{
    for (const LabelPatch& patch : edit.patches()) labelItem->updateImageRect(patch.rect);
}

void TessaryPlot::reportEdit(const LabelEdit& edit, bool preview)
{
    // An edit that changed nothing causes neither a repaint nor a signal.
    if (edit.isNull() || !editor_->label()) return;
    repaintLabelPatches(edit);
    // The index sent is the current setting, not necessarily the value written: an erasing stroke
    // paints 0 but still reports the selected label.
    Q_EMIT sigLabelImageChanged(*editor_->label(), preview, editor_->settings().colorIndex, edit);
}

}  // namespace host
