// The main window's icons: PNG images held as base64 text (drawn by tools/generate_brevant_icons.cpp).
#include "window/Brevant.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>

#include <utility>

namespace tessary {

namespace {

#include "window/BrevantIconData.inc"

QIcon _iconFromBase64(const char* base64)
{
    const QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray(base64)));
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QIcon BrevantClass::getIcon(const QString& iconName)
{
    for (const auto& [name, data] : kBrevantIcons)
        if (iconName == QLatin1String(name)) return _iconFromBase64(data);
    return QIcon();
}

}  // namespace tessary
