/*
 * Builds a dock from a title label and a content widget, and keeps the label's position, the
 * border style and the area pointer in step with the container that holds it. A move arrives in
 * containerChanged(), which sets area and moveLabel and then forces setOrientation(), whose
 * library version ends in updateStyle(). Resizing takes the same route without force. Orientation
 * and floating first ask dockHooks() for a replacement and otherwise use the library versions.
 * Drags carry a serial number that fromDragMimeData() looks up in liveDocks().
 */
#include "graphics/dock/Dock.h"

#include "graphics/dock/Container.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockHooks.h"
#include "graphics/dock/DockLabel.h"
#include "graphics/dock/DockStyleSheet.h"
#include "graphics/dock/DockWarnings.h"

#include "core/SlotGuard.h"

#include <QDrag>
#include <QGridLayout>
#include <QHash>
#include <QMimeData>

namespace graphics {

namespace {
// Live docks by serial number: a drag names its dock by serial, so that a stale or foreign payload
// finds nothing.
QHash<quint64, QPointer<Dock>>& liveDocks()
{
    static QHash<quint64, QPointer<Dock>> docks;
    return docks;
}
quint64 nextSerial = 1;

QString defaultBorderStyle(const QString& extra)
{
    return QStringLiteral("Dock > QWidget { border: 1px solid #000; border-radius: 5px; %1 }").arg(extra);
}
}  // namespace

Dock::Dock(const QString& name, const Options& options, QWidget* parent) : Dock(name, options, nullptr, parent) {}

Dock::Dock(const QString& name, const Options& options, QWidget* widget, QWidget* parent)
    : QWidget(parent), autoOrient(options.autoOrientation), name_(name), stretch_(options.size), serial_(nextSerial++)
{
    liveDocks().insert(serial_, this);
    label = new DockLabel(name, options.closable, options.fontSize, this);
    if (options.closable) connect(label, &DockLabel::sigCloseClicked, this, &Dock::close);
    topLayout_ = new QGridLayout(this);
    topLayout_->setContentsMargins(0, 0, 0, 0);
    topLayout_->setSpacing(0);
    widgetArea = new QWidget(this);
    topLayout_->addWidget(label, 0, 1);
    topLayout_->addWidget(widgetArea, 1, 1);
    layout_ = new QGridLayout(widgetArea);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    hStyle = defaultBorderStyle(QStringLiteral("border-top-left-radius: 0px; border-top-right-radius: 0px; border-top-width: 0px;"));
    vStyle = defaultBorderStyle(QStringLiteral("border-top-left-radius: 0px; border-bottom-left-radius: 0px; border-left-width: 0px;"));
    nStyle = defaultBorderStyle({});
    dragStyle = QStringLiteral("Dock > QWidget { border: 4px solid #00f; border-radius: 5px; }");

    dockdrop = std::make_unique<DockDrop>(this, QSet<QString>{QStringLiteral("center"), QStringLiteral("left"),
                                                               QStringLiteral("right"), QStringLiteral("top"),
                                                               QStringLiteral("bottom")});
    // Runs after the label, content widget and style strings exist, since updateStyle() uses them;
    // addWidget() below likewise needs dockdrop.
    setOrientation(QStringLiteral("auto"), true);
    if (options.hideTitle) hideTitleBar();
    if (widget) addWidget(widget);
}

Dock::~Dock() { liveDocks().remove(serial_); }

void Dock::setTitle(const QString& text) { label->setText(text); }

void Dock::addWidget(QWidget* widget, int row, int col, int rowspan, int colspan)
{
    if (row < 0) row = nextRow_;
    widgets_.append(widget);
    layout_->addWidget(widget, row, col, rowspan, colspan);
    // A widget at row 0 spanning 2 rows makes 2 the next free row; a later widget placed
    // explicitly at row 0 does not lower it.
    nextRow_ = std::max(nextRow_, row + rowspan);
    dockdrop->raiseOverlay();
}

void Dock::setOrientation(const QString& o, bool force)
{
    if (const auto& hook = dockHooks().setOrientation) hook(*this, o, force);
    else librarySetOrientation(o, force);
}

void Dock::librarySetOrientation(const QString& o, bool force)
{
    // Without a title there is nothing to turn, so even a forced call leaves orientation and style
    // as they are.
    if (labelHidden_) return;
    QString chosen = o;
    // 300 x 150 is wider than 1.5 times its height (225) and puts the title at the side; 200 x 150
    // keeps it on top. With autoOrient off, "auto" itself is stored and updateStyle() treats it as
    // horizontal.
    if (o == QLatin1String("auto") && autoOrient) {
        if (container_ && container_->type() == QLatin1String("tab")) chosen = QStringLiteral("horizontal");
        else if (width() > height() * 1.5) chosen = QStringLiteral("vertical");
        else chosen = QStringLiteral("horizontal");
    }
    if (force || orientation != chosen) {
        orientation = chosen;
        label->setOrientation(chosen);
        updateStyle();
    }
}

void Dock::float_()
{
    if (const auto& hook = dockHooks().dockFloat) hook(*this);
    else libraryFloat();
}

void Dock::libraryFloat()
{
    if (area) area->floatDock(*this);
}

void Dock::hideTitleBar()
{
    label->hide();
    labelHidden_ = true;
    dockdrop->removeAllowedArea(QStringLiteral("center"));
    updateStyle();
}

void Dock::showTitleBar()
{
    label->show();
    labelHidden_ = false;
    dockdrop->addAllowedArea({QStringLiteral("center")});
    updateStyle();
}

void Dock::updateStyle()
{
    // A tab container shows the title in its tab row; otherwise the title belongs to the dock.
    if (moveLabel && label->parentWidget() != this) {
        // Adding the label here takes it back from the tab row; a change of parent hides a widget,
        // so its visibility is set again.
        topLayout_->addWidget(label, 0, 1);
        label->setVisible(!labelHidden_);
    }
    if (labelHidden_) {
        applyDockStyleSheet(widgetArea, nStyle);
    } else if (orientation == QLatin1String("vertical")) {
        label->setOrientation(QStringLiteral("vertical"));
        // The content sits in cell (1, 1): the title goes to its left here, and above it in the
        // horizontal case.
        if (moveLabel) topLayout_->addWidget(label, 1, 0);
        applyDockStyleSheet(widgetArea, vStyle);
    } else {
        label->setOrientation(QStringLiteral("horizontal"));
        if (moveLabel) topLayout_->addWidget(label, 0, 1);
        applyDockStyleSheet(widgetArea, hStyle);
    }
}

void Dock::setStretch(const QSize& stretch)
{
    if (stretch == stretch_) return;
    stretch_ = stretch;
    updateGeometry();
    Q_EMIT sigStretchChanged();
}

QSize Dock::sizeHint() const
{
    // Stretch (10, 10) with a minimum of (50, 20) gives (50, 20); the maximum is applied last and
    // wins over both.
    return stretch_.expandedTo(minimumSize()).boundedTo(maximumSize());
}

void Dock::containerChanged(Container* c)
{
    container_ = c;
    if (!c) {
        area = nullptr;
        return;
    }
    area = c->area();
    if (c->type() != QLatin1String("tab")) {
        moveLabel = true;
        label->setDim(false);
    } else {
        moveLabel = false;
    }
    // moveLabel has to be settled before this call, because updateStyle() reads it to decide
    // whether the label belongs in this dock's grid. The force covers a move after which the
    // orientation string is unchanged.
    setOrientation(QStringLiteral("auto"), true);
}

QMimeData* Dock::dragMimeData() const
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDockMimeType), QByteArray::number(serial_));
    return mime;
}

Dock* Dock::fromDragMimeData(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kDockMimeType))) return nullptr;
    bool ok = false;
    const quint64 serial = mime->data(QString::fromLatin1(kDockMimeType)).toULongLong(&ok);
    return ok ? liveDocks().value(serial).data() : nullptr;
}

void Dock::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dragMimeData());
    applyDockStyleSheet(widgetArea, dragStyle);
    update();
    // Blocks in its own event loop until the drag ends, so the drag border shows meanwhile and
    // updateStyle() then restores the normal one.
    drag->exec(Qt::MoveAction);
    updateStyle();
}

void Dock::close()
{
    if (!container_) {
        dockWarning(QStringLiteral("graphics.dock.Dock"),
                    QStringLiteral("Cannot close dock %1 because it is not open.").arg(name_));
        return;
    }
    Container* old = container_;
    // Both areas drop the dock before containerChanged(nullptr) resets area. A floated dock sits
    // in a temporary area while orig_area still names the one it came from.
    if (area) area->docks.removeDock(this);
    if (orig_area) orig_area->docks.removeDock(this);
    old->takeItem(this);
    containerChanged(nullptr);
    // Lets updateStyle() fetch the label back from a tab row, so that it belongs to this dock
    // again.
    moveLabel = true;
    updateStyle();
    hide();
    if (!old->isClosed()) old->apoptose();
    Q_EMIT sigClosed(this);
    // Deferred, because close() can run inside the label's own sigCloseClicked, and the label is a
    // child of this dock.
    deleteLater();
}

void Dock::resizeEvent(QResizeEvent* event)
{
    setOrientation();
    dockdrop->resizeOverlay(size());
    QWidget::resizeEvent(event);
}

void Dock::dragEnterEvent(QDragEnterEvent* event) { dockdrop->dragEnterEvent(event); }
void Dock::dragMoveEvent(QDragMoveEvent* event) { dockdrop->dragMoveEvent(event); }
void Dock::dragLeaveEvent(QDragLeaveEvent* event) { dockdrop->dragLeaveEvent(event); }
void Dock::dropEvent(QDropEvent* event)
{
    core::guarded("Dock.dropEvent", [&] { dockdrop->dropEvent(event); });
}

}  // namespace graphics
