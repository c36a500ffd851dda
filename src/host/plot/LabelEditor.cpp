#include "host/plot/LabelEditor.h"

#include "host/plot/LabelRegionFilters.h"

#include "core/Errors.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

namespace {

cv::Rect toCv(const QRect& r)
{
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

QRect toQt(const cv::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

QRect mapRect(const core::NdArray& label)
{
    return QRect(0, 0, static_cast<int>(label.dim(1)), static_cast<int>(label.dim(0)));
}

// The representable range of an OpenCV depth, so that threshold bounds saturate instead of wrapping.
std::pair<double, double> depthRange(int depth)
{
    switch (depth) {
    case CV_8U: return {0, 255};
    case CV_8S: return {-128, 127};
    case CV_16U: return {0, 65535};
    case CV_16S: return {-32768, 32767};
    case CV_32S: return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    case CV_32F: return {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    default: return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    }
}

// A single-channel OpenCV view of the threshold image (the first channel of a colour image); a
// copy only for element types OpenCV lacks or for interleaved channels.
cv::Mat singleChannel(const core::NdArray& grey)
{
    core::NdArray plane = grey.ndim() == 3 ? grey.channel(0) : grey;
    try {
        return plane.asMat();
    } catch (const std::exception&) {
        return plane.astype(core::DType::Float64).asMat();
    }
}

// Long segments are swept in pieces, so that the work stays proportional to the area painted.
std::vector<QPoint> segmentPoints(QPoint from, QPoint to, int pieceLength)
{
    const QPoint d = to - from;
    const int length = std::max(std::abs(d.x()), std::abs(d.y()));
    const int pieces = std::max(1, (length + pieceLength - 1) / pieceLength);
    std::vector<QPoint> points;
    points.reserve(static_cast<std::size_t>(pieces));
    for (int i = 1; i <= pieces; ++i)
        points.emplace_back(from.x() + static_cast<int>(std::lround(double(d.x()) * i / pieces)),
                            from.y() + static_cast<int>(std::lround(double(d.y()) * i / pieces)));
    return points;
}

// Saves and rewrites the changed pixels (non-zero in `changed`, which covers `window` of the map)
// band by band: a thin change along the rim of a large footprint is saved and repainted as thin
// rectangles, not as the rectangle around the whole rim. `write(box)` rewrites box of the window.
template <class Write>
std::vector<LabelPatch> rewriteInBands(const core::NdArray& label, const QRect& window, const cv::Mat& changed,
                                       Write&& write)
{
    constexpr int kBandRows = 32;
    std::vector<LabelPatch> patches;
    for (int top = 0; top < changed.rows; top += kBandRows) {
        const int rows = std::min(kBandRows, changed.rows - top);
        cv::Rect box = cv::boundingRect(changed.rowRange(top, top + rows));
        if (box.empty()) continue;
        box.y += top;
        patches.push_back(capturePatch(label, toQt(box).translated(window.topLeft())));
        write(box);
    }
    return patches;
}

}  // namespace

LabelEditor::LabelEditor() = default;

void LabelEditor::setLabel(std::optional<core::NdArray> label)
{
    if (label && (label->ndim() != 2 || label->dtype() != core::DType::UInt8))
        throw core::ValueError("a label map must be a 2-D uint8 array, not " + core::dtypeName(label->dtype()).toStdString() +
                               " " + label->shapeText().toStdString());
    // Rows may be strided (a view into a larger map edits that map); columns must be adjacent.
    if (label && label->dim(1) > 1 && label->strides()[1] != 1) label = label->copy();
    const bool sameMap = label && label_ && label->sharesBufferWith(*label_) && label->shape() == label_->shape() &&
                         label->data() == label_->data();
    if (!sameMap) {
        history_.clear();
        stroke_.reset();
    }
    label_ = std::move(label);
}

const ToolFootprint& LabelEditor::footprint()
{
    if (!footprint_ || footprint_->shape() != settings_.shape || footprint_->size() != std::max(1, settings_.size) ||
        footprint_->angle() != settings_.angle) {
        footprint_.emplace(settings_.shape, settings_.size, settings_.angle);
        // The hull of the outer contour is the hull of the footprint, from a few thousand points
        // instead of every pixel of a large footprint.
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(footprint_->mask().clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::vector<cv::Point> boundary;
        for (const auto& contour : contours) boundary.insert(boundary.end(), contour.begin(), contour.end());
        cv::convexHull(boundary, hull_);
        const cv::Point anchor(footprint_->anchor().x(), footprint_->anchor().y());
        for (cv::Point& p : hull_) p -= anchor;
    }
    return *footprint_;
}

std::uint8_t LabelEditor::paintValue() const
{
    if (stroke_ && stroke_->erase) return 0;
    return static_cast<std::uint8_t>(std::clamp(settings_.colorIndex, 0, 255));
}

LabelEdit LabelEditor::beginStroke(QPoint pixel, bool erase, const std::optional<core::NdArray>& grey)
{
    stroke_.reset();
    const LabelTool tool = settings_.tool;
    if (!label_ || tool == LabelTool::Off || (erase && tool == LabelTool::ChangeLabel)) return {};
    Stroke stroke;
    stroke.step = LabelEdit::newStep();
    stroke.erase = erase;
    stroke.relabel = tool == LabelTool::ChangeLabel;
    stroke.last = pixel;
    if (isThresholdTool(tool)) {
        if (!grey || grey->ndim() < 2 || grey->dim(0) != label_->dim(0) || grey->dim(1) != label_->dim(1))
            return {};   // nothing to compare against: the threshold tools paint nothing
        stroke.grey = singleChannel(*grey);
        const cv::Mat& g = *stroke.grey;
        const int col = std::clamp(pixel.x(), 0, g.cols - 1);
        const int row = std::clamp(pixel.y(), 0, g.rows - 1);
        cv::Mat sample;
        g(cv::Rect(col, row, 1, 1)).convertTo(sample, CV_64F);
        const double s = sample.at<double>(0, 0);
        const auto [lowest, highest] = depthRange(g.depth());
        switch (tool) {
        case LabelTool::ThresholdLower: stroke.low = s - settings_.offsetLower; stroke.high = highest; break;
        case LabelTool::ThresholdUpper: stroke.low = lowest; stroke.high = s + settings_.offsetUpper; break;
        default: stroke.low = s + settings_.loDiff; stroke.high = s + settings_.upDiff; break;
        }
        stroke.low = std::clamp(stroke.low, lowest, highest);
        stroke.high = std::clamp(stroke.high, lowest, highest);
        if (std::isnan(s) || stroke.low > stroke.high) {   // nothing can pass
            stroke.low = highest;
            stroke.high = lowest;
        }
    }
    stroke_ = std::move(stroke);
    notePosition(pixel);
    const ToolFootprint& fp = footprint();
    return applyUnderMask(fp.mask(), fp.rectAt(pixel));
}

LabelEdit LabelEditor::continueStroke(QPoint pixel)
{
    if (!stroke_ || pixel == stroke_->last) return {};
    const ToolFootprint& fp = footprint();
    const int piece = std::max(64, 4 * std::max(fp.mask().cols, fp.mask().rows));
    std::vector<LabelPatch> patches;
    QPoint from = stroke_->last;
    for (QPoint to : segmentPoints(from, pixel, piece)) {
        cv::Mat mask;
        QRect rect;
        sweepMask(from, to, mask, rect);
        LabelEdit part = applyUnderMask(mask, rect);
        patches.insert(patches.end(), part.patches().begin(), part.patches().end());
        from = to;
    }
    stroke_->last = pixel;
    notePosition(pixel);
    if (patches.empty()) return {};
    // The pieces are already in the history under this stroke's step; one edit reports them all.
    return LabelEdit(stroke_->step, LabelEdit::Kind::Edit, std::move(patches));
}

void LabelEditor::notePosition(QPoint pixel)
{
    const QRect whole = mapRect(*label_);
    if (whole.isEmpty()) return;
    // A press just off the map paints its edge: the nearest pixel of the map stands for it.
    stroke_->positions.emplace_back(std::clamp(pixel.x(), whole.left(), whole.right()),
                                    std::clamp(pixel.y(), whole.top(), whole.bottom()));
}

void LabelEditor::sweepMask(QPoint from, QPoint to, cv::Mat& mask, QRect& rect)
{
    const ToolFootprint& fp = footprint();
    const QRect a = fp.rectAt(from);
    const QRect b = fp.rectAt(to);
    rect = a.united(b);
    mask = scratch(0, rect.height(), rect.width());
    mask.setTo(0);
    // The footprints are convex, so the area swept between two stamps is the hull of both.
    std::vector<cv::Point> points;
    points.reserve(hull_.size() * 2);
    const cv::Point origin(rect.x(), rect.y());
    for (const cv::Point& p : hull_) {
        points.push_back(p + cv::Point(from.x(), from.y()) - origin);
        points.push_back(p + cv::Point(to.x(), to.y()) - origin);
    }
    std::vector<cv::Point> hull;
    cv::convexHull(points, hull);
    cv::fillConvexPoly(mask, hull, cv::Scalar(255));
}

cv::Mat LabelEditor::scratch(int index, int rows, int cols)
{
    // Reused between events: a fresh mask per event would cost a page fault per 4 KiB touched.
    cv::Mat& buffer = scratch_[static_cast<std::size_t>(index)];
    if (buffer.rows < rows || buffer.cols < cols)
        buffer.create(std::max(buffer.rows, rows), std::max(buffer.cols, cols), CV_8U);
    return buffer(cv::Rect(0, 0, cols, rows));
}

LabelEdit LabelEditor::applyUnderMask(const cv::Mat& mask, const QRect& rect)
{
    if (!label_ || !stroke_) return {};
    const QRect clip = rect.intersected(mapRect(*label_));
    if (clip.isEmpty()) return {};
    cv::Mat map = label_->asMat();
    cv::Mat roi = map(toCv(clip));
    const cv::Mat inside = mask(toCv(clip.translated(-rect.topLeft())));
    const std::uint8_t value = paintValue();

    cv::Mat change = scratch(1, clip.height(), clip.width());
    cv::compare(roi, value, change, cv::CMP_NE);
    cv::bitwise_and(change, inside, change);
    if (settings_.tool == LabelTool::ChangeLabel) {
        cv::Mat labelled = scratch(2, clip.height(), clip.width());
        cv::compare(roi, 0, labelled, cv::CMP_NE);
        cv::bitwise_and(change, labelled, change);
    } else if (isThresholdTool(settings_.tool)) {
        if (!stroke_->grey) return {};
        cv::Mat pass = scratch(2, clip.height(), clip.width());
        cv::inRange((*stroke_->grey)(toCv(clip)), cv::Scalar(stroke_->low), cv::Scalar(stroke_->high), pass);
        cv::bitwise_and(change, pass, change);
    }
    std::vector<LabelPatch> patches = rewriteInBands(*label_, clip, change, [&](cv::Rect box) {
        roi(box).setTo(value, change(box));
    });
    if (patches.empty()) return {};
    for (const LabelPatch& p : patches) stroke_->changed = stroke_->changed.united(p.rect);
    stroke_->replaced.insert(stroke_->replaced.end(), patches.begin(), patches.end());
    LabelEdit edit(stroke_->step, LabelEdit::Kind::Edit, std::move(patches));
    history_.record(edit);
    return edit;
}

LabelEdit LabelEditor::endStroke()
{
    if (!stroke_) return {};
    const Stroke stroke = std::move(*stroke_);
    stroke_.reset();
    const auto value = static_cast<std::uint8_t>(std::clamp(settings_.colorIndex, 0, 255));
    // Erasing makes no label: it leaves no speckle to take back, and the holes it opens are wanted.
    // Relabelling makes no new shape: every region it changed was the user's before, whatever its
    // size, and it paints over no background, so it closes no hole.
    if (!label_ || stroke.erase || stroke.relabel || value == 0 || stroke.changed.isEmpty()) return {};
    const int fillHole = std::max(0, settings_.fillHole);
    const int removeRgn = std::max(0, settings_.removeRgn);
    if (fillHole == 0 && removeRgn == 0) return {};

    const QRect whole = mapRect(*label_);
    const cv::Mat map = label_->asMat();
    // The stroke's changes and a rim of one pixel: a region the stroke painted entirely lies inside,
    // and one that reaches the rim holds a pixel the stroke did not paint.
    const QRect box = stroke.changed.adjusted(-1, -1, 1, 1).intersected(whole);
    const cv::Mat before = beforeStroke(stroke, box);

    // Background this stroke painted over: a hole beside it is one the stroke closed or cut off. A
    // hole that was one before the stroke has no such neighbour.
    std::vector<cv::Point> holes;
    QRect filled;
    if (fillHole > 0) {
        const cv::Mat now = map(toCv(box));
        const cv::Mat paintedOverZero = (before == 0) & (now == value);
        cv::Mat beside;
        cv::dilate(paintedOverZero, beside, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
        std::vector<cv::Point> seeds;
        cv::findNonZero(beside & (now == 0), seeds);
        // A hole smaller than n pixels beside the stroke's paint lies within n pixels of it; one more
        // pixel keeps it off the window's sides, where holes of unknown extent are left alone.
        const int margin = fillHole + 1;
        const QRect window = stroke.changed.adjusted(-margin, -margin, margin, margin).intersected(whole);
        const cv::Point offset(box.x() - window.x(), box.y() - window.y());
        for (cv::Point& seed : seeds) seed += offset;
        holes = findHoles(map(toCv(window)), value, fillHole, seeds, regionScratch_);
        if (!holes.empty()) {
            const cv::Rect bounds = cv::boundingRect(holes);
            for (cv::Point& p : holes) p -= bounds.tl();
            filled = toQt(bounds).translated(window.topLeft());
        }
    }
    // What the clean-up may change: the stroke's box and the holes it fills, copied into reused memory.
    const QRect rect = box.united(filled);
    cv::Mat after = scratch(0, rect.height(), rect.width());
    map(toCv(rect)).copyTo(after);
    const cv::Point holeOrigin(filled.x() - rect.x(), filled.y() - rect.y());
    for (const cv::Point& p : holes) after.at<std::uint8_t>(p + holeOrigin) = value;
    if (removeRgn > 0) {
        std::vector<cv::Point> keep;
        keep.reserve(stroke.positions.size());
        for (const QPoint& p : stroke.positions) keep.emplace_back(p.x() - box.x(), p.y() - box.y());
        cv::Mat afterBox = after(toCv(box.translated(-rect.topLeft())));
        removeMadeRegions(afterBox, before, value, removeRgn, keep, regionScratch_);
    }
    return commitWindow(rect, after, stroke.step);
}

cv::Mat LabelEditor::beforeStroke(const Stroke& stroke, const QRect& box)
{
    cv::Mat before = scratch(1, box.height(), box.width());
    label_->asMat()(toCv(box)).copyTo(before);
    // Latest first, so that a pixel replaced twice ends with its oldest value.
    for (auto patch = stroke.replaced.rbegin(); patch != stroke.replaced.rend(); ++patch) {
        const QRect part = patch->rect.intersected(box);
        if (part.isEmpty()) continue;
        patch->pixels(toCv(part.translated(-patch->rect.topLeft())))
            .copyTo(before(toCv(part.translated(-box.topLeft()))));
    }
    return before;
}

LabelEdit LabelEditor::commitWindow(const QRect& rect, const cv::Mat& after, std::uint64_t step)
{
    cv::Mat map = label_->asMat();
    cv::Mat roi = map(toCv(rect));
    cv::Mat diff;
    cv::compare(roi, after, diff, cv::CMP_NE);
    std::vector<LabelPatch> patches = rewriteInBands(*label_, rect, diff, [&](cv::Rect box) {
        after(box).copyTo(roi(box));
    });
    if (patches.empty()) return {};
    LabelEdit edit(step, LabelEdit::Kind::Edit, std::move(patches));
    history_.record(edit);
    return edit;
}

LabelEdit LabelEditor::applyDistanceFilter(int maxDistance)
{
    if (!label_) return {};
    cv::Mat map = label_->asMat();
    const auto value = static_cast<std::uint8_t>(std::clamp(settings_.colorIndex, 0, 255));
    const DistantRegions found = findDistantRegions(map, value, maxDistance);
    if (found.regions.empty()) return {};
    std::vector<LabelPatch> patches;
    patches.reserve(found.regions.size());
    for (const auto& [id, box] : found.regions) patches.push_back(capturePatch(*label_, toQt(box)));
    for (std::size_t i = 0; i < found.regions.size(); ++i) clearRegion(map, found, i);
    LabelEdit edit(LabelEdit::newStep(), LabelEdit::Kind::Edit, std::move(patches));
    history_.record(edit);
    return edit;
}

LabelEdit LabelEditor::undo()
{
    if (!label_ || stroke_) return {};
    const std::optional<LabelEdit> last = history_.takeLast();
    if (!last) return {};
    core::NdArray map = *label_;
    return LabelEdit(last->step(), LabelEdit::Kind::Undo, last->restoreInto(map));
}

void LabelEditor::recordForeign(const LabelEdit& edit)
{
    history_.record(edit);
}

}  // namespace host
