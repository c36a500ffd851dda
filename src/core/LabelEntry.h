#pragma once
// One row of the label list: display name, colour and description. The file and JSON keys are
// "label", "colorbutton" and "description".

#include <QColor>
#include <QMetaType>
#include <QString>

#include <vector>

namespace core {

struct LabelEntry {
    QString label;
    QColor colorbutton;   // (r, g, b), 0 to 255
    QString description;

    bool operator==(const LabelEntry&) const = default;
};

using LabelList = std::vector<LabelEntry>;

}  // namespace core

Q_DECLARE_METATYPE(core::LabelEntry)
