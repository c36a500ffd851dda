#pragma once
// A push button that shows a colour swatch. A click opens a colour dialog (through core::prompts(), so
// tests answer it); accepting a colour sets it and emits sigColorChanged. setColor() emits too:
// sigColorChanged for a final colour, sigColorChanging for an intermediate one.

#include <QColor>
#include <QPushButton>

namespace graphics {

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr, const QColor& color = QColor(128, 128, 128), int padding = 6);

    QColor color() const { return color_; }
    void setColor(const QColor& color, bool finished = true);

    // Opens the colour dialog; the chosen colour (if any) becomes the button's colour.
    void selectColor();

Q_SIGNALS:
    void sigColorChanging(graphics::ColorButton* button);
    void sigColorChanged(graphics::ColorButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int padding_;
};

}  // namespace graphics
