#include "graphics/plot/GraphicsLayoutWidget.h"

#include "graphics/GraphicsOptions.h"

#include "core/Prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QSaveFile>
#include <QGraphicsGridLayout>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

namespace graphics {

GraphicsScene::GraphicsScene(QObject* parent) : QGraphicsScene(parent)
{
    auto* exportAction = new QAction(QStringLiteral("Export..."), this);
    connect(exportAction, &QAction::triggered, this, [this] {
        const auto views = this->views();
        auto* view = views.isEmpty() ? nullptr : dynamic_cast<GraphicsLayoutWidget*>(views.first());
        if (!view) return;
        const QString path = core::prompts().saveFileName(view, QStringLiteral("Export"), QString(),
                                                          QStringLiteral("Images (*.png *.jpg *.bmp)"));
        if (!path.isEmpty() && !view->exportImage(path))
            core::warningBox(view, QStringLiteral("Warning"), QStringLiteral("Could not write %1").arg(path));
    });
    contextMenu.append(exportAction);
}

void GraphicsScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QGraphicsScene::contextMenuEvent(event);
    if (event->isAccepted()) return;
    QList<QAction*> visible;
    for (QAction* action : contextMenu)
        if (action->isVisible()) visible.append(action);
    if (visible.isEmpty()) return;
    QMenu menu;
    menu.addActions(visible);
    menu.exec(event->screenPos());
    event->accept();
}

GraphicsLayout::GraphicsLayout(QGraphicsItem* parent) : QGraphicsWidget(parent), grid_(new QGraphicsGridLayout(this))
{
    grid_->setContentsMargins(1, 1, 1, 1);
    grid_->setSpacing(1);
}

void GraphicsLayout::addItem(QGraphicsLayoutItem* item, int row, int col, int rowspan, int colspan)
{
    if (row < 0) row = currentRow_;
    if (col < 0) col = currentCol_;
    grid_->addItem(item, row, col, rowspan, colspan);
    currentRow_ = row;
    currentCol_ = col + colspan;
}

void GraphicsLayout::setContentsMargins(qreal left, qreal top, qreal right, qreal bottom)
{
    grid_->setContentsMargins(left, top, right, bottom);
}

void GraphicsLayout::removeItem(QGraphicsLayoutItem* item) { grid_->removeItem(item); }

void GraphicsLayout::nextRow()
{
    ++currentRow_;
    currentCol_ = 0;
}

GraphicsLayoutWidget::GraphicsLayoutWidget(QWidget* parent)
    : QGraphicsView(parent), ci(new GraphicsLayout), scene_(new GraphicsScene(this))
{
    setScene(scene_);
    scene_->addItem(ci);
    setBackgroundBrush(backgroundOption());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontSavePainterState, false);
    setMouseTracking(true);
    // drawBackground covers every pixel, so the viewport's own fill beforehand would be wasted.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void GraphicsLayoutWidget::addItem(QGraphicsWidget* item, int row, int col, int rowspan, int colspan)
{
    ci->addItem(item, row, col, rowspan, colspan);
}

void GraphicsLayoutWidget::removeItem(QGraphicsWidget* item)
{
    ci->removeItem(item);
    if (item->scene() == scene_) scene_->removeItem(item);
}

bool GraphicsLayoutWidget::exportImage(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!grab().save(&file, format.isEmpty() ? "png" : format.constData())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void GraphicsLayoutWidget::drawBackground(QPainter* painter, const QRectF& rect)
{
    // A see-through background brush shows the fill that the viewport no longer makes itself.
    if (!backgroundBrush().isOpaque()) painter->fillRect(rect, viewport()->palette().brush(viewport()->backgroundRole()));
    QGraphicsView::drawBackground(painter, rect);
}

void GraphicsLayoutWidget::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
    setSceneRect(area);
    ci->setGeometry(area);
}

}  // namespace graphics
