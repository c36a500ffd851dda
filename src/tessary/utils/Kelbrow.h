#pragma once
// A horizontal row of push buttons that the user reorders by drag and drop. A button only reports
// that a drag should start; the row takes it out, runs the drag (through dragRunner()), and then
// inserts it where it was dropped or puts it back where it was.

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <optional>

class QFrame;
class QHBoxLayout;

namespace tessary {

// A checkable push button that reports the start of a drag (the left button held and moved at
// least the application's start-drag distance, measured as a Manhattan length) with an image of
// itself and the grab point. It never moves itself.
class DraggableButton : public QPushButton {
    Q_OBJECT
public:
    explicit DraggableButton(const QString& text, QWidget* parent = nullptr);

    // Position of the most recent left-button press, (0, 0) before the first.
    QPoint drag_start_position;

Q_SIGNALS:
    // (the emitting button, its image at that moment, the cursor position of the move in the
    // button's coordinates)
    void dragStarted(tessary::DraggableButton* button, const QPixmap& pixmap, const QPoint& hotspot);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class Kelbrow : public QWidget {
    Q_OBJECT
public:
    static constexpr double DRAG_OPACITY = 0.5;
    static constexpr int DROP_INDICATOR_WIDTH = 2;
    static constexpr int DEFAULT_SPACING = 10;

    // No list gives the five buttons "Item 1" to "Item 5"; an empty list gives no buttons.
    explicit Kelbrow(QWidget* parent = nullptr, const std::optional<QStringList>& text_list = std::nullopt);
    explicit Kelbrow(const QStringList& text_list, QWidget* parent = nullptr);
    ~Kelbrow() override;

    DraggableButton* add_button(const QString& text);
    QList<DraggableButton*> add_buttons(const QStringList& text_list);
    // Texts of the buttons from left to right.
    QStringList get_order() const;
    // Rearranges the buttons to the order of `text_list`, which must hold exactly the row's texts
    // (order and repetitions aside); otherwise a core::ValueError and the row is unchanged.
    void set_order(const QStringList& text_list);
    // Takes every button out at once; they are destroyed on the next turn of the event loop. A
    // button being dragged is discarded too and destroyed once its drag has ended.
    void clear_buttons();

    // The row's own steps, open to tests.
    QPixmap _create_drag_pixmap(const QPixmap& original_pixmap) const;
    void _restore_button_if_needed();
    int _find_insertion_index(const QPoint& pos) const;
    void _show_drop_indicator(int index);

    QHBoxLayout* layout = nullptr;
    QFrame* drop_indicator = nullptr;
    // The button whose drag this row runs. Outside such a drag it is none. While the drag runs the
    // button has no parent; the drag's own frame (start_drag) disposes of it if nobody took it back.
    QPointer<DraggableButton> dragging_button;
    int original_index = -1;

public Q_SLOTS:
    // Receiver of every button's dragStarted; returns when the drag has ended.
    void start_drag(tessary::DraggableButton* button, const QPixmap& pixmap, const QPoint& hotspot);

Q_SIGNALS:
    // Texts of all buttons from left to right, just after a drop of one of them on the row.
    void orderChanged(const QStringList& order);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _setup_ui();
    void _initialize_drag_state();
};

}  // namespace tessary
