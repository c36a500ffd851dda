/*
 * Turns a drag over a dock or an area into a moveDock call. Each drag move derives a zone from the
 * pointer, checks it against the allowed areas and stores it in dropArea, which the overlay then
 * shows. The drop acts on that stored zone, not on its own position, so it needs an accepted move
 * before it. The dragged dock is not remembered between events but read again from the mime data.
 */
#include "graphics/dock/DockDrop.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockHooks.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace graphics {

namespace {
// Width of the side zones of a drop target.
constexpr int kEdgeZone = 30;

Dock* draggedDock(const QDropEvent* event) { return Dock::fromDragMimeData(event->mimeData()); }
}  // namespace

DropAreaOverlay::DropAreaOverlay(QWidget* parent) : QWidget(parent)
{
    // The overlay is raised above the widget it covers, so mouse events have to pass through to
    // what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropAreaOverlay::setDropArea(const std::optional<QString>& area)
{
    dropArea = area;
    if (!area) {
        hide();
        return;
    }
    const QRect whole = parentWidget()->rect();
    QRect r = whole;
    // A strip is capped at a third of the widget, which leaves room for the centre: 300 pixels of
    // width give a strip of 30, 60 pixels one of 20.
    const int w = std::min(kEdgeZone, whole.width() / 3);
    const int h = std::min(kEdgeZone, whole.height() / 3);
    // QRect's right() is left + width - 1, hence the + 1 below: with a width of 300 and a strip of
    // 30, the left edge goes to 299 - 30 + 1 = 270.
    if (*area == QLatin1String("left")) r.setWidth(w);
    else if (*area == QLatin1String("right")) r.setLeft(whole.right() - w + 1);
    else if (*area == QLatin1String("top")) r.setHeight(h);
    else if (*area == QLatin1String("bottom")) r.setTop(whole.bottom() - h + 1);
    else r.adjust(w, h, -w, -h);
    setGeometry(r);
    show();
    raise();
    update();
}

void DropAreaOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setBrush(QColor(100, 100, 255, 50));
    p.setPen(QPen(QColor(50, 50, 150), 3));
    // The pen is 3 pixels wide and centred on the outline, so the rectangle is pulled in to keep
    // the line from being clipped.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

DockDrop::DockDrop(QWidget* dndWidget_, QSet<QString> allowedAreas_)
    : dndWidget(dndWidget_), allowedAreas(std::move(allowedAreas_)), overlay(new DropAreaOverlay(dndWidget_))
{
    // Qt delivers drag and drop events only to widgets that accept drops.
    dndWidget->setAcceptDrops(true);
}

void DockDrop::addAllowedArea(const QSet<QString>& areas) { allowedAreas.unite(areas); }
void DockDrop::removeAllowedArea(const QString& area) { allowedAreas.remove(area); }

DockArea* DockDrop::targetArea() const
{
    if (auto* dock = qobject_cast<Dock*>(dndWidget)) return dock->area;
    return qobject_cast<DockArea*>(dndWidget);
}

QString DockDrop::areaAt(const QPoint& pos, const QSize& size)
{
    const int ld = pos.x();
    const int rd = size.width() - ld;
    const int td = pos.y();
    const int bd = size.height() - td;
    const int nearest = std::min({ld, rd, td, bd});
    // Far from every edge, or near an edge of a small widget, is the centre.
    if (nearest > kEdgeZone) return QStringLiteral("center");
    // In a widget 60 wide and 300 high, x = 25 at mid-height is within the edge zone, but 25 > 60
    // / 3 makes it the centre; x = 15 gives "left". On a tie, right wins over left, and both win
    // over top and bottom.
    if ((ld == nearest || rd == nearest) && nearest > size.width() / 3) return QStringLiteral("center");
    if ((td == nearest || bd == nearest) && nearest > size.height() / 3) return QStringLiteral("center");
    if (rd == nearest) return QStringLiteral("right");
    if (ld == nearest) return QStringLiteral("left");
    if (td == nearest) return QStringLiteral("top");
    return QStringLiteral("bottom");
}

void DockDrop::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedDock(event)) event->accept();
    else event->ignore();
}

void DockDrop::dragMoveEvent(QDragMoveEvent* event)
{
    Dock* source = draggedDock(event);
    QString area = areaAt(event->position().toPoint(), dndWidget->size());
    // A dock dropped on its own centre goes nowhere.
    if (!source || (source == dndWidget && area == QLatin1String("center")) || !allowedAreas.contains(area)) {
        // Forgetting the zone keeps a later drop from using one found earlier in the drag.
        dropArea.reset();
        event->ignore();
    } else {
        dropArea = area;
        event->accept();
    }
    overlay->setDropArea(dropArea);
}

void DockDrop::dragLeaveEvent(QDragLeaveEvent*)
{
    dropArea.reset();
    overlay->setDropArea(dropArea);
}

void DockDrop::dropEvent(QDropEvent* event)
{
    if (const auto& hook = dockHooks().dropEvent) hook(*this, event);
    else libraryDropEvent(event);
}

void DockDrop::libraryDropEvent(QDropEvent* event)
{
    std::optional<QString> area = dropArea;
    Dock* source = draggedDock(event);
    DockArea* target = targetArea();
    if (!area || !source || !target) return;
    // moveDock has no "center": a drop there stacks the dock with the target as a tab.
    if (*area == QLatin1String("center")) area = QStringLiteral("above");
    target->moveDock(source, *area, dndWidget);
    dropArea.reset();
    overlay->setDropArea(dropArea);
    event->acceptProposedAction();
}

void DockDrop::resizeOverlay(const QSize& size) { overlay->resize(size); }
void DockDrop::raiseOverlay() { overlay->raise(); }

}  // namespace graphics
