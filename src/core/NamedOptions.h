#pragma once
// Named options in the order a caller gave them (the counterpart of Python keyword arguments).

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace core {

using NamedOptions = std::vector<std::pair<QString, QVariant>>;

inline const QVariant* findOption(const NamedOptions& options, const QString& name)
{
    for (const auto& [key, value] : options)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace core
