#pragma once
// A dock: a title bar (DockLabel) and a content area with a grid layout, placed in a DockArea.
// Dragging the title moves the dock to another side or onto another dock; a double click floats it
// into a window of its own.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QGridLayout;
class QMimeData;

namespace graphics {

class Container;
class DockArea;
class DockDrop;
class DockLabel;

struct DockOptions {
    QSize size{10, 10};              // relative size (width, height) among its neighbours
    bool closable = false;           // the title bar offers a close button
    bool autoOrientation = true;     // the title bar turns with the dock's aspect ratio
    bool hideTitle = false;
    std::optional<QString> fontSize; // of the title
};

class Dock : public QWidget {
    Q_OBJECT
public:
    using Options = DockOptions;

    explicit Dock(const QString& name, const Options& options = {}, QWidget* parent = nullptr);
    explicit Dock(const QString& name, const Options& options, QWidget* widget, QWidget* parent);
    ~Dock() override;

    QString name() const { return name_; }
    void setTitle(const QString& text);

    // Puts `widget` into the content grid; row -1 means the next free row.
    void addWidget(QWidget* widget, int row = -1, int col = 0, int rowspan = 1, int colspan = 1);
    QList<QWidget*> widgets() const { return widgets_; }

    // "auto" (from the aspect ratio when automatic orientation is on), "horizontal" or "vertical".
    void setOrientation(const QString& o = QStringLiteral("auto"), bool force = false);   // hooked
    void librarySetOrientation(const QString& o, bool force);

    // Floats the dock into a window of its own (the keyword name is taken).
    void float_();            // hooked
    void libraryFloat();

    void hideTitleBar();
    void showTitleBar();
    bool labelHidden() const { return labelHidden_; }

    // Applies the content area's border style for the title state (hStyle, vStyle or nStyle).
    void updateStyle();

    QSize stretch() const { return stretch_; }
    void setStretch(const QSize& stretch);
    QSize sizeHint() const override;

    Container* container() const { return container_; }
    void containerChanged(Container* c);

    void startDrag();
    // The payload of a drag of this dock; fromDragMimeData() finds the live dock it names.
    QMimeData* dragMimeData() const;
    static Dock* fromDragMimeData(const QMimeData* mime);
    // Removes the dock from its area and deletes it later.
    void close();

    // Set by the dock area.
    DockArea* area = nullptr;
    QPointer<DockArea> orig_area;   // the area a floated dock returns to
    bool autoOrient = true;
    QString orientation;            // "horizontal", "vertical" (or whatever was last set)
    bool moveLabel = true;          // false while a tab container holds the title
    DockLabel* label = nullptr;
    std::unique_ptr<DockDrop> dockdrop;
    QWidget* widgetArea = nullptr;
    QString hStyle;
    QString vStyle;
    QString nStyle;
    QString dragStyle;

Q_SIGNALS:
    void sigStretchChanged();
    void sigClosed(graphics::Dock* dock);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString name_;
    QSize stretch_;
    bool labelHidden_ = false;
    QGridLayout* topLayout_ = nullptr;
    QGridLayout* layout_ = nullptr;
    QList<QWidget*> widgets_;
    Container* container_ = nullptr;
    int nextRow_ = 0;
    quint64 serial_ = 0;
};

}  // namespace graphics
