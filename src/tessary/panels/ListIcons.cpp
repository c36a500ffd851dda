/*
 * Turns PNG images held as base64 text into icons and keeps the decoded ones for reuse. A lookup
 * by name ends in the same cache as a direct request, so both share an icon when they pass the
 * same pointer.
 */
#include "panels/ListIcons.h"

#include <QImage>
#include <QPixmap>

#include <unordered_map>

namespace tessary::list_icons {

// Text that is no valid PNG raises no error: the image stays null and so does the icon.
QIcon iconFromBase64(const QByteArray& base64)
{
    const QImage image = QImage::fromData(QByteArray::fromBase64(base64), "PNG");
    return QIcon(QPixmap::fromImage(image));
}

QIcon cachedIcon(const char* base64)
{
    // Icons live on the GUI thread; each text is decoded once, and the icons handed out share it.
    static std::unordered_map<const char*, QIcon> decoded;
    // The key is the address, not the characters: the text must outlive the cache unchanged, as a
    // reused address would give the old icon.
    const auto found = decoded.find(base64);
    if (found != decoded.end()) return found->second;
    return decoded.emplace(base64, iconFromBase64(base64)).first->second;
}

// The first entry with exactly this name wins, upper and lower case being distinct; an unknown
// name gives a null icon.
QIcon iconByName(const QString& name, std::initializer_list<NamedIcon> table)
{
    for (const NamedIcon& entry : table)
        if (name == QLatin1String(entry.name)) return cachedIcon(entry.base64);
    return {};
}

const char* const selected_off =
    "iVBORw0KGgoAAAANSUhEUgAAABMAAAAgAQMAAADKcNGMAAAAA1BMVEUAAACnej3aAAAAAXRSTlMAQObYZgAAAAxJREFUeNpjYBhYAAAAgAAByu85tQAAAABJRU5ErkJggg==";
const char* const selected_on =
    "iVBORw0KGgoAAAANSUhEUgAAAB4AAAAwCAMAAAAxSDrWAAAAElBMVEUAAAAgv1Ugv1Ugv1Ugv1Ugv1VcNhR4AAAABnRSTlMAqhH/7lXZ8P+oAAAAhklEQVR42sWUyw6AIAwE0dX//2VFUSi0Y+KFvU4y4dFtShOzrIi17YglEpyYBLoSCm4cCvTEF7zYF6iJI2ixI5BNL+hwL9AQIxixEchLFbi4ChSkCCJcBIqTBYCz4D9GOR8NL8bPgo/KX4IfyuOAw8SjiIPMNcAScQWxwFx/XB68ej4W18Qc9cUHgTg3DPUAAAAASUVORK5CYII=";
const char* const edit =
    "iVBORw0KGgoAAAANSUhEUgAAACQAAAAkCAMAAADW3miqAAAAIVBMVEUAAAAmofQmofQmofQmofQmofQmofQmofQmofQmofQmofRtKxHjAAAAC3RSTlMAEcyZ/1VmIojdM4EUtf8AAABpSURBVHja3dM7EsAgCARQFPze/8BJ1NGO3TLJ1m9gKRB5SQJjohLGTAkDVTJD6u6ckRqdgVqdp4rB75yRWQqYoRIyfuedGH5jhDGFMFIJI40wnTBnm2P2Ns/M21ot3nPUR3TwZurP+Gwu+AYEWoaXXiEAAAAASUVORK5CYII=";
const char* const remove =
    "iVBORw0KGgoAAAANSUhEUgAAACQAAAAkCAMAAADW3miqAAAAKlBMVEUAAADmOUbJJzrmOUbmOUbt6+rmOUbmOUbmOUbmOUbmOUbmOUbmOUbmOUbbY0KdAAAADnRSTlMA///Mu/+IZkQR7pkzqpIO2uwAAAB2SURBVHjazdQ5DoAwDARAQy7n+v93KUAKeGMJ3IRt0oxSrC0Trcx25Q9oV7ISfazxHkAOjQPkEXkFhXA+CoqIog0lRAkQI2IbyoiyUvkDTeZSJCoT5CXyVlQlqhMUJYpWxHJTmLQORsp0gfnFR0StD9Lbuqt1AHVlBA1jcOA/AAAAAElFTkSuQmCC";

}  // namespace tessary::list_icons
