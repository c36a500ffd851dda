#pragma once
// Docks by name, in the order they were first registered; entries of deleted docks drop out.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace graphics {

class Dock;

class DockMap {
public:
    Dock* value(const QString& name) const
    {
        for (const auto& [key, dock] : entries_)
            if (key == name) return dock.data();
        return nullptr;
    }
    bool contains(const QString& name) const { return value(name) != nullptr; }
    void insert(const QString& name, Dock* dock)
    {
        for (auto& [key, existing] : entries_)
            if (key == name) {
                existing = dock;
                return;
            }
        entries_.emplace_back(name, dock);
    }
    void remove(const QString& name)
    {
        std::erase_if(entries_, [&](const auto& e) { return e.first == name; });
    }
    // Removes the entry of `dock` (not another dock that took its name).
    void removeDock(const Dock* dock)
    {
        std::erase_if(entries_, [&](const auto& e) { return e.second == dock; });
    }
    // The live entries, in order.
    std::vector<std::pair<QString, Dock*>> items() const
    {
        std::vector<std::pair<QString, Dock*>> live;
        for (const auto& [key, dock] : entries_)
            if (dock) live.emplace_back(key, dock.data());
        return live;
    }
    QStringList names() const
    {
        QStringList list;
        for (const auto& [key, dock] : items()) list.append(key);
        return list;
    }
    std::size_t size() const { return items().size(); }
    bool empty() const { return size() == 0; }

private:
    std::vector<std::pair<QString, QPointer<Dock>>> entries_;
};

}  // namespace graphics
