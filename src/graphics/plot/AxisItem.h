#pragma once
// An axis beside a view box: a line with ticks and tick values for the view box's range.

#include <QGraphicsWidget>
#include <QPointer>
#include <QString>

namespace graphics {

class ViewBox;

class AxisItem : public QGraphicsWidget {
    Q_OBJECT
public:
    // orientation: "left", "right", "top" or "bottom".
    AxisItem(QString orientation, ViewBox* linkedView, QGraphicsItem* parent = nullptr);

    const QString& orientation() const { return orientation_; }
    bool isVertical() const { return orientation_ == QLatin1String("left") || orientation_ == QLatin1String("right"); }

    // Tick positions for a range: "nice" steps (1, 2, 5 x 10^k), at most about `maxTicks`.
    static std::vector<double> tickValues(double min, double max, int maxTicks);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString orientation_;
    QPointer<ViewBox> view_;
};

}  // namespace graphics
