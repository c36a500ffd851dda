#pragma once
// The records that go into label-map files, built and read in one place so that the keys are
// written once: the TIFF description ("notes", "map_names", "total_maps", "app_name", "image"), the
// ".vrk" record ("tessary" -> "maps", "labels", "notes", "image") and the JSON record ("maps",
// "notes", "image"). "image" names the image the maps belong to (ImageIdentity); a reader that
// knows only the other keys still reads the file.

#include "core/LabelEntry.h"
#include "core/LabelMapDict.h"
#include "core/Value.h"
#include "host/fileio/JsonRecordParser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace host::records {

// Value of "app_name" in the TIFF description and the key of our record in ".vrk" files.
inline const QString kAppKey = QStringLiteral("tessary");

// The image a label-map file belongs to, as the file records it: its file (or workspace) name, its
// shape and the fingerprint of its decoded pixels (core::pixelFingerprint).
struct ImageIdentity {
    QString name;
    std::int64_t height = 0;
    std::int64_t width = 0;
    std::uint64_t fingerprint = 0;
    bool operator==(const ImageIdentity&) const = default;
    // The same image: the same name and the same pixels. Two files of equal pixels (a blank slice,
    // one picture saved as PNG and BMP) are still two images, each with its own labels.
    bool sameImage(const ImageIdentity& other) const
    {
        return name == other.name && height == other.height && width == other.width && fingerprint == other.fingerprint;
    }
};
core::Value imageValue(const ImageIdentity& image);
// The "image" entry of a TIFF description or of the record of `appName` (then ours) in a ".vrk" or
// JSON record; none when there is none or it is not a complete identity.
std::optional<ImageIdentity> imageIdentityOf(const core::Value& record, const QString& appName = {});

core::Value tiffDescription(const QString& notes, const QStringList& mapNames,
                            const std::optional<ImageIdentity>& image = std::nullopt);
core::Value vrkRecord(const core::LabelMapDict& maps, const core::LabelList& labels, const QString& notes,
                      const std::optional<ImageIdentity>& image = std::nullopt);
core::Value jsonRecord(const core::LabelMapDict& maps, const QString& notes,
                       const std::optional<ImageIdentity>& image = std::nullopt);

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
// Throws FileIOError when "maps" is not a dictionary of arrays (nested lists of numbers count), when
// it names a map twice, or when the file holds two records of one application (names differing in
// case only): which of them counts would be a guess.
MapsAndNotes mapsAndNotesFromRecord(const core::Value& record, const QString& appName);

// What the label-map readers keep of a ".vrk" or JSON record (the keys above, of the record of
// `appName`, "tessary" or the top) and of a TIFF description: nothing else of a file costs memory.
json::KeepRule labelMapRecordKeep(const QString& appName);
json::KeepRule tiffDescriptionKeep();

// Throws FileIOError, saying what disagrees, when the description of a TIFF whose label-map pages
// number `pageCount` counts ("total_maps") or names ("map_names") more maps than that (pages lost
// to damage), or counts and names different numbers. More pages than described are pages that
// another program appended: they are read, under default names. `reducedPositions` are where in
// the file pages marked as reduced-resolution copies were passed over (from 0): in a file of ours
// (its "app_name") none of them may be among the described maps, which we write first and never
// mark so (a flipped bit in a page's type would hide that map, and an appended page would take
// its place and shift the names).
void checkDescriptionAgrees(const core::Value& description, std::size_t pageCount, const std::vector<std::size_t>& reducedPositions);

// The names of the maps of a TIFF with `pageCount` pages, from its description record: the
// names in "map_names" where they are texts; "Default", "Default_1", ... for pages without one;
// a name given twice gets a numbered suffix. Linear in the number of pages.
QStringList pageNames(const core::Value& description, std::size_t pageCount);
QString notesOf(const core::Value& record);

}  // namespace host::records
