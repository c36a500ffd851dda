#include "tessary/utils/Kelbrow.h"

#include "core/Errors.h"
#include "tessary/utils/KelbrowDragRunner.h"
#include "tessary/utils/KelbrowText.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace tessary {

// ---- DraggableButton --------------------------------------------------------------------------

DraggableButton::DraggableButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCheckable(true);
    drag_start_position = QPoint();
}

void DraggableButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) drag_start_position = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void DraggableButton::mouseMoveEvent(QMouseEvent* event)
{
    // Moves are never passed on: the push button's own move handling would fight the drag.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint position = event->position().toPoint();
    if ((position - drag_start_position).manhattanLength() < QApplication::startDragDistance()) return;
    const QPixmap pixmap = grab();
    Q_EMIT dragStarted(this, pixmap, position);
}

// ---- Kelbrow ----------------------------------------------------------------------------------

namespace {
QStringList defaultTexts()
{
    QStringList texts;
    for (int i = 1; i <= 5; ++i) texts << QStringLiteral("Item %1").arg(i);
    return texts;
}

// Integer division rounding towards minus infinity.
int floorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
}  // namespace

Kelbrow::Kelbrow(QWidget* parent, const std::optional<QStringList>& text_list) : QWidget(parent)
{
    _setup_ui();
    _initialize_drag_state();
    for (const QString& text : text_list.value_or(defaultTexts())) add_button(text);
}

Kelbrow::Kelbrow(const QStringList& text_list, QWidget* parent) : Kelbrow(parent, std::optional(text_list)) {}

Kelbrow::~Kelbrow()
{
    // Dying in the middle of our own drag (the window closed under it): end the drag. The detached
    // button is not ours to delete here, since its own mouse handling is still on the stack;
    // start_drag deletes it once the drag has returned.
    if (dragging_button) dragRunner().cancel();
}

void Kelbrow::_setup_ui()
{
    setAcceptDrops(true);
    layout = new QHBoxLayout(this);
    layout->setSpacing(DEFAULT_SPACING);
    drop_indicator = new QFrame(this);
    drop_indicator->setFixedWidth(DROP_INDICATOR_WIDTH);
    drop_indicator->setStyleSheet(QStringLiteral("background-color: lightblue;"));
    drop_indicator->hide();
}

void Kelbrow::_initialize_drag_state()
{
    dragging_button = nullptr;
    original_index = -1;
}

DraggableButton* Kelbrow::add_button(const QString& text)
{
    auto* button = new DraggableButton(text);
    connect(button, &DraggableButton::dragStarted, this, &Kelbrow::start_drag);
    layout->addWidget(button);
    return button;
}

QList<DraggableButton*> Kelbrow::add_buttons(const QStringList& text_list)
{
    QList<DraggableButton*> buttons;
    buttons.reserve(text_list.size());
    for (const QString& text : text_list) buttons << add_button(text);
    return buttons;
}

QStringList Kelbrow::get_order() const
{
    QStringList order;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (!widget) continue;
        // Only buttons go into the layout; a foreign widget has no text to show.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) order << button->text();
        else order << QString();
    }
    return order;
}

void Kelbrow::set_order(const QStringList& text_list)
{
    // Text -> button, in order of first appearance; a later button with the same text wins.
    std::vector<std::pair<QString, DraggableButton*>> mapping;
    for (int i = 0; i < layout->count(); ++i) {
        auto* button = qobject_cast<DraggableButton*>(layout->itemAt(i)->widget());
        if (!button) continue;
        const QString text = button->text();
        auto found = std::find_if(mapping.begin(), mapping.end(), [&](const auto& e) { return e.first == text; });
        if (found != mapping.end()) found->second = button;
        else mapping.emplace_back(text, button);
    }

    QStringList current;
    for (const auto& entry : mapping) current << entry.first;
    const QSet<QString> currentSet(current.begin(), current.end());
    const QSet<QString> newSet(text_list.begin(), text_list.end());
    if (currentSet != newSet) {
        throw core::ValueError(QStringLiteral("Text list mismatch. Current: %1, New: %2")
                                   .arg(setText(current), setText(text_list))
                                   .toStdString());
    }

    for (const auto& entry : mapping) layout->removeWidget(entry.second);
    for (const QString& text : text_list) {
        auto found = std::find_if(mapping.begin(), mapping.end(), [&](const auto& e) { return e.first == text; });
        // A repeated text moves its button again: removing it first keeps it in the layout once.
        layout->removeWidget(found->second);
        layout->addWidget(found->second);
    }
}

void Kelbrow::clear_buttons()
{
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // A button in the middle of its drag goes with the others: it is not put back afterwards,
    // and start_drag disposes of it when the drag returns.
    dragging_button = nullptr;
}

void Kelbrow::start_drag(DraggableButton* button, const QPixmap& pixmap, const QPoint& hotspot)
{
    // Only a button of this row, and one drag at a time.
    if (!button || dragging_button || layout->indexOf(button) < 0) return;

    original_index = layout->indexOf(button);
    dragging_button = button;
    layout->removeWidget(button);
    button->setParent(nullptr);

    const QPixmap drag_pixmap = _create_drag_pixmap(pixmap);
    QPointer<QDrag> drag = new QDrag(button);
    auto* mime = new QMimeData;
    mime->setText(button->text());
    drag->setMimeData(mime);
    drag->setPixmap(drag_pixmap);
    drag->setHotSpot(hotspot);

    // The row may die, or be cleared, while the drag runs: from here on only locals are trusted.
    const QPointer<Kelbrow> self(this);
    const QPointer<DraggableButton> held(button);
    dragRunner().run(*drag, Qt::MoveAction);
    delete drag.data();

    if (self) self->_restore_button_if_needed();
    // Nobody took the button back (the row died or was cleared): it would leak as a hidden
    // top-level widget. Its mouse handling is still on the stack, hence deleteLater.
    if (held && !held->parent()) held->deleteLater();
}

void Kelbrow::_restore_button_if_needed()
{
    if (!dragging_button) return;
    // Buttons added or removed during the drag must not make the old index point outside.
    layout->insertWidget(std::clamp(original_index, 0, layout->count()), dragging_button);
    dragging_button->show();
    dragging_button = nullptr;
}

QPixmap Kelbrow::_create_drag_pixmap(const QPixmap& original_pixmap) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap result(original_pixmap.size() * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(DRAG_OPACITY);
    painter.drawPixmap(0, 0, original_pixmap);
    painter.end();
    return result;
}

void Kelbrow::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void Kelbrow::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
    _show_drop_indicator(_find_insertion_index(event->position().toPoint()));
}

void Kelbrow::dragLeaveEvent(QDragLeaveEvent* event)
{
    drop_indicator->hide();
    QWidget::dragLeaveEvent(event);
}

void Kelbrow::dropEvent(QDropEvent* event)
{
    if (!dragging_button) {
        // Not a drag of ours: nothing lands here.
        drop_indicator->hide();
        event->ignore();
        return;
    }
    const int index = _find_insertion_index(event->position().toPoint());
    DraggableButton* button = dragging_button;
    layout->insertWidget(index, button);
    button->show();
    dragging_button = nullptr;
    drop_indicator->hide();
    Q_EMIT orderChanged(get_order());
    event->acceptProposedAction();
}

int Kelbrow::_find_insertion_index(const QPoint& pos) const
{
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (widget && pos.x() < widget->geometry().center().x()) return i;
    }
    return layout->count();
}

void Kelbrow::_show_drop_indicator(int index)
{
    const int spacing = layout->spacing();
    const int count = layout->count();
    auto geometryAt = [this](int i) {
        QWidget* widget = layout->itemAt(i)->widget();
        return widget ? widget->geometry() : layout->itemAt(i)->geometry();
    };

    int x = 0;
    QRect reference;
    if (count == 0) {
        drop_indicator->setGeometry(layout->contentsMargins().left(), 0, DROP_INDICATOR_WIDTH, height());
        drop_indicator->show();
        return;
    }
    if (index <= 0) {
        reference = geometryAt(0);
        x = reference.left() - floorDiv(spacing, 2);
    } else if (index >= count) {
        reference = geometryAt(count - 1);
        x = reference.right() + floorDiv(spacing, 2);
    } else {
        reference = geometryAt(index);
        x = floorDiv(geometryAt(index - 1).right() + reference.left(), 2);
    }
    const int h = 2 * reference.height();
    const int y = reference.center().y() - floorDiv(h, 2);
    drop_indicator->setGeometry(x, y, DROP_INDICATOR_WIDTH, h);
    drop_indicator->show();
}

}  // namespace tessary
