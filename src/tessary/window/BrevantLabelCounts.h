#pragma once
// The label-1/label-2 pixel counts behind the status bar's percentages. A full count reads the whole
// map; after that each edit adjusts the counts from the pixels it replaced and the pixels now in its
// rectangles, so that a brush event costs its footprint, not the image.

#include "window/BrevantInteraction.h"

#include "host/plot/LabelEdit.h"

#include "core/NdArray.h"

#include <QObject>

#include <optional>

namespace tessary {

// Counts label 1 and 2 over a whole 2-D u8 map.
LabelCounts countLabels(const core::NdArray& map);

// Adds the change that `edit` made to `map` (already applied) to `counts`. A pixel covered by several
// of the edit's patches is counted once, from the first patch that holds it (its value before the edit).
void applyEditToCounts(LabelCounts& counts, const core::NdArray& map, const host::LabelEdit& edit);

// The counts of one map buffer, kept current edit by edit. The window owns one (labelCountsOf).
class LabelCountTracker : public QObject {
    Q_OBJECT
public:
    explicit LabelCountTracker(QObject* parent) : QObject(parent) {}

    // An edit of `map`: the counts follow it when they are those of `map`; otherwise nothing is
    // held any more (the next countsOf recounts).
    void noteEdit(const core::NdArray& map, const host::LabelEdit& edit);
    // The counts of `map`: held ones when they are of this very buffer, else a full count, then held.
    LabelCounts countsOf(const core::NdArray& map);
    // Forgets the held counts.
    void forget() { map_.reset(); }
    bool holds(const core::NdArray& map) const;

private:
    std::optional<core::NdArray> map_;   // keeps the buffer alive, so its address cannot be reused
    LabelCounts counts_;
};

// The window's tracker, created on first use.
LabelCountTracker& labelCountsOf(BrevantClass& window);

}  // namespace tessary
