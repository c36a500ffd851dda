#pragma once
// A label whose text runs left to right ("horizontal") or bottom to top ("vertical"). Painting
// records the text's rectangle in `hint` and fits the label's extent across the text to it.

#include <QLabel>
#include <QRect>
#include <QString>

#include <optional>

namespace graphics {

class VerticalLabel : public QLabel {
    Q_OBJECT
public:
    explicit VerticalLabel(const QString& text = {}, const QString& orientation = QStringLiteral("vertical"),
                           bool forceWidth = true, QWidget* parent = nullptr);

    void setOrientation(const QString& o);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The library's paint, for hooks that add to it.
    void libraryPaintEvent(QPaintEvent* event);

    QString orientation;
    bool forceWidth = true;
    std::optional<QRect> hint;   // set by the first paint

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace graphics
