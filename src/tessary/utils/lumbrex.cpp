/*
 * Shows a clickable bar over the handle beside each zero-size pane of the splitters in a dock
 * area. The repeating timer and the splitters' move signals both lead to refresh(), which walks
 * the widget tree, numbers the splitters and creates, places or hides one marker per splitter
 * serial and pane index. A click runs the other way: the marker works out new sizes for its bound
 * splitter and applies them, and the next refresh hides the marker. The markers are children of
 * the dock area, so Qt deletes them with it and the map's guarded pointers turn null.
 */
#include "utils/lumbrex.h"

#include "core/SlotGuard.h"
#include "graphics/dock/SplitContainer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace tessary {

// ---- CollapsedDockIndicator ----

CollapsedDockIndicator::CollapsedDockIndicator(QWidget* parent, bool horizontal) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Only the thickness is fixed here; the length comes from setGeometry in _position_indicator,
    // so this flag must agree with the splitter's orientation.
    if (horizontal) setFixedHeight(kThickness);
    else setFixedWidth(kThickness);
    hide();
}

void CollapsedDockIndicator::bind(QSplitter* splitter, int index)
{
    _splitter = splitter;
    _index = index;
}

// The largest other pane above kDefaultSize gives half its size, at most 180. {600, 0, 300} with
// index 1 becomes {420, 180, 300}, and {200, 0} becomes {100, 100}. With no such donor, {150, 0}
// becomes {150, 180}, and QSplitter fits the sum to its real extent.
std::optional<QList<int>> CollapsedDockIndicator::restoredSizes(const QList<int>& sizes, int index)
{
    if (index < 0 || index >= sizes.size() || sizes[index] > 0) return std::nullopt;
    QList<int> result = sizes;
    int donor = -1;
    for (int i = 0; i < result.size(); ++i)
        if (i != index && result[i] > kDefaultSize && (donor < 0 || result[i] > result[donor])) donor = i;
    if (donor >= 0) {
        const int give = std::min(result[donor] / 2, kDefaultSize);
        result[donor] -= give;
        result[index] = give;
    } else {
        result[index] = kDefaultSize;
    }
    return result;
}

void CollapsedDockIndicator::_restore()
{
    // The second test asks whether bind() has run; index 0 is a valid pane and passes.
    if (!_splitter || !_index) return;
    const auto sizes = restoredSizes(_splitter->sizes(), *_index);
    if (!sizes) return;
    _splitter->setSizes(*sizes);
    // QSplitter reports size 0 for a hidden pane too, and new sizes alone would not make that one
    // visible.
    if (QWidget* pane = _splitter->widget(*_index)) pane->show();
}

void CollapsedDockIndicator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        core::guarded("CollapsedDockIndicator.mousePressEvent", [this] { _restore(); });
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CollapsedDockIndicator::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CollapsedDockIndicator::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CollapsedDockIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), _hovered ? kHoverColor : kColor);
}

// ---- DockCollapseIndicatorManager ----

DockCollapseIndicatorManager::DockCollapseIndicatorManager(QWidget* dock_area)
    : _dock_area(dock_area), _context(std::make_unique<QObject>())
{
    // The timer belongs to the dock area and can outlive this manager, so the connection is tied
    // to _context and ends with it.
    _refresh_timer = new QTimer(dock_area);
    _refresh_timer->setInterval(kRefreshIntervalMs);
    QObject::connect(_refresh_timer, &QTimer::timeout, _context.get(), [this] {
        core::guarded("DockCollapseIndicatorManager.refresh", [this] { refresh(); });
    });
    _refresh_timer->start();
    // The first pass runs at once, so panes already collapsed do not wait for the first tick.
    refresh();
}

DockCollapseIndicatorManager::~DockCollapseIndicatorManager() = default;   // _context goes first: no more calls

std::vector<QSplitter*> DockCollapseIndicatorManager::_iter_split_containers(QWidget* root)
{
    std::vector<QSplitter*> found;
    if (!root) return found;
    if (auto* split = qobject_cast<graphics::SplitContainer*>(root)) {
        found.push_back(split);
        // Going through widget(i) visits the panes only; the splitter's handles are children as
        // well and would be walked needlessly.
        for (int i = 0; i < split->count(); ++i) {
            const auto inner = _iter_split_containers(split->widget(i));
            found.insert(found.end(), inner.begin(), inner.end());
        }
        return found;
    }
    for (QObject* child : root->children())
        if (auto* w = qobject_cast<QWidget*>(child)) {
            const auto inner = _iter_split_containers(w);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    return found;
}

int DockCollapseIndicatorManager::splitterSerial(QSplitter* splitter)
{
    // Dropping entries of destroyed splitters keeps the list short. Their numbers are not given
    // out again, because _next_serial only grows.
    std::erase_if(_serials, [](const auto& entry) { return entry.first.isNull(); });
    for (const auto& [known, serial] : _serials)
        if (known == splitter) return serial;
    _serials.emplace_back(splitter, _next_serial);
    return _next_serial++;
}

CollapsedDockIndicator* DockCollapseIndicatorManager::indicatorFor(QSplitter* splitter, int index) const
{
    for (const auto& [known, serial] : _serials)
        if (known == splitter) {
            const auto found = _indicators.find({serial, index});
            return found == _indicators.end() ? nullptr : found->second.data();
        }
    return nullptr;
}

bool DockCollapseIndicatorManager::_position_indicator(CollapsedDockIndicator* indicator, QSplitter* splitter,
                                                       int collapsed_index)
{
    // QSplitter's handle i lies before pane i, and handle 0 is always hidden. Pane 2 therefore
    // uses handle 2, while pane 0 borrows handle 1 on its far side. A splitter with a single pane
    // has no usable handle.
    const int handleIndex = std::max(collapsed_index, 1);
    QSplitterHandle* handle = handleIndex < splitter->count() ? splitter->handle(handleIndex) : nullptr;
    if (!handle || !handle->isVisible() || !_dock_area) {
        indicator->hide();
        return false;
    }
    // The marker is a child of the dock area, not of the splitter, so both corners are needed in
    // dock area coordinates.
    const QPoint handleTopLeft = handle->mapTo(_dock_area, QPoint(0, 0));
    const QPoint splitterTopLeft = splitter->mapTo(_dock_area, QPoint(0, 0));
    if (splitter->orientation() == Qt::Horizontal)
        indicator->setGeometry(handleTopLeft.x(), splitterTopLeft.y(), CollapsedDockIndicator::kThickness,
                               std::max(splitter->height(), kMinimumLength));
    else
        indicator->setGeometry(splitterTopLeft.x(), handleTopLeft.y(), std::max(splitter->width(), kMinimumLength),
                               CollapsedDockIndicator::kThickness);
    return true;
}

void DockCollapseIndicatorManager::refresh()
{
    if (!_dock_area) return;
    std::set<std::pair<int, int>> active;
    for (QSplitter* splitter : _iter_split_containers(_dock_area)) {
        const int serial = splitterSerial(splitter);
        // insert() reports true only at first sight of a serial; without this test each timer tick
        // would add another connection.
        if (_connected_splitters.insert(serial).second)
            QObject::connect(splitter, &QSplitter::splitterMoved, _context.get(), [this] {
                core::guarded("DockCollapseIndicatorManager.refresh", [this] { refresh(); });
            });
        const QList<int> sizes = splitter->sizes();
        for (int index = 0; index < sizes.size(); ++index) {
            if (sizes[index] != 0) continue;
            const std::pair<int, int> key{serial, index};
            active.insert(key);
            QPointer<CollapsedDockIndicator>& marker = _indicators[key];
            // Null covers both a key just created by operator[] and a marker that has been deleted
            // meanwhile.
            if (!marker) {
                marker = new CollapsedDockIndicator(_dock_area, splitter->orientation() == Qt::Vertical);
                marker->bind(splitter, index);
            }
            if (_position_indicator(marker, splitter, index)) {
                marker->show();
                // Raised on each pass, since sibling widgets added later would otherwise cover the
                // bar.
                marker->raise();
            }
        }
    }
    // Markers of reopened panes or destroyed splitters are hidden, not deleted; a pane that
    // collapses again gets its old marker back, still bound.
    for (const auto& [key, marker] : _indicators)
        if (marker && !active.count(key)) marker->hide();
}

}  // namespace tessary
