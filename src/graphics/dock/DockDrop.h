#pragma once
// The drop target of a dock or a dock area: while a dock is dragged over the widget it serves, the
// side the pointer is nearest (or the centre) becomes the drop area, highlighted by an overlay;
// dropping moves the dragged dock there. Only allowed areas are offered.

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace graphics {

class Dock;
class DockArea;

// Highlights the drop area over the served widget; passes the mouse through.
class DropAreaOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropAreaOverlay(QWidget* parent);
    void setDropArea(const std::optional<QString>& area);
    std::optional<QString> dropArea;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DockDrop {
public:
    DockDrop(QWidget* dndWidget, QSet<QString> allowedAreas);

    void addAllowedArea(const QSet<QString>& areas);
    void removeAllowedArea(const QString& area);

    void dragEnterEvent(QDragEnterEvent* event);
    void dragMoveEvent(QDragMoveEvent* event);
    void dragLeaveEvent(QDragLeaveEvent* event);
    void dropEvent(QDropEvent* event);          // hooked: see DockHooks
    void libraryDropEvent(QDropEvent* event);

    void resizeOverlay(const QSize& size);
    void raiseOverlay();

    // The area that a drop here goes to: the served dock's area, or the served area itself.
    DockArea* targetArea() const;

    // The drop area for a pointer at `pos` within a widget of `size` (before the allowed check).
    static QString areaAt(const QPoint& pos, const QSize& size);

    QWidget* dndWidget;
    QSet<QString> allowedAreas;
    std::optional<QString> dropArea;
    DropAreaOverlay* overlay;
};

// The mime type of a dock drag.
inline constexpr const char* kDockMimeType = "application/x-graphics-dock";

}  // namespace graphics
