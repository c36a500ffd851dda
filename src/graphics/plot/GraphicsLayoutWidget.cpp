/*
 * Shows a scene whose single grid is resized with the viewport, so that one scene unit stays one
 * pixel while the view has no transform of its own. The scene's press, release and context menu
 * handlers share rightHeld_ and pendingMenu_ to hold a menu back until the right button is up. Its
 * export entry saves a grab of the first view. Background drawing works out which whole pixels
 * opaque items will cover and fills only the rest.
 */
#include "graphics/plot/GraphicsLayoutWidget.h"

#include "graphics/GraphicsOptions.h"
#include "graphics/dock/DockDrop.h"

#include "core/Prompts.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QSaveFile>
#include <QGraphicsGridLayout>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace graphics {

namespace {
// Whether `rect` lies inside `path` (QPainterPath::contains leaves out the path's own edges).
bool pathCovers(const QPainterPath& path, const QRectF& rect)
{
    QPainterPath box;
    box.addRect(rect);
    const QRectF rest = box.subtracted(path).boundingRect();
    // What is left of the rectangle is judged by its bounding box. A 10 by 10 rectangle whose path
    // misses a strip 2 wide leaves an area of 20 and fails; the small tolerance absorbs rounding
    // slivers.
    return rest.width() * rest.height() < 1e-6;
}

// The one opaque colour that `over` blended onto the opaque `under` gives, as the raster engine
// blends it. Filling with it spares the blend, which the engine spreads over threads even for a
// strip two pixels wide.
QColor blendedOnto(const QColor& under, const QColor& over)
{
    // A cache of the last pair only, shared by all views and without a lock, so calls must stay on
    // one thread. The isValid() test forces the first computation even if both colours equal the
    // initial key of zeros.
    static std::pair<QRgb, QRgb> key{0, 0};
    static QColor blended;
    if (key != std::pair{under.rgba(), over.rgba()} || !blended.isValid()) {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&pixel);
        // The new image is uninitialised, so `under` has to be opaque to overwrite the pixel
        // completely before `over` is blended in.
        painter.fillRect(pixel.rect(), under);
        painter.fillRect(pixel.rect(), over);
        painter.end();
        blended = pixel.pixelColor(0, 0);
        key = {under.rgba(), over.rgba()};
    }
    return blended;
}
}  // namespace

GraphicsScene::GraphicsScene(QObject* parent) : QGraphicsScene(parent)
{
    auto* exportAction = new QAction(QStringLiteral("Export..."), this);
    connect(exportAction, &QAction::triggered, this, [this] {
        // The view is looked up when the action fires, because the scene is created before it is
        // attached to one.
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
    // Items get the request first; the scene's own menu follows only if none of them accepted it.
    QGraphicsScene::contextMenuEvent(event);
    if (event->isAccepted()) return;
    if (std::none_of(contextMenu.begin(), contextMenu.end(), [](QAction* a) { return a->isVisible(); })) return;
    event->accept();
    // Opened at once, a menu would take the release from the item that has the press.
    if (event->reason() == QGraphicsSceneContextMenuEvent::Mouse && rightHeld_) pendingMenu_ = event->screenPos();
    else openMenu(event->screenPos());
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // A press of any button drops a menu that is still waiting.
    pendingMenu_.reset();
    // Platforms differ in whether the menu request comes with the press or after the release. This
    // flag tells them apart: a request after the release finds it false and opens the menu at
    // once.
    if (event->button() == Qt::RightButton) rightHeld_ = true;
    QGraphicsScene::mousePressEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->button() != Qt::RightButton) return;
    rightHeld_ = false;
    // The exchange empties pendingMenu_ before the menu opens, so one request opens one menu.
    if (const std::optional<QPoint> at = std::exchange(pendingMenu_, std::nullopt)) openMenu(*at);
}

void GraphicsScene::openMenu(QPoint screenPos)
{
    QList<QAction*> visible;
    for (QAction* action : contextMenu)
        if (action->isVisible()) visible.append(action);
    // Checked again here because a waiting menu's entries may have been hidden since the request.
    if (visible.isEmpty()) return;
    const auto views = this->views();
    auto* menu = new QMenu(views.isEmpty() ? nullptr : views.first());
    // popup() returns at once, so the menu has to outlive this function and frees itself on
    // closing. The actions are only shown by it and survive.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(visible);
    menu->popup(screenPos);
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
    // An explicit position moves the cursor as well: an item at row 2, column 3 with a colspan of
    // 2 makes column 5 of row 2 the next free place. The rowspan is not tracked, so nextRow() goes
    // down by one row whatever the items span.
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
    // Without anchors the view does not shift its contents by itself on a resize; resizeEvent()
    // places them.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The painter's state is saved around each item, so one item's pen, clip or transform does not
    // leak into the next.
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
    // Leaving the grid only frees the cell; the item would still be painted until it leaves the
    // scene. Afterwards the caller owns it.
    if (item->scene() == scene_) scene_->removeItem(item);
}

bool GraphicsLayoutWidget::exportImage(const QString& path)
{
    // The data goes to a temporary file that replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The suffix picks the format, so "plot.PNG" is written as "png"; a path without a suffix also
    // becomes PNG.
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
    const QBrush& viewportFill = viewport()->palette().brush(viewport()->backgroundRole());
    const bool seeThrough = !backgroundBrush().isOpaque();
    // These are the conditions under which fill()'s two layers amount to one solid colour, so that
    // a single fill with blendedOnto() can stand in for both.
    const bool plainColours = seeThrough && backgroundBrush().style() == Qt::SolidPattern &&
                              viewportFill.style() == Qt::SolidPattern && viewportFill.isOpaque() &&
                              backgroundBrush().transform().isIdentity() && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    const auto fill = [&](const auto& area) {
        if (seeThrough) painter->fillRect(area, viewportFill);
        QGraphicsView::drawBackground(painter, area);
    };
    // A solid background is not painted under opaque items (an image that fills the view): on a
    // large view that fill costs as much as copying the image itself.
    const QTransform world = painter->worldTransform();
    // Skipping pixels works only while scene units fall exactly on device pixels. A zoom, a
    // rotation or an offset such as 0.5 would leave edges inside pixels, so the whole rectangle is
    // filled instead.
    if (backgroundBrush().style() != Qt::SolidPattern || world.type() > QTransform::TxTranslate ||
        world.dx() != std::round(world.dx()) || world.dy() != std::round(world.dy())) {
        fill(rect);
        return;
    }
    QRegion uncovered(rect.toAlignedRect());
    // Stacking order does not matter: an opaque item hides the background whatever lies above or
    // below it. An item that fails one of the tests just leaves its area to be filled.
    for (const QGraphicsItem* item : scene_->items(rect, Qt::IntersectsItemBoundingRect)) {
        if (!item->isVisible() || item->sceneTransform().type() > QTransform::TxScale) continue;
        const QPainterPath opaque = item->opaqueArea();
        if (opaque.isEmpty()) continue;
        QRectF covered = opaque.boundingRect();
        // Only a plain rectangle can be subtracted, so an opaque area that does not fill its own
        // bounding box is passed over.
        if (!pathCovers(opaque, covered)) continue;
        // A clip, which may come from an ancestor, can keep the item from painting its whole
        // opaque area. Only the part inside the clip counts, and the clip too must cover that part
        // fully.
        if (item->isClipped()) {
            const QPainterPath clip = item->clipPath();
            covered = covered.intersected(clip.boundingRect());
            if (!pathCovers(clip, covered)) continue;
        }
        covered = item->sceneTransform().mapRect(covered);
        // Only pixels wholly inside are left to the item.
        const QRect inner(QPoint(int(std::ceil(covered.left())), int(std::ceil(covered.top()))),
                          QPoint(int(std::floor(covered.right())) - 1, int(std::floor(covered.bottom())) - 1));
        // QRect corners are inclusive, hence the - 1 above. A span from 0.4 to 10.6 gives pixels 1
        // to 9, and the partly covered pixels 0 and 10 keep their background. An area holding no
        // whole pixel gives an invalid rectangle and removes nothing.
        if (inner.isValid()) uncovered -= inner;
    }
    // Whole device pixels: two plain colours make one.
    for (const QRect& part : uncovered) {
        if (plainColours) painter->fillRect(part, blendedOnto(viewportFill.color(), backgroundBrush().color()));
        else fill(part);
    }
}

namespace {
bool isDockDrag(const QDropEvent* event)
{
    return event->mimeData() && event->mimeData()->hasFormat(QString::fromLatin1(kDockMimeType));
}
}  // namespace

void GraphicsLayoutWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (isDockDrag(event)) {
        // Returning here keeps the drag from the base class, which would offer it to the scene.
        event->ignore();
        return;
    }
    QGraphicsView::dragEnterEvent(event);
}

void GraphicsLayoutWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (isDockDrag(event)) {
        event->ignore();
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void GraphicsLayoutWidget::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // A 400 by 300 viewport gives a scene rectangle of the same size at (0, 0), which with the
    // top-left alignment keeps scene and viewport coordinates equal.
    const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
    setSceneRect(area);
    ci->setGeometry(area);
}

}  // namespace graphics
