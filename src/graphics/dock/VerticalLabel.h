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

    // The library's paint, for hooks that add to it: paintText() and then fitToText(0).
    void libraryPaintEvent(QPaintEvent* event);
    // Draws the text and records its rectangle in `hint`.
    void paintText();
    // Fits the extent across the text to the text plus `frameRoom` pixels. Each limit is set once, to
    // its final value: a limit that shrinks and grows again within one paint relayouts and repaints
    // the label without end.
    void fitToText(int frameRoom);

    QString orientation;
    bool forceWidth = true;
    std::optional<QRect> hint;   // set by the first paint

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace graphics
