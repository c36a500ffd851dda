#pragma once
// The window of a floating dock: it holds a temporary dock area. Closing it sends its docks back
// to the areas they came from.

#include <QWidget>

namespace graphics {

class DockArea;

class TempAreaWindow : public QWidget {
    Q_OBJECT
public:
    explicit TempAreaWindow(DockArea* area, QWidget* parent = nullptr);

    // The library's close handling, for hooks that add to it or end with the plain close.
    void libraryCloseEvent(QCloseEvent* event);
    void baseCloseEvent(QCloseEvent* event) { QWidget::closeEvent(event); }

    DockArea* dockarea;

protected:
    void closeEvent(QCloseEvent* event) override;   // hooked
};

}  // namespace graphics
