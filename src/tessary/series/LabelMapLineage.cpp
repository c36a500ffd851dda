/*
 * Hashes an image's maps and notes into a 64-bit version, and reads, writes and joins lists of
 * such versions. In a record the list lies in the "image" entry as hexadecimal text, and reading
 * and writing find that entry through the same lookup.
 */
#include "series/LabelMapLineage.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <memory>

namespace tessary {

namespace {

const QString kVersionsKey = QStringLiteral("versions");

// Null for a value of another kind and for an empty pointer alike. The result points into the
// shared dictionary, so a change made through it shows in every value that shares it.
core::ValueDict* dictOf(core::Value& value)
{
    auto* held = std::get_if<std::shared_ptr<core::ValueDict>>(&value.v);
    return held && *held ? held->get() : nullptr;
}

// The "image" entry of a record: at its top (a TIFF description, a JSON record), or in the record of
// an application (a ".vrk" record), `appName`'s first.
core::Value* imageEntry(core::Value& record, const QString& appName)
{
    core::ValueDict* top = dictOf(record);
    if (!top) return nullptr;
    for (auto& [key, value] : *top)
        if (key == core::ValueKey(QStringLiteral("image"))) return &value;
    core::Value* found = nullptr;
    for (auto& [key, value] : *top) {
        const QString* name = std::get_if<QString>(&key);
        core::ValueDict* inner = dictOf(value);
        if (!name || !inner) continue;
        for (auto& [innerKey, innerValue] : *inner) {
            if (innerKey != core::ValueKey(QStringLiteral("image"))) continue;
            // The first nested entry stands until an application name matches: with "A" then "B"
            // in the record and `appName` "b", A's entry is taken and then replaced by B's.
            if (!found || name->compare(appName, Qt::CaseInsensitive) == 0) found = &innerValue;
        }
    }
    return found;
}

// Padded to 16 digits: 255 gives "00000000000000ff".
QString hexOf(std::uint64_t version) { return QStringLiteral("%1").arg(version, 16, 16, QLatin1Char('0')); }

}  // namespace

std::uint64_t labelsVersion(const core::LabelMapDict& maps, const QString& notes)
{
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    const auto addText = [state](const QString& text) {
        // The byte count goes in before the text, so that "ab" followed by "c" does not feed the
        // same bytes as "a" followed by "bc".
        const QByteArray bytes = text.toUtf8();
        const std::uint64_t size = static_cast<std::uint64_t>(bytes.size());
        XXH3_64bits_update(state, &size, sizeof size);
        XXH3_64bits_update(state, bytes.constData(), bytes.size());
    };
    for (const auto& [name, map] : maps) {
        addText(name);
        for (const std::int64_t extent : map.shape()) XXH3_64bits_update(state, &extent, sizeof extent);
        // The hash reads nbytes() bytes in one run from data(), which needs the pixels laid out
        // without gaps.
        const core::NdArray contiguous = map.contiguous();
        XXH3_64bits_update(state, contiguous.data(), contiguous.nbytes());
    }
    addText(notes);
    const std::uint64_t version = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return version;
}

std::vector<std::uint64_t> recordedVersions(const core::Value& record, const QString& appName)
{
    core::Value copy = record;   // shares the dictionaries: nothing is copied or changed
    const core::Value* image = imageEntry(copy, appName);
    const core::Value* listed = image ? image->item(kVersionsKey) : nullptr;
    std::vector<std::uint64_t> versions;
    if (!listed || !listed->list()) return versions;
    for (const core::Value& entry : *listed->list()) {
        bool ok = false;
        // An entry that is not text, or not a hexadecimal number fitting 64 bits, leaves `ok`
        // false and is skipped; the others still count.
        const std::uint64_t version = entry.text() ? entry.text()->toULongLong(&ok, 16) : 0;
        if (ok) versions.push_back(version);
    }
    return versions;
}

void recordVersions(core::Value& record, const std::vector<std::uint64_t>& versions)
{
    core::Value* image = imageEntry(record, QString());
    core::ValueDict* entries = image ? dictOf(*image) : nullptr;
    if (!entries) return;
    core::ValueList listed;
    for (const std::uint64_t version : versions) listed.push_back(core::Value(hexOf(version)));
    // The old list is removed first, so the entry holds one list however often a record is written
    // to.
    std::erase_if(*entries, [](const auto& entry) { return entry.first == core::ValueKey(kVersionsKey); });
    entries->emplace_back(kVersionsKey, core::Value(std::move(listed)));
}

std::vector<std::uint64_t> joinedVersions(const std::vector<std::uint64_t>& earlier, const std::vector<std::uint64_t>& later)
{
    std::vector<std::uint64_t> joined = earlier;
    // A version already present keeps its earlier position: {1, 2} joined with {2, 3} gives {1, 2,
    // 3}.
    for (const std::uint64_t version : later)
        if (std::find(joined.begin(), joined.end(), version) == joined.end()) joined.push_back(version);
    // Cut from the front, where the oldest are: of 35 versions the first 3 go and 32 remain.
    if (joined.size() > kRememberedVersions) joined.erase(joined.begin(), joined.end() - kRememberedVersions);
    return joined;
}

}  // namespace tessary
