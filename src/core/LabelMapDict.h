#pragma once
// The label maps of one image: map name -> 8-bit H x W array, in insertion order (the order of the
// map list). Never a QMap, which would sort the names.

#include "core/NdArray.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace core {

class LabelMapDict {
public:
    using Entry = std::pair<QString, NdArray>;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const QString& name) const { return find(name) != nullptr; }
    const NdArray* find(const QString& name) const;
    NdArray* find(const QString& name);
    // Replaces the map of an existing name in place (keeping its position) or appends a new entry.
    void set(const QString& name, NdArray map);
    // Appends an entry whose name the caller knows to be new (readers that check names as they go):
    // no search through the entries, so that filling a dictionary of n maps costs O(n).
    void append(QString name, NdArray map) { entries_.emplace_back(std::move(name), std::move(map)); }
    bool remove(const QString& name);
    QStringList keys() const;

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    const Entry& at(std::size_t i) const { return entries_.at(i); }

private:
    std::vector<Entry> entries_;
};

}  // namespace core

Q_DECLARE_METATYPE(core::LabelMapDict)
