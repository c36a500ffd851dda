#pragma once
// The title bar of a dock: its name, dimmed while the dock is a hidden tab, turned with the dock's
// orientation. Dragging it moves the dock; a double click floats it; closable docks get a close
// button.

#include "graphics/dock/VerticalLabel.h"

#include <QPoint>

#include <optional>

class QToolButton;

namespace graphics {

class Dock;

class DockLabel : public VerticalLabel {
    Q_OBJECT
public:
    DockLabel(const QString& text, bool closable, std::optional<QString> fontSize, Dock* dock);

    void setDim(bool d);
    void setOrientation(const QString& o);
    void updateStyle();          // hooked: see DockHooks
    void libraryUpdateStyle();   // the library's own colours

    Dock* dock = nullptr;
    bool dim = false;
    std::optional<QString> fontSize;   // none: the style's default
    QString hStyle;
    QString vStyle;
    QToolButton* closeButton = nullptr;

Q_SIGNALS:
    void sigClicked(graphics::DockLabel* label);
    void sigCloseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QPoint> pressPos_;
    bool startedDrag_ = false;
};

}  // namespace graphics
