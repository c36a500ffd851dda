#include "graphics/GraphicsOptions.h"

#include <QMutex>

namespace graphics {

namespace {
QMutex mutex;
QColor background(Qt::black);
}  // namespace

QColor backgroundOption()
{
    QMutexLocker lock(&mutex);
    return background;
}

void setBackgroundOption(const QColor& color)
{
    QMutexLocker lock(&mutex);
    background = color;
}

}  // namespace graphics
