#pragma once
// Markers over collapsed panes of a dock area's splitters: a thin light-blue bar along the handle
// next to a pane squeezed to zero size; clicking it gives the pane room again.

#include <QColor>
#include <QTimer>
#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTimer;

namespace tessary {

// Thin light-blue edge marker for a zero-size splitter pane.
class CollapsedDockIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 4;
    static constexpr int kDefaultSize = 180;   // room given to a restored pane at most
    static inline const QColor kColor{100, 180, 255, 150};
    static inline const QColor kHoverColor{130, 210, 255, 240};

    CollapsedDockIndicator(QWidget* parent, bool horizontal);

    void bind(QSplitter* splitter, int index);
    QSplitter* splitter() const { return _splitter; }
    std::optional<int> index() const { return _index; }
    bool hovered() const { return _hovered; }

    // The sizes handed to the splitter when pane `index` of `sizes` is restored, or none when the
    // pane is missing or not collapsed.
    static std::optional<QList<int>> restoredSizes(const QList<int>& sizes, int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _restore();

    bool _hovered = false;
    QPointer<QSplitter> _splitter;   // not owned; a destroyed splitter reads as none
    std::optional<int> _index;
};

// Track collapsed splitter panes and show hoverable restore markers.
class DockCollapseIndicatorManager {
public:
    static constexpr int kRefreshIntervalMs = 200;
    static constexpr int kMinimumLength = 24;

    explicit DockCollapseIndicatorManager(QWidget* dock_area);
    ~DockCollapseIndicatorManager();
    DockCollapseIndicatorManager(const DockCollapseIndicatorManager&) = delete;
    DockCollapseIndicatorManager& operator=(const DockCollapseIndicatorManager&) = delete;

    void refresh();
    // Places the marker along the handle bordering the pane; false (marker hidden) when that
    // handle is missing or not visible.
    bool _position_indicator(CollapsedDockIndicator* indicator, QSplitter* splitter, int collapsed_index);
    // Every split container at or below `root`, containers before what they hold.
    static std::vector<QSplitter*> _iter_split_containers(QWidget* root);

    // For inspection.
    CollapsedDockIndicator* indicatorFor(QSplitter* splitter, int index) const;
    std::size_t indicatorCount() const { return _indicators.size(); }
    QTimer* refreshTimer() const { return _refresh_timer; }

private:
    // Splitters are keyed by a serial number given at first sight, so that a later splitter at a
    // destroyed one's address never inherits its markers.
    int splitterSerial(QSplitter* splitter);

    QPointer<QWidget> _dock_area;
    std::map<std::pair<int, int>, QPointer<CollapsedDockIndicator>> _indicators;
    std::vector<std::pair<QPointer<QSplitter>, int>> _serials;
    std::set<int> _connected_splitters;
    int _next_serial = 0;
    QPointer<QTimer> _refresh_timer;
    std::unique_ptr<QObject> _context;   // receiver of the timer and splitter signals
};

}  // namespace tessary
