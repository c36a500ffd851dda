#include "graphics/GraphicsOptions.h"

#include <QMutex>

namespace graphics {

namespace {
QMutex mutex;
// Created on first use: modules set the option from their static initialisers, whose order
// across files is unspecified.
QColor& background()
{
    static QColor value(Qt::black);
    return value;
}
}  // namespace

QColor backgroundOption()
{
    QMutexLocker lock(&mutex);
    return background();
}

void setBackgroundOption(const QColor& color)
{
    QMutexLocker lock(&mutex);
    background() = color;
}

}  // namespace graphics
