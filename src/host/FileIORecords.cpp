/*
 * Converts label maps, labels, notes and image identity to and from the generic values stored in
 * files. Three layouts are written: a TIFF description that names the pages, a VRK record nested
 * under the application key, and a flat JSON record. The readers accept the nested and the flat
 * form through one lookup. They are lenient with labels, notes and image identity, where bad data
 * is dropped, but throw on maps that are not arrays.
 */
#include "host/FileIORecords.h"

#include "host/FileIOError.h"
#include "host/JsonArrays.h"

namespace host::records {

namespace {

// Appends the first free number: with "a" and "a_1" taken, "a" becomes "a_2". The list is finite,
// so the search ends.
QString uniqueName(const QString& wanted, const QStringList& taken)
{
    QString candidate = wanted;
    for (int suffix = 1; taken.contains(candidate); ++suffix) candidate = QStringLiteral("%1_%2").arg(wanted).arg(suffix);
    return candidate;
}

// Finds the dictionary that holds the maps, or null. The result points into `top` and is valid
// only as long as that value is.
const core::Value* findRecord(const core::Value& top, const QString& appName)
{
    const core::ValueDict* dict = top.dict();
    if (!dict) return nullptr;
    auto keyMatches = [](const core::ValueKey& key, const QString& name) {
        const QString* text = std::get_if<QString>(&key);
        return text && text->compare(name, Qt::CaseInsensitive) == 0;
    };
    // The caller's name is tried over all keys before the built-in one, so it wins when both are
    // present. A matching key whose value is not a dictionary is passed over.
    for (const QString& name : {appName, kAppKey}) {
        if (name.isEmpty()) continue;
        for (const auto& [key, value] : *dict)
            if (keyMatches(key, name) && value.dict()) return &value;
    }
    // The flat layout of jsonRecord() has no application key; its "maps" entry marks the top level
    // itself as the record.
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

// Reads what labelsValue() writes. An entry without a text label or three integer colour parts is
// skipped rather than failing the whole list, while a missing description only becomes an empty
// one.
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
            // Clamped before narrowing, so 300 becomes 255 and -5 becomes 0, and a huge value
            // cannot wrap into range.
            if (v) rgb[c] = static_cast<int>(std::clamp<std::int64_t>(*v, 0, 255));
        }
        if (!numeric) continue;
        const core::Value* description = item.item(QStringLiteral("description"));
        labels.push_back({*label->text(), QColor(rgb[0], rgb[1], rgb[2]),
                          description && description->text() ? *description->text() : QString()});
    }
    return labels;
}

// The shape is stored as height, then width, and imageIdentityOf() reads it in that order. The
// fingerprint is padded to 16 digits, so 255 is written as 00000000000000ff.
core::Value imageValue(const ImageIdentity& image)
{
    // Hex text: a JSON number cannot hold every 64-bit value exactly.
    return core::Value(core::ValueDict{
        {QStringLiteral("name"), core::Value(image.name)},
        {QStringLiteral("shape"), core::Value(core::ValueList{core::Value(image.height), core::Value(image.width)})},
        {QStringLiteral("fingerprint"), core::Value(QStringLiteral("%1").arg(image.fingerprint, 16, 16, QLatin1Char('0')))}});
}

// Looks at the top level first, where the TIFF and JSON layouts keep the image, then inside the
// application's record, where the VRK layout does. The identity is all or nothing: one missing or
// mistyped part gives nullopt, so a caller never compares against a half-filled one.
std::optional<ImageIdentity> imageIdentityOf(const core::Value& top, const QString& appName)
{
    const core::Value* image = top.item(QStringLiteral("image"));
    if (!image)
        if (const core::Value* record = findRecord(top, appName)) image = record->item(QStringLiteral("image"));
    if (!image) return std::nullopt;
    const core::Value* name = image->item(QStringLiteral("name"));
    const core::Value* shape = image->item(QStringLiteral("shape"));
    const core::Value* fingerprint = image->item(QStringLiteral("fingerprint"));
    if (!name || !name->text() || !shape || !shape->list() || shape->list()->size() != 2 || !fingerprint || !fingerprint->text())
        return std::nullopt;
    ImageIdentity identity;
    identity.name = *name->text();
    const std::int64_t* height = std::get_if<std::int64_t>(&shape->list()->at(0).v);
    const std::int64_t* width = std::get_if<std::int64_t>(&shape->list()->at(1).v);
    bool ok = false;
    // `ok` turns false for text that is not hexadecimal or exceeds 64 bits.
    identity.fingerprint = fingerprint->text()->toULongLong(&ok, 16);
    if (!height || !width || !ok) return std::nullopt;
    identity.height = *height;
    identity.width = *width;
    return identity;
}

// The names must be in page order, as pageNames() matches them to the pages by position.
core::Value tiffDescription(const QString& notes, const QStringList& mapNames, const std::optional<ImageIdentity>& image)
{
    core::ValueList names;
    for (const QString& name : mapNames) names.push_back(core::Value(name));
    core::ValueDict description{{QStringLiteral("notes"), core::Value(notes)},
                                {QStringLiteral("map_names"), core::Value(std::move(names))},
                                {QStringLiteral("total_maps"), core::Value(static_cast<std::int64_t>(mapNames.size()))},
                                {QStringLiteral("app_name"), core::Value(kAppKey)}};
    if (image) description.emplace_back(QStringLiteral("image"), imageValue(*image));
    return core::Value(std::move(description));
}

// Of the three layouts only this one carries the labels. Everything sits one level down under
// kAppKey, which is where findRecord() looks for it.
core::Value vrkRecord(const core::LabelMapDict& maps, const core::LabelList& labels, const QString& notes,
                      const std::optional<ImageIdentity>& image)
{
    core::ValueDict inner{{QStringLiteral("maps"), mapsValue(maps)},
                          {QStringLiteral("labels"), labelsValue(labels)},
                          {QStringLiteral("notes"), core::Value(notes)}};
    if (image) inner.emplace_back(QStringLiteral("image"), imageValue(*image));
    return core::Value(core::ValueDict{{kAppKey, core::Value(std::move(inner))}});
}

core::Value jsonRecord(const core::LabelMapDict& maps, const QString& notes, const std::optional<ImageIdentity>& image)
{
    core::ValueDict record{{QStringLiteral("maps"), mapsValue(maps)}, {QStringLiteral("notes"), core::Value(notes)}};
    if (image) record.emplace_back(QStringLiteral("image"), imageValue(*image));
    return core::Value(std::move(record));
}

QString notesOf(const core::Value& record)
{
    const core::Value* notes = record.item(QStringLiteral("notes"));
    return notes && notes->text() ? *notes->text() : QString();
}

// Tells three cases apart: no record gives neither maps nor notes, a record without "maps" (or
// with None) gives notes but leaves the maps unset, and an empty dictionary gives a set but empty
// result. A single entry that is no array rejects the whole record.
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
    for (const auto& [key, value] : *dict) {
        // Keys can be integers as well as text; 3 becomes the name "3".
        const QString name = std::holds_alternative<QString>(key) ? std::get<QString>(key)
                                                                  : QString::number(std::get<std::int64_t>(key));
        if (const core::NdArray* array = value.array()) {
            // Maps come either as real arrays or, from JSON, as nested lists that have to be
            // converted first.
            result.set(name, *array);
        } else if (auto nested = json::arrayFromNestedList(value)) {
            result.set(name, std::move(*nested));
        } else {
            throw FileIOError(QStringLiteral("the label map \"%1\" is not an array").arg(name));
        }
    }
    out.maps = std::move(result);
    return out;
}

// Gives exactly one distinct name per page, whatever the description holds; surplus names are
// ignored. Three pages with the names "a" and "" become "a", "Default" and "Default_1".
QStringList pageNames(const core::Value& description, std::size_t pageCount)
{
    const core::Value* given = description.item(QStringLiteral("map_names"));
    const core::ValueList* list = given ? given->list() : nullptr;
    QStringList names;
    for (std::size_t k = 0; k < pageCount; ++k) {
        QString name;
        if (list && k < list->size() && (*list)[k].text() && !(*list)[k].text()->isEmpty()) name = *(*list)[k].text();
        if (name.isEmpty()) name = QStringLiteral("Default");
        names << uniqueName(name, names);
    }
    return names;
}

}  // namespace host::records
