#pragma once
// The value model of workspace variables and loader results: none, scalars, text, paths, arrays,
// sequences and dictionaries with text or integer keys (in insertion order).

#include "core/NdArray.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace core {

struct Value;
using ValueList = std::vector<Value>;
using ValueKey = std::variant<QString, std::int64_t>;
using ValueDict = std::vector<std::pair<ValueKey, Value>>;

struct FilePath {
    QString path;
    bool operator==(const FilePath&) const = default;
};

struct Value {
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, QString, FilePath, NdArray,
                                 std::shared_ptr<ValueList>, std::shared_ptr<ValueDict>>;
    Storage v;

    Value() = default;
    Value(bool b) : v(b) {}
    Value(int i) : v(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : v(i) {}
    Value(double d) : v(d) {}
    Value(QString s) : v(std::move(s)) {}
    Value(const char* s) : v(QString::fromUtf8(s)) {}
    Value(FilePath p) : v(std::move(p)) {}
    Value(NdArray a) : v(std::move(a)) {}
    Value(ValueList l) : v(std::make_shared<ValueList>(std::move(l))) {}
    Value(ValueDict d) : v(std::make_shared<ValueDict>(std::move(d))) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(v); }
    const NdArray* array() const { return std::get_if<NdArray>(&v); }
    const QString* text() const { return std::get_if<QString>(&v); }
    const FilePath* path() const { return std::get_if<FilePath>(&v); }
    const ValueList* list() const { auto p = std::get_if<std::shared_ptr<ValueList>>(&v); return p ? p->get() : nullptr; }
    const ValueDict* dict() const { auto p = std::get_if<std::shared_ptr<ValueDict>>(&v); return p ? p->get() : nullptr; }
    // The entry of a dictionary under `key`, or none.
    const Value* item(const ValueKey& key) const
    {
        if (const ValueDict* d = dict())
            for (const auto& [k, val] : *d)
                if (k == key) return &val;
        return nullptr;
    }
};

// The workspace mapping type: variable name -> value, in insertion order.
class DataDict {
public:
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const Value* get(const QString& name) const
    {
        for (const auto& [key, value] : entries_)
            if (key == name) return &value;
        return nullptr;
    }
    void set(const QString& name, Value value)
    {
        for (auto& [key, existing] : entries_)
            if (key == name) { existing = std::move(value); return; }
        entries_.emplace_back(name, std::move(value));
    }
    void clear() { entries_.clear(); }
    // Adds or replaces every entry of `other`; safe when `other` is this dictionary.
    void update(const DataDict& other)
    {
        const auto copy = other.entries_;
        for (const auto& [key, value] : copy) set(key, value);
    }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::pair<QString, Value>> entries_;
};

}  // namespace core
