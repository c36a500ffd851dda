#pragma once
// The row icons of the label list and the label-map list, held as base64 PNG text (drawn by
// tools/draw_list_icons.py), each decoded once: the lists are filled anew for every image shown.

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <initializer_list>

namespace tessary::list_icons {

// A QIcon of the PNG image in `base64`; an empty icon when the text is not a PNG.
QIcon iconFromBase64(const QByteArray& base64);

struct NamedIcon {
    const char* name;
    const char* base64;
};
// The icon of one of the texts below, decoded at its first request and shared after (GUI thread).
QIcon cachedIcon(const char* base64);

// The icon of the entry named exactly `name` (cachedIcon); an empty icon for any other name.
QIcon iconByName(const QString& name, std::initializer_list<NamedIcon> table);

extern const char* const selected_off;   // 19 x 32, fully transparent: keeps the names in line
extern const char* const selected_on;    // 30 x 48, green triangle: the selected row
extern const char* const edit;           // 36 x 36, blue pencil
extern const char* const remove;         // 36 x 36, red waste bin

}  // namespace tessary::list_icons
