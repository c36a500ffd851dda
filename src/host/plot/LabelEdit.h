#pragma once
// What one edit of a label map replaced: rectangles of the pixels as they were before. It travels
// with every label-change signal so that receivers repaint only the changed rectangle, and a plot
// that is handed it can take the edit back. Cheap to copy (the pixels are shared, never changed).

#include "core/NdArray.h"

#include <QMetaType>
#include <QRect>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// One rectangle of label pixels (x = column, y = row) and their values before the edit.
struct LabelPatch {
    QRect rect;
    cv::Mat pixels;  // CV_8U, rect.height() x rect.width(), owned by the patch
};

class LabelEdit {
public:
    enum class Kind {
        Edit,  // a tool changed the map; the patches hold the pixels it replaced
        Undo,  // an undo step was taken back; the patches hold the pixels the undo replaced
    };

    LabelEdit() = default;  // "no edit"
    LabelEdit(std::uint64_t step, Kind kind, std::vector<LabelPatch> patches);

    bool isNull() const { return !d_; }
    explicit operator bool() const { return !isNull(); }

    // Edits that share a step id form one undo step (all the events of one stroke).
    std::uint64_t step() const;
    Kind kind() const;
    const std::vector<LabelPatch>& patches() const;
    QRect rect() const;              // bounding rectangle of every patch; empty for "no edit"
    std::size_t byteSize() const;    // memory held by the replaced pixels

    // Writes the replaced pixels back into `label` (a u8 H x W map), latest patch first so that a
    // pixel touched twice gets its oldest value. Returns what the restore itself replaced, as
    // patches in the same order, so that the caller can report it. Patches outside the map are clipped.
    std::vector<LabelPatch> restoreInto(core::NdArray& label) const;

    // A fresh step id, unique in the process.
    static std::uint64_t newStep();

private:
    struct Data {
        std::uint64_t step = 0;
        Kind kind = Kind::Edit;
        std::vector<LabelPatch> patches;
        QRect rect;
    };
    std::shared_ptr<const Data> d_;
};

// Copies the pixels of `rect` (clipped to the map) out of a u8 H x W label map.
LabelPatch capturePatch(const core::NdArray& label, const QRect& rect);

}  // namespace host

Q_DECLARE_METATYPE(host::LabelEdit)
