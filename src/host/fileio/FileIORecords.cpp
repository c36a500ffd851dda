/*
 * Turns label maps, labels, notes and the image's identity into the records written to files, and
 * reads them back from decoded ones. Three layouts are built: a flat TIFF description, a record
 * nested under kAppKey, and one with "maps" at the top; findRecord tells the last two apart. The
 * keep rules tell the decoders which keys to hold on to, so they must cover the keys read here.
 * For a TIFF, checkDescriptionAgrees compares description and pages before pageNames names each
 * page.
 */
#include "host/fileio/FileIORecords.h"

#include "host/fileio/FileIOError.h"
#include "host/fileio/JsonArrays.h"

#include <QHash>
#include <QSet>

namespace host::records {

namespace {

// Names made unique as they come: a name already taken gets the first free suffix "_1", "_2", ...
// The next suffix to try is kept for each name (names are only ever added, so the ones before it
// stay taken): n names cost O(n), however many of them repeat.
class UniqueNames {
public:
    // "a" three times gives "a", "a_1", "a_2". Should "a_1" have come as a name of its own, the
    // loop steps over it.
    QString add(const QString& wanted)
    {
        QString candidate = wanted;
        if (taken_.contains(candidate)) {
            int& suffix = lastSuffix_[wanted];
            do candidate = QStringLiteral("%1_%2").arg(wanted).arg(++suffix);
            while (taken_.contains(candidate));
        }
        taken_.insert(candidate);
        return candidate;
    }

private:
    QSet<QString> taken_;
    QHash<QString, int> lastSuffix_;
};

// Integer keys never match, nor does an empty name: without that test an empty appName would match
// an empty key.
bool isRecordOf(const core::ValueKey& key, const QString& name)
{
    const QString* text = std::get_if<QString>(&key);
    return !name.isEmpty() && text && text->compare(name, Qt::CaseInsensitive) == 0;
}

// Looks for a dictionary under appName, then under kAppKey, and last takes top itself if it holds
// "maps". The result points into top and lives no longer than it; null means no record.
const core::Value* findRecord(const core::Value& top, const QString& appName)
{
    const core::ValueDict* dict = top.dict();
    if (!dict) return nullptr;
    for (const QString& name : {appName, kAppKey}) {
        const core::Value* found = nullptr;
        for (const auto& [key, value] : *dict) {
            if (!isRecordOf(key, name) || !value.dict()) continue;
            // Keys match without regard to case, so "App" and "APP" can both stand in one
            // dictionary, and nothing tells which one counts.
            if (found) throw FileIOError(QStringLiteral("the file holds two records of \"%1\"").arg(name));
            found = &value;
        }
        if (found) return found;
    }
    if (top.item(QStringLiteral("maps"))) return &top;
    return nullptr;
}

}  // namespace

core::Value mapsValue(const core::LabelMapDict& maps)
{
    core::ValueDict dict;
    for (const auto& [name, map] : maps) dict.emplace_back(name, core::Value(map));
    return core::Value(std::move(dict));
}

core::Value labelsValue(const core::LabelList& labels)
{
    core::ValueList list;
    for (const core::LabelEntry& entry : labels) {
        const QColor& c = entry.colorbutton;
        list.push_back(core::Value(core::ValueDict{
            {QStringLiteral("label"), core::Value(entry.label)},
            {QStringLiteral("colorbutton"), core::Value(core::ValueList{c.red(), c.green(), c.blue()})},
            {QStringLiteral("description"), core::Value(entry.description)}}));
    }
    return core::Value(std::move(list));
}

// Lenient where the maps are strict: an entry without a text label or a colour of three integers
// is left out and the rest are kept; a value that is no list gives no labels.
core::LabelList labelsFromValue(const core::Value& value)
{
    core::LabelList labels;
    const core::ValueList* list = value.list();
    if (!list) return labels;
    for (const core::Value& item : *list) {
        const core::Value* label = item.item(QStringLiteral("label"));
        const core::Value* colour = item.item(QStringLiteral("colorbutton"));
        if (!label || !label->text() || !colour || !colour->list() || colour->list()->size() != 3) continue;
        int rgb[3] = {};
        bool numeric = true;
        for (std::size_t c = 0; c < 3; ++c) {
            const auto* v = std::get_if<std::int64_t>(&(*colour->list())[c].v);
            numeric = numeric && v;
            // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast: 300
            // gives 255, -5 gives 0.
            if (v) rgb[c] = static_cast<int>(std::clamp<std::int64_t>(*v, 0, 255));
        }
        if (!numeric) continue;
        const core::Value* description = item.item(QStringLiteral("description"));
        labels.push_back({*label->text(), QColor(rgb[0], rgb[1], rgb[2]),
                          description && description->text() ? *description->text() : QString()});
    }
    return labels;
}

// The fingerprint is padded to 16 hex digits, 255 as "00000000000000ff"; imageIdentityOf reads it
// back in base 16.
core::Value imageValue(const ImageIdentity& image)
{
    // The size as two numbers, not a "shape" list: tifffile takes a JSON description that holds
    // "shape": for its own array record and refuses the file. The fingerprint is hex text: a JSON
    // number cannot hold every 64-bit value exactly.
    return core::Value(core::ValueDict{
        {QStringLiteral("name"), core::Value(image.name)},
        {QStringLiteral("height"), core::Value(image.height)},
        {QStringLiteral("width"), core::Value(image.width)},
        {QStringLiteral("fingerprint"), core::Value(QStringLiteral("%1").arg(image.fingerprint, 16, 16, QLatin1Char('0')))}});
}

// Searches top first, where the TIFF description and the flat JSON record keep "image", then the
// record findRecord gives. Returns nothing unless name, size and fingerprint are all there in the
// right types.
std::optional<ImageIdentity> imageIdentityOf(const core::Value& top, const QString& appName)
{
    const core::Value* image = top.item(QStringLiteral("image"));
    if (!image)
        if (const core::Value* record = findRecord(top, appName)) image = record->item(QStringLiteral("image"));
    if (!image) return std::nullopt;
    const core::Value* name = image->item(QStringLiteral("name"));
    const core::Value* fingerprint = image->item(QStringLiteral("fingerprint"));
    if (!name || !name->text() || !fingerprint || !fingerprint->text()) return std::nullopt;
    // "height" and "width", or the "shape" [height, width] of the files written before.
    const std::int64_t *height = nullptr, *width = nullptr;
    const core::Value* heightValue = image->item(QStringLiteral("height"));
    const core::Value* widthValue = image->item(QStringLiteral("width"));
    // "shape" is tried only when one of the two keys is absent; present but not integers, they
    // leave a null pointer and no identity comes back.
    if (heightValue && widthValue) {
        height = std::get_if<std::int64_t>(&heightValue->v);
        width = std::get_if<std::int64_t>(&widthValue->v);
    } else if (const core::Value* shape = image->item(QStringLiteral("shape")); shape && shape->list() && shape->list()->size() == 2) {
        height = std::get_if<std::int64_t>(&shape->list()->at(0).v);
        width = std::get_if<std::int64_t>(&shape->list()->at(1).v);
    }
    ImageIdentity identity;
    identity.name = *name->text();
    bool ok = false;
    identity.fingerprint = fingerprint->text()->toULongLong(&ok, 16);
    // ok is false too when the hex text does not fit in 64 bits.
    if (!height || !width || !ok) return std::nullopt;
    identity.height = *height;
    identity.width = *width;
    return identity;
}

core::Value tiffDescription(const QString& notes, const QStringList& mapNames, const std::optional<ImageIdentity>& image)
{
    core::ValueList names;
    for (const QString& name : mapNames) names.push_back(core::Value(name));
    // total_maps repeats the length of map_names, which lets checkDescriptionAgrees hold the two
    // against each other; app_name makes it treat the file as ours.
    core::ValueDict description{{QStringLiteral("notes"), core::Value(notes)},
                                {QStringLiteral("map_names"), core::Value(std::move(names))},
                                {QStringLiteral("total_maps"), core::Value(static_cast<std::int64_t>(mapNames.size()))},
                                {QStringLiteral("app_name"), core::Value(kAppKey)}};
    if (image) description.emplace_back(QStringLiteral("image"), imageValue(*image));
    return core::Value(std::move(description));
}

core::Value vrkRecord(const core::LabelMapDict& maps, const core::LabelList& labels, const QString& notes,
                      const std::optional<ImageIdentity>& image)
{
    core::ValueDict inner{{QStringLiteral("maps"), mapsValue(maps)},
                          {QStringLiteral("labels"), labelsValue(labels)},
                          {QStringLiteral("notes"), core::Value(notes)}};
    if (image) inner.emplace_back(QStringLiteral("image"), imageValue(*image));
    // Nested under kAppKey, which findRecord tries whatever appName is.
    return core::Value(core::ValueDict{{kAppKey, core::Value(std::move(inner))}});
}

core::Value jsonRecord(const core::LabelMapDict& maps, const QString& notes, const std::optional<ImageIdentity>& image)
{
    // No outer key: findRecord reaches this record by its "maps" at the top, so that key must stay
    // even when there are no maps.
    core::ValueDict record{{QStringLiteral("maps"), mapsValue(maps)}, {QStringLiteral("notes"), core::Value(notes)}};
    if (image) record.emplace_back(QStringLiteral("image"), imageValue(*image));
    return core::Value(std::move(record));
}

QString notesOf(const core::Value& record)
{
    const core::Value* notes = record.item(QStringLiteral("notes"));
    return notes && notes->text() ? *notes->text() : QString();
}

// Three outcomes besides an error: no record gives neither maps nor notes, a record whose "maps"
// is missing or null gives its notes alone, and an empty "maps" dictionary gives an empty set of
// maps.
MapsAndNotes mapsAndNotesFromRecord(const core::Value& top, const QString& appName)
{
    const core::Value* record = findRecord(top, appName);
    if (!record) return {};
    MapsAndNotes out;
    out.notes = notesOf(*record);
    const core::Value* maps = record->item(QStringLiteral("maps"));
    if (!maps || maps->isNone()) return out;
    const core::ValueDict* dict = maps->dict();
    if (!dict) throw FileIOError(QStringLiteral("\"maps\" is not a dictionary of label maps"));
    core::LabelMapDict result;
    QSet<QString> names;
    names.reserve(static_cast<qsizetype>(dict->size()));
    for (const auto& [key, value] : *dict) {
        // Integer keys become text, so 1 and "1" end up as the same name; the check below comes
        // after the conversion to catch that.
        const QString name = std::holds_alternative<QString>(key) ? std::get<QString>(key)
                                                                  : QString::number(std::get<std::int64_t>(key));
        if (names.contains(name)) throw FileIOError(QStringLiteral("the label map \"%1\" is named twice").arg(name));
        names.insert(name);
        if (const core::NdArray* array = value.array()) {
            result.append(name, *array);
        } else if (auto nested = json::arrayFromNestedList(value)) {
            result.append(name, std::move(*nested));
        } else {
            throw FileIOError(QStringLiteral("the label map \"%1\" is not an array").arg(name));
        }
    }
    out.maps = std::move(result);
    return out;
}

// Must let through the keys that findRecord and its callers look up, so it matches record names
// with the same isRecordOf. appName is captured by value, as the rule may outlive the argument.
json::KeepRule labelMapRecordKeep(const QString& appName)
{
    return [appName](const QStringList& path) {
        const QString& key = path.back();
        if (key == QLatin1String("maps")) return json::Keep::All;
        // "labels" counts only inside a record, at a path such as {kAppKey, "labels"}; at the top
        // it gets Nothing.
        if (key == QLatin1String("notes") || key == QLatin1String("image") || (path.size() == 2 && key == QLatin1String("labels")))
            return json::Keep::Small;
        if (path.size() == 1 && (isRecordOf(key, appName) || isRecordOf(key, kAppKey))) return json::Keep::Chosen;
        return json::Keep::Nothing;
    };
}

json::KeepRule tiffDescriptionKeep()
{
    return [](const QStringList& path) {
        // A new key read from the description has to be added here as well, or it is gone before
        // the reading code looks for it.
        static const QStringList read{QStringLiteral("notes"), QStringLiteral("map_names"), QStringLiteral("total_maps"),
                                      QStringLiteral("app_name"), QStringLiteral("image")};
        return path.size() == 1 && read.contains(path.front()) ? json::Keep::Small : json::Keep::Nothing;
    };
}

// Throws when the description promises more maps than there are pages, or contradicts itself; more
// pages than described are accepted. A description with neither count nor names passes.
void checkDescriptionAgrees(const core::Value& description, std::size_t pageCount, const std::vector<std::size_t>& reducedPositions)
{
    const std::size_t reducedPages = reducedPositions.size();
    std::optional<std::uint64_t> counted, named;
    if (const core::Value* total = description.item(QStringLiteral("total_maps")); total && !total->isNone()) {
        const auto* count = std::get_if<std::int64_t>(&total->v);
        // Tested before the cast, as a negative count would turn into a huge unsigned one.
        if (!count || *count < 0) throw FileIOError(QStringLiteral("the TIFF description's \"total_maps\" is not a number of maps"));
        counted = static_cast<std::uint64_t>(*count);
    }
    if (const core::Value* names = description.item(QStringLiteral("map_names")); names && !names->isNone()) {
        if (!names->list()) throw FileIOError(QStringLiteral("the TIFF description's \"map_names\" is not a list of names"));
        named = names->list()->size();
    }
    if (counted && named && *counted != *named)
        throw FileIOError(QStringLiteral("the TIFF description counts %1 maps but names %2").arg(*counted).arg(*named));
    const std::optional<std::uint64_t> described = counted ? counted : named;
    const core::Value* app = description.item(QStringLiteral("app_name"));
    const bool ours = app && app->text() && app->text()->compare(kAppKey, Qt::CaseInsensitive) == 0;
    // front() is taken as the lowest position, so the list must be in ascending order. Positions
    // count from 0: with 3 maps described, a reduced copy at position 1 is refused and reported as
    // page 2, while one at position 3 lies past the maps and is allowed.
    if (ours && described && !reducedPositions.empty() && reducedPositions.front() < *described)
        throw FileIOError(QStringLiteral("the TIFF file is damaged: its page %1, one of the %2 maps its description names, "
                                         "is marked as a reduced-resolution copy")
                              .arg(reducedPositions.front() + 1).arg(*described));
    if (!described || *described <= pageCount) return;
    QString text = QStringLiteral("the TIFF description %1 %2 maps, but the file holds %3 pages")
                       .arg(counted ? QStringLiteral("counts") : QStringLiteral("names")).arg(*described).arg(pageCount);
    if (reducedPages > 0) text += QStringLiteral(" of maps (and %1 more marked as reduced-resolution copies)").arg(reducedPages);
    throw FileIOError(text);
}

// Gives exactly pageCount names, no two alike; surplus names are ignored. With 4 pages and the
// names "a", "", "a" the result is "a", "Default", "a_1", "Default_1".
QStringList pageNames(const core::Value& description, std::size_t pageCount)
{
    const core::Value* given = description.item(QStringLiteral("map_names"));
    const core::ValueList* list = given ? given->list() : nullptr;
    QStringList names;
    names.reserve(static_cast<qsizetype>(pageCount));
    UniqueNames unique;
    for (std::size_t k = 0; k < pageCount; ++k) {
        QString name;
        if (list && k < list->size() && (*list)[k].text() && !(*list)[k].text()->isEmpty()) name = *(*list)[k].text();
        if (name.isEmpty()) name = QStringLiteral("Default");
        names << unique.add(name);
    }
    return names;
}

}  // namespace host::records
