/*
 * Answers the labeling handlers' questions about the window without changing it. The view lookups
 * all go through letteredViews(), so a view that does not exist is left out everywhere, while
 * images, the current index and the selected map come from the series model. A missing view or
 * image gives an empty result, but a missing map selection or a map without pixels throws
 * core::ValueError.
 */
#include "window/BrevantInteraction.h"

#include "window/Brevant.h"
#include "maps/LabelMapFitting.h"
#include "core/Errors.h"


namespace tessary {

std::vector<LetteredView> letteredViews(const BrevantClass& window)
{
    std::vector<LetteredView> views;
    const std::pair<QString, Fenwix*> all[] = {{QStringLiteral("A"), window.widget_labeler_a},
                                               {QStringLiteral("B"), window.widget_labeler_b},
                                               {QStringLiteral("C"), window.widget_labeler_c},
                                               {QStringLiteral("D"), window.widget_labeler_d}};
    for (const auto& [letter, view] : all)
        if (view) views.push_back({letter, view});
    return views;
}

Fenwix* viewOfLetter(const BrevantClass& window, const QString& letter)
{
    for (const LetteredView& v : letteredViews(window))
        if (v.letter == letter) return v.view;
    return nullptr;
}

std::vector<LetteredView> otherViews(const BrevantClass& window, const QString& letter)
{
    std::vector<LetteredView> others;
    // Without this check a letter such as "E" would exclude nothing and return every view. "B"
    // with all four views present gives A, C and D.
    if (!viewOfLetter(window, letter)) return others;
    for (const LetteredView& v : letteredViews(window))
        if (v.letter != letter) others.push_back(v);
    return others;
}

std::optional<core::NdArray> viewImageAt(const BrevantClass& window, const QString& letter, int index)
{
    // The image comes from the record alone, so it is found even when the view of that letter does
    // not exist.
    const ImageRecord* record = window.series().usableRecord(index);
    if (!record) return std::nullopt;
    if (letter == QLatin1String("A")) return record->img;
    if (letter == QLatin1String("B")) return record->ref1;
    if (letter == QLatin1String("C")) return record->ref2;
    if (letter == QLatin1String("D")) return record->ref3;
    return std::nullopt;
}

int currentImageIndex(const BrevantClass& window)
{
    return window.series().currentIndex();
}

QString selectedMapName(const BrevantClass& window)
{
    const QString name = window.series().selectedMap();
    if (name.isEmpty()) throw core::ValueError("no label map is selected");
    return name;
}

QString labelPercentText(const LabelCounts& counts)
{
    // Keeps the divisions below from dividing by zero. Counts of 25 and 50 in 200 pixels give
    // "Label 1: 12.50% | Label 2: 25.00%".
    if (counts.total <= 0) throw core::ValueError("the label map has no pixels");
    const double n = static_cast<double>(counts.total);
    return QStringLiteral("Label 1: %1% | Label 2: %2%")
        .arg(100.0 * static_cast<double>(counts.label1) / n, 0, 'f', 2)
        .arg(100.0 * static_cast<double>(counts.label2) / n, 0, 'f', 2);
}

}  // namespace tessary
