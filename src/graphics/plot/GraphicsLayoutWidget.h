#pragma once
// A graphics view whose scene holds one grid of items (`ci`) filling the view. The background is the
// global "background" option at creation. The scene offers a context menu (sceneObj()->contextMenu)
// on a right click where no item takes it; a right click's menu opens at the button's release, so
// that the press and release both reach the items first.

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QList>
#include <QPoint>

#include <optional>

class QAction;
class QGraphicsGridLayout;
class QGraphicsLayoutItem;

namespace graphics {

class GraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit GraphicsScene(QObject* parent = nullptr);
    // Entries of the scene's own menu: "Export..." (saves the view as an image).
    QList<QAction*> contextMenu;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void openMenu(QPoint screenPos);

    bool rightHeld_ = false;
    std::optional<QPoint> pendingMenu_;   // asked for while the right button is down
};

// The grid that fills the view.
class GraphicsLayout : public QGraphicsWidget {
    Q_OBJECT
public:
    explicit GraphicsLayout(QGraphicsItem* parent = nullptr);
    // Adds at (row, col); row -1 means the current row, col -1 the next free column.
    void addItem(QGraphicsLayoutItem* item, int row = -1, int col = -1, int rowspan = 1, int colspan = 1);
    void removeItem(QGraphicsLayoutItem* item);
    void nextRow();
    QGraphicsGridLayout* gridLayout() const { return grid_; }
    // The margins around the grid.
    void setContentsMargins(qreal left, qreal top, qreal right, qreal bottom);

private:
    QGraphicsGridLayout* grid_;
    int currentRow_ = 0;
    int currentCol_ = 0;
};

class GraphicsLayoutWidget : public QGraphicsView {
    Q_OBJECT
public:
    explicit GraphicsLayoutWidget(QWidget* parent = nullptr);

    GraphicsScene* sceneObj() const { return scene_; }
    GraphicsLayout* ci;

    // `item` must be a QGraphicsWidget (plot items, colour bars are).
    void addItem(QGraphicsWidget* item, int row = -1, int col = -1, int rowspan = 1, int colspan = 1);
    void removeItem(QGraphicsWidget* item);
    void nextRow() { ci->nextRow(); }

    // Saves what the view shows as an image file; false when it cannot be written.
    bool exportImage(const QString& path);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    // A dock dragged over the view belongs to the dock around it: the view lets such drags pass
    // to its parents instead of taking them in and refusing them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    GraphicsScene* scene_;
};

}  // namespace graphics
