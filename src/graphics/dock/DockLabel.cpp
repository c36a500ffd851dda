/*
 * Styles a dock's title bar and turns mouse input on it into dock actions. Changes of dimming or
 * orientation end in updateStyle, which calls the hook or else rebuilds the style sheet from dim,
 * orientation and fontSize. A left press stores its position; moving far enough from it starts a
 * drag of the dock, while a release without a drag emits sigClicked.
 */
#include "graphics/dock/DockLabel.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockHooks.h"
#include "graphics/dock/DockStyleSheet.h"

#include "core/SlotGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

namespace graphics {

DockLabel::DockLabel(const QString& text, bool closable, std::optional<QString> fontSize_, Dock* dock_)
    : VerticalLabel(text, QStringLiteral("horizontal"), false), dock(dock_), fontSize(std::move(fontSize_))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (closable) {
        closeButton = new QToolButton(this);
        closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        closeButton->setAutoRaise(true);
        // The label closes nothing itself; it only passes the click on as its own signal.
        connect(closeButton, &QToolButton::clicked, this, &DockLabel::sigCloseClicked);
    }
    // A hook that is already set runs from here too, with closeButton in place if there is one.
    updateStyle();
}

void DockLabel::setDim(bool d)
{
    if (dim == d) return;
    dim = d;
    updateStyle();
}

void DockLabel::setOrientation(const QString& o)
{
    // The style is chosen by orientation, so the base class has to take the new value first.
    VerticalLabel::setOrientation(o);
    updateStyle();
}

void DockLabel::updateStyle()
{
    if (const auto& hook = dockHooks().labelUpdateStyle) hook(*this);
    else libraryUpdateStyle();
}

void DockLabel::libraryUpdateStyle()
{
    const QString background = dim ? QStringLiteral("#aaa") : QStringLiteral("#66c");
    const QString foreground = dim ? QStringLiteral("#333") : QStringLiteral("#fff");
    const QString border = dim ? QStringLiteral("#444") : QStringLiteral("#55b");
    const QString font = fontSize.value_or(QStringLiteral("12px"));
    // The rule stays open here: the branch taken below adds corners, border and padding, and the
    // closing brace.
    const QString common = QStringLiteral("DockLabel { background-color: %1; color: %2; border-width: 0px; "
                                          "font-size: %3; ")
                               .arg(background, foreground, font);
    if (orientation == QLatin1String("vertical")) {
        vStyle = common + QStringLiteral("border-top-left-radius: 3px; border-bottom-left-radius: 3px; "
                                         "border-right: 2px solid %1; padding-top: 3px; padding-bottom: 3px; }")
                              .arg(border);
        applyDockStyleSheet(this, vStyle);
    } else {
        hStyle = common + QStringLiteral("border-top-left-radius: 3px; border-top-right-radius: 3px; "
                                         "border-bottom: 2px solid %1; padding-left: 3px; padding-right: 3px; }")
                              .arg(border);
        applyDockStyleSheet(this, hStyle);
    }
}

void DockLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressPos_ = event->position().toPoint();
        startedDrag_ = false;
        event->accept();
        return;
    }
    VerticalLabel::mousePressEvent(event);
}

void DockLabel::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both offsets and must exceed the limit: with a limit of 10, a
    // move of 6 across and 5 down counts as 11 and starts the drag.
    if (pressPos_ && !startedDrag_ && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *pressPos_).manhattanLength() > QApplication::startDragDistance()) {
        // Set before the call, so that further moves of the same press cannot start a second drag.
        startedDrag_ = true;
        if (dock) dock->startDrag();
    }
    event->accept();
}

void DockLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as a double-click event, which stores no
    // position, so its release emits no second sigClicked.
    if (event->button() == Qt::LeftButton && pressPos_ && !startedDrag_) Q_EMIT sigClicked(this);
    pressPos_.reset();
    event->accept();
}

void DockLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dock) core::guarded("DockLabel.mouseDoubleClickEvent", [this] { dock->float_(); });
}

void DockLabel::resizeEvent(QResizeEvent* event)
{
    if (closeButton) {
        // The button is a square as thick as the bar, at the top when vertical and at the right
        // end otherwise: a label of 120 by 18 gets an 18-pixel button at x = 102.
        const int side = orientation == QLatin1String("vertical") ? width() : height();
        closeButton->setFixedSize(side, side);
        if (orientation == QLatin1String("vertical")) closeButton->move(0, 0);
        else closeButton->move(width() - side, 0);
    }
    VerticalLabel::resizeEvent(event);
}

}  // namespace graphics
