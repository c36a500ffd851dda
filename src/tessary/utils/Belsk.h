#pragma once
// A store of five named icons ("windowIcon", "user", "settings", "explorer", "extension"), held as
// base64 PNG text and decoded afresh on every call. The images are drawn by
// tools/draw_belsk_icons.py.

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <optional>

namespace tessary {

class Belsk {
public:
    Belsk() = delete;

    // The icon of a base64 PNG (or any image format Qt reads). Text that is no image gives the
    // empty icon Qt builds from a null pixmap.
    static QIcon icon_from_base64(const QByteArray& base64);

    // The icon of that exact name (case-sensitive), or no value for any other name.
    static std::optional<QIcon> get_icon(const QString& iconName);
};

}  // namespace tessary
