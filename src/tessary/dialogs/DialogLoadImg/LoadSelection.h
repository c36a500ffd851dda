#pragma once
// What the user chose in the load-images dialog, read by the loading pipeline after the dialog was
// accepted. Each series is none when its source produced nothing (or its group was not checked);
// otherwise a list of path texts, which may be empty and may hold empty entries that keep the
// pairing by position.

#include <QStringList>

#include <optional>

namespace tessary {

struct LoadSelection {
    std::optional<QStringList> selected_img;
    std::optional<QStringList> selected_ref1;
    std::optional<QStringList> selected_ref2;
    std::optional<QStringList> selected_ref3;
    std::optional<QStringList> selected_lmp;
    // The label maps came from a folder scan or a file selection (not a list file): they are paired
    // with the images by name.
    bool selected_lmp_by_name = false;
    // The same for the three reference series, which share one choice of source.
    bool selected_ref_by_name = false;
};

// The source results of one path series: the latest result of each source, none until it has one.
struct SourceLists {
    std::optional<QStringList> file_list;
    std::optional<QStringList> folder;
    std::optional<QStringList> explorer;
};

}  // namespace tessary
