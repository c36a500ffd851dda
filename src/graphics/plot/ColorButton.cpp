/*
 * Shows the current colour as a swatch on a push button and lets the user replace it. A click runs
 * selectColor(), which passes an accepted colour to setColor(). After construction, setColor()
 * alone stores the colour, asks for the repaint and emits the signal.
 */
#include "graphics/plot/ColorButton.h"

#include "core/Prompts.h"
#include "core/SlotGuard.h"

#include <QPainter>
#include <QPointer>

namespace graphics {

ColorButton::ColorButton(QWidget* parent, const QColor& color, int padding)
    : QPushButton(parent), color_(color), padding_(padding)
{
    setMinimumHeight(15);
    setMinimumWidth(15);
    connect(this, &QPushButton::clicked, this, [this] { core::guarded("ColorButton::selectColor", [this] { selectColor(); }); });
}

void ColorButton::setColor(const QColor& color, bool finished)
{
    color_ = color;
    update();
    if (finished) Q_EMIT sigColorChanged(this);
    else Q_EMIT sigColorChanging(this);
}

void ColorButton::selectColor()
{
    // The dialog runs a nested event loop: the button may be deleted (its row rebuilt) meanwhile.
    QPointer<ColorButton> self(this);
    const std::optional<QColor> chosen = core::prompts().color(this, color_);
    // A cancelled or invalid choice leaves the colour alone and emits nothing.
    if (!self || !chosen || !chosen->isValid()) return;
    setColor(*chosen, true);
}

void ColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(padding_, padding_, -padding_, -padding_);
    // The default padding of 6 leaves a 15 pixel wide button a swatch of 15 - 12 = 3 pixels; a
    // padding of 8 would leave nothing to draw.
    if (swatch.width() <= 0 || swatch.height() <= 0) return;
    // A checkerboard under the colour shows its transparency.
    if (color_.alpha() < 255) {
        QPixmap checker(16, 16);
        checker.fill(Qt::white);
        QPainter checkerPainter(&checker);
        checkerPainter.fillRect(0, 0, 8, 8, Qt::lightGray);
        checkerPainter.fillRect(8, 8, 8, 8, Qt::lightGray);
        // The tile must be finished before the brush repeats it across the swatch.
        checkerPainter.end();
        painter.fillRect(swatch, QBrush(checker));
    }
    painter.setPen(Qt::black);
    painter.setBrush(color_);
    painter.drawRect(swatch);
}

}  // namespace graphics
