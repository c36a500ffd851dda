/*
 * Looks maps up by a linear scan over a vector of name and array pairs, which keeps insertion
 * order without a separate index.
 */
#include "core/LabelMapDict.h"

#include <algorithm>

namespace core {

const NdArray* LabelMapDict::find(const QString& name) const
{
    for (const auto& [key, map] : entries_)
        if (key == name) return &map;
    return nullptr;
}

// The pointer refers into the vector, so appending or removing an entry can invalidate it.
NdArray* LabelMapDict::find(const QString& name)
{
    for (auto& [key, map] : entries_)
        if (key == name) return &map;
    return nullptr;
}

void LabelMapDict::set(const QString& name, NdArray map)
{
    if (NdArray* existing = find(name))
        *existing = std::move(map);
    else
        entries_.emplace_back(name, std::move(map));
}

// Erasing moves the later entries down by one, so their order stays; an unknown name gives false.
bool LabelMapDict::remove(const QString& name)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

QStringList LabelMapDict::keys() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries_.size()));
    for (const auto& entry : entries_) names << entry.first;
    return names;
}

}  // namespace core
