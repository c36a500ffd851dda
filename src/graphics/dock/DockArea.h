#pragma once
// The area that arranges docks: a tree of split and tab containers under one top container.
// Docks are added beside, above or below other docks; floated into temporary areas in windows of
// their own; and the whole arrangement can be saved and restored.

#include "graphics/dock/Container.h"
#include "graphics/dock/DockMap.h"
#include "graphics/dock/DockState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace graphics {

class Dock;
class DockDrop;
class TempAreaWindow;

class DockArea : public QWidget, public Container {
    Q_OBJECT
public:
    explicit DockArea(QWidget* parent = nullptr, bool temporary = false, DockArea* home = nullptr);
    ~DockArea() override;

    // position: "left", "right", "top", "bottom" (beside `relativeTo`, or along the area's edge
    // without one), "above" or "below" (stacked with `relativeTo` as tabs). Returns `dock`.
    // A dock outside every area as `relativeTo`, or an unknown position, is a std::invalid_argument.
    Dock* addDock(Dock* dock, const QString& position = QStringLiteral("bottom"), QWidget* relativeTo = nullptr);
    void moveDock(Dock* dock, const QString& position, QWidget* neighbor);

    void floatDock(Dock& dock);          // hooked
    void libraryFloatDock(Dock& dock);
    DockArea* addTempArea();
    void removeTempArea(DockArea* area);

    DockState saveState() const;
    // Rebuilds the layout; docks of the area that the state does not name go to `extra`
    // ("bottom", ... or "float"). With MissingDock::Error a missing dock is a std::runtime_error.
    void restoreState(const DockState& state, MissingDock missing = MissingDock::Error,
                      const QString& extra = QStringLiteral("bottom"));

    struct Found {
        QList<Container*> containers;
        DockMap docks;
    };
    // Every container and dock of the area and of its temporary areas.
    Found findAll() const;
    // Closes every dock of the area.
    void clear();

    // Container of the area: it holds the top container.
    QString type() const override { return QStringLiteral("top"); }
    int count() const override { return topContainer ? 1 : 0; }
    QWidget* widget(int index) const override { return index == 0 ? topContainer : nullptr; }
    QWidget* asWidget() override { return this; }
    void insert(QWidget* item, const QString& pos = QStringLiteral("after"), QWidget* neighbor = nullptr) override;
    void takeItem(QWidget* item) override;
    void apoptose(bool propagate = true) override;
    DockArea* area() const override { return const_cast<DockArea*>(this); }

    Container* makeContainer(const QString& type);
    Container* addContainer(const QString& type, QWidget* obj);
    void raiseOverlay();

    QWidget* topContainer = nullptr;
    DockMap docks;
    QList<QPointer<DockArea>> tempAreas;
    QPointer<DockArea> home;           // of a temporary area: the area it serves
    TempAreaWindow* win = nullptr;     // of a temporary area: its window
    bool temporary = false;
    std::unique_ptr<DockDrop> dockdrop;

    // The layout and dock visibility before the first of the currently open floats (kept for the
    // application's float hooks; the library itself does not read them).
    std::optional<DockState> _pre_float_state;
    std::optional<std::vector<std::pair<QString, bool>>> _pre_float_visibility;

protected:
    void insertItem(QWidget* item, int index) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildFromState(const DockStateNode& node, DockMap& docks, Container* root, MissingDock missing);
    DockStateNode childState(QWidget* obj) const;
    void collect(QWidget* obj, Found& found) const;

    QVBoxLayout* layout_;
};

}  // namespace graphics
