#include "window/BrevantDockPatches.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockHooks.h"
#include "graphics/dock/DockLabel.h"
#include "graphics/dock/DockStyleSheet.h"
#include "graphics/dock/DockWarnings.h"
#include "graphics/dock/TempAreaWindow.h"
#include "graphics/dock/VerticalLabel.h"

#include <QApplication>
#include <QMainWindow>
#include <QStringList>

#include <algorithm>

namespace tessary {

namespace {

const QString kIndent8 = QString(8, QLatin1Char(' '));
const QString kIndent12 = QString(12, QLatin1Char(' '));

// A border text: an empty first line, the selector and closing brace indented by 8, the
// declarations by 12.
QString borderStyle(const QStringList& declarations)
{
    QStringList lines{QString(), kIndent8 + QStringLiteral("Dock > QWidget {")};
    for (const QString& d : declarations) lines.append(kIndent12 + d);
    lines.append(kIndent8 + QStringLiteral("}"));
    return lines.join(QLatin1Char('\n'));
}

void patchedLabelUpdateStyle(graphics::DockLabel& label)
{
    const auto [background, text, border] = _dock_label_colors(label);
    const QString font = label.fontSize.value_or(QStringLiteral("12px"));
    if (label.orientation == QLatin1String("vertical")) {
        label.vStyle = dockTitleStyle(true, background, text, border, font);
        graphics::applyDockStyleSheet(&label, label.vStyle);
    } else {
        label.hStyle = dockTitleStyle(false, background, text, border, font);
        graphics::applyDockStyleSheet(&label, label.hStyle);
    }
}

// A dock with automatic orientation off keeps its title bar where it is.
void patchedSetOrientation(graphics::Dock& dock, const QString& o, bool force)
{
    QString chosen = o;
    if (o == QLatin1String("auto") && !dock.autoOrient)
        chosen = dock.orientation == QLatin1String("horizontal") || dock.orientation == QLatin1String("vertical")
                   ? dock.orientation
                   : QStringLiteral("horizontal");
    dock.librarySetOrientation(chosen, force);
}

// A drop on a dock outside every area goes nowhere.
void safeDropEvent(graphics::DockDrop& drop, QDropEvent* event)
{
    if (!drop.targetArea()) {
        drop.dropArea.reset();
        drop.overlay->setDropArea(std::nullopt);
        return;
    }
    drop.libraryDropEvent(event);
}

std::vector<std::pair<QString, bool>> dockVisibility(const graphics::DockArea& area)
{
    std::vector<std::pair<QString, bool>> visibility;
    for (const auto& [name, dock] : area.docks.items()) visibility.emplace_back(name, dock->isVisible());
    return visibility;
}

bool hasOpenFloats(const graphics::DockArea& area, const graphics::DockArea* except = nullptr)
{
    return std::any_of(area.tempAreas.begin(), area.tempAreas.end(),
                       [except](const auto& a) { return a && a.data() != except; });
}

void patchedFloatDock(graphics::DockArea& area, graphics::Dock& dock)
{
    // The layout to come back to is the one before the first float: a second float while a
    // floating window is open keeps it (its own layout would name the open floating window).
    const auto visibility = dockVisibility(area);
    if (!area._pre_float_state || !hasOpenFloats(area)) {
        area._pre_float_state = area.saveState();
        area._pre_float_visibility = visibility;
    }
    area.libraryFloatDock(dock);
    for (const auto& [name, visible] : visibility) {
        graphics::Dock* other = area.docks.value(name);
        if (name != dock.name() && !visible && other) other->setVisible(false);
    }
    if (area.tempAreas.isEmpty()) return;
    graphics::DockArea* last = area.tempAreas.last();
    if (!last || !last->win) return;
    last->win->setPalette(area.palette());
    _refresh_dock_border_styles(dock, area.palette());
    dock.label->updateStyle();
}

void patchedTempAreaCloseEvent(graphics::TempAreaWindow& window, QCloseEvent* event)
{
    graphics::DockArea* temp = window.dockarea;
    graphics::DockArea* home = temp ? temp->home.data() : nullptr;
    if (temp) {
        for (const auto& [name, dock] : temp->findAll().docks.items())
            if (dock->orig_area) dock->orig_area->addDock(dock);
        temp->clear();
        temp->apoptose();
    }
    // Only the last floating window to close brings back the layout from before the floats; an
    // earlier one just returns its docks, so that the windows still open stay where they are.
    if (home && !hasOpenFloats(*home, temp)) {
        const std::optional<graphics::DockState> saved_state = std::exchange(home->_pre_float_state, std::nullopt);
        const auto saved_visibility = std::exchange(home->_pre_float_visibility, std::nullopt);
        if (saved_state) {
            try {
                home->restoreState(*saved_state, graphics::MissingDock::Ignore);
            } catch (const std::exception&) {
                // The docks are back in the area either way; a layout that no longer fits is let go.
            }
            if (saved_visibility)
                for (const auto& [name, visible] : *saved_visibility)
                    if (graphics::Dock* dock = home->docks.value(name)) dock->setVisible(visible);
        }
    }
    window.baseCloseEvent(event);
}

void patchedDockFloat(graphics::Dock& dock)
{
    if (!dock.area) return;
    dock.libraryFloat();
}

// A horizontal title gets the room its frame takes above and below the text. The height is set
// once, to that final value: the library's own fit first and this one after would shrink and grow
// it in every paint, and each change lays the title out and paints it again.
void patchedVerticalLabelPaintEvent(graphics::VerticalLabel& label, QPaintEvent*)
{
    label.paintText();
    if (label.orientation == QLatin1String("vertical")) {
        label.fitToText(0);
        return;
    }
    const int extra = label.height() - label.contentsRect().height();
    label.fitToText(std::max(extra, 0));
}

}  // namespace

QWidget* _dock_palette_widget(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<QMainWindow*>(w) || w->isWindow()) return w;
    return QApplication::activeWindow();
}

std::array<QString, 3> _dock_label_colors(const graphics::DockLabel& label)
{
    QWidget* source = label.dock ? _dock_palette_widget(label.dock)
                                 : _dock_palette_widget(const_cast<graphics::DockLabel*>(&label));
    const QPalette palette = source ? source->palette() : QApplication::palette();
    if (label.dim)
        return {palette.color(QPalette::Mid).name(), palette.color(QPalette::PlaceholderText).name(),
                palette.color(QPalette::Dark).name()};
    return {palette.color(QPalette::Window).darker(108).name(), palette.color(QPalette::WindowText).name(),
            palette.color(QPalette::Mid).name()};
}

void _refresh_dock_border_styles(graphics::Dock& dock, const QPalette& palette)
{
    const QString border = palette.color(QPalette::Mid).name();
    const QString radius = QStringLiteral("5px");
    const QString highlight = palette.color(QPalette::Highlight).name();
    const QString line = QStringLiteral("border: 1px solid %1;").arg(border);
    const QString rounded = QStringLiteral("border-radius: %1;").arg(radius);
    dock.hStyle = borderStyle({line, rounded, QStringLiteral("border-top-left-radius: 0px;"),
                               QStringLiteral("border-top-right-radius: 0px;"), QStringLiteral("border-top-width: 0px;")});
    dock.vStyle = borderStyle({line, rounded, QStringLiteral("border-top-left-radius: 0px;"),
                               QStringLiteral("border-bottom-left-radius: 0px;"),
                               QStringLiteral("border-left-width: 0px;")});
    dock.nStyle = borderStyle({line, rounded});
    dock.dragStyle = borderStyle({QStringLiteral("border: 4px solid %1;").arg(highlight), rounded});
}

QString dockTitleStyle(bool vertical, const QString& background, const QString& text, const QString& border,
                       const QString& fontSize)
{
    const QString radius = QStringLiteral("3px");
    QStringList declarations{
        QStringLiteral("background-color : %1;").arg(background),
        QStringLiteral("color : %1;").arg(text),
        vertical ? QStringLiteral("border-top-right-radius: 0px;")
                 : QStringLiteral("border-top-right-radius: %1;").arg(radius),
        QStringLiteral("border-top-left-radius: %1;").arg(radius),
        QStringLiteral("border-bottom-right-radius: 0px;"),
        vertical ? QStringLiteral("border-bottom-left-radius: %1;").arg(radius)
                 : QStringLiteral("border-bottom-left-radius: 0px;"),
        QStringLiteral("border-width: 0px;"),
        vertical ? QStringLiteral("border-right: 2px solid %1;").arg(border)
                 : QStringLiteral("border-bottom: 2px solid %1;").arg(border),
        vertical ? QStringLiteral("padding-top: 3px;") : QStringLiteral("padding-left: 3px;"),
        vertical ? QStringLiteral("padding-bottom: 3px;") : QStringLiteral("padding-right: 3px;"),
        QStringLiteral("font-size: %1;").arg(fontSize),
    };
    QStringList lines{QStringLiteral("DockLabel {")};
    for (const QString& d : declarations) lines.append(kIndent12 + d);
    lines.append(kIndent8 + QStringLiteral("}"));
    return lines.join(QLatin1Char('\n'));
}

void installBrevantDockPatches()
{
    graphics::ignoreDockWarnings(QStringLiteral("Failed to disconnect.*sigStretchChanged"),
                                 QStringLiteral("graphics\\.dock\\.Container"));
    graphics::DockHooks& hooks = graphics::dockHooks();
    hooks.dropEvent = safeDropEvent;
    hooks.labelUpdateStyle = patchedLabelUpdateStyle;
    hooks.setOrientation = patchedSetOrientation;
    hooks.floatDock = patchedFloatDock;
    hooks.tempAreaCloseEvent = patchedTempAreaCloseEvent;
    hooks.dockFloat = patchedDockFloat;
    hooks.verticalLabelPaintEvent = patchedVerticalLabelPaintEvent;
}

}  // namespace tessary
