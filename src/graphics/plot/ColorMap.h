#pragma once
// A colour map: colour stops on 0..1, looked up as a table of opaque colours. Named maps come from a
// process-wide registry ("CET-L1" is the linear grey map, black to white).

#include <QColor>
#include <QMetaType>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace graphics {

class ColorMap {
public:
    using Stop = std::pair<double, QColor>;  // position 0..1, colour

    ColorMap();                                             // "CET-L1"
    ColorMap(QString name, std::vector<Stop> stops);        // stops sorted by position

    const QString& name() const { return name_; }
    const std::vector<Stop>& stops() const { return stops_; }

    QColor map(double t) const;                             // t clamped to 0..1, linear between stops
    std::vector<QRgb> lookupTable(int entries = 256) const; // entry i = map(i / (entries - 1))

    bool operator==(const ColorMap& other) const { return name_ == other.name_ && stops_ == other.stops_; }

    // The registry of named maps, in menu order.
    static QStringList names();
    static std::optional<ColorMap> get(const QString& name);  // nullopt for an unknown name
    static ColorMap grey();                                   // "CET-L1"

private:
    QString name_;
    std::vector<Stop> stops_;
};

}  // namespace graphics

Q_DECLARE_METATYPE(graphics::ColorMap)
