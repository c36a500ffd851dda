/*
 * Stores the pixels an edit replaced and writes them back on request. An edit's data is built once
 * and then shared read-only between copies; a null edit has no data, and its accessors return
 * defaults. capturePatch() takes the copies, and restoreInto() uses it too, so a restore yields
 * patches that can themselves be restored.
 */
#include "host/plot/LabelEdit.h"

#include <atomic>

namespace host {

namespace {

QRect mapRect(const core::NdArray& label)
{
    return QRect(0, 0, static_cast<int>(label.dim(1)), static_cast<int>(label.dim(0)));
}

cv::Rect toCv(const QRect& r)
{
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

}  // namespace

LabelEdit::LabelEdit(std::uint64_t step, Kind kind, std::vector<LabelPatch> patches)
{
    auto d = std::make_shared<Data>();
    d->step = step;
    d->kind = kind;
    // Uniting with a null rectangle gives the other one, so the bounds start from the first
    // non-empty patch.
    for (const LabelPatch& p : patches) d->rect = d->rect.united(p.rect);
    d->patches = std::move(patches);
    d_ = std::move(d);
}

std::uint64_t LabelEdit::step() const
{
    return d_ ? d_->step : 0;
}

LabelEdit::Kind LabelEdit::kind() const
{
    return d_ ? d_->kind : Kind::Edit;
}

const std::vector<LabelPatch>& LabelEdit::patches() const
{
    static const std::vector<LabelPatch> none;
    return d_ ? d_->patches : none;
}

QRect LabelEdit::rect() const
{
    return d_ ? d_->rect : QRect();
}

std::size_t LabelEdit::byteSize() const
{
    std::size_t bytes = 0;
    for (const LabelPatch& p : patches()) bytes += p.pixels.total() * p.pixels.elemSize();
    return bytes;
}

std::vector<LabelPatch> LabelEdit::restoreInto(core::NdArray& label) const
{
    std::vector<LabelPatch> replaced;
    const auto& list = patches();
    replaced.reserve(list.size());
    cv::Mat map = label.asMat();
    // Say a pixel went 0, 3, 5, leaving patches with 0 and then 3. Backwards, 3 is written first
    // and 0 last, while 5 and then 3 are captured as replaced.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const QRect r = it->rect.intersected(mapRect(label));
        if (r.isEmpty()) continue;
        replaced.push_back(capturePatch(label, r));
        // The part inside the map in the patch's own coordinates: for a patch at x = -2 clipped to
        // x = 0, copying starts at its column 2.
        const QRect inPatch = r.translated(-it->rect.topLeft());
        it->pixels(toCv(inPatch)).copyTo(map(toCv(r)));
    }
    // In the order they were taken: restoring them latest first gives each pixel back the value it
    // had before this restore.
    return replaced;
}

std::uint64_t LabelEdit::newStep()
{
    // Counting starts at 1 because step() returns 0 for "no edit".
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

LabelPatch capturePatch(const core::NdArray& label, const QRect& rect)
{
    const QRect r = rect.intersected(mapRect(label));
    LabelPatch patch{r, {}};
    // The clone gives the patch its own memory; a plain view would change with the next write to
    // the map.
    if (!r.isEmpty()) patch.pixels = label.asMat()(toCv(r)).clone();
    return patch;
}

}  // namespace host
