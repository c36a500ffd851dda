/*
 * Turns positions into colours by interpolating between sorted stops, and holds the named maps.
 * The constructor sorts the stops once; map() relies on that order for its end checks and its
 * binary search, and lookupTable() samples map() at even steps. names() and get() both read one
 * registry, whose stops evenStops() lays out.
 */
#include "graphics/plot/ColorMap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace graphics {

namespace {

// Evenly spaced stops from a list of colour names.
std::vector<ColorMap::Stop> evenStops(std::initializer_list<const char*> colours)
{
    std::vector<ColorMap::Stop> stops;
    // Dividing by the count less one puts the last colour at exactly 1: six colours land at 0,
    // 0.2, 0.4, 0.6, 0.8 and 1. The list needs at least two colours, as one alone would give 0 /
    // 0.
    const double last = static_cast<double>(colours.size() - 1);
    int i = 0;
    for (const char* name : colours)
        stops.emplace_back(static_cast<double>(i++) / last, QColor(QLatin1String(name)));
    return stops;
}

const std::vector<ColorMap>& registry()
{
    // Built on the first call and kept for the life of the process. The order here is the order in
    // which names() lists the maps.
    static const std::vector<ColorMap> maps = {
        ColorMap(QStringLiteral("CET-L1"), evenStops({"#000000", "#ffffff"})),
        ColorMap(QStringLiteral("CET-L2"), evenStops({"#1b1b1b", "#ffffff"})),
        ColorMap(QStringLiteral("CET-L3"), evenStops({"#000000", "#8f0000", "#e23b00", "#ff9d00", "#ffe94d", "#ffffff"})),
        ColorMap(QStringLiteral("CET-R4"),
                 evenStops({"#0022a8", "#0079ff", "#00c6b0", "#6de000", "#f5d400", "#ff7b00", "#e0001c"})),
        ColorMap(QStringLiteral("viridis"), evenStops({"#440154", "#482878", "#3e4989", "#31688e", "#26828e",
                                                       "#1f9e89", "#35b779", "#6ece58", "#b5de2b", "#fde725"})),
        ColorMap(QStringLiteral("inferno"), evenStops({"#000004", "#1b0c41", "#4a0c6b", "#781c6d", "#a52c60",
                                                       "#cf4446", "#ed6925", "#fb9b06", "#f7d13d", "#fcffa4"})),
        ColorMap(QStringLiteral("magma"), evenStops({"#000004", "#180f3d", "#440f76", "#721f81", "#9e2f7f",
                                                     "#cd4071", "#f1605d", "#fd9668", "#feca8d", "#fcfdbf"})),
        ColorMap(QStringLiteral("plasma"), evenStops({"#0d0887", "#46039f", "#7201a8", "#9c179e", "#bd3786",
                                                      "#d8576b", "#ed7953", "#fb9f3a", "#fdca26", "#f0f921"})),
    };
    return maps;
}

}  // namespace

ColorMap::ColorMap() : ColorMap(grey()) {}

ColorMap::ColorMap(QString name, std::vector<Stop> stops) : name_(std::move(name)), stops_(std::move(stops))
{
    // The sort is stable, so two stops at one position keep their given order and make a hard
    // step: the first ends the blend below it, the second starts the blend above.
    std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.first < b.first; });
}

QColor ColorMap::map(double t) const
{
    if (stops_.empty()) return QColor(Qt::black);
    if (!(t > stops_.front().first)) return stops_.front().second;  // also NaN
    if (t >= stops_.back().first) return stops_.back().second;
    // The checks above leave t strictly between the first and last positions, so the search can
    // return neither begin() nor end(), and both *upper and upper - 1 are valid stops.
    auto upper = std::upper_bound(stops_.begin(), stops_.end(), t,
                                  [](double value, const Stop& s) { return value < s.first; });
    const Stop& b = *upper;
    const Stop& a = *(upper - 1);
    const double span = b.first - a.first;
    // For example, t = 0.05 between stops at 0 and 0.2 gives f = 0.25, and a red going from 0 to
    // 143 becomes 35.75, rounded to 36.
    const double f = span > 0.0 ? (t - a.first) / span : 0.0;
    auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
    return QColor(mix(a.second.red(), b.second.red()), mix(a.second.green(), b.second.green()),
                  mix(a.second.blue(), b.second.blue()), mix(a.second.alpha(), b.second.alpha()));
}

std::vector<QRgb> ColorMap::lookupTable(int entries) const
{
    std::vector<QRgb> table(static_cast<std::size_t>(std::max(entries, 1)));
    // A request for one entry or fewer yields a single entry, map(0); the divisor 1 avoids 0 / 0
    // there. With 256 entries, entry 51 is map(51 / 255) = map(0.2).
    const double last = entries > 1 ? entries - 1 : 1;
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = map(static_cast<double>(i) / last).rgba();
    return table;
}

QStringList ColorMap::names()
{
    QStringList names;
    for (const ColorMap& map : registry()) names << map.name();
    return names;
}

std::optional<ColorMap> ColorMap::get(const QString& name)
{
    for (const ColorMap& map : registry())
        if (map.name() == name) return map;
    return std::nullopt;
}

ColorMap ColorMap::grey()
{
    // Built directly, not through the registry, so that a default-constructed map does not depend
    // on it.
    return ColorMap(QStringLiteral("CET-L1"), {{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}});
}

}  // namespace graphics
