#pragma once
// One field of every record of a window's series, as a list, for comparing a whole series at once.

#include "window/Brevant.h"

#include "core/PixelFingerprint.h"

#include <QStringList>

namespace recordtest {

inline QStringList column(const tessary::BrevantClass& window, QString tessary::ImageRecord::*field)
{
    QStringList values;
    for (const tessary::ImageRecord& record : window.series().records()) values.append(record.*field);
    return values;
}

// A record read from `path` with the image `img`, the maps `maps` and the notes `notes`; the
// image is its own reference.
inline tessary::ImageRecord readRecord(const QString& path, const core::NdArray& img, const core::LabelMapDict& maps,
                                       const QString& notes = {})
{
    tessary::ImageRecord record;
    record.img_fn = path;
    record.loaded = true;
    record.img = img;
    record.fingerprint = core::pixelFingerprint(img);
    record.ref1 = record.ref2 = record.ref3 = img;
    record.mask = maps;
    record.notes = notes;
    return record;
}

// The notes of the sets read so far.
inline QStringList loadedNotes(const tessary::BrevantClass& window)
{
    QStringList notes;
    for (int i = 0; i < window.series().loadedImageCount(); ++i) notes.append(window.series().records()[static_cast<std::size_t>(i)].notes);
    return notes;
}

// Changes record `index` of the window's series through `edit`, then installs the series again (the
// model hands out its records read-only); nothing is current afterwards.
template <class Edit> void editRecord(tessary::BrevantClass& window, std::size_t index, Edit&& edit)
{
    tessary::SeriesModel& series = window.series();
    std::vector<tessary::ImageRecord> records = series.records();
    edit(records.at(index));
    series.replaceSeries(std::move(records), series.seriesRoot(), series.notice());
}

}  // namespace recordtest
