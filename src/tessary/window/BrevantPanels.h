#pragma once
// What the panel and toolbox steps leave for the rest of the window to find.

class QComboBox;

namespace tessary {

class BrevantClass;

// The notes category box ("Good", "Adequate", "Poor") that the build variant puts in place of the
// toolbox's "Notes" label, under the object name "label_notes"; null in the standard build (or
// before the toolbox step has run). The form's member label_notes always stays the label.
QComboBox* notesCategoryBox(const BrevantClass& window);

}  // namespace tessary
