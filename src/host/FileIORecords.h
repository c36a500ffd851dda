#pragma once
// The records that go into label-map files, built and read in one place so that the keys are
// written once: the TIFF description ("notes", "map_names", "total_maps", "app_name"), the ".vrk"
// record ("tessary" -> "maps", "labels", "notes") and the JSON record ("maps", "notes").

#include "core/LabelEntry.h"
#include "core/LabelMapDict.h"
#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace host::records {

// Value of "app_name" in the TIFF description and the key of our record in ".vrk" files.
inline const QString kAppKey = QStringLiteral("tessary");

core::Value tiffDescription(const QString& notes, const QStringList& mapNames);
core::Value vrkRecord(const core::LabelMapDict& maps, const core::LabelList& labels, const QString& notes);
core::Value jsonRecord(const core::LabelMapDict& maps, const QString& notes);

core::Value mapsValue(const core::LabelMapDict& maps);
core::Value labelsValue(const core::LabelList& labels);
// Entries that are not label records are skipped; a colour must be a list of three numbers.
core::LabelList labelsFromValue(const core::Value& value);

// The maps and notes of a record read from a ".vrk" or JSON file. The record of `appName` (any
// case) is looked for first, then "tessary", then a record that holds "maps" itself.
struct MapsAndNotes {
    std::optional<core::LabelMapDict> maps;  // none when the record holds no "maps"
    QString notes;
};
// Throws FileIOError when "maps" is not a dictionary of arrays (nested lists of numbers count).
MapsAndNotes mapsAndNotesFromRecord(const core::Value& record, const QString& appName);

// The names of the maps of a TIFF with `pageCount` pages, from its description record: the
// names in "map_names" where they are texts; "Default", "Default_1", ... for pages without one;
// a name given twice gets a numbered suffix.
QStringList pageNames(const core::Value& description, std::size_t pageCount);
QString notesOf(const core::Value& record);

}  // namespace host::records
